// The readers of what the update server says about a release: the latest-version record
// and the release's manifest. The first byte picks the reader, the rest is the server's
// answer. Whatever it holds, the reader must come back, and what it accepts must be
// usable: a version offered is newer than ours, a manifest has every field in its form.
#include "update/product_updater.h"
#include "update/update_manifest.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void accepted_unusable(const char* what)
{
    std::fprintf(stderr, "accepted but unusable: %s\n", what);
    std::abort();
}

void read_record(const QByteArray& body)
{
    const QString current = QString::fromLatin1(CURRENT_VERSION);
    const Updater::Latest latest = latest_from(UpdateClient::read_latest_info(body), current);
    if (latest.status != Updater::Latest::Status::Ok && latest.error.isEmpty())
        accepted_unusable("a refused record without a reason");
    if (latest.newer && (latest.newer->version.isEmpty() || !is_version_newer(latest.newer->version, current)))
        accepted_unusable("an offer that is not newer");
}

void read_manifest(const QByteArray& text)
{
    QString error;
    const std::optional<UpdateManifest> manifest = parse_manifest(text, &error);
    if (!manifest) {
        if (error.isEmpty())
            accepted_unusable("a refused manifest without a reason");
        return;
    }
    if (manifest->product.isEmpty() || manifest->version.isEmpty() || manifest->size < 0 ||
        manifest->sha256.size() != 32)
        accepted_unusable("a manifest with a field out of form");
    (void)manifest_fits_offer(*manifest, QStringLiteral("Kestrom.Varnelle"), manifest->version,
                              QString::fromLatin1(CURRENT_VERSION), &error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] % 2 == 0)
        read_record(body);
    else
        read_manifest(body);
    return 0;
}
