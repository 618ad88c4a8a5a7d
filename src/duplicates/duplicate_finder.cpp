#include "duplicates/duplicate_finder.h"

#include "table/grid_display.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <unordered_map>

namespace duplicates {

namespace {

constexpr int MAX_MATCHES_SHOWN = 4;

// Keys are written into buffers the caller keeps: a search of 100,000 rows then makes
// no allocation per cell.

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Non-breaking spaces come in with texts pasted from web pages.
void remove_blanks(std::string_view cell, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < cell.size(); ++i) {
        if (is_blank(cell[i]))
            continue;
        if (cell[i] == '\xC2' && i + 1 < cell.size() && cell[i + 1] == '\xA0') {
            ++i;
            continue;
        }
        out.push_back(cell[i]);
    }
}

bool is_ascii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return (unsigned char)(c) < 0x80; });
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

void phone_into(std::string_view part, std::string& digits)
{
    digits.clear();
    for (const char c : part)
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    if (digits.starts_with("0084"))
        digits.erase(0, 2);
    // The country code stands for the leading 0, which some write after it anyway:
    // "(+84) 0912…". Nine digits are a number that lost its 0, even when they start
    // with 84.
    if (digits.starts_with("84") && digits.size() >= 11) {
        digits.erase(0, 2);
        if (digits[0] != '0')
            digits.insert(0, "0");
    } else if (digits.size() == 9 && digits[0] != '0') {
        digits.insert(0, "0");
    }
    if (digits.size() < 10 || digits.find_first_not_of(digits[0]) == std::string::npos)
        digits.clear();
}

// Calls `use` with each number of a phone cell, a number written twice in it once.
template <typename Use>
void for_each_phone(std::string_view cell, std::string& buffer, Use use)
{
    std::vector<std::string> seen; // stays empty for the usual cell of one number
    std::size_t start = 0;
    while (start <= cell.size()) {
        std::size_t end = cell.find_first_of("/,;\n", start);
        if (end == std::string_view::npos)
            end = cell.size();
        phone_into(cell.substr(start, end - start), buffer);
        const bool more = end < cell.size();
        if (!buffer.empty() && std::find(seen.begin(), seen.end(), buffer) == seen.end()) {
            if (more || !seen.empty())
                seen.push_back(buffer);
            use(std::string_view(buffer));
        }
        start = end + 1;
    }
}

void email_into(std::string_view cell, std::string& out)
{
    remove_blanks(cell, out);
    if (is_ascii(out))
        std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
    else
        out = QString::fromStdString(out).toLower().toStdString();
    const std::size_t at = out.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == out.size() || out.find('@', at + 1) != std::string::npos)
        out.clear();
}

void id_number_into(std::string_view cell, std::string& out)
{
    out.clear();
    bool digits_only = true;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        const char c = cell[i];
        if (is_blank(c) || c == '.' || c == '-')
            continue;
        if (c == '\xC2' && i + 1 < cell.size() && cell[i + 1] == '\xA0') {
            ++i;
            continue;
        }
        digits_only = digits_only && c >= '0' && c <= '9';
        out.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    }
    // A number cell drops leading zeros; compare numbers without them.
    if (digits_only)
        out.erase(0, std::min(out.find_first_not_of('0'), out.size()));
    if (out.size() < 6)
        out.clear();
}

// What a character of a name becomes once folded: a lower-case ASCII letter, SKIP for a
// combining mark, or 0 for a character the table does not cover. Built once from Qt's
// own decomposition for the Latin letters Vietnamese uses.
constexpr char16_t SKIP = 1;
struct FoldTable {
    static constexpr char16_t LOW_END = 0x0250;  // Latin-1, Extended-A and -B, combining marks below
    static constexpr char16_t HIGH_BEGIN = 0x1E00; // Latin Extended Additional (ạ, ế, ự, ỹ …)
    static constexpr char16_t HIGH_END = 0x1F00;
    std::array<char16_t, LOW_END> low{};
    std::array<char16_t, HIGH_END - HIGH_BEGIN> high{};

    FoldTable()
    {
        for (char16_t c = 0x80; c < LOW_END; ++c)
            low[c] = fold(c);
        for (char16_t c = HIGH_BEGIN; c < HIGH_END; ++c)
            high[c - HIGH_BEGIN] = fold(c);
    }
    static char16_t fold(char16_t c)
    {
        if (c == u'đ' || c == u'Đ')
            return u'd';
        const QString decomposed = QString(QChar(c)).normalized(QString::NormalizationForm_D);
        const char16_t base = decomposed.at(0).toLower().unicode();
        return base < 0x80 ? base : 0;
    }
    char16_t operator()(char16_t c) const
    {
        if (c >= 0x0300 && c < 0x0370)
            return SKIP;
        if (c < LOW_END)
            return low[c];
        if (c >= HIGH_BEGIN && c < HIGH_END)
            return high[c - HIGH_BEGIN];
        return 0;
    }
};

void name_into(std::string_view cell, std::string& out)
{
    out.clear();
    bool pending_space = false;
    auto put = [&](char c) {
        if (pending_space) {
            out.push_back(' ');
            pending_space = false;
        }
        out.push_back(c);
    };
    if (is_ascii(cell)) {
        // Names typed without marks need no Unicode work.
        for (const char c : cell) {
            if (is_blank(c))
                pending_space = !out.empty();
            else
                put(ascii_lower(c));
        }
        return;
    }
    static const FoldTable table;
    const QString text = QString::fromUtf8(cell.data(), qsizetype(cell.size()));
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80 && !ch.isSpace()) {
            put(ascii_lower(char(c)));
            continue;
        }
        if (ch.isSpace()) {
            pending_space = !out.empty();
            continue;
        }
        const char16_t folded = table(c);
        if (folded == SKIP)
            continue;
        if (folded == 0) { // another script: the general rule
            out = fold_text(text).toStdString();
            return;
        }
        put(char(folded));
    }
}

std::uint64_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }

class UnionFind {
public:
    explicit UnionFind(int n) : parent_(std::size_t(n)) { std::iota(parent_.begin(), parent_.end(), 0); }
    int find(int x)
    {
        while (parent_[std::size_t(x)] != x) {
            parent_[std::size_t(x)] = parent_[std::size_t(parent_[std::size_t(x)])];
            x = parent_[std::size_t(x)];
        }
        return x;
    }
    // The smaller position becomes the root, so a group's root is its topmost row.
    void join(int a, int b)
    {
        a = find(a);
        b = find(b);
        if (a != b)
            parent_[std::size_t(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<int> parent_;
};

// The keys of one kind, as (64-bit hash of the key, row) pairs: sorted once at the end,
// equal keys lie side by side. No per-key allocation, which a hash map of 100,000 keys
// would spend most of the search on.
using KeyList = std::vector<std::pair<std::uint64_t, int>>;

// Birth dates repeat across rows and need a date reading each: one per distinct text.
class BirthKeys {
public:
    explicit BirthKeys(const StringPool& pool) : pool_(pool) {}
    const std::string& of(StringPool::Id id)
    {
        const auto [it, inserted] = keys_.try_emplace(id);
        if (inserted)
            it->second = birth_date_key(pool_.view(id));
        return it->second;
    }

private:
    const StringPool& pool_;
    std::unordered_map<StringPool::Id, std::string> keys_;
};

std::optional<QDate> day_of(const QString& text)
{
    const QDate d = QDate::fromString(date_display_text(text), QStringLiteral("dd/MM/yyyy"));
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

} // namespace

std::vector<std::string> phone_keys(std::string_view cell)
{
    std::vector<std::string> out;
    std::string buffer;
    for_each_phone(cell, buffer, [&](std::string_view key) {
        if (std::find(out.begin(), out.end(), key) == out.end())
            out.emplace_back(key);
    });
    return out;
}

std::string email_key(std::string_view cell)
{
    std::string out;
    email_into(cell, out);
    return out;
}

std::string id_number_key(std::string_view cell)
{
    std::string out;
    id_number_into(cell, out);
    return out;
}

std::string name_key(std::string_view cell)
{
    std::string out;
    name_into(cell, out);
    return out;
}

std::string birth_date_key(std::string_view cell)
{
    const QString text = QString::fromUtf8(cell.data(), qsizetype(cell.size())).trimmed();
    return text.isEmpty() ? std::string() : date_display_text(text).toStdString();
}

std::vector<DuplicateGroup> find_duplicate_groups(const CandidateTable& table, const DuplicateColumns& columns)
{
    // In the order of key_kinds().
    enum Kind { PHONE, EMAIL, ID, NAME_AND_BIRTH, KINDS };
    static_assert(KINDS == std::tuple_size_v<std::decay_t<decltype(key_kinds())>>);
    const int rows = table.row_count();
    std::array<KeyList, KINDS> keys;
    for (KeyList& list : keys)
        list.reserve(std::size_t(rows));
    BirthKeys births(table.pool());

    std::string buffer;
    // The key of one kind for one row into `buffer`, calling `use` with each.
    auto keys_of_row = [&](Kind kind, int p, const auto& use) {
        switch (kind) {
        case PHONE:
            for_each_phone(table.view_at(p, columns.phone), buffer, use);
            return;
        case EMAIL:
            email_into(table.view_at(p, columns.email), buffer);
            break;
        case ID:
            id_number_into(table.view_at(p, columns.id_number), buffer);
            break;
        default: { // NAME_AND_BIRTH
            const std::string& birth = births.of(table.id_at(p, columns.birth_date));
            if (birth.empty())
                return;
            name_into(table.view_at(p, columns.full_name), buffer);
            if (buffer.empty())
                return;
            buffer += " · ";
            buffer += birth;
        }
        }
        if (!buffer.empty())
            use(std::string_view(buffer));
    };
    std::array<bool, KINDS> used{};
    for (int kind = 0; kind < KINDS; ++kind)
        used[std::size_t(kind)] = can_compare(key_kinds()[std::size_t(kind)], columns);
    for (int p = 0; p < rows; ++p)
        for (int kind = 0; kind < KINDS; ++kind)
            if (used[std::size_t(kind)])
                keys_of_row(Kind(kind), p,
                            [&](std::string_view key) { keys[std::size_t(kind)].emplace_back(hash_of(key), p); });

    struct Shared {
        int row;
        QString text;
    };
    std::vector<Shared> shared;
    UnionFind groups(rows);
    for (int kind = 0; kind < KINDS; ++kind) {
        KeyList& list = keys[std::size_t(kind)];
        std::sort(list.begin(), list.end());
        for (std::size_t run = 0; run < list.size();) {
            std::size_t next = run + 1;
            while (next < list.size() && list[next].first == list[run].first)
                groups.join(list[next++].second, list[run].second);
            if (next - run > 1) {
                // The key's text, for the dialog: the first row's key with this hash.
                QString text;
                keys_of_row(Kind(kind), list[run].second, [&](std::string_view key) {
                    if (hash_of(key) == list[run].first)
                        text = QString::fromUtf8(key.data(), qsizetype(key.size()));
                });
                shared.push_back({list[run].second, key_kinds()[std::size_t(kind)].match_label + QLatin1Char(' ') + text});
            }
            run = next;
        }
    }

    // Roots are topmost rows, so walking the table in order meets the groups in order.
    std::vector<int> members_of_root(std::size_t(rows), 0);
    for (int p = 0; p < rows; ++p)
        ++members_of_root[std::size_t(groups.find(p))];
    std::vector<int> group_of_root(std::size_t(rows), -1);
    std::vector<DuplicateGroup> out;
    for (int p = 0; p < rows; ++p) {
        const int root = groups.find(p);
        if (members_of_root[std::size_t(root)] < 2)
            continue;
        if (group_of_root[std::size_t(root)] < 0) {
            group_of_root[std::size_t(root)] = int(out.size());
            out.emplace_back();
        }
        out[std::size_t(group_of_root[std::size_t(root)])].rows.push_back(table.row_index_at(p));
    }
    for (const Shared& s : shared) {
        QStringList& matches = out[std::size_t(group_of_root[std::size_t(groups.find(s.row))])].matches;
        if (matches.size() < MAX_MATCHES_SHOWN)
            matches.append(s.text);
        else if (matches.size() == MAX_MATCHES_SHOWN)
            matches.append(QStringLiteral("…"));
    }
    return out;
}

QStringList recent_dates(const CandidateTable& table, int position, int birth_column)
{
    struct Dated {
        QDate day;
        QString column;
    };
    std::vector<Dated> dated;
    const QStringList& columns = table.columns();
    for (int c = 0; c < columns.size(); ++c) {
        if (c == birth_column || !is_date_column(columns[c]))
            continue;
        if (const std::optional<QDate> day = day_of(table.cell_at(position, c)))
            dated.push_back({*day, columns[c]});
    }
    std::stable_sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) { return a.day > b.day; });
    QStringList out;
    for (std::size_t i = 0; i < dated.size() && i < 2; ++i)
        out.append(QStringLiteral("%1 (%2)").arg(dated[i].day.toString(QStringLiteral("dd/MM/yyyy")), dated[i].column));
    return out;
}

} // namespace duplicates
