/*
 * Turns relationship targets into plain part names and derives a part's folder and relationship
 * part from its name, working on the text alone without looking into the package.
 */
#include "xlsx/package_paths.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <vector>

namespace xlsx {

std::string resolve_target(std::string_view source_dir, std::string_view target)
{
    const QString decoded = QUrl::fromPercentEncoding(QByteArray(target.data(), qsizetype(target.size())));
    const std::string t = decoded.toStdString();
    std::string joined = !t.empty() && t[0] == '/' ? t.substr(1) : std::string(source_dir) + t;
    std::vector<std::string> segments;
    std::size_t start = 0;
    // The bound lets a last round start right at the end of the string: after "a/" it yields one
    // empty segment, which is skipped below.
    while (start <= joined.size()) {
        std::size_t slash = joined.find('/', start);
        if (slash == std::string::npos)
            slash = joined.size();
        const std::string seg = joined.substr(start, slash - start);
        if (seg == "..") {
            // A ".." with nothing left to remove is dropped, so a result cannot climb above the
            // package root: "xl/worksheets/" with "../../../a.xml" gives "a.xml".
            if (!segments.empty())
                segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& seg : segments) {
        if (!out.empty())
            out += '/';
        out += seg;
    }
    return out;
}

std::string folder_of(std::string_view part)
{
    const std::size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

std::string rels_part_of(std::string_view part)
{
    const std::size_t slash = part.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return folder_of(part) + "_rels/" + std::string(file) + ".rels";
}

} // namespace xlsx
