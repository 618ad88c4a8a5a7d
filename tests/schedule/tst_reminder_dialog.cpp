/*
 * Drives the reminder dialog through its widgets and checks what it shows, which prompts it raises
 * and what ends up in reminder_config.json. Each test builds a TempEnv and a FakeHost first, saves
 * reminders beforehand where it needs them, and only then creates the dialog, which fills its rows
 * from the saved settings. Edits go into the rows, and saving either writes the whole list or
 * leaves the file alone. The outcome is read from the prompts recorded by the host and from the
 * file itself.
 */
#include "support/capturing_console.h"
#include "core/console.h"
#include "core/settings_file.h"
#include "schedule/reminder_checks.h"
#include "schedule/reminder_dialog.h"
#include "settings/settings_registry.h"
#include "support/fake_host.h"
#include "support/temp_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using cauhinh11::Reminder;
using cauhinh11::ReminderDialog;
using cauhinh11::ReminderRow;

namespace {
Reminder reminder(const QString& time, std::vector<int> days, const QString& note = {})
{
    Reminder r;
    r.time = time;
    r.days = std::move(days);
    r.note = note;
    return r;
}

// Gives an empty array both for a file that can't be opened and for one with no content, so an
// empty result alone doesn't tell the two apart.
QByteArray file_bytes()
{
    QFile f(settings_path(QStringLiteral("reminder_config.json")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Overwrites the whole row: all seven boxes are set or cleared, so no earlier tick survives. Days
// are indexes from 0 (T2) to 6 (CN), and their order in the list has no effect.
void set_row(ReminderRow* row, const QString& time, std::vector<int> days, const QString& note)
{
    row->time_box()->setCurrentText(time);
    for (int d = 0; d < 7; ++d)
        row->day_box(d)->setChecked(std::find(days.begin(), days.end(), d) != days.end());
    row->note_edit()->setText(note);
}
} // namespace

class TestReminderDialog : public QObject {
    Q_OBJECT

private slots:
    void opens_non_modal_with_one_blank_row_when_nothing_is_saved()
    {
        TempEnv env;
        FakeHost host;
        cauhinh11::run(host);
        QCOMPARE(host.dialogs.size(), 1);
        // The host's entry turns null when the dialog is destroyed, which the end of this test
        // relies on; the raw pointer taken here does not.
        auto* dialog = qobject_cast<ReminderDialog*>(host.dialogs.first().data());
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible() && !dialog->isModal());
        QCOMPARE(dialog->parentWidget(), host.widget());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Hẹn giờ nhắc việc"));
        QCOMPARE(dialog->size(), QSize(760, 420));

        QCOMPARE(dialog->rows().size(), std::size_t(1));
        ReminderRow* row = dialog->rows().front();
        // An untouched row must read back equal to a default-built Reminder, so the widgets'
        // starting state and the struct's defaults have to change together.
        QCOMPARE(row->value(), Reminder());
        // 48 is two entries for each of 24 hours, which fits times such as 08:30 and 17:30.
        QCOMPARE(row->time_box()->count(), 48); // times only, no "no time" entry
        QStringList captions;
        for (int d = 0; d < 7; ++d)
            captions << row->day_box(d)->text();
        QCOMPARE(captions, (QStringList{"T2", "T3", "T4", "T5", "T6", "T7", "CN"}));
        QCOMPARE(row->note_edit()->placeholderText(), QStringLiteral("Ghi chú..."));
        QCOMPARE(row->remove_button()->text(), QStringLiteral("🗑"));
        QCOMPARE(row->remove_button()->width(), 32);
        QCOMPARE(row->remove_button()->toolTip(), QStringLiteral("Xóa dòng này"));
        QCOMPARE(dialog->add_button()->text(), QStringLiteral("➕ Thêm dòng"));
        QCOMPARE(dialog->close_button()->text(), QStringLiteral("Đóng"));
        QCOMPARE(dialog->save_button()->text(), QStringLiteral("💾 Lưu cấu hình"));

        // Text and bold font must belong to the same label; one match among all the labels is
        // enough.
        bool heading = false;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            heading |= label->text() == QStringLiteral("⏰  Hẹn giờ nhắc việc") && label->font().bold();
        QVERIFY(heading);

        // Closing drops the dialog and its edits without asking.
        dialog->rows().front()->day_box(0)->setChecked(true);
        dialog->close_button()->click();
        // QTRY_VERIFY keeps processing events while it waits, so a deletion that is posted for
        // later is seen too. From here on `dialog` must not be used.
        QTRY_VERIFY(host.dialogs.first().isNull());
        QVERIFY(host.scripted_prompts.records().isEmpty());
        // Nothing was saved earlier in this test, so bytes here would mean that closing wrote the
        // ticked day.
        QVERIFY(file_bytes().isEmpty());
    }

    void shows_the_saved_reminders_in_order()
    {
        TempEnv env;
        FakeHost host;
        // The later time is saved first, so a dialog that sorted its rows by time would fail the
        // checks below.
        QVERIFY(cauhinh11::save_reminder_config({{reminder(QStringLiteral("17:30"), {6}, QStringLiteral("Tổng kết tuần")),
                                                  reminder(QStringLiteral("08:00"), {0, 4})}}));
        ReminderDialog dialog(host, host.widget());
        QCOMPARE(dialog.rows().size(), std::size_t(2));
        QCOMPARE(dialog.rows()[0]->time_box()->currentText(), QStringLiteral("17:30"));
        QVERIFY(dialog.rows()[0]->day_box(6)->isChecked());
        // Day 0 is set only in the second reminder; a tick here would mean that the rows' days got
        // mixed up.
        QVERIFY(!dialog.rows()[0]->day_box(0)->isChecked());
        QCOMPARE(dialog.rows()[0]->note_edit()->text(), QStringLiteral("Tổng kết tuần"));
        QCOMPARE(dialog.rows()[1]->value(), reminder(QStringLiteral("08:00"), {0, 4}));
    }

    void refuses_a_row_without_days()
    {
        TempEnv env;
        FakeHost host;
        QVERIFY(cauhinh11::save_reminder_config({{reminder(QStringLiteral("07:00"), {1})}}));
        // Taken before the dialog exists, to compare with the file after the refused save.
        const QByteArray before = file_bytes();

        ReminderDialog dialog(host, host.widget());
        set_row(dialog.rows()[0], QStringLiteral("08:00"), {0}, QString());
        // A note doesn't make up for missing days: the row is still refused.
        set_row(dialog.add_row(), QStringLiteral("10:30"), {}, QStringLiteral("Gọi lại"));
        set_row(dialog.add_row(), QStringLiteral("11:00"), {}, QString());
        dialog.save_button()->click();

        QCOMPARE(host.scripted_prompts.records().size(), 1);
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("warning"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Thiếu ngày áp dụng"));
        // Two rows lack days, 10:30 and 11:00, yet there is a single warning and it names the
        // first of them.
        QCOMPARE(host.scripted_prompts.last().text, QStringLiteral("Dòng giờ 10:30 chưa chọn ngày nào trong tuần."));
        // The valid first row was changed from 07:00 to 08:00, and that isn't written either: one
        // bad row stops the whole save.
        QCOMPARE(file_bytes(), before);
    }

    void saves_the_rows_as_shown()
    {
        TempEnv env;
        FakeHost host;
        ReminderDialog dialog(host, host.widget());
        // Days in reverse order and spaces around the note, so that this row equals the second one
        // only after it has been read back from the widgets and trimmed.
        set_row(dialog.rows()[0], QStringLiteral("08:30"), {4, 0}, QStringLiteral("  Phỏng vấn  "));
        dialog.add_button()->click();
        QCOMPARE(dialog.rows().size(), std::size_t(2));
        set_row(dialog.rows()[1], QStringLiteral("08:30"), {0, 4}, QStringLiteral("Phỏng vấn"));
        dialog.save_button()->click();

        QCOMPARE(host.scripted_prompts.records().size(), 1);
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("information"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Đã lưu"));
        QCOMPARE(host.scripted_prompts.last().text, QStringLiteral("Đã lưu cấu hình Hẹn giờ nhắc việc."));
        // Days come back as {0, 4} although {4, 0} was passed in, since the check boxes keep no
        // order.
        const auto saved = cauhinh11::load_reminder_config().reminders;
        // Identical rows are both kept; the note is trimmed.
        QCOMPARE(saved, (std::vector<Reminder>{reminder(QStringLiteral("08:30"), {0, 4}, QStringLiteral("Phỏng vấn")),
                                              reminder(QStringLiteral("08:30"), {0, 4}, QStringLiteral("Phỏng vấn"))}));
    }

    void failed_save_shows_nothing()
    {
        TempEnv env;
        FakeHost host;
        ReminderDialog dialog(host, host.widget());
        set_row(dialog.rows()[0], QStringLiteral("08:00"), {0}, QString());
        // A directory in the place of the file makes the write fail. It is created after the
        // dialog, whose loading therefore still finds a plain missing file.
        QVERIFY(QDir().mkpath(settings_path(QStringLiteral("reminder_config.json"))));
        CapturingConsole console;
        // Called directly because a click on the button would not hand back the result.
        QVERIFY(!dialog.save());
        QVERIFY(host.scripted_prompts.records().isEmpty());
        // The failure is reported on the console alone, as one line.
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(console.lines().first().startsWith(QStringLiteral("Lỗi lưu cấu hình Hẹn giờ nhắc việc: ")));
    }

    void removing_every_row_saves_an_empty_list()
    {
        TempEnv env;
        FakeHost host;
        QVERIFY(cauhinh11::save_reminder_config({{reminder(QStringLiteral("08:00"), {0}), reminder(QStringLiteral("09:00"), {1})}}));
        {
            // The inner block destroys this dialog before the file is read and a second dialog is
            // opened.
            ReminderDialog dialog(host, host.widget());
            // The last row goes first, so index 0 still means the 08:00 reminder. The row list
            // shrinks within the click, with no event processing in between.
            dialog.rows()[1]->remove_button()->click();
            QCOMPARE(dialog.rows().size(), std::size_t(1));
            QCOMPARE(dialog.rows()[0]->time_box()->currentText(), QStringLiteral("08:00"));
            dialog.rows()[0]->remove_button()->click();
            QVERIFY(dialog.rows().empty());
            QVERIFY(host.scripted_prompts.records().isEmpty()); // removed without asking
            dialog.save_button()->click();
        }
        const settings_file::ReadResult read = settings_file::read(settings_path(QStringLiteral("reminder_config.json")));
        QVERIFY(read.ok);
        // Compares parsed values, so the file's spacing doesn't matter, but the key has to be
        // there with an empty list.
        QCOMPARE(read.value, ordered_json::parse(R"({"reminders": []})"));

        ReminderDialog reopened(host, host.widget());
        QCOMPARE(reopened.rows().size(), std::size_t(1));
        // A saved empty list opens like a missing file, with one blank row to fill in.
        QCOMPARE(reopened.rows()[0]->value(), Reminder());
    }
};

// Widgets need an application object, which this macro creates before the tests run.
QTEST_MAIN(TestReminderDialog)
#include "tst_reminder_dialog.moc"
