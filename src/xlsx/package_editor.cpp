/*
 * Edits a spreadsheet package opened from one file and writes the result to another. XML parts are
 * parsed when first needed, kept in one map and marked dirty by the edits; saving serialises the
 * dirty parts and copies the remaining members with their compressed data. Edits check the sheet
 * index or the open state, work on the shared Impl and leave a message for error() when they fail.
 * Inserting rows reaches beyond the sheet itself, into formulas of other sheets, defined names,
 * charts, drawings, notes and tables. A package must be opened before it is edited, and closing
 * discards unsaved edits.
 */
#include "xlsx/package_editor.h"

#include "xlsx/formula_refs.h"
#include "xlsx/package_paths.h"
#include "xlsx/package_reader.h"
#include "xlsx/worksheet_xml.h"
#include "xlsx/zip_entry_names.h"

#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>
#include <zip.h>

#include <cstring>
#include <deque>
#include <map>
#include <set>

namespace xlsx {

namespace {

using detail::child_named;
using detail::descendants_named;
using detail::local_name;
using detail::WorksheetXml;

constexpr std::size_t XML_PART_LIMIT = 256u * 1024 * 1024;

// Everything of a part is kept (declaration, comments, blank text) so that a part
// written again differs from its original only where it was edited.
constexpr unsigned PARSE_FLAGS = (pugi::parse_default & ~pugi::parse_wconv_attribute) | pugi::parse_declaration
                                 | pugi::parse_ws_pcdata | pugi::parse_pi | pugi::parse_comments;

constexpr std::string_view CHART_CONTENT_TYPE = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The size test comes first since the subtraction would wrap for a tail longer than the text.
// Relationship types are matched by such tails because the transitional and strict variants of the
// format use different namespace prefixes before the same last segment.
bool ends_with(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

void set_attr(pugi::xml_node node, const char* name, const std::string& value)
{
    pugi::xml_attribute a = node.attribute(name);
    if (!a)
        a = node.append_attribute(name);
    a.set_value(value.c_str());
}

// The relationship id of a <sheet>: the "id" attribute of the relationships namespace,
// whatever its prefix.
std::string_view relationship_id(pugi::xml_node sheet)
{
    for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name(a.name());
        // The colon keeps the sheetId attribute out. The returned view points into the document,
        // so it must be copied before the attribute changes.
        if (ends_with(name, ":id"))
            return a.value();
    }
    return {};
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

struct Relationship {
    std::string type;
    std::string target; // package path
};

// Children of a workbook in the order the file format requires.
constexpr std::string_view WORKBOOK_ORDER[] = {
    "fileVersion",     "fileSharing",         "workbookPr", "workbookProtection", "bookViews",
    "sheets",          "functionGroups",      "externalReferences", "definedNames", "calcPr",
    "oleSize",         "customWorkbookViews", "pivotCaches", "smartTagPr", "smartTagTypes",
    "webPublishing",   "fileRecoveryPr",      "webPublishObjects", "extLst"};

int workbook_order(std::string_view local)
{
    for (std::size_t i = 0; i < std::size(WORKBOOK_ORDER); ++i)
        if (WORKBOOK_ORDER[i] == local)
            return int(i);
    return -1;
}

// Returns the named child of the workbook root, creating it at its place in WORKBOOK_ORDER when
// absent. It goes before the first element of higher order: calcPr has order 9, so it passes
// sheets (5) and definedNames (8) and lands before extLst (18). Unlisted elements have order -1
// and never stop the search.
pugi::xml_node ensure_workbook_child(pugi::xml_node root, std::string_view local)
{
    if (pugi::xml_node existing = child_named(root, local))
        return existing;
    const std::string name = detail::prefix_of(root) + std::string(local);
    const int order = workbook_order(local);
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && workbook_order(local_name(c)) > order)
            return root.insert_child_before(name.c_str(), c);
    return root.append_child(name.c_str());
}

// Moves the 0-based rows of the legacy (VML) shapes of a sheet: notes and form
// controls. VML is not always well-formed XML, so it is edited as text: the anchor's
// top and bottom rows (fields 3 and 7 of <x:Anchor>) and a note's <x:Row>.
bool shift_vml_rows(std::string& vml, const RowInsertion& insertion)
{
    // The insertion counts rows from 1 and VML from 0. Rows pushed past the end are held at the
    // last row, 1048575.
    const int first = insertion.first_row - 1;
    const auto moved = [&](int row) { return std::min(row + insertion.count, SHEET_MAX_ROWS - 1); };
    bool changed = false;
    std::string out;
    out.reserve(vml.size() + 64);
    std::size_t pos = 0;
    while (true) {
        const std::size_t anchor = vml.find("<x:Anchor>", pos);
        const std::size_t row = vml.find("<x:Row>", pos);
        // npos is the largest value, so the minimum is whichever tag comes first, and npos when
        // neither is left.
        const std::size_t next = std::min(anchor, row);
        if (next == std::string::npos)
            break;
        const bool is_anchor = next == anchor;
        const std::size_t open_end = next + (is_anchor ? 10 : 7);
        const std::size_t close = vml.find('<', open_end);
        if (close == std::string::npos)
            break;
        // Each pass leaves in out the edited form of everything before pos: the text up to and
        // including the opening tag is copied now, and the branches below add the body, old or
        // new.
        out.append(vml, pos, open_end - pos);
        const std::string body = vml.substr(open_end, close - open_end);
        pos = close;
        if (!is_anchor) {
            const int value = QString::fromStdString(body).trimmed().toInt();
            if (value >= first) {
                out += std::to_string(moved(value));
                changed = true;
                continue;
            }
            out += body;
            continue;
        }
        QStringList fields = QString::fromStdString(body).split(QLatin1Char(','));
        if (fields.size() != 8) {
            out += body;
            continue;
        }
        std::vector<int> v;
        for (const QString& f : fields)
            v.push_back(f.trimmed().toInt());
        bool moved_any = false;
        if (v[2] >= first) {
            v[2] = moved(v[2]);
            v[6] = moved(v[6]);
            moved_any = true;
        } else if (v[6] > first || (v[6] == first && v[7] > 0)) {
            // The top stays and the bottom moves, so the shape is stretched. Field 8 is the offset
            // into the bottom row: with first 4 and count 2, a shape ending at row 4 offset 0 only
            // touches the boundary and stays, while offset 5 means it reaches into that row and
            // its bottom becomes 6.
            v[6] = moved(v[6]);
            moved_any = true;
        }
        if (!moved_any) {
            out += body;
            continue;
        }
        std::string text;
        for (std::size_t k = 0; k < v.size(); ++k)
            text += (k ? ", " : "") + std::to_string(v[k]);
        out += text;
        changed = true;
    }
    if (!changed)
        return false;
    out.append(vml, pos, std::string::npos);
    vml = std::move(out);
    return true;
}

} // namespace

// State behind one editor; close() replaces the whole object, which also invalidates references
// and nodes taken from it. infos and sheets hold one entry per sheet element of the workbook,
// under the same index. Sheet nodes and WorksheetXml objects work on the documents owned by parts,
// so an entry of parts must not be removed while they exist.
struct PackageEditor::Impl {
    // The dirty flag decides in save_as whether the document is serialised; an edit that leaves it
    // unset is not written.
    struct XmlPart {
        pugi::xml_document doc;
        bool dirty = false;
    };
    struct Sheet {
        pugi::xml_node node; // <sheet> of the workbook part
        std::unique_ptr<WorksheetXml> xml;
    };

    detail::PackageReader package;
    QString path;
    QString error;
    // Part names of the entries in package order (part_name_of_zip_entry), which are
    // also the names the saved package gives them: forward slashes whatever the
    // template's own entries used.
    std::vector<std::string> entries;
    std::map<std::string, std::unique_ptr<XmlPart>> parts; // loaded XML parts by member name
    std::map<std::string, std::string> text_parts;         // parts edited as text
    std::set<std::string> dropped;
    // After open_workbook this has the package's own spelling, which is its key in parts.
    std::string workbook_part;
    std::vector<SheetInfo> infos;
    std::vector<Sheet> sheets;
    std::map<int, int> unprotected_styles; // cellXfs index -> same style without protection
    bool cells_changed = false;

    // Returns false so that callers can fail and return in one statement. The message stays until
    // the next failure or close(); a success does not clear it.
    bool fail(const QString& why)
    {
        error = why;
        return false;
    }

    // The member name of a part as the package spells it; "" when absent.
    std::string member(std::string_view part) const
    {
        const std::int64_t index = package.find(part);
        return index < 0 ? std::string() : entries[std::size_t(index)];
    }

    // Returns the parsed part, loading it on first use. The pointer stays valid while the package
    // is open, as the map owns the documents through unique_ptr and nothing removes them. With
    // required false, an absent part gives null without a message, but an unreadable or malformed
    // one still sets the error.
    XmlPart* xml(std::string_view part, bool required = true)
    {
        const std::string name = member(part);
        if (name.empty()) {
            if (required)
                fail(QStringLiteral("missing part %1").arg(qs(part)));
            return nullptr;
        }
        // Looked up by the package's spelling, so requests that resolve to the same member share
        // one document and its edits.
        if (const auto it = parts.find(name); it != parts.end())
            return it->second.get();
        std::string text;
        QString why;
        if (!package.read_part(package.find(name), name, text, XML_PART_LIMIT, &why)) {
            fail(why);
            return nullptr;
        }
        auto part_xml = std::make_unique<XmlPart>();
        const pugi::xml_parse_result parsed = part_xml->doc.load_buffer(text.data(), text.size(), PARSE_FLAGS);
        if (!parsed || !part_xml->doc.document_element()) {
            fail(QStringLiteral("malformed XML in %1 near byte %2 (%3)")
                     .arg(qs(name))
                     .arg(parsed.offset)
                     .arg(QString::fromUtf8(parsed.description())));
            return nullptr;
        }
        return parts.emplace(name, std::move(part_xml)).first->second.get();
    }

    // Internal relationships of a part, with targets resolved against its folder. External targets
    // are not package parts and are left out; a part without a relationships part gives an empty
    // list.
    std::vector<Relationship> relationships(std::string_view part)
    {
        std::vector<Relationship> rels;
        XmlPart* doc = xml(rels_part_of(part), false);
        if (!doc)
            return rels;
        const std::string dir = folder_of(part);
        for (pugi::xml_node r : descendants_named(doc->doc, "Relationship"))
            if (std::strcmp(r.attribute("TargetMode").value(), "External") != 0)
                rels.push_back({r.attribute("Type").value(), resolve_target(dir, r.attribute("Target").value())});
        return rels;
    }

    bool open_workbook()
    {
        // The package's root relationships name the workbook part, and the first match is taken.
        // The conventional path is the fallback when there is none or it points to no member.
        if (XmlPart* root_rels = xml("_rels/.rels", false))
            for (pugi::xml_node r : descendants_named(root_rels->doc, "Relationship"))
                if (workbook_part.empty() && ends_with(r.attribute("Type").value(), "/officeDocument"))
                    workbook_part = resolve_target("", r.attribute("Target").value());
        if (workbook_part.empty() || member(workbook_part).empty())
            workbook_part = "xl/workbook.xml";
        XmlPart* workbook = xml(workbook_part);
        if (!workbook)
            return fail(QStringLiteral("not a workbook package: %1").arg(error));
        // Respelled as the package has it: workbook_root() and others call
        // parts.at(workbook_part), which throws for a key it does not hold.
        workbook_part = member(workbook_part);
        const pugi::xml_node root = workbook->doc.document_element();
        if (local_name(root) != "workbook")
            return fail(QStringLiteral("%1 is not a workbook part").arg(qs(workbook_part)));

        std::map<std::string, Relationship> by_id;
        if (XmlPart* rels = xml(rels_part_of(workbook_part), false)) {
            const std::string dir = folder_of(workbook_part);
            for (pugi::xml_node r : descendants_named(rels->doc, "Relationship"))
                by_id[r.attribute("Id").value()] = {r.attribute("Type").value(),
                                                    resolve_target(dir, r.attribute("Target").value())};
        }
        // Sheets without a usable relationship or of another kind, such as chart sheets, stay in
        // the list, so that indexes keep matching activeTab and localSheetId.
        for (pugi::xml_node s : descendants_named(child_named(root, "sheets"), "sheet")) {
            SheetInfo info;
            info.name = QString::fromUtf8(s.attribute("name").value());
            const std::string_view state = s.attribute("state").value();
            info.state = state == "hidden"       ? SheetState::Hidden
                         : state == "veryHidden" ? SheetState::VeryHidden
                                                 : SheetState::Visible;
            const auto rel = by_id.find(std::string(relationship_id(s)));
            if (rel != by_id.end()) {
                info.part = qs(rel->second.target);
                info.is_worksheet = ends_with(rel->second.type, "/worksheet");
            } else {
                info.is_worksheet = false;
            }
            infos.push_back(info);
            sheets.push_back({s, nullptr});
        }
        return true;
    }

    pugi::xml_node workbook_root() { return parts.at(workbook_part)->doc.document_element(); }
    void workbook_changed() { parts.at(workbook_part)->dirty = true; }

    bool check_sheet(int sheet)
    {
        if (!package.is_open())
            return fail(QStringLiteral("no workbook is open"));
        if (sheet < 0 || sheet >= int(sheets.size()))
            return fail(QStringLiteral("there is no sheet number %1").arg(sheet + 1));
        return true;
    }

    // Gives the cell-level editor of a sheet, attaching it on first use. It is stored only after
    // attach succeeds, so a failed call leaves the entry empty. Null means the error is set.
    WorksheetXml* worksheet(int sheet)
    {
        if (!check_sheet(sheet))
            return nullptr;
        Sheet& s = sheets[std::size_t(sheet)];
        if (s.xml)
            return s.xml.get();
        const SheetInfo& info = infos[std::size_t(sheet)];
        if (!info.is_worksheet) {
            fail(QStringLiteral("sheet '%1' is not a worksheet").arg(info.name));
            return nullptr;
        }
        XmlPart* part = xml(info.part.toStdString());
        if (!part)
            return nullptr;
        auto ws = std::make_unique<WorksheetXml>();
        if (!ws->attach(part->doc)) {
            fail(QStringLiteral("%1 is not a worksheet").arg(info.part));
            return nullptr;
        }
        s.xml = std::move(ws);
        return s.xml.get();
    }

    // Requires that worksheet() has loaded the sheet, since at() throws otherwise. Callers can
    // pass an edit's result directly: false leaves a flag set by earlier edits alone.
    void mark_sheet(int sheet, bool changed = true)
    {
        if (changed)
            parts.at(member(infos[std::size_t(sheet)].part.toStdString()))->dirty = true;
    }

    void edited(int sheet)
    {
        mark_sheet(sheet);
        cells_changed = true;
    }

    // Missing elements come back from pugixml as empty nodes, so a workbook without views gives
    // tab 0; an index beyond the sheet list gives 0 too.
    int active() const
    {
        const pugi::xml_node view = child_named(child_named(parts.at(workbook_part)->doc.document_element(), "bookViews"),
                                                "workbookView");
        const int tab = view.attribute("activeTab").as_int(0);
        return tab >= 0 && tab < int(sheets.size()) ? tab : 0;
    }

    // The same cellXfs entry without its protection, added once when needed.
    int style_without_protection(int style)
    {
        // Results are cached even when the style needed no copy, so filling many rows adds at most
        // one entry per protected style.
        if (const auto it = unprotected_styles.find(style); it != unprotected_styles.end())
            return it->second;
        int result = style;
        std::string styles_part;
        for (const Relationship& r : relationships(workbook_part))
            if (ends_with(r.type, "/styles"))
                styles_part = r.target;
        XmlPart* styles = styles_part.empty() ? nullptr : xml(styles_part, false);
        pugi::xml_node list = styles ? child_named(styles->doc.document_element(), "cellXfs") : pugi::xml_node();
        std::vector<pugi::xml_node> xfs = descendants_named(list, "xf");
        if (style >= 0 && style < int(xfs.size())) {
            const pugi::xml_node xf = xfs[std::size_t(style)];
            if (child_named(xf, "protection") || xf.attribute("applyProtection")) {
                // Appended at the end so existing style indexes in cells stay valid: with 12
                // entries, numbered 0 to 11, the copy gets index 12 and count becomes 13.
                pugi::xml_node copy = list.append_copy(xf);
                copy.remove_attribute("applyProtection");
                if (pugi::xml_node p = child_named(copy, "protection"))
                    copy.remove_child(p);
                result = int(xfs.size());
                set_attr(list, "count", std::to_string(xfs.size() + 1));
                styles->dirty = true;
            }
        }
        unprotected_styles[style] = result;
        return result;
    }

    void set_first_view_selected(int sheet, bool selected)
    {
        const SheetInfo& info = infos[std::size_t(sheet)];
        XmlPart* part = info.part.isEmpty() ? nullptr : xml(info.part.toStdString(), false);
        if (!part)
            return;
        pugi::xml_node view = child_named(child_named(part->doc.document_element(), "sheetViews"), "sheetView");
        if (!view || view.attribute("tabSelected").as_bool(false) == selected)
            return;
        if (selected)
            set_attr(view, "tabSelected", "1");
        else
            view.remove_attribute("tabSelected");
        part->dirty = true;
    }

    // Takes a part out of the saved package together with its own relationships part and its
    // content type override, since an override must not name an absent part. The relationship that
    // points to the part is left to the caller; break_external_link removes it.
    void drop_part(const std::string& part)
    {
        const std::string name = member(part);
        if (name.empty())
            return;
        dropped.insert(name);
        const std::string rels = member(rels_part_of(part));
        if (!rels.empty())
            dropped.insert(rels);
        if (XmlPart* types = xml("[Content_Types].xml", false))
            for (pugi::xml_node o : descendants_named(types->doc, "Override"))
                if (part_name_key(resolve_target("", o.attribute("PartName").value())) == part_name_key(part)) {
                    o.parent().remove_child(o);
                    types->dirty = true;
                }
    }

    // The <externalReference> elements and their link parts, in the workbook's order.
    struct LinkPart {
        pugi::xml_node reference;
        std::string rel_id;
        // Empty when the reference has no matching relationship.
        std::string part;
    };
    std::vector<LinkPart> link_parts();
    bool values_for_book(int sheet, int book);

    bool insert_rows(int sheet, int row, int count, bool continues_row_above);
    // Parts beside the worksheets that hold references to cells of `sheet`.
    bool shift_related_parts(int sheet, const RowInsertion& insertion);
    bool shift_everything(int sheet, const RowInsertion& insertion);
    void drop_calc_chain();
    void ask_full_calculation();
};

// row is the 0-based index of the first new row. Loading the sheet, the range test and the room
// test come before anything moves, and a count of 0 succeeds without marking a part.
bool PackageEditor::Impl::insert_rows(int sheet, int row, int count, bool continues_row_above)
{
    WorksheetXml* ws = worksheet(sheet);
    if (!ws)
        return false;
    if (row < 0 || row >= SHEET_MAX_ROWS || count < 0)
        return fail(QStringLiteral("bad row insertion"));
    if (count == 0)
        return true;
    // Rows above the insertion do not move, so the test applies only with content at or below it.
    // With the last row at 1048573, two more rows end on 1048575 and fit, while three are refused.
    if (ws->last_row() >= row && ws->last_row() + count >= SHEET_MAX_ROWS)
        return fail(QStringLiteral("the sheet has no room for %1 more rows").arg(count));
    const RowInsertion insertion{infos[std::size_t(sheet)].name.toStdString(), row + 1, count, continues_row_above};
    if (!shift_everything(sheet, insertion))
        return false;
    cells_changed = true;
    return true;
}

// Moves what hangs on the sheet's own relationships: VML shapes as text, drawing anchors by cell,
// and comments and tables by their ref attributes. Relationships of other types are skipped.
bool PackageEditor::Impl::shift_related_parts(int sheet, const RowInsertion& insertion)
{
    const std::string sheet_part = infos[std::size_t(sheet)].part.toStdString();
    for (const Relationship& r : relationships(sheet_part)) {
        if (ends_with(r.type, "/vmlDrawing")) {
            const std::string name = member(r.target);
            if (name.empty())
                continue;
            std::string text;
            // An earlier insertion may have edited this text already; starting again from the
            // package would lose that edit.
            if (const auto it = text_parts.find(name); it != text_parts.end()) {
                text = it->second;
            } else {
                QString why;
                if (!package.read_part(package.find(name), name, text, XML_PART_LIMIT, &why))
                    return fail(why);
            }
            // Stored only when changed, since save_as takes any entry of text_parts as a sign that
            // the package was edited.
            if (shift_vml_rows(text, insertion))
                text_parts[name] = std::move(text);
            continue;
        }
        const bool drawing = ends_with(r.type, "/drawing");
        const bool by_ref = ends_with(r.type, "/comments") || ends_with(r.type, "/threadedComment")
                            || ends_with(r.type, "/table");
        if (!drawing && !by_ref)
            continue;
        // A part that cannot be read is copied as it is rather than failing the edit.
        XmlPart* part = xml(r.target, false);
        if (!part)
            continue;
        bool changed = false;
        if (drawing) {
            for (pugi::xml_node a : descendants_named(part->doc, "twoCellAnchor")) {
                // editAs sets the two flags: absent or twoCell gives true and true, oneCell true
                // and false, absolute false and false. These correspond to moving with the cells
                // and being resized with them.
                const std::string_view edit_as = a.attribute("editAs").value();
                changed |= detail::shift_anchor(a, edit_as != "absolute", edit_as.empty() || edit_as == "twoCell",
                                                insertion);
            }
            for (pugi::xml_node a : descendants_named(part->doc, "oneCellAnchor"))
                changed |= detail::shift_anchor(a, true, false, insertion);
        } else {
            // Shifts the ref attribute of the elements it visits, whatever their names: comment
            // positions, a table's range and the filter range inside it.
            struct Walker : pugi::xml_tree_walker {
                const RowInsertion* insertion;
                bool changed = false;
                bool for_each(pugi::xml_node& n) override
                {
                    pugi::xml_attribute ref = n.attribute("ref");
                    if (n.type() == pugi::node_element && ref)
                        if (const auto moved = shift_sqref_rows(ref.value(), *insertion)) {
                            ref.set_value(moved->c_str());
                            changed = true;
                        }
                    return true;
                }
            } walker;
            walker.insertion = &insertion;
            pugi::xml_node root = part->doc.document_element();
            // traverse() visits the descendants but not the starting node, so the root is handled
            // here; a table keeps its range on that very element.
            walker.for_each(root);
            root.traverse(walker);
            changed = walker.changed;
        }
        part->dirty |= changed;
    }
    return true;
}

// Carries a row insertion through the package. The order matters: load the worksheets, dissolve
// shared formulas, move the rows of the target sheet, then rewrite the references in formulas,
// form controls, names, charts and related parts.
bool PackageEditor::Impl::shift_everything(int sheet, const RowInsertion& insertion)
{
    // All worksheets are loaded before the first change, so one that cannot be read refuses the
    // insertion while nothing has moved yet.
    std::vector<WorksheetXml*> all(sheets.size(), nullptr);
    for (int i = 0; i < int(sheets.size()); ++i)
        if (infos[std::size_t(i)].is_worksheet && !(all[std::size_t(i)] = worksheet(i)))
            return false;

    // Shared formulas are written out before anything moves: their members read the
    // first cell's formula by offset, which an insertion may change.
    for (int i = 0; i < int(all.size()); ++i)
        if (all[std::size_t(i)])
            mark_sheet(i, all[std::size_t(i)]->unshare_formulas(insertion, infos[std::size_t(i)].name.toStdString()));
    mark_sheet(sheet, all[std::size_t(sheet)]->insert_rows(insertion));
    for (int i = 0; i < int(all.size()); ++i) {
        if (!all[std::size_t(i)])
            continue;
        const std::string own = infos[std::size_t(i)].name.toStdString();
        // Every worksheet is visited because a formula on another sheet can point here; own tells
        // which sheet unqualified references mean.
        mark_sheet(i, all[std::size_t(i)]->shift_formulas(insertion, own));
        // Form controls linked to cells of their sheet.
        for (const Relationship& r : relationships(infos[std::size_t(i)].part.toStdString())) {
            if (!ends_with(r.type, "/ctrlProp"))
                continue;
            XmlPart* part = xml(r.target, false);
            if (!part)
                continue;
            for (pugi::xml_attribute a = part->doc.document_element().first_attribute(); a; a = a.next_attribute()) {
                if (std::strncmp(a.name(), "fmla", 4) != 0)
                    continue;
                if (const auto moved = shift_formula_rows(a.value(), own, insertion)) {
                    a.set_value(moved->c_str());
                    part->dirty = true;
                }
            }
        }
    }

    // Defined names (the print area and print titles among them).
    for (pugi::xml_node name : descendants_named(child_named(workbook_root(), "definedNames"), "definedName")) {
        // An empty sheet name leaves unqualified references alone. For a name such as
        // Data!$A$5:$A$9 with two rows inserted into Data at row 7, the result is Data!$A$5:$A$11.
        if (const auto moved = shift_formula_rows(name.text().get(), {}, insertion)) {
            name.text().set(moved->c_str());
            workbook_changed();
        }
    }

    // Chart series name the cells they plot.
    if (XmlPart* types = xml("[Content_Types].xml", false)) {
        // Charts are found by content type rather than through the drawings of one sheet, because
        // a chart placed on another sheet can plot cells of this one.
        std::vector<std::string> charts;
        for (pugi::xml_node o : descendants_named(types->doc, "Override"))
            if (o.attribute("ContentType").value() == CHART_CONTENT_TYPE)
                charts.push_back(resolve_target("", o.attribute("PartName").value()));
        for (const std::string& chart : charts) {
            XmlPart* part = xml(chart, false);
            if (!part)
                continue;
            for (pugi::xml_node f : descendants_named(part->doc, "f"))
                if (const auto moved = shift_formula_rows(f.text().get(), {}, insertion)) {
                    f.text().set(moved->c_str());
                    part->dirty = true;
                }
        }
    }
    return shift_related_parts(sheet, insertion);
}

// One entry per external reference, in workbook order, because formulas name a link by its
// position: the entry at index 0 is book [1]. References without a matching relationship keep
// their place with an empty part.
std::vector<PackageEditor::Impl::LinkPart> PackageEditor::Impl::link_parts()
{
    std::vector<LinkPart> links;
    std::map<std::string, std::string> targets;
    if (XmlPart* rels = xml(rels_part_of(workbook_part), false)) {
        const std::string dir = folder_of(workbook_part);
        for (pugi::xml_node r : descendants_named(rels->doc, "Relationship"))
            if (ends_with(r.attribute("Type").value(), "/externalLink"))
                targets[r.attribute("Id").value()] = resolve_target(dir, r.attribute("Target").value());
    }
    for (pugi::xml_node ref : descendants_named(child_named(workbook_root(), "externalReferences"), "externalReference")) {
        const std::string id(relationship_id(ref));
        const auto it = targets.find(id);
        links.push_back({ref, id, it == targets.end() ? std::string() : it->second});
    }
    return links;
}

// Replaces the formulas of `sheet` that read from external workbook `book` by their
// stored values. Shared formulas go with their whole group, since the group's members
// repeat the first cell's formula.
bool PackageEditor::Impl::values_for_book(int sheet, int book)
{
    XmlPart* part = xml(infos[std::size_t(sheet)].part.toStdString(), false);
    if (!part)
        return false;
    std::vector<pugi::xml_node> cells = descendants_named(child_named(part->doc.document_element(), "sheetData"), "c");
    std::set<std::string> groups;
    // First pass: the cell carrying ref holds a group's formula, and members have just the group
    // number si. Collecting the numbers first lets the second pass treat members by their group,
    // wherever they stand.
    for (pugi::xml_node c : cells) {
        const pugi::xml_node f = child_named(c, "f");
        if (f && std::strcmp(f.attribute("t").value(), "shared") == 0 && f.attribute("ref")
            && refers_to_external_book(f.text().get(), book))
            groups.insert(f.attribute("si").value());
    }
    bool changed = false;
    for (pugi::xml_node c : cells) {
        const pugi::xml_node f = child_named(c, "f");
        if (!f)
            continue;
        const bool shared = std::strcmp(f.attribute("t").value(), "shared") == 0;
        if (shared ? !groups.count(f.attribute("si").value()) : !refers_to_external_book(f.text().get(), book)) {
            // Formulas reading later links keep them under their new numbers.
            if (const auto renumbered = renumber_external_books(f.text().get(), book)) {
                // With book 1 removed, [2]Sheet1!A1 is kept as [1]Sheet1!A1.
                f.text().set(renumbered->c_str());
                changed = true;
            }
            continue;
        }
        c.remove_child(f);
        changed = true;
        // A formula's text result is stored as "str", which needs its formula.
        if (std::strcmp(c.attribute("t").value(), "str") == 0) {
            const pugi::xml_node v = child_named(c, "v");
            const std::string text = v ? v.text().get() : "";
            if (v)
                c.remove_child(v);
            // The text moves from v into an inline string, so no entry has to be added to the
            // shared strings part.
            set_attr(c, "t", "inlineStr");
            const std::string prefix = detail::prefix_of(c);
            pugi::xml_node t = c.append_child((prefix + "is").c_str()).append_child((prefix + "t").c_str());
            // Without this, leading and trailing blanks of the text could be dropped by readers.
            t.append_attribute("xml:space") = "preserve";
            t.text().set(text.c_str());
        }
    }
    if (changed) {
        part->dirty = true;
        cells_changed = true;
    }
    return true;
}

// Removes the calculation chain, its relationship and its content type. The chain lists the cells
// that hold formulas, so after cells moved or lost formulas it would name wrong ones; spreadsheet
// applications build it anew.
void PackageEditor::Impl::drop_calc_chain()
{
    XmlPart* rels = xml(rels_part_of(workbook_part), false);
    if (!rels)
        return;
    const std::string dir = folder_of(workbook_part);
    for (pugi::xml_node r : descendants_named(rels->doc, "Relationship")) {
        if (!ends_with(r.attribute("Type").value(), "/calcChain"))
            continue;
        const std::string target = resolve_target(dir, r.attribute("Target").value());
        // The target was read above because the attribute goes away with the element.
        r.parent().remove_child(r);
        rels->dirty = true;
        const std::string name = member(target);
        if (!name.empty())
            dropped.insert(name);
        if (XmlPart* types = xml("[Content_Types].xml", false))
            for (pugi::xml_node o : descendants_named(types->doc, "Override"))
                if (part_name_key(resolve_target("", o.attribute("PartName").value())) == part_name_key(target)) {
                    o.parent().remove_child(o);
                    types->dirty = true;
                }
        break;
    }
}

// Stored results of formulas are not recomputed here, so the application is told to do it on
// opening. When the flag is already set, the workbook part is not marked.
void PackageEditor::Impl::ask_full_calculation()
{
    pugi::xml_node calc = ensure_workbook_child(workbook_root(), "calcPr");
    if (calc.attribute("fullCalcOnLoad").as_bool(false))
        return;
    set_attr(calc, "fullCalcOnLoad", "1");
    workbook_changed();
}

PackageEditor::PackageEditor() : d(std::make_unique<Impl>()) {}

PackageEditor::~PackageEditor() = default;

// Replaces any package opened before. entries is filled before open_workbook(), which looks parts
// up through it.
bool PackageEditor::open(const QString& path)
{
    close();
    d->path = path;
    if (!d->package.open(path, &d->error))
        return false;
    const zip_int64_t count = zip_get_num_entries(d->package.archive(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(d->package.archive(), zip_uint64_t(i), 0);
        d->entries.push_back(part_name_of_zip_entry(name ? name : ""));
    }
    if (!d->open_workbook()) {
        const QString why = d->error;
        close();
        d->error = why;
        return false;
    }
    return true;
}

void PackageEditor::close()
{
    d = std::make_unique<Impl>();
}

bool PackageEditor::is_open() const { return d->package.is_open(); }

QString PackageEditor::error() const { return d->error; }

// The reference is valid until the next open() or close(), which replace the vector.
const std::vector<SheetInfo>& PackageEditor::sheets() const { return d->infos; }

int PackageEditor::sheet_index(const QString& name) const
{
    for (int i = 0; i < int(d->infos.size()); ++i)
        if (d->infos[std::size_t(i)].name == name)
            return i;
    return -1;
}

int PackageEditor::active_sheet() const { return is_open() ? d->active() : -1; }

// Takes visible sheets only. The choice is stored twice in the package, as the workbook's
// activeTab and as tabSelected in the sheets, and both are brought into line.
bool PackageEditor::set_active_sheet(int sheet)
{
    if (!d->check_sheet(sheet))
        return false;
    if (d->infos[std::size_t(sheet)].state != SheetState::Visible)
        return d->fail(QStringLiteral("sheet '%1' is hidden").arg(d->infos[std::size_t(sheet)].name));
    pugi::xml_node views = ensure_workbook_child(d->workbook_root(), "bookViews");
    pugi::xml_node view = child_named(views, "workbookView");
    if (!view)
        view = views.append_child((detail::prefix_of(views) + "workbookView").c_str());
    set_attr(view, "activeTab", std::to_string(sheet));
    // firstSheet is the leftmost tab in view; left at 4 while sheet 2 becomes active, the active
    // tab would be scrolled out of sight, so it is lowered to 2.
    if (view.attribute("firstSheet").as_int(0) > sheet)
        set_attr(view, "firstSheet", std::to_string(sheet));
    d->workbook_changed();
    // Several selected tabs would group the sheets, so only the active one is selected.
    for (int i = 0; i < int(d->sheets.size()); ++i)
        d->set_first_view_selected(i, i == sheet);
    return true;
}

// Hiding is refused for the last visible sheet, counting chart sheets as well. When the active
// sheet is hidden, the first other visible sheet becomes active, because the workbook must not
// open on a hidden one.
bool PackageEditor::set_sheet_state(int sheet, SheetState state)
{
    if (!d->check_sheet(sheet))
        return false;
    SheetInfo& info = d->infos[std::size_t(sheet)];
    if (info.state == state)
        return true;
    if (state != SheetState::Visible) {
        int first_other_visible = -1;
        for (int i = 0; i < int(d->infos.size()) && first_other_visible < 0; ++i)
            if (i != sheet && d->infos[std::size_t(i)].state == SheetState::Visible)
                first_other_visible = i;
        if (first_other_visible < 0)
            return d->fail(QStringLiteral("a workbook must keep one visible sheet"));
        info.state = state;
        if (d->active() == sheet)
            set_active_sheet(first_other_visible);
    }
    info.state = state;
    pugi::xml_node node = d->sheets[std::size_t(sheet)].node;
    if (state == SheetState::Visible)
        node.remove_attribute("state");
    else
        set_attr(node, "state", state == SheetState::Hidden ? "hidden" : "veryHidden");
    d->workbook_changed();
    return true;
}

// Numbers are positions among all external references, so links left out here leave gaps: with a
// DDE link first and a workbook second, the one result has number 2.
std::vector<PackageEditor::ExternalLink> PackageEditor::external_links()
{
    std::vector<ExternalLink> links;
    if (!is_open())
        return links;
    const std::vector<Impl::LinkPart> parts = d->link_parts();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Impl::XmlPart* link = parts[i].part.empty() ? nullptr : d->xml(parts[i].part, false);
        // Only links to workbooks; DDE and OLE links are something else.
        if (!link || !child_named(link->doc.document_element(), "externalBook"))
            continue;
        QString target;
        if (Impl::XmlPart* rels = d->xml(rels_part_of(parts[i].part), false))
            for (pugi::xml_node r : descendants_named(rels->doc, "Relationship"))
                if (ends_with(r.attribute("Type").value(), "/externalLinkPath"))
                    target = QString::fromUtf8(r.attribute("Target").value());
        links.push_back({int(i) + 1, target});
    }
    return links;
}

// Cuts one link: cell formulas reading from it become values, names that use it become #REF!, and
// its relationship, parts and reference go. Later links move down by one number, so numbers
// obtained from external_links() before the call no longer fit.
bool PackageEditor::break_external_link(int number)
{
    if (!is_open())
        return d->fail(QStringLiteral("no workbook is open"));
    std::vector<Impl::LinkPart> parts = d->link_parts();
    if (number < 1 || number > int(parts.size()))
        return d->fail(QStringLiteral("there is no link number %1").arg(number));
    for (int i = 0; i < int(d->sheets.size()); ++i)
        if (d->infos[std::size_t(i)].is_worksheet && !d->values_for_book(i, number))
            return d->fail(QStringLiteral("cannot read sheet '%1'").arg(d->infos[std::size_t(i)].name));
    for (pugi::xml_node name : descendants_named(child_named(d->workbook_root(), "definedNames"), "definedName")) {
        if (refers_to_external_book(name.text().get(), number))
            name.text().set("#REF!");
        else if (const auto renumbered = renumber_external_books(name.text().get(), number))
            name.text().set(renumbered->c_str());
    }
    const Impl::LinkPart& link = parts[std::size_t(number - 1)];
    if (Impl::XmlPart* rels = d->xml(rels_part_of(d->workbook_part), false))
        for (pugi::xml_node r : descendants_named(rels->doc, "Relationship"))
            if (r.attribute("Id").value() == link.rel_id) {
                r.parent().remove_child(r);
                rels->dirty = true;
            }
    if (!link.part.empty())
        d->drop_part(link.part);
    pugi::xml_node list = link.reference.parent();
    list.remove_child(link.reference);
    if (!child_named(list, "externalReference"))
        list.parent().remove_child(list);
    d->workbook_changed();
    return true;
}

std::vector<PackageEditor::DefinedName> PackageEditor::defined_names()
{
    std::vector<DefinedName> names;
    if (!is_open())
        return names;
    for (pugi::xml_node n : descendants_named(child_named(d->workbook_root(), "definedNames"), "definedName")) {
        const pugi::xml_attribute local = n.attribute("localSheetId");
        names.push_back({QString::fromUtf8(n.attribute("name").value()), local ? local.as_int(-1) : -1,
                         QString::fromUtf8(n.text().get())});
    }
    return names;
}

// The same name may exist once per sheet and once for the workbook, so the scope must match as
// well as the name, which ignores case. Formulas that use the deleted name are not changed.
bool PackageEditor::delete_defined_name(const QString& name, int local_sheet)
{
    if (!is_open())
        return d->fail(QStringLiteral("no workbook is open"));
    pugi::xml_node list = child_named(d->workbook_root(), "definedNames");
    for (pugi::xml_node n : descendants_named(list, "definedName")) {
        const pugi::xml_attribute local = n.attribute("localSheetId");
        if ((local ? local.as_int(-1) : -1) != local_sheet
            || QString::fromUtf8(n.attribute("name").value()).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        list.remove_child(n);
        if (!child_named(list, "definedName"))
            list.parent().remove_child(list);
        d->workbook_changed();
        return true;
    }
    return d->fail(QStringLiteral("there is no defined name '%1'").arg(name));
}

bool PackageEditor::denotes_range(const DefinedName& name) const
{
    const auto exists = [this](std::string_view sheet) {
        const QString wanted = QString::fromUtf8(sheet.data(), qsizetype(sheet.size()));
        for (const SheetInfo& info : d->infos)
            if (info.is_worksheet && info.name.compare(wanted, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // A name without a valid sheet scope gets an empty own sheet, so that $A$1 without a sheet
    // name denotes no range, while Data!$A$1 still can.
    const std::string own = name.local_sheet >= 0 && name.local_sheet < int(d->infos.size())
                                ? d->infos[std::size_t(name.local_sheet)].name.toStdString()
                                : std::string();
    return is_range_formula(name.formula.toStdString(), exists, own);
}

bool PackageEditor::set_text(int sheet, int row, int col, const QString& text)
{
    WorksheetXml* ws = d->worksheet(sheet);
    if (!ws)
        return false;
    ws->set_text(row, col, text);
    d->edited(sheet);
    return true;
}

bool PackageEditor::set_number(int sheet, int row, int col, double value)
{
    WorksheetXml* ws = d->worksheet(sheet);
    if (!ws)
        return false;
    ws->set_number(row, col, value);
    d->edited(sheet);
    return true;
}

bool PackageEditor::clear_value(int sheet, int row, int col)
{
    WorksheetXml* ws = d->worksheet(sheet);
    if (!ws)
        return false;
    if (ws->clear_value(row, col))
        d->edited(sheet);
    return true;
}

int PackageEditor::last_used_column(int sheet)
{
    WorksheetXml* ws = d->worksheet(sheet);
    return ws ? ws->last_column() : -1;
}

std::vector<CellRange> PackageEditor::merged_ranges(int sheet)
{
    WorksheetXml* ws = d->worksheet(sheet);
    return ws ? ws->merged_ranges() : std::vector<CellRange>{};
}

bool PackageEditor::merge(int sheet, const CellRange& range)
{
    WorksheetXml* ws = d->worksheet(sheet);
    if (!ws)
        return false;
    // Rows and columns count from 0 and both ends belong to the range, so the last valid row is
    // 1048575 and the last column 16383.
    if (range.first_row < 0 || range.first_col < 0 || range.last_row < range.first_row
        || range.last_col < range.first_col || range.last_row >= SHEET_MAX_ROWS || range.last_col >= SHEET_MAX_COLS)
        return d->fail(QStringLiteral("bad merged range"));
    d->mark_sheet(sheet, ws->merge(range));
    return true;
}

bool PackageEditor::unmerge(int sheet, const CellRange& range)
{
    WorksheetXml* ws = d->worksheet(sheet);
    if (!ws)
        return false;
    if (!ws->unmerge(range))
        return d->fail(QStringLiteral("no merged range %1").arg(qs(detail::range_name(range))));
    d->mark_sheet(sheet);
    return true;
}

bool PackageEditor::insert_rows(int sheet, int row, int count)
{
    return d->insert_rows(sheet, row, count, false);
}

// row is the row to be continued, and the new rows start just below it. The negative test is
// needed here because -1 would become 0 and pass the test in Impl; the opposite end is caught
// there, as 1048575 + 1 is out of range.
bool PackageEditor::insert_rows_continuing(int sheet, int row, int count)
{
    if (row < 0)
        return d->fail(QStringLiteral("bad row insertion"));
    return d->insert_rows(sheet, row + 1, count, true);
}

bool PackageEditor::copy_row_style(int sheet, int source_row, int target_row, int first_col, int last_col)
{
    WorksheetXml* ws = d->worksheet(sheet);
    if (!ws)
        return false;
    ws->copy_row_style(source_row, target_row, std::max(0, first_col), last_col,
                       [this](int style) { return d->style_without_protection(style); });
    d->mark_sheet(sheet);
    return true;
}

std::optional<double> PackageEditor::row_height(int sheet, int row)
{
    WorksheetXml* ws = d->worksheet(sheet);
    return ws ? ws->row_height(row) : std::nullopt;
}

bool PackageEditor::set_row_height(int sheet, int row, std::optional<double> height)
{
    WorksheetXml* ws = d->worksheet(sheet);
    if (!ws)
        return false;
    ws->set_row_height(row, height);
    d->mark_sheet(sheet);
    return true;
}

// Writes the package to a new file, member by member in the original order. The editor stays open
// and keeps its edits, so it can be edited further and saved again.
bool PackageEditor::save_as(const QString& path)
{
    if (!is_open())
        return d->fail(QStringLiteral("no workbook is open"));
    // Unedited members are read from the source file while the target is being written, so the two
    // must not be the same.
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(d->path).absoluteFilePath())
        return d->fail(QStringLiteral("a package cannot be saved over the file it was opened from"));
    // Worked out before the two calls below, which mark parts themselves. A package without edits
    // is therefore copied without asking for a recalculation.
    bool edited = d->cells_changed || !d->text_parts.empty();
    for (const auto& [name, part] : d->parts)
        edited |= part->dirty;
    if (edited) {
        if (d->cells_changed)
            d->drop_calc_chain();
        d->ask_full_calculation();
    }
    // update_dimension() runs just for sheets that are written again; on the others it would edit
    // a document that is not saved.
    for (std::size_t i = 0; i < d->sheets.size(); ++i)
        if (d->sheets[i].xml && d->parts.at(d->member(d->infos[i].part.toStdString()))->dirty)
            d->sheets[i].xml->update_dimension();

    zip_error_t e;
    zip_error_init(&e);
#ifdef _WIN32
    zip_source_t* target = zip_source_win32w_create(reinterpret_cast<const wchar_t*>(path.utf16()), 0, -1, &e);
#else
    zip_source_t* target = zip_source_file_create(QFile::encodeName(path).constData(), 0, -1, &e);
#endif
    // Takes over target on success; on failure the source still belongs to this function and is
    // freed below.
    zip_t* out = target ? zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &e) : nullptr;
    if (!out) {
        if (target)
            zip_source_free(target);
        const QString why = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return d->fail(QStringLiteral("cannot write %1: %2").arg(path, why));
    }
    zip_error_fini(&e);

    // Written parts stay alive until the package is closed, which reads them.
    std::deque<std::string> written;
    // Reads the archive's message before zip_discard() frees it. The discard also frees the
    // sources already added.
    const auto fail_write = [&](const QString& what) {
        const QString why = QString::fromUtf8(zip_strerror(out));
        zip_discard(out);
        return d->fail(QStringLiteral("%1: %2").arg(what, why));
    };
    for (std::size_t index = 0; index < d->entries.size(); ++index) {
        const std::string& name = d->entries[index];
        // A package holding one part twice is read by the entry that counts; only that one is kept.
        if (d->dropped.count(name) || d->package.find(name) != std::int64_t(index))
            continue;
        zip_source_t* source = nullptr;
        const auto part = d->parts.find(name);
        const auto text = d->text_parts.find(name);
        const bool rewritten = (part != d->parts.end() && part->second->dirty) || text != d->text_parts.end();
        if (text != d->text_parts.end()) {
            written.push_back(text->second);
        } else if (rewritten) {
            StringWriter writer;
            // Raw format adds no indentation, and the flag against a declaration suppresses the
            // default one; a declaration that was parsed is a node of the document and is still
            // written.
            part->second->doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
            written.push_back(std::move(writer.out));
        }
        // zip_source_buffer() keeps a pointer instead of a copy, and the last argument 0 leaves
        // ownership here. A deque is used for written because push_back() does not move its
        // elements; in a vector short strings would move along with their characters.
        if (rewritten)
            source = zip_source_buffer(out, written.back().data(), written.back().size(), 0);
        else
            source = zip_source_zip(out, d->package.archive(), index, 0, 0, -1); // compressed data as it is
        if (!source)
            return fail_write(QStringLiteral("cannot copy part %1").arg(qs(name)));
        // On success the archive owns the source, on failure it has to be freed here.
        const zip_int64_t added = zip_file_add(out, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (added < 0) {
            zip_source_free(source);
            return fail_write(QStringLiteral("cannot add part %1").arg(qs(name)));
        }
        if (!rewritten) {
            // Keep the member's own method, so that stored members are not deflated anew.
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(d->package.archive(), index, 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_METHOD))
                zip_set_file_compression(out, zip_uint64_t(added), st.comp_method, 0);
        }
    }
    // The sources are read in this call, not when they were added, so written and the opened
    // package must still be alive. A failed close leaves the archive open, which is why it is
    // discarded.
    if (zip_close(out) != 0)
        return fail_write(QStringLiteral("cannot write %1").arg(path));
    return true;
}

} // namespace xlsx
