/*
 * Checks how trigger conditions are read from stored JSON, matched against a table row, edited in
 * a widget and handed back by a dialog. Two data-driven tests feed literal inputs through the
 * parser and the matcher, and the remaining ones build widgets and drive them through clicks and
 * keys. Pair lists are flattened to one string before comparison, so a failure prints the whole
 * list and a wrong order shows up as well as a wrong value. The tests share no mutable state, so
 * they can run singly or in another order.
 */
#include "export/trigger_pairs.h"
#include "export/trigger_pairs_widget.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using trigger_pairs::NO_COLUMN;
using trigger_pairs::TriggerPair;

Q_DECLARE_METATYPE(std::vector<TriggerPair>)

namespace {
const QString RESULT = QStringLiteral("Kết quả phỏng vấn");
const QString STATUS = QStringLiteral("Tổng hợp kết quả tuyển dụng");

// Joins the pairs in list order, for example "A=x;B=y", and gives an empty string for an empty
// list. Nothing is escaped, so test data should keep '=' and ';' out of columns and texts.
QString describe(const std::vector<TriggerPair>& pairs)
{
    QStringList parts;
    for (const TriggerPair& p : pairs)
        parts << p.col + QLatin1Char('=') + p.text;
    return parts.join(QLatin1Char(';'));
}

// The reader ignores the column it is asked for and returns the same cell, which leaves the text
// comparison as the one thing under test.
bool matches(const QString& cell, const std::vector<TriggerPair>& pairs)
{
    return trigger_pairs::row_matches_triggers([&](const QString&) { return cell; }, pairs);
}

// Texts of the editor's rows, "column|text" each.
QStringList rows_of(TriggerPairsWidget& widget)
{
    QStringList rows;
    // Boxes and fields are paired by index, which holds while a row has one combo box and one line
    // edit created in the same order. An editable combo box would add its own inner QLineEdit and
    // shift the pairing.
    const auto boxes = widget.findChildren<QComboBox*>();
    const auto fields = widget.findChildren<QLineEdit*>();
    for (int i = 0; i < boxes.size(); ++i)
        rows << boxes[i]->currentText() + QLatin1Char('|') + fields[i]->text();
    return rows;
}
void save_shot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("VARNELLE_SHOTS");
    // Without the environment variable nothing is written. A failing QVERIFY is recorded but
    // returns from this helper alone, so the calling test carries on.
    if (!folder.isEmpty())
        QVERIFY(widget->grab().save(folder + QLatin1Char('/') + name));
}
} // namespace

class TestTriggerPairs : public QObject {
    Q_OBJECT

private slots:
    void reading_stored_pairs_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("pairs");

        // The presence of the array decides, not its content: complete older keys beside an empty
        // array still give no pairs.
        QTest::newRow("array wins even when empty")
            << QByteArray(R"({"triggers": [], "trigger_col": "Kết quả phỏng vấn", "trigger_text": "Đạt"})") << "";
        QTest::newRow("older keys trimmed")
            << QByteArray(R"({"trigger_col": "Kết quả phỏng vấn", "trigger_text": " Phỏng vấn đạt ", "trigger_col2": ""})")
            << "Kết quả phỏng vấn=Phỏng vấn đạt";
        QTest::newRow("both older pairs in order")
            << QByteArray(R"({"trigger_col": "A", "trigger_text": "x", "trigger_col2": " B ", "trigger_text2": "y"})")
            << "A=x;B=y";
        // Only A and D survive: B has no text, the third item has no column, "A" and 3 are not
        // objects, and the text of C is empty once trimmed.
        QTest::newRow("array items trimmed, half and foreign ones dropped")
            << QByteArray(R"({"triggers": [{"col": " A ", "text": " x "}, {"col": "B"}, {"col": "", "text": "z"},
                                          "A", 3, {"col": "C", "text": "   "}, {"col": "D", "text": "w"}]})")
            << "A=x;D=w";
        QTest::newRow("triggers that are no array fall back")
            << QByteArray(R"({"triggers": "A", "trigger_col": "A", "trigger_text": "x"})") << "A=x";
        QTest::newRow("not an object") << QByteArray("[1, 2]") << "";
    }
    void reading_stored_pairs()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, pairs);
        QCOMPARE(describe(trigger_pairs::resolve_trigger_pairs(ordered_json::parse(stored.toStdString()))), pairs);
    }

    void matching_a_row_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("Vietnamese capitals") << "Đã PHỎNG VẤN ĐẠT vòng 2" << "phỏng vấn đạt" << true;
        // Case is levelled on both sides, so capitals may stand in the pair as well as in the
        // cell.
        QTest::newRow("capital Đ in the pair") << "đã đạt" << "ĐÃ ĐẠT" << true;
        QTest::newRow("no accent folding") << "Phong van dat" << "phỏng vấn đạt" << false;
        QTest::newRow("inner blanks must agree") << "Phỏng  vấn đạt" << "phỏng vấn đạt" << false;
        // The trimmed "x" is found in "  x", while an untrimmed " x " would not be, as nothing
        // follows the x in the cell.
        QTest::newRow("pair text trimmed, cell not") << "  x" << " x " << true;
        QTest::newRow("no wildcards") << "Phỏng vấn đạt" << "Phỏng.*đạt" << false;
        // Trimming leaves an empty text, which every string contains, so it has to be refused
        // before the search.
        QTest::newRow("blank text never matches") << "abc" << "  " << false;
    }
    void matching_a_row()
    {
        QFETCH(QString, cell);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(matches(cell, {{RESULT, text}}), expected);
    }

    void every_pair_must_match()
    {
        const std::vector<TriggerPair> pairs{{RESULT, QStringLiteral("đạt")}, {STATUS, QStringLiteral("cần trình")}};
        const auto row = [](const QString& result, const QString& status) {
            // Captures by value, so the returned reader keeps its own two texts. A column other
            // than RESULT is answered with the status.
            return [=](const QString& col) { return col == RESULT ? result : status; };
        };
        QVERIFY(trigger_pairs::row_matches_triggers(row(QStringLiteral("Đạt"), QStringLiteral("Cần trình kết quả")), pairs));
        QVERIFY(!trigger_pairs::row_matches_triggers(row(QStringLiteral("Đạt"), QStringLiteral("Đã trình")), pairs));
        // No pairs means no condition to fail, so even a row of empty cells matches.
        QVERIFY(trigger_pairs::row_matches_triggers(row({}, {}), {}));
    }

    void editor_rows()
    {
        TriggerPairsWidget widget({RESULT, STATUS});
        QCOMPARE(widget.row_count(), 0);
        widget.load({{RESULT, QStringLiteral("Đạt")}, {QStringLiteral("Cột đã xóa"), QStringLiteral("x")}});
        // The note about the missing column belongs to the label; collect() has to give back the
        // bare name.
        QCOMPARE(rows_of(widget), (QStringList{RESULT + QStringLiteral("|Đạt"),
                                               QStringLiteral("Cột đã xóa (không có trong database)|x")}));
        // A pair whose column the table lacks is kept as it was, not turned into a half pair.
        QCOMPARE(describe(widget.collect()), RESULT + QStringLiteral("=Đạt;Cột đã xóa=x"));
        QVERIFY(!widget.has_partial());
        // Picking "no column" on it makes it a half pair.
        QComboBox* gone = widget.findChildren<QComboBox*>()[1];
        QCOMPARE(gone->itemText(0), NO_COLUMN);
        gone->setCurrentIndex(0);
        QCOMPARE(describe(widget.collect()), RESULT + QStringLiteral("=Đạt"));
        QVERIFY(widget.has_partial());

        // load() replaces the rows, which the count of 3 further down relies on: one empty row,
        // the STATUS row and the one added by the button.
        widget.load({});
        widget.add_pair();
        QVERIFY(!widget.has_partial()); // a row with both parts empty is just ignored
        QVERIFY(widget.collect().empty());
        widget.add_pair(STATUS, QStringLiteral("  cần trình  "));
        QCOMPARE(describe(widget.collect()), STATUS + QStringLiteral("=cần trình"));

        // The add button appends an empty row; a row's delete button removes only that row.
        widget.findChild<QPushButton*>(QStringLiteral("add_trigger"))->click();
        QCOMPARE(widget.row_count(), 3);
        // Delete buttons are picked by caption because the search also returns the add button.
        QList<QPushButton*> deletes;
        for (QPushButton* b : widget.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("🗑️"))
                deletes << b;
        // Index 1 is the STATUS row, the one complete pair, so an empty collect() afterwards shows
        // that the right row went.
        deletes[1]->click();
        QCOMPARE(widget.row_count(), 2);
        QCOMPARE(describe(widget.collect()), QString());
    }

    void dialog_results()
    {
        TriggerPairsDialog dialog({RESULT}, {{RESULT, QStringLiteral("Đạt")}});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Điều kiện nhận diện tự động"));
        // A text without a column is a half pair. The dialog still accepts, leaves it out of
        // pairs() and reports the loss through dropped_partial().
        dialog.editor()->add_pair({}, QStringLiteral("chỉ có chữ"));
        dialog.show();
        save_shot(&dialog, QStringLiteral("trigger_pairs_dialog.png"));
        dialog.findChild<QPushButton*>(QStringLiteral("done"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(describe(dialog.pairs()), RESULT + QStringLiteral("=Đạt"));
        QVERIFY(dialog.dropped_partial());

        // Enter in a text field is "Xong".
        TriggerPairsDialog typed({RESULT}, {{RESULT, QStringLiteral("Đạt")}});
        typed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&typed));
        QLineEdit* field = typed.editor()->findChild<QLineEdit*>();
        field->setFocus();
        // setFocus() does not select the text, so the keys are appended to "Đạt" instead of
        // replacing it.
        QTest::keyClicks(field, QStringLiteral(" vong 2"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(typed.result(), int(QDialog::Accepted));
        QCOMPARE(describe(typed.pairs()), RESULT + QStringLiteral("=Đạt vong 2"));

        TriggerPairsDialog other({RESULT}, {}, nullptr, QStringLiteral("Điều kiện tạo offer"));
        QCOMPARE(other.windowTitle(), QStringLiteral("Điều kiện tạo offer"));
        other.show();
        // Closing a visible QDialog goes through reject(), hence the show() before it.
        other.close();
        QCOMPARE(other.result(), int(QDialog::Rejected));
        QVERIFY(other.pairs().empty());
    }
};

QTEST_MAIN(TestTriggerPairs)
#include "tst_trigger_pairs.moc"
