#include "duplicates/duplicate_finder.h"

#include "table/grid_display.h"

#include <QDate>

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace duplicates {

namespace {

constexpr int MAX_MATCHES_SHOWN = 4;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Non-breaking spaces come in with texts pasted from web pages.
std::string without_blanks(std::string_view cell)
{
    std::string out;
    out.reserve(cell.size());
    for (std::size_t i = 0; i < cell.size(); ++i) {
        if (is_blank(cell[i]))
            continue;
        if (cell[i] == '\xC2' && i + 1 < cell.size() && cell[i + 1] == '\xA0') {
            ++i;
            continue;
        }
        out.push_back(cell[i]);
    }
    return out;
}

bool is_ascii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return (unsigned char)(c) < 0x80; });
}

std::string ascii_lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::string phone_of(std::string_view part)
{
    std::string digits;
    for (const char c : part)
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    if (digits.starts_with("0084"))
        digits.erase(0, 2);
    if (digits.starts_with("84") && digits.size() >= 11)
        digits.replace(0, 2, "0");
    else if (digits.size() == 9 && digits[0] != '0')
        digits.insert(0, "0");
    if (digits.size() < 10 || digits.find_first_not_of(digits[0]) == std::string::npos)
        return {};
    return digits;
}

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

// One kind of key: the first row that had each key, and what the shared keys were.
struct KeyIndex {
    struct Entry {
        int first_row;
        bool shared = false;
    };
    std::unordered_map<std::string, Entry> entries;
    struct Shared {
        int row;
        QString text;
    };
    std::vector<Shared> shared;

    void add(std::string key, int position, UnionFind& groups, const QString& label)
    {
        const auto [it, inserted] = entries.try_emplace(std::move(key), Entry{position});
        if (inserted)
            return;
        if (!it->second.shared) {
            it->second.shared = true;
            shared.push_back({it->second.first_row, label + QString::fromStdString(it->first)});
        }
        groups.join(position, it->second.first_row);
    }
};

// Per pool id, the key of a text, computed once however many rows hold it.
class KeyCache {
public:
    KeyCache(const StringPool& pool, std::string (*key)(std::string_view)) : pool_(pool), key_(key) {}
    const std::string& of(StringPool::Id id)
    {
        if (id >= done_.size()) {
            done_.resize(pool_.size(), false);
            keys_.resize(pool_.size());
        }
        if (!done_[id]) {
            keys_[id] = key_(pool_.view(id));
            done_[id] = true;
        }
        return keys_[id];
    }

private:
    const StringPool& pool_;
    std::string (*key_)(std::string_view);
    std::vector<bool> done_;
    std::vector<std::string> keys_;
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
    std::size_t start = 0;
    while (start <= cell.size()) {
        std::size_t end = cell.find_first_of("/,;\n", start);
        if (end == std::string_view::npos)
            end = cell.size();
        std::string key = phone_of(cell.substr(start, end - start));
        if (!key.empty() && std::find(out.begin(), out.end(), key) == out.end())
            out.push_back(std::move(key));
        start = end + 1;
    }
    return out;
}

std::string email_key(std::string_view cell)
{
    std::string s = without_blanks(cell);
    s = is_ascii(s) ? ascii_lower(std::move(s)) : QString::fromStdString(s).toLower().toStdString();
    const std::size_t at = s.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == s.size() || s.find('@', at + 1) != std::string::npos)
        return {};
    return s;
}

std::string id_number_key(std::string_view cell)
{
    std::string s;
    for (const char c : without_blanks(cell))
        if (c != '.' && c != '-')
            s.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    if (!s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        s.erase(0, std::min(s.find_first_not_of('0'), s.size()));
    return s.size() >= 6 ? s : std::string();
}

std::string name_key(std::string_view cell)
{
    if (is_ascii(cell)) {
        // Most names typed without marks: no Unicode work needed.
        std::string out;
        bool pending_space = false;
        for (const char c : cell) {
            if (is_blank(c)) {
                pending_space = !out.empty();
                continue;
            }
            if (pending_space) {
                out.push_back(' ');
                pending_space = false;
            }
            out.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
        }
        return out;
    }
    return fold_text(QString::fromUtf8(cell.data(), qsizetype(cell.size()))).toStdString();
}

std::string birth_date_key(std::string_view cell)
{
    const QString text = QString::fromUtf8(cell.data(), qsizetype(cell.size())).trimmed();
    return text.isEmpty() ? std::string() : date_display_text(text).toStdString();
}

std::vector<DuplicateGroup> find_duplicate_groups(const CandidateTable& table, const DuplicateColumns& columns)
{
    const int rows = table.row_count();
    UnionFind groups(rows);
    const StringPool& pool = table.pool();
    KeyIndex phones, emails, ids, names;
    KeyCache email_cache(pool, &email_key), id_cache(pool, &id_number_key), name_cache(pool, &name_key),
        birth_cache(pool, &birth_date_key);
    for (KeyIndex* index : {&phones, &emails, &ids, &names})
        index->entries.reserve(std::size_t(rows));
    const QString phone_label = QStringLiteral("SĐT ");
    const QString email_label = QStringLiteral("Email ");
    const QString id_label = QStringLiteral("CCCD/CMND ");
    const QString name_label = QStringLiteral("Họ tên + ngày sinh ");
    const bool by_name = columns.full_name >= 0 && columns.birth_date >= 0;

    for (int p = 0; p < rows; ++p) {
        if (columns.phone >= 0)
            for (std::string& key : phone_keys(table.view_at(p, columns.phone)))
                phones.add(std::move(key), p, groups, phone_label);
        if (columns.email >= 0)
            if (const std::string& key = email_cache.of(table.id_at(p, columns.email)); !key.empty())
                emails.add(key, p, groups, email_label);
        if (columns.id_number >= 0)
            if (const std::string& key = id_cache.of(table.id_at(p, columns.id_number)); !key.empty())
                ids.add(key, p, groups, id_label);
        if (by_name) {
            const std::string& birth = birth_cache.of(table.id_at(p, columns.birth_date));
            if (birth.empty())
                continue;
            const std::string& name = name_cache.of(table.id_at(p, columns.full_name));
            if (!name.empty())
                names.add(name + " · " + birth, p, groups, name_label);
        }
    }

    // Roots are topmost rows, so walking the table in order meets the groups in order.
    std::vector<int> group_of_root(std::size_t(rows), -1);
    std::vector<DuplicateGroup> out;
    std::vector<int> members_of_root(std::size_t(rows), 0);
    for (int p = 0; p < rows; ++p)
        ++members_of_root[std::size_t(groups.find(p))];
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
    for (const KeyIndex* index : {&phones, &emails, &ids, &names})
        for (const KeyIndex::Shared& s : index->shared) {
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
