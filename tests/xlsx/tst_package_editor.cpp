/*
 * Builds spreadsheet packages from literal XML, edits them through PackageEditor, saves them under
 * new names and checks the saved members one by one. Helpers in the unnamed namespace supply the
 * members and read saved parts back with pugixml. The test class holds a temporary folder and the
 * path of a template that the tests share, so the template has to be written before they run.
 * Expected values are worked out from the literals, so a change to a cell, range or anchor there
 * has to be carried into the checks. Some results are read again with WorkbookReader and openpyxl,
 * so that the editor is not judged by its own reading alone.
 */
#include "support/package_files.h"
#include "xlsx/package_editor.h"
#include "xlsx/workbook_reader.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <pugixml.hpp>

#include <algorithm>

using xlsx::CellRange;
using xlsx::PackageEditor;
using xlsx::SheetState;

namespace {

// These strings are spliced into the XML literals as they stand, so they must already be valid
// inside an attribute value. DECL has to come first in a member, because an XML declaration is
// allowed only at the very start of a document.
const std::string MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string PKG_REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
const std::string DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Builds a relationships part from tuples of Id, Type and Target, in that order. Nothing is
// escaped, so the strings must not hold a quote, an ampersand or a less-than sign.
std::string rels(const std::vector<std::tuple<std::string, std::string, std::string>>& list)
{
    std::string out = DECL + "<Relationships xmlns=\"" + PKG_REL_NS + "\">";
    for (const auto& [id, type, target] : list)
        out += "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
    return out + "</Relationships>";
}

// The buffer writes straight into the byte array, which therefore has to outlive it. A real PNG,
// not filler, keeps the member readable by programs that decode pictures.
std::string png_bytes()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string macro_bytes()
{
    // The fixed seed matters: template_members() runs once for the shared template and again for
    // the backslash test, which compares the macro bytes of the two packages. A random seed would
    // make that comparison fail.
    QRandomGenerator random(2024);
    std::string bytes(4096, '\0');
    // Values from 0 to 255 include zero bytes, line ends and bytes that are not valid UTF-8, so
    // handling the member as text at any point would show as a difference.
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

// REL_NS with a slash at the end, so that a relationship type is formed by appending its last
// word, such as worksheet.
const std::string OD = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A macro-enabled template as a spreadsheet application writes it: a data row 17 with
// an explicit height and a style with unlocked cells, a shared totals formula over a
// spacer row, merged areas above, through and below the data row, a conditional format,
// a validation, a hyperlink, a page break, a picture and a chart anchored around the
// data, a note, a second sheet and defined names that refer to the data, the
// calculation chain and the macro project (stored uncompressed).
std::vector<PackageMember> template_members()
{
    const std::string ws_type = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
    std::vector<PackageMember> m;
    // The macro project, the picture and the legacy drawing have no Override and take their type
    // from the file extension. calcChain.xml has an Override of its own, which must go when that
    // part is dropped.
    m.push_back({"[Content_Types].xml",
                 DECL + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>"
                        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                        "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
                        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.ms-excel.sheet.macroEnabled.main+xml\"/>"
                        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + ws_type + "\"/>"
                        "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"" + ws_type + "\"/>"
                        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                        "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>"
                        "<Override PartName=\"/xl/drawings/drawing1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>"
                        "<Override PartName=\"/xl/comments1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml\"/>"
                        "<Override PartName=\"/xl/charts/chart1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>"
                        "</Types>"});
    m.push_back({"_rels/.rels", rels({{"rId1", OD + "officeDocument", "xl/workbook.xml"}})});
    // Rows inserted before row 18 lengthen both names: two of them turn K25 into K27 and F18 into
    // F20. The second sheet's name holds a space and letters outside ASCII, so references to it
    // need quotes, as in the hyperlink of sheet1.xml.
    m.push_back({"xl/workbook.xml",
                 DECL + "<workbook xmlns=\"" + MAIN_NS + "\" xmlns:r=\"" + REL_NS + "\">"
                        "<bookViews><workbookView activeTab=\"0\"/></bookViews>"
                        "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>"
                        "<sheet name=\"Tổng hợp\" sheetId=\"2\" r:id=\"rId2\"/></sheets>"
                        "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Data!$A$1:$K$25</definedName>"
                        "<definedName name=\"Tong\">Data!$F$17:$F$18</definedName></definedNames>"
                        "<calcPr calcId=\"191029\"/></workbook>"});
    // The sheet elements in workbook.xml find their parts through rId1 and rId2, so these ids must
    // agree with it. If rId4 stayed behind after the calculation chain was dropped, it would point
    // to a member that no longer exists.
    m.push_back({"xl/_rels/workbook.xml.rels",
                 rels({{"rId1", OD + "worksheet", "worksheets/sheet1.xml"},
                       {"rId2", OD + "worksheet", "worksheets/sheet2.xml"},
                       {"rId3", OD + "styles", "styles.xml"},
                       {"rId4", OD + "calcChain", "calcChain.xml"},
                       {"rId5", "http://schemas.microsoft.com/office/2006/relationships/vbaProject", "vbaProject.bin"}})});
    // Cells name their style by position in cellXfs, counted from 0: 0 is plain, 1 is bold with
    // borders, 2 has borders, number format 14 and unlocked cells. A style added by the editor
    // therefore becomes number 3.
    m.push_back({"xl/styles.xml",
                 DECL + "<styleSheet xmlns=\"" + MAIN_NS + "\">"
                        "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
                        "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                        "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
                        "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
                        "<border><left style=\"thin\"/><right style=\"thin\"/><top style=\"thin\"/><bottom style=\"thin\"/><diagonal/></border></borders>"
                        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
                        "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                        "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" applyBorder=\"1\"/>"
                        "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyNumberFormat=\"1\" "
                        "applyBorder=\"1\" applyProtection=\"1\"><protection locked=\"0\"/></xf></cellXfs>"
                        "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
                        "<dxfs count=\"1\"><dxf><font><color rgb=\"FFFF0000\"/></font></dxf></dxfs>"
                        "</styleSheet>"});
    // Row 18 is a spacer inside SUM(F17:F18), so rows inserted before it fall within the range and
    // the sum grows. G19 and H19 carry only the group number 0 and take their text from F19,
    // shifted by column: SUM(G17:G18) and SUM(H17:H18). The merged area A16:A18 and the validation
    // J17:J18 cross the insertion point, while A17:K17 ends just above it.
    m.push_back({"xl/worksheets/sheet1.xml",
                 DECL + "<worksheet xmlns=\"" + MAIN_NS + "\" xmlns:r=\"" + REL_NS + "\">"
                        "<dimension ref=\"A1:K23\"/>"
                        "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                        "<sheetData>"
                        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>TIÊU ĐỀ</t></is></c></row>"
                        "<row r=\"16\"><c r=\"A16\" s=\"1\" t=\"inlineStr\"><is><t>STT</t></is></c>"
                        "<c r=\"B16\" s=\"1\" t=\"inlineStr\"><is><t>Họ tên</t></is></c></row>"
                        "<row r=\"17\" spans=\"1:11\" ht=\"24\" customHeight=\"1\"><c r=\"A17\" s=\"1\"/><c r=\"B17\" s=\"2\"/>"
                        "<c r=\"C17\" s=\"1\"/><c r=\"F17\" s=\"1\"><v>5</v></c><c r=\"K17\" s=\"1\"/></row>"
                        "<row r=\"18\"><c r=\"F18\" s=\"1\"/></row>"
                        "<row r=\"19\"><c r=\"A19\" t=\"inlineStr\"><is><t>Tổng</t></is></c>"
                        "<c r=\"F19\"><f t=\"shared\" ref=\"F19:H19\" si=\"0\">SUM(F17:F18)</f><v>5</v></c>"
                        "<c r=\"G19\"><f t=\"shared\" si=\"0\"/><v>0</v></c><c r=\"H19\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>"
                        "<row r=\"20\"><c r=\"B20\" t=\"inlineStr\"><is><t>ghi chú</t></is></c></row>"
                        "<row r=\"21\"><c r=\"B21\" t=\"inlineStr\"><is><t>NGƯỜI LẬP</t></is></c></row>"
                        "<row r=\"23\"><c r=\"D23\"><v>1</v></c></row>"
                        "</sheetData>"
                        "<mergeCells count=\"3\"><mergeCell ref=\"A1:K1\"/><mergeCell ref=\"A16:A18\"/>"
                        "<mergeCell ref=\"B21:D23\"/></mergeCells>"
                        "<conditionalFormatting sqref=\"A17:K17\"><cfRule type=\"expression\" dxfId=\"0\" priority=\"1\">"
                        "<formula>$J17=\"Đạt\"</formula></cfRule></conditionalFormatting>"
                        "<dataValidations count=\"1\"><dataValidation type=\"list\" allowBlank=\"1\" sqref=\"J17:J18\">"
                        "<formula1>\"Đạt,Không đạt\"</formula1></dataValidation></dataValidations>"
                        "<hyperlinks><hyperlink ref=\"B20\" location=\"'Tổng hợp'!A1\" display=\"x\"/></hyperlinks>"
                        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
                        "<rowBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"19\" max=\"16383\" man=\"1\"/></rowBreaks>"
                        "<drawing r:id=\"rId1\"/><legacyDrawing r:id=\"rId2\"/>"
                        "</worksheet>"});
    // The sheet names rId1 and rId2 in its drawing and legacyDrawing elements. No element names
    // rId3, so the comments part can be found only by its relationship type.
    m.push_back({"xl/worksheets/_rels/sheet1.xml.rels",
                 rels({{"rId1", OD + "drawing", "../drawings/drawing1.xml"},
                       {"rId2", OD + "vmlDrawing", "../drawings/vmlDrawing1.vml"},
                       {"rId3", OD + "comments", "../comments1.xml"}})});
    // A1 and B1 name the data sheet with and without quotes, by single cell and by range, and must
    // follow inserted rows. C1 has no sheet name, so its A1 means this sheet and must stay.
    m.push_back({"xl/worksheets/sheet2.xml",
                 DECL + "<worksheet xmlns=\"" + MAIN_NS + "\"><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
                        "<sheetData><row r=\"1\"><c r=\"A1\"><f>Data!F19</f><v>5</v></c>"
                        "<c r=\"B1\"><f>SUM(Data!F17:F18)+'Data'!A25</f><v>5</v></c><c r=\"C1\"><f>A1*2</f><v>10</v></c>"
                        "</row></sheetData></worksheet>"});
    // The chain lists formula cells by address. Once rows are inserted above row 19, the entry F19
    // names a cell that no longer holds the totals formula.
    m.push_back({"xl/calcChain.xml", DECL + "<calcChain xmlns=\"" + MAIN_NS + "\"><c r=\"F19\" i=\"1\"/><c r=\"G19\"/>"
                                            "<c r=\"H19\"/><c r=\"A1\" i=\"2\"/><c r=\"B1\"/><c r=\"C1\"/></calcChain>"});
    // Anchor rows count from 0, so the picture's row 19 is sheet row 20. The picture lies wholly
    // below the insertion and moves; the chart runs from row 2 to row 25 across it and stretches.
    // The absolute anchor has no row element, so there is nothing in it to shift.
    m.push_back({"xl/drawings/drawing1.xml",
                 DECL + "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" + REL_NS + "\" "
                        "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
                        "<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff>"
                        "<xdr:row>19</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>8</xdr:col>"
                        "<xdr:colOff>0</xdr:colOff><xdr:row>22</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>"
                        "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"Logo\"/><xdr:cNvPicPr/></xdr:nvPicPr>"
                        "<xdr:blipFill><a:blip r:embed=\"rId1\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>"
                        "<xdr:spPr><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>"
                        "</xdr:twoCellAnchor>"
                        "<xdr:twoCellAnchor><xdr:from><xdr:col>12</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2</xdr:row>"
                        "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>18</xdr:col><xdr:colOff>0</xdr:colOff>"
                        "<xdr:row>25</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:graphicFrame macro=\"\">"
                        "<xdr:nvGraphicFramePr><xdr:cNvPr id=\"3\" name=\"Chart\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>"
                        "<xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic>"
                        "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart r:id=\"rId2\"/>"
                        "</a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>"
                        "<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"1\" cy=\"1\"/><xdr:clientData/></xdr:absoluteAnchor>"
                        "</xdr:wsDr>"});
    m.push_back({"xl/drawings/_rels/drawing1.xml.rels",
                 rels({{"rId1", OD + "image", "../media/image1.png"}, {"rId2", OD + "chart", "../charts/chart1.xml"}})});
    // The series formula is a reference to the data kept outside any worksheet. If it were not
    // adjusted along with the cells, the chart would miss the inserted rows.
    m.push_back({"xl/charts/chart1.xml",
                 DECL + "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:plotArea><c:layout/>"
                        "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><c:ser><c:idx val=\"0\"/>"
                        "<c:order val=\"0\"/><c:val><c:numRef><c:f>Data!$F$17:$F$18</c:f></c:numRef></c:val></c:ser>"
                        "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:barChart><c:catAx><c:axId val=\"1\"/><c:scaling>"
                        "<c:orientation val=\"minMax\"/></c:scaling><c:axPos val=\"b\"/><c:crossAx val=\"2\"/></c:catAx>"
                        "<c:valAx><c:axId val=\"2\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
                        "<c:axPos val=\"l\"/><c:crossAx val=\"1\"/></c:valAx></c:plotArea></c:chart></c:chartSpace>"});
    // Legacy drawing as spreadsheet applications write it: not well-formed XML.
    m.push_back({"xl/drawings/vmlDrawing1.vml",
                 "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\n"
                 " <v:shape id=\"_x0000_s1025\" type=\"#_x0000_t202\"><v:textbox><div>ghi chú<br></div></v:textbox>\n"
                 "  <x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/>\n"
                 "   <x:Anchor>\n    2, 15, 18, 10, 4, 15, 22, 4</x:Anchor>\n"
                 "   <x:AutoFill>False</x:AutoFill><x:Row>19</x:Row><x:Column>1</x:Column></x:ClientData>\n"
                 " </v:shape>\n"
                 " <v:shape id=\"_x0000_s1026\"><x:ClientData ObjectType=\"Note\"><x:Anchor>0, 0, 1, 0, 1, 0, 3, 0</x:Anchor>"
                 "<x:Row>1</x:Row><x:Column>0</x:Column></x:ClientData></v:shape></xml>"});
    // Each note exists twice: here by address and in the legacy drawing by row and column counted
    // from 0. B20 matches row 19, column 1, and A2 matches row 1, column 0; the two must move
    // together.
    m.push_back({"xl/comments1.xml",
                 DECL + "<comments xmlns=\"" + MAIN_NS + "\"><authors><author>A</author></authors><commentList>"
                        "<comment ref=\"B20\" authorId=\"0\"><text><t>ghi chú</t></text></comment>"
                        "<comment ref=\"A2\" authorId=\"0\"><text><t>trên</t></text></comment></commentList></comments>"});
    m.push_back({"xl/media/image1.png", png_bytes()});
    // The third value asks for the member to be stored without compression, which the insertion
    // test reads back as method 0.
    m.push_back({"xl/vbaProject.bin", macro_bytes(), true});
    return m;
}

// A report whose data row 3 is to be filled downwards: totals in row 4 over the data
// row alone, a formula of the data row over its own cells, a conditional format and a
// validation of the data row (plain and extended), a sparkline, a link, a filter and an
// ignored-error list on it, a second sheet reading the data, and names ending on it.
std::vector<PackageMember> data_row_members()
{
    const std::string ws_type = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
    const std::string x14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
    // Extended formats and sparklines hold their formulas and areas in xm:f and xm:sqref child
    // elements, so adjusting only sqref attributes and formula elements would miss them.
    const std::string xm = "http://schemas.microsoft.com/office/excel/2006/main";
    std::vector<PackageMember> m;
    // This package has no styles, drawings, macro project or calculation chain, so the insertion
    // must also work where those parts are absent.
    m.push_back({"[Content_Types].xml",
                 DECL + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + ws_type + "\"/>"
                        "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"" + ws_type + "\"/>"
                        "</Types>"});
    m.push_back({"_rels/.rels", rels({{"rId1", OD + "officeDocument", "xl/workbook.xml"}})});
    // The print area and Ung_vien end on data row 3 and are to grow. Print_Titles covers row 2
    // alone and Tieu_de a single cell above the data, so both show what has to stay unchanged.
    m.push_back({"xl/workbook.xml",
                 DECL + "<workbook xmlns=\"" + MAIN_NS + "\" xmlns:r=\"" + REL_NS + "\">"
                        "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>"
                        "<sheet name=\"Tổng hợp\" sheetId=\"2\" r:id=\"rId2\"/></sheets>"
                        "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Data!$A$1:$F$3</definedName>"
                        "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">Data!$2:$2</definedName>"
                        "<definedName name=\"Ung_vien\">'Data'!$B$3:$B$3</definedName>"
                        "<definedName name=\"Tieu_de\">Data!$A$1</definedName></definedNames></workbook>"});
    m.push_back({"xl/_rels/workbook.xml.rels",
                 rels({{"rId1", OD + "worksheet", "worksheets/sheet1.xml"},
                       {"rId2", OD + "worksheet", "worksheets/sheet2.xml"}})});
    // C3:C3 is a range of one row, while C3 is a single cell; the difference decides what grows.
    // SUM(C3:C3) in C4 must take in new rows, but E3 in E4 and C3*D3 in E3 must not. The data row
    // is the last row of each range, so an ordinary insertion below it lies outside them all.
    m.push_back({"xl/worksheets/sheet1.xml",
                 DECL + "<worksheet xmlns=\"" + MAIN_NS + "\" xmlns:r=\"" + REL_NS + "\" xmlns:x14=\"" + x14
                        + "\" xmlns:xm=\"" + xm + "\"><sheetData>"
                        "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>Họ tên</t></is></c></row>"
                        "<row r=\"3\"><c r=\"C3\"><v>2</v></c><c r=\"D3\"><v>3</v></c><c r=\"E3\"><f>C3*D3</f><v>6</v></c></row>"
                        "<row r=\"4\"><c r=\"C4\"><f>SUM(C3:C3)</f><v>2</v></c><c r=\"D4\"><f>COUNTA(B$2:B3)</f><v>1</v></c>"
                        "<c r=\"E4\"><f>E3</f><v>6</v></c></row>"
                        "</sheetData>"
                        "<autoFilter ref=\"A2:F3\"/>"
                        "<conditionalFormatting sqref=\"A3:F3\"><cfRule type=\"expression\" dxfId=\"0\" priority=\"1\">"
                        "<formula>COUNTIF($B$3:$B$3,$B3)&gt;1</formula></cfRule></conditionalFormatting>"
                        "<dataValidations count=\"1\"><dataValidation type=\"list\" allowBlank=\"1\" sqref=\"F3\">"
                        "<formula1>\"Đạt,Không đạt\"</formula1></dataValidation></dataValidations>"
                        "<hyperlinks><hyperlink ref=\"B3\" location=\"'Tổng hợp'!A1\" display=\"x\"/></hyperlinks>"
                        "<ignoredErrors><ignoredError sqref=\"C3:D3\" numberStoredAsText=\"1\"/></ignoredErrors>"
                        "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\"><x14:conditionalFormattings>"
                        "<x14:conditionalFormatting><x14:cfRule type=\"expression\" priority=\"2\" id=\"{0}\">"
                        "<xm:f>$C3&gt;SUM($C$3:$C$3)</xm:f></x14:cfRule><xm:sqref>C3</xm:sqref></x14:conditionalFormatting>"
                        "</x14:conditionalFormattings></ext>"
                        "<ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\"><x14:sparklineGroups><x14:sparklineGroup>"
                        "<x14:sparklines><x14:sparkline><xm:f>Data!C3:D3</xm:f><xm:sqref>F3</xm:sqref></x14:sparkline>"
                        "</x14:sparklines></x14:sparklineGroup></x14:sparklineGroups></ext></extLst>"
                        "</worksheet>"});
    // A1 holds a range on the data sheet and is to grow, and B1 a single cell there that stays. C1
    // has the same range text without a sheet name, so it refers to this sheet and must not
    // change.
    m.push_back({"xl/worksheets/sheet2.xml",
                 DECL + "<worksheet xmlns=\"" + MAIN_NS + "\"><sheetData><row r=\"1\">"
                        "<c r=\"A1\"><f>SUM(Data!C3:C3)</f><v>2</v></c><c r=\"B1\"><f>'Data'!B3</f><v>0</v></c>"
                        "<c r=\"C1\"><f>SUM(C3:C3)</f><v>0</v></c></row></sheetData></worksheet>"});
    return m;
}

// A parsed member together with the outcome of parsing. It is handed around by unique_ptr because
// a pugixml document cannot be copied.
struct Xml {
    pugi::xml_document doc;
    bool ok = false;
};

// Reads one member of a saved package and parses it. The flag ok stays false when the member is
// missing or is not well-formed, and the caller still gets a non-null object.
std::unique_ptr<Xml> member_xml(const QString& package, const QString& name)
{
    auto xml = std::make_unique<Xml>();
    const std::optional<QByteArray> bytes = read_member(package, name);
    // load_buffer makes its own copy of the data, so the document stays valid after bytes is
    // destroyed at the end of this function.
    if (bytes)
        xml->ok = bool(xml->doc.load_buffer(bytes->constData(), std::size_t(bytes->size())));
    return xml;
}

// The first element matching an XPath (namespaces ignored through local-name()).
QString xpath_text(const pugi::xml_document& doc, const char* path)
{
    // A match is either an attribute or an element, and for an attribute node() is null, so the
    // attribute has to be tried first. No match gives an empty string, which makes a missing
    // attribute fail a comparison with an expected value.
    const pugi::xpath_node found = doc.select_node(path);
    if (found.attribute())
        return QString::fromUtf8(found.attribute().value());
    return QString::fromUtf8(found.node().text().get());
}

// Returns the text stored in the cell's own f element. A member of a shared group that holds only
// its group number gives an empty string, so a non-empty result shows that the formula was written
// out in that cell.
QString cell_formula(const pugi::xml_document& sheet, const QString& ref)
{
    const std::string path = "//*[local-name()='c'][@r='" + ref.toStdString() + "']/*[local-name()='f']";
    return QString::fromUtf8(sheet.select_node(path.c_str()).node().text().get());
}

QString cell_attribute(const pugi::xml_document& sheet, const QString& ref, const char* attribute)
{
    const std::string path = "//*[local-name()='c'][@r='" + ref.toStdString() + "']";
    return QString::fromUtf8(sheet.select_node(path.c_str()).node().attribute(attribute).value());
}

// Collects every match, as attribute value or element text. The expected lists follow the order of
// the elements in the member, so a missing, extra or reordered entry fails as well as a wrong one.
QStringList values_of(const pugi::xml_document& doc, const char* path)
{
    QStringList out;
    for (const pugi::xpath_node& n : doc.select_nodes(path))
        out << (n.attribute() ? QString::fromUtf8(n.attribute().value()) : QString::fromUtf8(n.node().text().get()));
    return out;
}

} // namespace

// Sheets, rows and columns passed to the editor and WorkbookReader count from 0, while addresses
// in the XML and in openpyxl count rows from 1. Data row 17 is thus row 16 in a call, and column B
// is 1.
class TestPackageEditor : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Set once in initTestCase and then only read. Tests save under other names, so each starts
    // from the same package.
    QString template_path_;

    QString path(const QString& name) const { return dir_.filePath(name); }

private slots:
    // Qt Test calls this before the other slots, and a failed check here skips them all, since
    // without the template they have nothing to open.
    void initTestCase()
    {
        template_path_ = path(QStringLiteral("template.xlsm"));
        QString error;
        QVERIFY2(write_package(template_path_, template_members(), &error), qPrintable(error));
    }

    void reads_the_workbook()
    {
        PackageEditor editor;
        QVERIFY2(editor.open(template_path_), qPrintable(editor.error()));
        QCOMPARE(int(editor.sheets().size()), 2);
        QCOMPARE(editor.sheets()[1].name, QStringLiteral("Tổng hợp"));
        QCOMPARE(editor.sheet_index(QStringLiteral("Tổng hợp")), 1);
        QCOMPARE(editor.active_sheet(), 0);
        // Column K has index 10: cell K17 is present with a style but no value.
        QCOMPARE(editor.last_used_column(0), 10);
        // Index 16 is sheet row 17 with its explicit height of 24. Row 18 exists too but has no ht
        // attribute, which must be reported as no height, not as 0 or a default.
        QCOMPARE(editor.row_height(0, 16), std::optional<double>(24));
        QCOMPARE(editor.row_height(0, 17), std::nullopt);
        QCOMPARE(int(editor.merged_ranges(0).size()), 3);
    }

    void an_untouched_package_is_copied_member_for_member()
    {
        PackageEditor editor;
        QVERIFY(editor.open(template_path_));
        const QString out = path(QStringLiteral("copy.xlsm"));
        QVERIFY2(editor.save_as(out), qPrintable(editor.error()));
        // The names are compared first, so that a member added by saving is caught as well; the
        // loop below walks only the names of the template.
        QCOMPARE(member_names(out), member_names(template_path_));
        for (const QString& name : member_names(template_path_))
            QVERIFY2(read_member(out, name) == read_member(template_path_, name), qPrintable(name));
    }

    // Two rows inserted below data row 17 and styled like it, as a spreadsheet
    // application inserts rows (the fill's own insertion is tested below).
    void inserting_rows_moves_everything_that_names_cells()
    {
        PackageEditor editor;
        QVERIFY(editor.open(template_path_));
        // The new rows go in before row index 17, that is before sheet row 18. They become rows 18
        // and 19, the spacer moves to 20 and the totals from 19 to 21.
        QVERIFY2(editor.insert_rows(0, 17, 2), qPrintable(editor.error()));
        // Styles and height are taken from row index 16 and given to the new rows, for columns A
        // to K. Values are not copied, as the check on F18 below confirms.
        QVERIFY(editor.copy_row_style(0, 16, 17, 0, 10));
        QVERIFY(editor.copy_row_style(0, 16, 18, 0, 10));
        QVERIFY(editor.set_text(0, 16, 1, QStringLiteral("Nguyễn Văn A")));
        QVERIFY(editor.set_text(0, 17, 1, QStringLiteral("Trần Thị B")));
        QVERIFY(editor.set_number(0, 18, 5, 7));
        // One string gathers the hard cases for cell text: a leading space, literal text that
        // looks like an escape sequence, a control character that XML 1.0 does not allow, and a
        // carriage return before a line feed.
        QVERIFY(editor.set_text(0, 18, 2, QStringLiteral(" x_x0041_\x01y\r\nz")));
        const QString out = path(QStringLiteral("filled.xlsm"));
        QVERIFY2(editor.save_as(out), qPrintable(editor.error()));

        // Untouched parts are the template's bytes; the macro project stays uncompressed.
        for (const char* name : {"xl/vbaProject.bin", "xl/media/image1.png", "xl/drawings/_rels/drawing1.xml.rels",
                                 "xl/worksheets/_rels/sheet1.xml.rels", "_rels/.rels"})
            QVERIFY2(read_member(out, QString::fromLatin1(name)) == read_member(template_path_, QString::fromLatin1(name)),
                     name);
        // Method 0 in a ZIP archive means stored. Comparing the contents alone would not notice if
        // the member had been compressed on saving.
        QCOMPARE(member_method(out, QStringLiteral("xl/vbaProject.bin")), 0);

        // The calculation chain goes with its content type and relationship; the
        // workbook asks for a full recalculation and keeps its other settings.
        QVERIFY(!member_names(out).contains(QStringLiteral("xl/calcChain.xml")));
        QVERIFY(!read_member(out, QStringLiteral("[Content_Types].xml"))->contains("calcChain"));
        QVERIFY(!read_member(out, QStringLiteral("xl/_rels/workbook.xml.rels"))->contains("calcChain"));
        const auto workbook = member_xml(out, QStringLiteral("xl/workbook.xml"));
        QVERIFY(workbook->ok);
        // With the chain gone and cached values out of date, this attribute makes a spreadsheet
        // application compute all formulas on opening. The template has a calcPr element without
        // it, so the editor has to add it to the existing element.
        QCOMPARE(xpath_text(workbook->doc, "//*[local-name()='calcPr']/@fullCalcOnLoad"), QStringLiteral("1"));
        QCOMPARE(xpath_text(workbook->doc, "//*[local-name()='calcPr']/@calcId"), QStringLiteral("191029"));
        // The new rows fall inside both ranges, so the first row stays and the last grows by 2: 25
        // becomes 27 and 18 becomes 20.
        QCOMPARE(values_of(workbook->doc, "//*[local-name()='definedName']"),
                 (QStringList{QStringLiteral("Data!$A$1:$K$27"), QStringLiteral("Data!$F$17:$F$20")}));

        const auto sheet = member_xml(out, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(sheet->ok);
        const pugi::xml_document& s = sheet->doc;
        // Merged areas: above and through the data row stay, below moves.
        QCOMPARE(values_of(s, "//*[local-name()='mergeCell']/@ref"),
                 (QStringList{QStringLiteral("A1:K1"), QStringLiteral("A16:A18"), QStringLiteral("B23:D25")}));
        // New rows: the data row's height and styles, unlocked cells locked again.
        for (const char* row : {"18", "19"}) {
            const std::string r = std::string("//*[local-name()='row'][@r='") + row + "']";
            QCOMPARE(xpath_text(s, (r + "/@ht").c_str()), QStringLiteral("24"));
            QCOMPARE(xpath_text(s, (r + "/@customHeight").c_str()), QStringLiteral("1"));
        }
        QCOMPARE(cell_attribute(s, QStringLiteral("C18"), "s"), QStringLiteral("1"));
        QCOMPARE(cell_attribute(s, QStringLiteral("K19"), "s"), QStringLiteral("1"));
        // B17 has style 2 with unlocked cells. The copy may not share it, so B18 gets the new
        // style 3, while the locked styles of the other columns are used again as they are.
        QCOMPARE(cell_attribute(s, QStringLiteral("B18"), "s"), QStringLiteral("3"));
        QCOMPARE(cell_attribute(s, QStringLiteral("F18"), "s"), QStringLiteral("1"));
        // F17 holds 5, so a value here would mean that the row's content had been copied with its
        // style. The old F18 is now F20.
        QVERIFY(!s.select_node("//*[local-name()='c'][@r='F18']/*[local-name()='v']"));
        const auto styles = member_xml(out, QStringLiteral("xl/styles.xml"));
        // Both copied rows need a locked version of style 2, yet the count rises only from 3 to 4,
        // so the second copy uses the style that the first one added.
        QCOMPARE(xpath_text(styles->doc, "//*[local-name()='cellXfs']/@count"), QStringLiteral("4"));
        // XPath counts from 1, so the fourth entry is style 3. It has lost its protection element
        // but keeps number format 14.
        QVERIFY(!styles->doc.select_node("//*[local-name()='cellXfs']/*[4]/*[local-name()='protection']"));
        QCOMPARE(xpath_text(styles->doc, "//*[local-name()='cellXfs']/*[4]/@numFmtId"), QStringLiteral("14"));
        // The totals row moved; its shared formulas were written out and grew.
        QCOMPARE(cell_formula(s, QStringLiteral("F21")), QStringLiteral("SUM(F17:F20)"));
        // In the template G19 had no formula text of its own. The expected text combines the shift
        // by one column from F with the growth of the range by two rows.
        QCOMPARE(cell_formula(s, QStringLiteral("G21")), QStringLiteral("SUM(G17:G20)"));
        QCOMPARE(cell_formula(s, QStringLiteral("H21")), QStringLiteral("SUM(H17:H20)"));
        QCOMPARE(xpath_text(s, "//*[local-name()='c'][@r='A21']//*[local-name()='t']"), QStringLiteral("Tổng"));
        QCOMPARE(xpath_text(s, "//*[local-name()='c'][@r='B23']//*[local-name()='t']"), QStringLiteral("NGƯỜI LẬP"));
        // Written cells.
        QCOMPARE(xpath_text(s, "//*[local-name()='c'][@r='B17']//*[local-name()='t']"), QStringLiteral("Nguyễn Văn A"));
        QCOMPARE(cell_attribute(s, QStringLiteral("B17"), "t"), QStringLiteral("inlineStr"));
        // Writing text into a styled cell must leave the style alone: the filled cell of the data
        // row stays unlocked.
        QCOMPARE(cell_attribute(s, QStringLiteral("B17"), "s"), QStringLiteral("2"));
        QCOMPARE(xpath_text(s, "//*[local-name()='c'][@r='F19']/*[local-name()='v']"), QStringLiteral("7"));
        // _x0041_ would be read back as the letter A, so its first underscore is itself escaped as
        // _x005F_. The control character becomes _x0001_. The carriage return becomes _x000D_,
        // because XML parsers turn a plain one followed by a line feed into a line feed alone.
        QCOMPARE(xpath_text(s, "//*[local-name()='c'][@r='C19']//*[local-name()='t']"),
                 QStringLiteral(" x_x005F_x0041__x0001_y_x000D_\nz"));
        // Without this attribute a reader may drop the space at the start of the text.
        QCOMPARE(xpath_text(s, "//*[local-name()='c'][@r='C19']//*[local-name()='t']/@xml:space"),
                 QStringLiteral("preserve"));
        // Areas: the format stays on the data row, the validation grows, links move.
        QCOMPARE(xpath_text(s, "//*[local-name()='conditionalFormatting']/@sqref"), QStringLiteral("A17:K17"));
        QCOMPARE(xpath_text(s, "//*[local-name()='formula']"), QStringLiteral("$J17=\"Đạt\""));
        // J18 was the last row of the validation and has moved to 20, so the area covers the
        // inserted rows without any special handling of the data row.
        QCOMPARE(xpath_text(s, "//*[local-name()='dataValidation']/@sqref"), QStringLiteral("J17:J20"));
        QCOMPARE(xpath_text(s, "//*[local-name()='hyperlink']/@ref"), QStringLiteral("B22"));
        // The break belongs to the totals row and moves with it from 19 to 21.
        QCOMPARE(xpath_text(s, "//*[local-name()='brk']/@id"), QStringLiteral("21"));
        QCOMPARE(xpath_text(s, "//*[local-name()='dimension']/@ref"), QStringLiteral("A1:K25"));

        // The other sheet's references into the data follow it.
        const auto other = member_xml(out, QStringLiteral("xl/worksheets/sheet2.xml"));
        QCOMPARE(cell_formula(other->doc, QStringLiteral("A1")), QStringLiteral("Data!F21"));
        // The range grows because it spans the insertion, while the single cell A25 only moves
        // down to A27. The quotes around the sheet name are kept as they were written.
        QCOMPARE(cell_formula(other->doc, QStringLiteral("B1")), QStringLiteral("SUM(Data!F17:F20)+'Data'!A27"));
        QCOMPARE(cell_formula(other->doc, QStringLiteral("C1")), QStringLiteral("A1*2"));

        // Pictures, charts, notes.
        const auto drawing = member_xml(out, QStringLiteral("xl/drawings/drawing1.xml"));
        // The picture's top edge moves from 19 to 21. The chart's stays at 2, above the insertion.
        QCOMPARE(values_of(drawing->doc, "//*[local-name()='from']/*[local-name()='row']"),
                 (QStringList{QStringLiteral("21"), QStringLiteral("2")}));
        // Both lower edges move by 2, from 22 to 24 and from 25 to 27, so the picture keeps its
        // size and the chart becomes taller.
        QCOMPARE(values_of(drawing->doc, "//*[local-name()='to']/*[local-name()='row']"),
                 (QStringList{QStringLiteral("24"), QStringLiteral("27")}));
        const auto chart = member_xml(out, QStringLiteral("xl/charts/chart1.xml"));
        QCOMPARE(xpath_text(chart->doc, "//*[local-name()='f']"), QStringLiteral("Data!$F$17:$F$20"));
        const auto comments = member_xml(out, QStringLiteral("xl/comments1.xml"));
        QCOMPARE(values_of(comments->doc, "//*[local-name()='comment']/@ref"),
                 (QStringList{QStringLiteral("B22"), QStringLiteral("A2")}));
        // Read as bytes because the unclosed br element makes this member unreadable for an XML
        // parser. The editor likewise has to change it without parsing it as XML.
        const QByteArray vml = *read_member(out, QStringLiteral("xl/drawings/vmlDrawing1.vml"));
        // The eight numbers are column, offset, row and offset for the top left corner and then
        // for the bottom right one. Only the third and seventh are rows: 18 becomes 20 and 22
        // becomes 24. The line break and blanks before the first number are gone.
        QVERIFY2(vml.contains("<x:Anchor>2, 15, 20, 10, 4, 15, 24, 4</x:Anchor>"), vml.constData());
        QVERIFY(vml.contains("<x:Row>21</x:Row>"));
        // The note on A2 lies above the insertion, so its anchor and row keep the very text they
        // had.
        QVERIFY(vml.contains("<x:Anchor>0, 0, 1, 0, 1, 0, 3, 0</x:Anchor><x:Row>1</x:Row>"));
        QVERIFY(vml.contains("<div>ghi chú<br></div>"));

        // Another program reads the result: the program's own reader and openpyxl.
        xlsx::WorkbookReader reader;
        QVERIFY2(reader.open(out), qPrintable(reader.error()));
        const std::optional<xlsx::Sheet> data = reader.read_sheet(0);
        QVERIFY(data);
        QCOMPARE(data->cell(16, 1)->text, QStringLiteral("Nguyễn Văn A"));
        QCOMPARE(data->cell(17, 1)->text, QStringLiteral("Trần Thị B"));
        QCOMPARE(data->cell(18, 5)->number, 7.0);
        QString error;
        // json.dumps writes letters outside ASCII as escapes, so the Vietnamese text does not
        // depend on the encoding of the script's output. The test needs a Python with openpyxl;
        // without it this step fails and is not skipped.
        const std::optional<QByteArray> seen = run_python(
            QStringLiteral("import sys, json, openpyxl\n"
                           "wb = openpyxl.load_workbook(sys.argv[1], keep_vba=True)\n"
                           "ws = wb['Data']\n"
                           "print(json.dumps({'b17': ws['B17'].value, 'f21': ws['F21'].value, 'g21': ws['G21'].value,\n"
                           "  'merged': sorted(str(r) for r in ws.merged_cells.ranges),\n"
                           "  'h19': ws.row_dimensions[19].height, 'vba': wb.vba_archive is not None}))\n"),
            {out}, &error);
        QVERIFY2(seen, qPrintable(error));
        const QJsonObject o = QJsonDocument::fromJson(*seen).object();
        QCOMPARE(o[QStringLiteral("b17")].toString(), QStringLiteral("Nguyễn Văn A"));
        QCOMPARE(o[QStringLiteral("f21")].toString(), QStringLiteral("=SUM(F17:F20)"));
        QCOMPARE(o[QStringLiteral("g21")].toString(), QStringLiteral("=SUM(G17:G20)"));
        // openpyxl counts rows from 1, so this is the second inserted row, index 18 in the
        // editor's calls.
        QCOMPARE(o[QStringLiteral("h19")].toDouble(), 24.0);
        QVERIFY(o[QStringLiteral("vba")].toBool());
        QCOMPARE(o[QStringLiteral("merged")].toArray().size(), 3);
    }

    // Four rows continuing data row 3 (a fill of five): what ends on the data row grows
    // over rows 3 to 7, in formulas of both sheets, names, formats and validations; a
    // single cell in a formula, the sparkline, the link, the filter and the ignored
    // errors keep to the data row; what lies below moves.
    void inserting_rows_that_continue_a_row()
    {
        const QString source = path(QStringLiteral("data-row.xlsx"));
        QString error;
        QVERIFY2(write_package(source, data_row_members(), &error), qPrintable(error));
        PackageEditor editor;
        QVERIFY2(editor.open(source), qPrintable(editor.error()));
        // The row argument is the data row itself, index 2, and not the place of insertion as in
        // insert_rows. Four rows go in below it, so sheet row 4 becomes row 8.
        QVERIFY2(editor.insert_rows_continuing(0, 2, 4), qPrintable(editor.error()));
        const QString out = path(QStringLiteral("data-row-filled.xlsx"));
        QVERIFY2(editor.save_as(out), qPrintable(editor.error()));

        const auto workbook = member_xml(out, QStringLiteral("xl/workbook.xml"));
        QVERIFY(workbook->ok);
        // Ranges ending on row 3 now end on 3 + 4 = 7, with the quotes and dollar signs kept.
        // Print_Titles and Tieu_de lie above the data row and come out as they went in.
        QCOMPARE(values_of(workbook->doc, "//*[local-name()='definedName']"),
                 (QStringList{QStringLiteral("Data!$A$1:$F$7"), QStringLiteral("Data!$2:$2"),
                              QStringLiteral("'Data'!$B$3:$B$7"), QStringLiteral("Data!$A$1")}));

        const auto sheet = member_xml(out, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(sheet->ok);
        const pugi::xml_document& s = sheet->doc;
        QCOMPARE(cell_formula(s, QStringLiteral("E3")), QStringLiteral("C3*D3"));
        // The one-row range C3:C3 becomes C3:C7 and takes in the four new rows, even though the
        // formula itself stands below them.
        QCOMPARE(cell_formula(s, QStringLiteral("C8")), QStringLiteral("SUM(C3:C7)"));
        QCOMPARE(cell_formula(s, QStringLiteral("D8")), QStringLiteral("COUNTA(B$2:B7)"));
        // A reference to a single cell has no end to extend, and its cell did not move, so the
        // formula still reads the first data row.
        QCOMPARE(cell_formula(s, QStringLiteral("E8")), QStringLiteral("E3"));
        QCOMPARE(xpath_text(s, "//*[local-name()='conditionalFormatting']/@sqref"), QStringLiteral("A3:F7"));
        // Only the range grows. $B3 is the cell being tested, relative to the top left cell of the
        // area, and has to stay on row 3.
        QCOMPARE(xpath_text(s, "//*[local-name()='formula']"), QStringLiteral("COUNTIF($B$3:$B$7,$B3)>1"));
        QCOMPARE(xpath_text(s, "//*[local-name()='dataValidation']/@sqref"), QStringLiteral("F3:F7"));
        // The plain format has its area in an attribute, so a child element named sqref can only
        // be that of the extended one. Its single cell C3 becomes a range, since it is an area
        // that a rule applies to and not a reference in a formula.
        QCOMPARE(xpath_text(s, "//*[local-name()='conditionalFormatting']/*[local-name()='sqref']"),
                 QStringLiteral("C3:C7"));
        QCOMPARE(xpath_text(s, "//*[local-name()='cfRule']/*[local-name()='f']"), QStringLiteral("$C3>SUM($C$3:$C$7)"));
        // Data!C3:D3 is also a range ending on the data row, but it is the source of one sparkline
        // drawn in F3. Stretching it would mix the values of five rows into that drawing.
        QCOMPARE(xpath_text(s, "//*[local-name()='sparkline']/*[local-name()='f']"), QStringLiteral("Data!C3:D3"));
        QCOMPARE(xpath_text(s, "//*[local-name()='sparkline']/*[local-name()='sqref']"), QStringLiteral("F3"));
        QCOMPARE(xpath_text(s, "//*[local-name()='hyperlink']/@ref"), QStringLiteral("B3"));
        QCOMPARE(xpath_text(s, "//*[local-name()='autoFilter']/@ref"), QStringLiteral("A2:F3"));
        QCOMPARE(xpath_text(s, "//*[local-name()='ignoredError']/@sqref"), QStringLiteral("C3:D3"));

        const auto other = member_xml(out, QStringLiteral("xl/worksheets/sheet2.xml"));
        QCOMPARE(cell_formula(other->doc, QStringLiteral("A1")), QStringLiteral("SUM(Data!C3:C7)"));
        QCOMPARE(cell_formula(other->doc, QStringLiteral("B1")), QStringLiteral("'Data'!B3"));
        QCOMPARE(cell_formula(other->doc, QStringLiteral("C1")), QStringLiteral("SUM(C3:C3)"));

        // A plain insertion at the same place leaves the data row's areas alone.
        PackageEditor plain;
        QVERIFY(plain.open(source));
        // Index 3 is the same place, directly below data row 3, so both editors insert the same
        // four rows. Only the treatment of ranges that end on row 3 differs.
        QVERIFY(plain.insert_rows(0, 3, 4));
        const QString plain_out = path(QStringLiteral("data-row-plain.xlsx"));
        QVERIFY(plain.save_as(plain_out));
        const auto plain_sheet = member_xml(plain_out, QStringLiteral("xl/worksheets/sheet1.xml"));
        // The formula moves from C4 to C8 in either case, but here its range ends above the
        // insertion and stays C3:C3.
        QCOMPARE(cell_formula(plain_sheet->doc, QStringLiteral("C8")), QStringLiteral("SUM(C3:C3)"));
        QCOMPARE(xpath_text(plain_sheet->doc, "//*[local-name()='dataValidation']/@sqref"), QStringLiteral("F3"));
    }

    // Some Windows programs name the entries with backslashes ("xl\\workbook.xml").
    // Such a template fills like any other, and the saved package names its parts with
    // forward slashes, so that every other program finds them.
    void a_template_with_backslash_entry_names_is_saved_with_part_names()
    {
        std::vector<PackageMember> members = template_members();
        // Only the entry names change. The relationships and content types inside the members
        // still use forward slashes, so the editor has to match the two forms to find any part.
        for (PackageMember& m : members)
            std::replace(m.name.begin(), m.name.end(), '/', '\\');
        const QString backslashed = path(QStringLiteral("backslashed.xlsm"));
        QString error;
        QVERIFY2(write_package(backslashed, members, &error), qPrintable(error));
        // Makes sure that the package on disk really has backslashes, since the rest of the test
        // would prove nothing if they had been changed while writing.
        QVERIFY(member_names(backslashed).contains(QStringLiteral("xl\\workbook.xml")));

        PackageEditor editor;
        QVERIFY2(editor.open(backslashed), qPrintable(editor.error()));
        QCOMPARE(editor.last_used_column(0), 10);
        QVERIFY2(editor.insert_rows(0, 17, 1), qPrintable(editor.error()));
        QVERIFY(editor.set_text(0, 17, 1, QStringLiteral("Trần Thị B")));
        const QString out = path(QStringLiteral("from-backslashed.xlsm"));
        QVERIFY2(editor.save_as(out), qPrintable(editor.error()));

        // Apart from the calculation chain, which the insertion removes, the saved package must
        // have the template's own names in the same order.
        QStringList expected = member_names(template_path_);
        expected.removeAll(QStringLiteral("xl/calcChain.xml"));
        QCOMPARE(member_names(out), expected);
        QVERIFY(read_member(out, QStringLiteral("xl/vbaProject.bin")) == read_member(template_path_, QStringLiteral("xl/vbaProject.bin")));
        QVERIFY(!read_member(out, QStringLiteral("[Content_Types].xml"))->contains("calcChain"));

        const std::optional<QByteArray> seen = run_python(
            QStringLiteral("import sys, json, openpyxl\n"
                           "wb = openpyxl.load_workbook(sys.argv[1], keep_vba=True)\n"
                           "ws = wb['Data']\n"
                           "print(json.dumps([ws['B18'].value, ws['F20'].value, wb.vba_archive is not None]))\n"),
            {out}, &error);
        QVERIFY2(seen, qPrintable(error));
        // One row went in before row 18, so the new text stands in B18 and the totals move from
        // F19 to F20, summing rows 17 to 19.
        QCOMPARE(QJsonDocument::fromJson(*seen).array(),
                 (QJsonArray{QStringLiteral("Trần Thị B"), QStringLiteral("=SUM(F17:F19)"), true}));
    }

    void writing_over_a_shared_formula_keeps_the_group_working()
    {
        PackageEditor editor;
        QVERIFY(editor.open(template_path_));
        // Row 18 and column 5 are F19, the cell that holds the text of the shared formula.
        // Replacing it without further steps would leave G19 and H19 with a group number and no
        // formula.
        QVERIFY(editor.set_text(0, 18, 5, QStringLiteral("thay công thức")));
        const QString out = path(QStringLiteral("overwritten.xlsm"));
        QVERIFY(editor.save_as(out));
        const auto sheet = member_xml(out, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(cell_formula(sheet->doc, QStringLiteral("F19")).isEmpty());
        // The two remaining cells get formulas of their own, and the check on shared formulas
        // below makes sure that none is left pointing to the lost text.
        QCOMPARE(cell_formula(sheet->doc, QStringLiteral("G19")), QStringLiteral("SUM(G17:G18)"));
        QCOMPARE(cell_formula(sheet->doc, QStringLiteral("H19")), QStringLiteral("SUM(H17:H18)"));
        QVERIFY(!sheet->doc.select_node("//*[local-name()='f'][@t='shared']"));
        // No row moved here, but F19 is listed in the chain and no longer holds a formula, so the
        // chain has to go in this case too.
        QVERIFY(!member_names(out).contains(QStringLiteral("xl/calcChain.xml")));
    }

    void sheets_shown_hidden_and_activated()
    {
        PackageEditor editor;
        QVERIFY(editor.open(template_path_));
        QVERIFY(editor.set_sheet_state(0, SheetState::Hidden));
        QCOMPARE(editor.active_sheet(), 1); // hiding the active sheet activates a visible one
        // Sheet 0 is already hidden, so hiding sheet 1 as well would leave none visible, which the
        // editor refuses.
        QVERIFY(!editor.set_sheet_state(1, SheetState::VeryHidden));
        QVERIFY(editor.error().contains(QStringLiteral("visible")));
        // A hidden sheet cannot be made active, and neither can an index beyond the two sheets.
        QVERIFY(!editor.set_active_sheet(0));
        QVERIFY(!editor.set_active_sheet(5));
        const QString out = path(QStringLiteral("hidden.xlsm"));
        QVERIFY(editor.save_as(out));

        const auto workbook = member_xml(out, QStringLiteral("xl/workbook.xml"));
        // A list with a single value also shows that the refused change to the second sheet left
        // no state attribute behind.
        QCOMPARE(values_of(workbook->doc, "//*[local-name()='sheet']/@state"), QStringList{QStringLiteral("hidden")});
        QCOMPARE(xpath_text(workbook->doc, "//*[local-name()='workbookView']/@activeTab"), QStringLiteral("1"));
        // The selected tab is recorded in each sheet's view as well as in the workbook's
        // activeTab. If the first sheet kept its mark, the two records would disagree.
        QVERIFY(!member_xml(out, QStringLiteral("xl/worksheets/sheet1.xml"))
                     ->doc.select_node("//*[local-name()='sheetView']/@tabSelected"));
        QCOMPARE(xpath_text(member_xml(out, QStringLiteral("xl/worksheets/sheet2.xml"))->doc,
                            "//*[local-name()='sheetView']/@tabSelected"),
                 QStringLiteral("1"));
        // Nothing moved, so the calculation chain is still right and stays.
        QVERIFY(member_names(out).contains(QStringLiteral("xl/calcChain.xml")));

        xlsx::WorkbookReader reader;
        QVERIFY(reader.open(out));
        QCOMPARE(reader.sheets()[0].state, SheetState::Hidden);
        QCOMPARE(reader.active_sheet(), 1);
    }

    void merging_and_unmerging()
    {
        PackageEditor editor;
        QVERIFY(editor.open(template_path_));
        // CellRange takes first row, first column, last row and last column, so this is A16:A18.
        QVERIFY(editor.unmerge(0, CellRange{15, 0, 17, 0}));
        // This names only A16:A17, and the area that held those cells is already gone, so there is
        // nothing to unmerge and the call must report failure.
        QVERIFY(!editor.unmerge(0, CellRange{15, 0, 16, 0}));
        // This is B30:E31, below all rows of the template, so the editor has to merge an area
        // whose rows are not in the sheet yet.
        QVERIFY(editor.merge(0, CellRange{29, 1, 30, 4}));
        QVERIFY(editor.set_row_height(0, 29, 40.5));
        const QString out = path(QStringLiteral("merged.xlsm"));
        QVERIFY(editor.save_as(out));
        xlsx::WorkbookReader reader;
        QVERIFY(reader.open(out));
        const std::optional<xlsx::Sheet> sheet = reader.read_sheet(0);
        QStringList areas;
        for (const CellRange& r : sheet->merged)
            areas << QStringLiteral("%1,%2:%3,%4").arg(r.first_row).arg(r.first_col).arg(r.last_row).arg(r.last_col);
        // What remains is A1:K1, B21:D23 and the new area, written with indexes from 0.
        QCOMPARE(areas, (QStringList{QStringLiteral("0,0:0,10"), QStringLiteral("20,1:22,3"),
                                     QStringLiteral("29,1:30,4")}));
        PackageEditor again;
        QVERIFY(again.open(out));
        // The height is read through a second editor that opens the saved file, so it must have
        // been written and not just remembered.
        QCOMPARE(again.row_height(0, 29), std::optional<double>(40.5));
    }

    void refusals()
    {
        PackageEditor editor;
        // One editor serves the whole test, so the successful open further down also shows that
        // two failed ones do not spoil it.
        QVERIFY(!editor.open(path(QStringLiteral("missing.xlsx"))));
        QVERIFY(!editor.error().isEmpty());

        // An old binary workbook is no package.
        const QString old_format = path(QStringLiteral("old.xls"));
        QFile f(old_format);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is a signature followed by 512 zero bytes with no workbook in it, so the
        // message about the old format cannot depend on reading any content.
        f.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(512, '\0'));
        f.close();
        QVERIFY(!editor.open(old_format));
        QVERIFY(editor.error().contains(QStringLiteral("file Excel 97-2003 (.xls)")));

        QVERIFY(editor.open(template_path_));
        // Saving over the package that is open is refused; it would otherwise replace the template
        // shared by the tests.
        QVERIFY(!editor.save_as(template_path_));
        // A sheet has 1048576 rows at most, so a block of that size cannot fit below the first
        // five rows.
        QVERIFY(!editor.insert_rows(0, 5, 1048576));
        QVERIFY(editor.error().contains(QStringLiteral("no room")));
        // Only sheets 0 and 1 exist. An index out of range must give false and not reach past the
        // list of sheets.
        QVERIFY(!editor.set_text(7, 0, 0, QStringLiteral("x")));
        // The target folder does not exist and is not created by saving, so the failure to write
        // must come back as false.
        QVERIFY(!editor.save_as(path(QStringLiteral("no-such-folder/out.xlsm"))));
    }
};

// The class has Q_OBJECT but is defined in a source file, so the generated moc code has to be
// included here, after the definition, or the test would not link.
QTEST_MAIN(TestPackageEditor)
#include "tst_package_editor.moc"
