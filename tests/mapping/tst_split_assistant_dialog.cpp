/*
 * Drives the split dialog the way a user would and checks what it shows and what it returns. A
 * test builds the dialog with a source kind and a list of choices, finds the fields by their
 * object names, types or clicks, and then reads the preview, the prompts or split_spec().
 * ScriptedPrompts records the messages instead of showing them, so refusals can be checked without
 * a person to close a box. The object names and the exact texts are therefore part of what the
 * dialog must keep.
 */
#include "mapping/split_assistant_dialog.h"
#include "support/scripted_prompts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Reads the label that the form layout pairs with a field, so a label placed beside the wrong
// field is noticed. It gives an empty string when the field has no label, and expects the dialog
// to hold a form layout.
QString label_of(QWidget* dialog, QWidget* field)
{
    const auto* form = dialog->findChild<QFormLayout*>();
    auto* label = qobject_cast<QLabel*>(form->labelForField(field));
    return label ? label->text() : QString();
}

} // namespace

class TestSplitAssistantDialog : public QObject {
    Q_OBJECT
private slots:
    void source_field_follows_kind_data();
    void source_field_follows_kind();
    void preview_cuts_untrimmed_data();
    void preview_cuts_untrimmed();
    void apply_refuses_missing_parts();
    void apply_gives_split_spec();
    void close_gives_nothing();
    void enter_in_a_field_applies();
    void looks_right();
};

// The kind picks the label, and together with the choices it picks the type of field. An app
// column offers a drop-down list only when there are choices; with none it falls back to a text
// field with the placeholder "A".
void TestSplitAssistantDialog::source_field_follows_kind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("placeholder"); // empty: a drop-down list
    QTest::newRow("cell") << "cell" << QStringList() << "Ô nguồn cần tách (VD: D8):" << "D8";
    QTest::newRow("column") << "column" << QStringList() << "Cột nguồn cần tách (VD: A):" << "A";
    QTest::newRow("app column with choices") << "app_column" << QStringList{"Họ tên", "Học vấn"}
                                             << "Cột nguồn cần tách:" << "";
    QTest::newRow("app column without choices") << "app_column" << QStringList() << "Cột nguồn cần tách:" << "A";
    QTest::newRow("other kind") << "other" << QStringList() << "Nguồn cần tách:" << "A";
}

void TestSplitAssistantDialog::source_field_follows_kind()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, choices);
    QFETCH(QString, label);
    QFETCH(QString, placeholder);
    ScriptedPrompts prompts;
    SplitAssistantDialog dialog(prompts, kind, choices);
    // Looked up as a plain QWidget because its class depends on the kind; the casts below settle
    // which one it is.
    auto* source = dialog.findChild<QWidget*>(QStringLiteral("source"));
    QCOMPARE(label_of(&dialog, source), label);
    if (placeholder.isEmpty()) {
        auto* combo = qobject_cast<QComboBox*>(source);
        QVERIFY(combo);
        // The list holds the choices and nothing more, so no blank first entry is added.
        QCOMPARE(combo->count(), choices.size());
    } else {
        auto* edit = qobject_cast<QLineEdit*>(source);
        QVERIFY(edit);
        QCOMPARE(edit->placeholderText(), placeholder);
        QVERIFY(edit->text().isEmpty());
    }
}

// The preview shows the raw piece, spaces included: "a / b" cut at "/" gives "a " on the left. For
// three pieces, left, middle and right stand for the first, second and last.
void TestSplitAssistantDialog::preview_cuts_untrimmed_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("preview");
    QTest::newRow("empty sample") << "" << "/" << "left" << "Xem trước: \"\"";
    QTest::newRow("spaces kept") << "a / b" << "/" << "left" << "Xem trước: \"a \"";
    QTest::newRow("middle") << "Đại học ABC/CNTT/2024" << "/" << "middle" << "Xem trước: \"CNTT\"";
    QTest::newRow("right") << "Đại học ABC/CNTT/2024" << "/" << "right" << "Xem trước: \"2024\"";
    // Without the separator there is no second piece, so the middle is empty.
    QTest::newRow("middle without separator") << "abc" << "/" << "middle" << "Xem trước: \"\"";
    // An empty separator cuts nothing, and the whole sample comes back.
    QTest::newRow("no separator typed") << "a/b" << "" << "right" << "Xem trước: \"a/b\"";
    QTest::newRow("space separator") << "Nguyễn Văn A" << " " << "right" << "Xem trước: \"A\"";
}

void TestSplitAssistantDialog::preview_cuts_untrimmed()
{
    QFETCH(QString, sample);
    QFETCH(QString, delimiter);
    QFETCH(QString, side);
    QFETCH(QString, preview);
    ScriptedPrompts prompts;
    SplitAssistantDialog dialog(prompts, QStringLiteral("cell"), {});
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("preview"));
    QCOMPARE(label->text(), QStringLiteral("Xem trước: \"\"")); // shown once on opening
    // Every change updates the preview: typing, then picking the side.
    auto* delimiter_field = dialog.findChild<QLineEdit*>(QStringLiteral("delimiter"));
    // The field opens with "/" in it, so typing without clearing it first would add to that: "/"
    // would become "//".
    delimiter_field->clear();
    QTest::keyClicks(delimiter_field, delimiter);
    dialog.findChild<QLineEdit*>(QStringLiteral("sample"))->setText(sample);
    // The radio buttons carry the side as their object name. Left is already chosen on opening, so
    // for that side the preview has to come from the typing alone.
    dialog.findChild<QRadioButton*>(side)->click();
    QCOMPARE(label->text(), preview);
}

// Tests the two refusals in their order, source first and then separator. After either one the
// dialog stays open, so the user can complete it.
void TestSplitAssistantDialog::apply_refuses_missing_parts()
{
    ScriptedPrompts prompts;
    SplitAssistantDialog dialog(prompts, QStringLiteral("column"), {});
    auto* apply = dialog.findChild<QPushButton*>(QStringLiteral("apply"));
    dialog.show();
    // Spaces alone count as no source. The separator still has its starting "/", so only the
    // source can be at fault here.
    dialog.findChild<QLineEdit*>(QStringLiteral("source"))->setText(QStringLiteral("   "));
    apply->click();
    QCOMPARE(prompts.last().kind, QStringLiteral("information"));
    QCOMPARE(prompts.last().title, QStringLiteral("Thiếu thông tin"));
    QCOMPARE(prompts.last().text, QStringLiteral("Hãy nhập ô/cột nguồn cần tách trước."));
    QVERIFY(dialog.isVisible());

    dialog.findChild<QLineEdit*>(QStringLiteral("source"))->setText(QStringLiteral("B"));
    dialog.findChild<QLineEdit*>(QStringLiteral("delimiter"))->clear();
    apply->click();
    QCOMPARE(prompts.last().text, QStringLiteral("Hãy nhập dấu phân cách."));
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.split_spec());
}

void TestSplitAssistantDialog::apply_gives_split_spec()
{
    ScriptedPrompts prompts;
    SplitAssistantDialog dialog(prompts, QStringLiteral("app_column"), {"Họ tên", "Học vấn"});
    dialog.show();
    dialog.findChild<QComboBox*>(QStringLiteral("source"))->setCurrentIndex(1);
    // A single space is a real separator and must not be trimmed away or refused as empty, unlike
    // a source made of spaces.
    dialog.findChild<QLineEdit*>(QStringLiteral("delimiter"))->setText(QStringLiteral(" "));
    dialog.findChild<QRadioButton*>(QStringLiteral("right"))->click();
    dialog.findChild<QPushButton*>(QStringLiteral("apply"))->click();
    QCOMPARE(dialog.QDialog::result(), int(QDialog::Accepted));
    QVERIFY(dialog.split_spec());
    // Compared as text, so the order of the keys and the compact form count as well as the values.
    QCOMPARE(QString::fromStdString(dialog.split_spec()->dump()),
             QStringLiteral(R"({"op":"split_delim","source":"Học vấn","delimiter":" ","side":"right"})"));
    QVERIFY(prompts.records().isEmpty());
}

void TestSplitAssistantDialog::close_gives_nothing()
{
    ScriptedPrompts prompts;
    SplitAssistantDialog dialog(prompts, QStringLiteral("cell"), {});
    dialog.show();
    dialog.findChild<QLineEdit*>(QStringLiteral("source"))->setText(QStringLiteral(" D8 "));
    // The source is filled in and the other fields have their starting values, so applying would
    // work; closing must still give no result.
    dialog.findChild<QPushButton*>(QStringLiteral("close"))->click();
    QCOMPARE(dialog.QDialog::result(), int(QDialog::Rejected));
    QVERIFY(!dialog.split_spec());
}

// Enter in a field is "✅ Áp dụng vào ô đang chọn", not "Đóng".
void TestSplitAssistantDialog::enter_in_a_field_applies()
{
    ScriptedPrompts prompts;
    SplitAssistantDialog dialog(prompts, QStringLiteral("cell"), {});
    dialog.show();
    // Focus and key presses need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* source = dialog.findChild<QLineEdit*>(QStringLiteral("source"));
    source->setFocus();
    QTest::keyClicks(source, QStringLiteral("D8"));
    QTest::keyClick(source, Qt::Key_Return);
    QCOMPARE(dialog.QDialog::result(), int(QDialog::Accepted));
    // Only the source was typed, so the separator "/" and the side "left" are the starting values.
    QCOMPARE(QString::fromStdString(dialog.split_spec()->dump()),
             QStringLiteral(R"({"op":"split_delim","source":"D8","delimiter":"/","side":"left"})"));
}

void TestSplitAssistantDialog::looks_right()
{
    ScriptedPrompts prompts;
    SplitAssistantDialog dialog(prompts, QStringLiteral("cell"), {});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Tách cột nguồn theo dấu phân cách"));
    QCOMPARE(dialog.size(), QSize(460, 340));
    QVERIFY(dialog.findChild<QRadioButton*>(QStringLiteral("left"))->isChecked());
    QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("delimiter"))->text(), QStringLiteral("/"));
    dialog.findChild<QLineEdit*>(QStringLiteral("source"))->setText(QStringLiteral("D8"));
    dialog.findChild<QLineEdit*>(QStringLiteral("sample"))->setText(QStringLiteral("Đại học ABC / CNTT / 2024"));
    dialog.show();
    // A picture is saved only when this variable names a folder; an ordinary run writes no file.
    const QString shot = qEnvironmentVariable("VARNELLE_SHOTS");
    if (!shot.isEmpty())
        QVERIFY(dialog.grab().save(shot + QStringLiteral("/split_assistant.png")));
}

// Widgets need a full QApplication, so this test needs a display or an offscreen platform.
QTEST_MAIN(TestSplitAssistantDialog)
#include "tst_split_assistant_dialog.moc"
