/*
 * Reads the creation stamp out of a workbook package and checks the form of such stamps. The
 * reader opens the package, parses its core part and takes the first matching child of the root
 * element; a failure at any of these steps gives an empty string, and the error text is dropped.
 */
#include "xlsx/core_properties.h"

#include "xlsx/package_reader.h"

#include <QRegularExpression>

#include <pugixml.hpp>

#include <cstring>

namespace xlsx {

namespace {

constexpr std::string_view CORE_PART = "docProps/core.xml";
constexpr std::size_t CORE_PART_LIMIT = 1024 * 1024;

bool has_local_name(pugi::xml_node node, const char* name)
{
    // The prefix before the colon is the file's own choice, so "dcterms:created" and "created"
    // both match.
    const char* qname = node.name();
    const char* colon = std::strchr(qname, ':');
    return std::strcmp(colon ? colon + 1 : qname, name) == 0;
}

} // namespace

QString read_created_stamp(const QString& path)
{
    detail::PackageReader package;
    QString error;
    if (!package.open(path, &error))
        return {};
    const std::int64_t index = package.find(CORE_PART);
    std::string xml;
    if (index < 0 || !package.read_part(index, CORE_PART, xml, CORE_PART_LIMIT, &error))
        return {};
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size()))
        return {};
    for (pugi::xml_node n = doc.document_element().first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && has_local_name(n, "created"))
            return QString::fromUtf8(n.child_value()).trimmed();
    return {};
}

bool is_w3c_date_time(const QString& stamp)
{
    // A time needs hours and minutes, while seconds, fraction and zone may be left out:
    // "2019-04-02T08:30" matches, "2019-04-02T08" does not.
    static const QRegularExpression FORM(QStringLiteral(
        R"(^\d{4}-\d{2}-\d{2}(T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:\d{2})?)?$)"));
    return FORM.match(stamp).hasMatch();
}

} // namespace xlsx
