/*
 * Tests the time picker dialog, both built directly and through pick_time_dialog, which blocks
 * until the dialog closes. Direct tests read the preset, texts and layout without running it. For
 * the blocking call a test first queues an action with when_open, which then chooses a time and
 * presses a button from inside the dialog's own event loop. The outcome is a time, an empty string
 * for no time, or no value when cancelled.
 */
#include "schedule/scheduled_check.h"
#include "schedule/time_picker.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {
// Searches nested children too and gives nullptr when no text matches. The queued actions use the
// result unchecked, so a renamed caption would crash them.
QPushButton* button(QWidget* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Does `act` on the picker once it is open (it runs its own event loop).
void when_open(std::function<void(TimePickerDialog*)> act)
{
    // A zero delay runs the action once events are processed, which is when the dialog is open.
    // The action is captured by copy because the parameter is gone by then.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<TimePickerDialog*>(QApplication::activeModalWidget());
        // On failure this leaves just the lambda, and the action does not run.
        QVERIFY(dialog);
        act(dialog);
    });
}
} // namespace

class TestTimePicker : public QObject {
    Q_OBJECT

private slots:
    void presets_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("a listed time") << "08:30" << "08:30" << "08:30";
        QTest::newRow("last time") << "23:30" << "23:30" << "23:30";
        QTest::newRow("no time") << "" << NO_SCHEDULE << "";
        // A preset that is not an exact option is shown as no schedule, and choosing then gives an
        // empty time, not the preset.
        QTest::newRow("off the half hour") << "08:15" << NO_SCHEDULE << "";
        QTest::newRow("hour without zero") << "8:30" << NO_SCHEDULE << "";
    }
    void presets()
    {
        QFETCH(QString, current);
        QFETCH(QString, shown);
        QFETCH(QString, chosen);
        QWidget parent;
        // Declared after its parent, so it is destroyed first and removes itself. In the other
        // order the parent would delete an object that lives on the stack.
        TimePickerDialog dialog(&parent, QStringLiteral("Hẹn giờ gửi"), QStringLiteral("Giờ tự động gửi:"), current);
        QCOMPARE(dialog.time_box()->currentText(), shown);
        QCOMPARE(dialog.chosen_time(), chosen);
    }

    void layout_and_texts()
    {
        QWidget parent;
        TimePickerDialog dialog(&parent, QStringLiteral("Hẹn giờ chạy"),
                                QStringLiteral("Giờ tự động chạy import kết quả phỏng vấn:"), QString());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Hẹn giờ chạy"));
        QCOMPARE(dialog.parentWidget(), &parent);
        QVERIFY(dialog.isModal());
        QVERIFY(dialog.findChild<QLabel*>()->text() == QStringLiteral("Giờ tự động chạy import kết quả phỏng vấn:"));
        QStringList items;
        for (int i = 0; i < dialog.time_box()->count(); ++i)
            items << dialog.time_box()->itemText(i);
        // The no-schedule text comes first, so index 0 means no time and the 48 half hours start
        // at index 1.
        QCOMPARE(items, QStringList{NO_SCHEDULE} + TIME_OPTIONS);
        QPushButton* cancel = button(&dialog, QStringLiteral("Hủy"));
        QPushButton* choose = button(&dialog, QStringLiteral("Chọn"));
        QVERIFY(cancel && choose);
        // Positions are not settled until the layout has run, which showing the dialog brings
        // about.
        dialog.show();
        QVERIFY(cancel->x() < choose->x());
        // The right edge must lie in the last quarter of the width, which leaves room for margins
        // that differ by style.
        QVERIFY(choose->geometry().right() > dialog.width() * 3 / 4); // right-aligned
    }

    void three_results()
    {
        QWidget parent;
        parent.resize(600, 400);

        when_open([](TimePickerDialog* d) {
            d->time_box()->setCurrentText(QStringLiteral("17:00"));
            button(d, QStringLiteral("Chọn"))->click();
        });
        QCOMPARE(pick_time_dialog(&parent, QStringLiteral("Hẹn giờ tạo"), QStringLiteral("Giờ:"), QStringLiteral("08:30")),
                 std::optional<QString>(QStringLiteral("17:00")));

        when_open([](TimePickerDialog* d) {
            // Index 0 is the no-schedule entry. Confirming it returns an optional that holds an
            // empty string, which callers must keep apart from a cancel.
            d->time_box()->setCurrentIndex(0);
            button(d, QStringLiteral("Chọn"))->click();
        });
        QCOMPARE(pick_time_dialog(&parent, QStringLiteral("Hẹn giờ tạo"), QStringLiteral("Giờ:"), QStringLiteral("08:30")),
                 std::optional<QString>(QString()));

        when_open([](TimePickerDialog* d) {
            // A new time is selected before cancelling, to show that the selection is thrown away.
            d->time_box()->setCurrentText(QStringLiteral("17:00"));
            button(d, QStringLiteral("Hủy"))->click();
        });
        QCOMPARE(pick_time_dialog(&parent, QStringLiteral("Hẹn giờ tạo"), QStringLiteral("Giờ:"), QStringLiteral("08:30")),
                 std::nullopt);

        // Closing the window counts as cancelling, with the same empty optional as "Hủy".
        when_open([](TimePickerDialog* d) { d->close(); });
        QCOMPARE(pick_time_dialog(&parent, QStringLiteral("Hẹn giờ tạo"), QStringLiteral("Giờ:"), QStringLiteral("08:30")),
                 std::nullopt);

        // Opened with a time off the list, "Chọn" gives "no time".
        when_open([](TimePickerDialog* d) { button(d, QStringLiteral("Chọn"))->click(); });
        QCOMPARE(pick_time_dialog(&parent, QStringLiteral("Hẹn giờ tạo"), QStringLiteral("Giờ:"), QStringLiteral("08:15")),
                 std::optional<QString>(QString()));
    }
};

QTEST_MAIN(TestTimePicker)
#include "tst_time_picker.moc"
