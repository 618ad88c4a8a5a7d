// The reader of a team-share inbox message: bytes that anyone who can write to the share
// may have put there. Whatever they hold, the reader must come back, and what it accepts
// must be usable: a refused message has a reason, an accepted one a column, and every
// text bound for a cell fits one.
#include "core/input_limits.h"
#include "sync/team_sync.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void accepted_unusable(const char* what)
{
    std::fprintf(stderr, "accepted but unusable: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const dongbo::InboxMessage message =
        dongbo::read_inbox_message(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    switch (message.kind) {
    case dongbo::InboxMessage::Kind::Bad:
        if (message.error.isEmpty())
            accepted_unusable("a refused message without a reason");
        break;
    case dongbo::InboxMessage::Kind::NoEffect:
        break;
    case dongbo::InboxMessage::Kind::Update:
        if (message.column.isEmpty() || message.column.size() > input_limits::CELL_MAX_CHARS)
            accepted_unusable("a column that is empty or longer than a cell");
        for (const auto& [code, text] : message.updates)
            if (text.size() > input_limits::CELL_MAX_CHARS)
                accepted_unusable("a value longer than a cell");
        break;
    }
    return 0;
}
