/*
 * Checks the functions that rewrite or classify references inside formula text without evaluating
 * it. The tests cover rows inserted into a sheet, with and without continuing the row above, area
 * lists, shared formulas copied to another cell, numbers of external workbooks, and formulas that
 * are plain ranges. Tables in the _data methods pair an input with its expected result. The
 * shifting and renumbering functions return no value when there is nothing to change, which the
 * tests turn back into the input or an empty text before comparing.
 */
#include "xlsx/formula_refs.h"

#include <QtTest>

using xlsx::RowInsertion;

namespace {
// Stands the input in for an empty result, so a row whose expected text equals its formula passes
// whether the function reports no change or returns the same text. Text crosses over as UTF-8 in
// both directions.
QString shifted(const QString& formula, const QString& own_sheet, const RowInsertion& insertion)
{
    const std::optional<std::string> moved =
        xlsx::shift_formula_rows(formula.toStdString(), own_sheet.toStdString(), insertion);
    return moved ? QString::fromStdString(*moved) : formula;
}
} // namespace

class TestFormulaRefs : public QObject {
    Q_OBJECT

private slots:
    // Three rows inserted at row 18 of "Data" (below a data row 17).
    void shifting_formulas_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("own_sheet");
        QTest::addColumn<QString>("expected");

        const QString data = QStringLiteral("Data");
        // Row 17 lies above the insertion and stays; row 18 is the first to move, to 18 + 3 = 21.
        // Moving the two ends separately is what makes the range grow.
        QTest::newRow("range through the insertion row grows") << "SUM(F17:F18)" << data << "SUM(F17:F21)";
        // The new rows come after the range's last row, so it does not grow here. With
        // continues_row_above set it does, as continuing_a_data_row shows.
        QTest::newRow("range ending above stays") << "SUM(F17:F17)" << data << "SUM(F17:F17)";
        QTest::newRow("cells below move, absolute too") << "A20+$B$25-B$18" << data << "A23+$B$28-B$21";
        QTest::newRow("cells above stay") << "A5*$C$17" << data << "A5*$C$17";
        QTest::newRow("range below moves whole") << "AVERAGE($C$20:D30)" << data << "AVERAGE($C$23:D33)";
        // The ends are not put in order first: 25 becomes 28, and 10 stays in second place.
        QTest::newRow("reversed range") << "SUM(A25:A10)" << data << "SUM(A28:A10)";
        QTest::newRow("whole rows") << "SUM(18:20)+SUM($5:$6)" << data << "SUM(21:23)+SUM($5:$6)";
        QTest::newRow("whole columns stay") << "SUM(A:A)+COUNTA($B:$C)" << data << "SUM(A:A)+COUNTA($B:$C)";
        // The doubled quotes are quotes inside the text and do not end it, so only the A20 after
        // the ampersand is a reference.
        QTest::newRow("text literal untouched") << "\"A20 \"\"B30\"\"\"&A20" << data << "\"A20 \"\"B30\"\"\"&A23";
        QTest::newRow("function named like a cell") << "LOG10(A20)" << data << "LOG10(A23)";
        QTest::newRow("prefixed function") << "_xlfn.XLOOKUP(A20,B:B,C:C)" << data << "_xlfn.XLOOKUP(A23,B:B,C:C)";
        QTest::newRow("error value and a cell") << "IFERROR(#REF!,A20)+#N/A" << data << "IFERROR(#REF!,A23)+#N/A";
        QTest::newRow("table reference untouched") << "SUM(Bang1[Lương])+A20" << data << "SUM(Bang1[Lương])+A23";
        QTest::newRow("defined name untouched") << "Ty_le*A20" << data << "Ty_le*A23";
        // Sheet names match whatever their case, and the spelling in the formula is kept.
        QTest::newRow("this sheet by name, another case") << "data!A20+DATA!B5" << data << "data!A23+DATA!B5";
        // An unqualified reference belongs to the sheet holding the formula, so only the one
        // naming Data moves.
        QTest::newRow("from another sheet") << "Data!A20+A20" << "Tong hop" << "Data!A23+A20";
        QTest::newRow("quoted Vietnamese sheet") << "'Báo cáo'!B20" << "Khác" << "'Báo cáo'!B20";
        // The doubled apostrophe is part of the sheet's name. Taking it for the closing quote
        // would misread the rest of the reference.
        QTest::newRow("other sheet untouched") << "Other!A20+'It''s'!A30" << data << "Other!A20+'It''s'!A30";
        // A sheet called Data in another workbook is not the sheet that got the rows.
        QTest::newRow("other workbook untouched") << "[1]Data!A20+'[2]Data'!A20" << data << "[1]Data!A20+'[2]Data'!A20";
        QTest::newRow("several sheets untouched") << "SUM(Data:Other!A20)" << data << "SUM(Data:Other!A20)";
        // A defined name has no sheet of its own, hence the empty own_sheet: qualified references
        // still move, here from 30 to 33, while an unqualified one, as in the next row, has
        // nothing to match.
        QTest::newRow("defined name text") << "Data!$A$1:$K$30" << "" << "Data!$A$1:$K$33";
        QTest::newRow("unqualified without a sheet") << "A20" << "" << "A20";
        QTest::newRow("conditional sum") << "SUMIF(B17:B18,\"Đạt\",C17:C18)" << data << "SUMIF(B17:B21,\"Đạt\",C17:C21)";
        // 1048576 is a sheet's last row. A single cell there has nowhere to go and becomes #REF!,
        // whereas the end of a range, in the next row, is held at the last row.
        QTest::newRow("cell pushed off the sheet") << "A1048576+1" << data << "#REF!+1";
        QTest::newRow("range to the last row keeps it") << "SUM(A1:A1048576)" << data << "SUM(A1:A1048576)";
        QTest::newRow("numbers are not rows") << "1.5E+3+20" << data << "1.5E+3+20";
    }
    void shifting_formulas()
    {
        QFETCH(QString, formula);
        QFETCH(QString, own_sheet);
        QFETCH(QString, expected);
        // Sheet, first inserted row and number of rows.
        QCOMPARE(shifted(formula, own_sheet, RowInsertion{"Data", 18, 3}), expected);
    }

    void the_quoted_sheet_of_the_insertion_moves()
    {
        const RowInsertion insertion{"Báo cáo", 10, 2};
        // Row 20 becomes 22 and row 9, above the insertion at 10, stays. The first reference also
        // differs in case from the insertion's sheet name.
        QCOMPARE(shifted(QStringLiteral("'báo cáo'!B20+'Báo cáo'!$B$9"), QStringLiteral("Khác"), insertion),
                 QStringLiteral("'báo cáo'!B22+'Báo cáo'!$B$9"));
    }

    void shifting_area_lists_data()
    {
        QTest::addColumn<QString>("sqref");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mixed") << "A17:K17 A20 B25:C30" << "A17:K17 A22 B27:C32";
        QTest::newRow("grows through") << "A17:A19" << "A17:A21";
        QTest::newRow("unchanged") << "A1:B17" << "A1:B17";
        // Row 1048575 + 2 is past the last row. An area list has no place for #REF!, so the area
        // is dropped and the others remain.
        QTest::newRow("cut at the sheet end") << "A1048575 B1:B3" << "B1:B3";
    }
    void shifting_area_lists()
    {
        QFETCH(QString, sqref);
        QFETCH(QString, expected);
        const std::optional<std::string> moved = xlsx::shift_sqref_rows(sqref.toStdString(), RowInsertion{"S", 18, 2});
        QCOMPARE(moved ? QString::fromStdString(*moved) : sqref, expected);
    }

    // A data row 17 of "Data" filled with 500 rows: 499 rows inserted at row 18 that
    // continue row 17, so the block is rows 17 to 516.
    void continuing_a_data_row_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("own_sheet");
        QTest::addColumn<QString>("expected");

        const QString data = QStringLiteral("Data");
        const QString other = QStringLiteral("Tổng hợp");
        // An area ending on the data row now ends on the last row of the block, 17 + 499 = 516.
        QTest::newRow("totals over the data row alone") << "SUM(C17:C17)+COUNTA(B17:B17)" << data
                                                        << "SUM(C17:C516)+COUNTA(B17:B516)";
        QTest::newRow("area from above ending on it") << "SUM(B$8:B17)" << data << "SUM(B$8:B516)";
        QTest::newRow("absolute area") << "COUNTIF($J$17:$J$17,\"đạt\")" << data << "COUNTIF($J$17:$J$516,\"đạt\")";
        QTest::newRow("whole width of the row") << "SUMPRODUCT(A17:F17)" << data << "SUMPRODUCT(A17:F516)";
        QTest::newRow("whole rows ending on it") << "SUM($8:$17)" << data << "SUM($8:$516)";
        // The row 17 end is the lower edge although it is written first, so it is the one that
        // grows.
        QTest::newRow("reversed area ending on it") << "SUM(C17:C10)" << data << "SUM(C516:C10)";
        // A formula naming one cell means that cell; turning it into an area would change its
        // result.
        QTest::newRow("single cell stays a cell") << "C17*2+$D$17" << data << "C17*2+$D$17";
        QTest::newRow("area ending above stays") << "SUM(C8:C16)" << data << "SUM(C8:C16)";
        // This area already reaches the insertion row, so it follows the ordinary rule: 18 + 499 =
        // 517, with nothing added for the continued row.
        QTest::newRow("area through the insertion grows as before") << "COUNTA(B17:B18)" << data
                                                                    << "COUNTA(B17:B517)";
        QTest::newRow("area below moves") << "SUM(C19:C20)+C19" << data << "SUM(C518:C519)+C518";
        QTest::newRow("from another sheet") << "SUM(Data!C17:C17)+'Data'!B17" << other
                                            << "SUM(Data!C17:C516)+'Data'!B17";
        QTest::newRow("quoted name of the sheet") << "COUNTA('data'!$B$8:$B$17)" << other << "COUNTA('data'!$B$8:$B$516)";
        QTest::newRow("unqualified on another sheet") << "SUM(C17:C17)" << other << "SUM(C17:C17)";
        QTest::newRow("another sheet's area") << "SUM(Khác!C17:C17)" << data << "SUM(Khác!C17:C17)";
        QTest::newRow("text that reads like an area") << "\"C17:C17\"&C17" << data << "\"C17:C17\"&C17";
        QTest::newRow("print area ending on it") << "Data!$A$1:$K$17" << "" << "Data!$A$1:$K$516";
        // Each area in the comma-separated list is judged alone: the first ends on row 17 and
        // grows, the second ends on 16 and stays.
        QTest::newRow("named areas") << "'Data'!$B$17:$B$17,Data!$D$8:$D$16" << ""
                                     << "'Data'!$B$17:$B$516,Data!$D$8:$D$16";
        QTest::newRow("print titles above") << "Data!$6:$7" << "" << "Data!$6:$7";
    }
    void continuing_a_data_row()
    {
        QFETCH(QString, formula);
        QFETCH(QString, own_sheet);
        QFETCH(QString, expected);
        RowInsertion insertion{"Data", 18, 499};
        // This flag is what lets areas ending on row 17 grow. Without it the insertion acts as in
        // shifting_formulas.
        insertion.continues_row_above = true;
        QCOMPARE(shifted(formula, own_sheet, insertion), expected);
    }

    void a_continued_block_stops_at_the_last_row()
    {
        // The row above is 1048569, and 1048569 + 100 would pass the end of the sheet, so the
        // area's end is held at 1048576.
        RowInsertion insertion{"Data", 1048570, 100};
        insertion.continues_row_above = true;
        QCOMPARE(shifted(QStringLiteral("SUM(A1:A1048569)"), QStringLiteral("Data"), insertion),
                 QStringLiteral("SUM(A1:A1048576)"));
    }

    // Two rows continuing row 17: a format or validation of the row reaches the copies,
    // a single cell of it too; lists of positions (merged cells, links, filters) only move.
    void continuing_area_lists_data()
    {
        QTest::addColumn<QString>("sqref");
        QTest::addColumn<bool>("formats");
        QTest::addColumn<QString>("expected");
        QTest::newRow("format of the row") << "A17:K17" << true << "A17:K19";
        // Unlike a single cell in a formula, a single formatted cell becomes an area, because the
        // copies need the same format: 17 + 2 = 19.
        QTest::newRow("validation of one cell") << "J17" << true << "J17:J19";
        // All four cases in one list: an area ending on the row grows, C5 above stays, D17 grows
        // into an area, and E20 below moves to E22.
        QTest::newRow("mixed list") << "A1:B17 C5 D17 E20" << true << "A1:B19 C5 D17:D19 E22";
        QTest::newRow("through the insertion") << "A17:A18" << true << "A17:A20";
        QTest::newRow("above") << "A10:A16 B16" << true << "A10:A16 B16";
        QTest::newRow("positions keep the row") << "A17:K17 J17" << false << "A17:K17 J17";
        QTest::newRow("positions below move") << "B20" << false << "B22";
    }
    void continuing_area_lists()
    {
        QFETCH(QString, sqref);
        QFETCH(bool, formats);
        QFETCH(QString, expected);
        RowInsertion insertion{"S", 18, 2};
        insertion.continues_row_above = true;
        // The kind of list decides whether row 17 grows. shifting_area_lists leaves this argument
        // out and relies on its default.
        const std::optional<std::string> moved = xlsx::shift_sqref_rows(
            sqref.toStdString(), insertion,
            formats ? xlsx::AreaList::FormatsAndValidations : xlsx::AreaList::Positions);
        QCOMPARE(moved ? QString::fromStdString(*moved) : sqref, expected);
    }

    void translating_shared_formulas_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<QString>("expected");
        // Two rows down and one column right: A1 becomes B3, $B$1 is fixed, B$2 changes only its
        // column and $C3 only its row.
        QTest::newRow("relative parts move") << "A1+$B$1+B$2+$C3" << 2 << 1 << "B3+$B$1+C$2+$C5";
        // References to other sheets move too, since the offset comes from where the formula is
        // copied and not from a change to a sheet.
        QTest::newRow("ranges and other sheets") << "SUM(Data!A1:A3)*'Khác'!B2" << 1 << 0 << "SUM(Data!A2:A4)*'Khác'!B3";
        // One row above row 1 does not exist, so the reference is lost while the rest of the
        // formula stays.
        QTest::newRow("off the sheet") << "A1+1" << -1 << 0 << "#REF!+1";
        QTest::newRow("no move") << "A1" << 0 << 0 << "A1";
    }
    void translating_shared_formulas()
    {
        QFETCH(QString, formula);
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(xlsx::translate_formula(formula.toStdString(), rows, cols)), expected);
    }

    // External workbook numbers are found where references start, never inside texts or
    // table columns; removing one renumbers those after it.
    void external_books_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<bool>("reads_book_2");
        QTest::addColumn<QString>("after_removing_1"); // "" when nothing changes
        QTest::newRow("bare") << "[2]Prices!B2*2" << true << "[1]Prices!B2*2";
        QTest::newRow("quoted sheet") << "SUM('[2]Giá bán'!A1:A3)" << true << "SUM('[1]Giá bán'!A1:A3)";
        // A name belonging to the book itself has no sheet before the "!", yet its number counts.
        // With book 1 removed, 2 becomes 1 and 3 becomes 2.
        QTest::newRow("book name") << "[2]!Rate+[3]Sheet1!A1" << true << "[1]!Rate+[2]Sheet1!A1";
        // Numbers up to the removed one are not renumbered, so a formula that reads only book 1
        // reports no change.
        QTest::newRow("other book") << "[1]Prices!B2" << false << "";
        QTest::newRow("inside a text") << "\"[2]Prices\"&A1" << false << "";
        // Here [2] is a column of the table named before it. Renumbering it would point the
        // formula at another column.
        QTest::newRow("table columns") << "SUM(Table1[[#This Row],[2]])" << false << "";
        QTest::newRow("plain reference") << "Sheet1!A2+B[2]" << false << "";
    }
    void external_books()
    {
        QFETCH(QString, formula);
        QFETCH(bool, reads_book_2);
        QFETCH(QString, after_removing_1);
        const std::string f = formula.toStdString();
        QCOMPARE(xlsx::refers_to_external_book(f, 2), reads_book_2);
        const auto renumbered = xlsx::renumber_external_books(f, 1);
        // A missing result becomes a null QString, which compares equal to the table's "".
        QCOMPARE(renumbered ? QString::fromStdString(*renumbered) : QString(), after_removing_1);
    }

    void range_formulas_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("own_sheet");
        QTest::addColumn<bool>("range");
        QTest::newRow("cell") << "DS!$A$1" << "" << true;
        QTest::newRow("quoted range, other case") << "'offer ho'!$A$1:$F$24" << "" << true;
        QTest::newRow("print titles") << "'Offer HO'!$1:$2,'Offer HO'!$A:$A" << "" << true;
        // own_sheet supplies the sheet for an unqualified range. Without one, as in the next row,
        // the range cannot be placed and is refused.
        QTest::newRow("unqualified on a local name") << "$B$2:$C$3" << "DS" << true;
        QTest::newRow("unqualified on the workbook") << "$B$2:$C$3" << "" << false;
        QTest::newRow("missing sheet") << "Gone!$A$1" << "" << false;
        QTest::newRow("dead reference") << "#REF!$A$1" << "" << false;
        QTest::newRow("constant") << "0.15" << "" << false;
        // OFFSET does yield a range, but only when calculated; the text itself must be a range to
        // count.
        QTest::newRow("formula") << "OFFSET(DS!$A$1,0,0,3,1)" << "" << false;
        QTest::newRow("other workbook") << "[1]Prices!$B$2" << "" << false;
        QTest::newRow("sheet span") << "DS:'Offer HO'!$A$1" << "" << false;
        // Both ends must be of one kind: two columns, two rows or two cells.
        QTest::newRow("column against row") << "DS!$A:$3" << "" << false;
    }
    void range_formulas()
    {
        QFETCH(QString, formula);
        QFETCH(QString, own_sheet);
        QFETCH(bool, range);
        // Stands in for the workbook's list of sheets. It gets the name without its quotes and
        // must ignore case for 'offer ho' to be found. The view need not end in a null, so its
        // size is passed along.
        const auto exists = [](std::string_view sheet) {
            const QString name = QString::fromUtf8(sheet.data(), qsizetype(sheet.size()));
            return name.compare(QStringLiteral("DS"), Qt::CaseInsensitive) == 0
                   || name.compare(QStringLiteral("Offer HO"), Qt::CaseInsensitive) == 0;
        };
        QCOMPARE(xlsx::is_range_formula(formula.toStdString(), exists, own_sheet.toStdString()), range);
    }
};

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestFormulaRefs)
#include "tst_formula_refs.moc"
