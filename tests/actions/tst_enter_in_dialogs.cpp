/*
 * Presses Return in a focused widget of each dialog and checks what came of it. Every test builds
 * its own Scene, a fake host with a one-row table, opens a dialog over the host's window and goes
 * through press_enter_in. Where Enter should save, the tests look at the scripted prompts and
 * mostly read the stored settings back through their load functions. Where it should do nothing,
 * they check that the dialog is still open and that the host's state and prompt list are
 * unchanged.
 */
#include "ai/ai_key.h"
#include "ai/analysis_dialog.h"
#include "ai/api_key_dialog.h"
#include "ai/extract_result_dialog.h"
#include "duplicates/duplicate_dialog.h"
#include "email/cauhinh12.h"
#include "email/mail_server_dialog.h"
#include "email/outbox_window.h"
#include "grid/column_visibility_dialog.h"
#include "grid/db_location_dialog.h"
#include "grid/droplist_dialog.h"
#include "journal/import_journal.h"
#include "journal/undo_dialog.h"
#include "maintenance/reset2.h"
#include "platform/mail_client.h"
#include "platform/mail_settings.h"
#include "schedule/reminder_dialog.h"
#include "schedule/reminders.h"
#include "schedule/time_picker.h"
#include "support/fake_host.h"
#include "support/manual_clock.h"
#include "support/temp_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

// Enter in a field of a dialog does what the user means there, never what the first
// push button built happens to do. Runs in the private D-Bus session with an unlocked
// gnome-keyring (scripts/test.sh): the key and the mail password are stored for real.

namespace {

// The order matters: rows are filled by position, and the tests address cells by index, 1 for the
// name and 4 for the last column.
const QStringList COLUMNS{QStringLiteral("Mã ứng viên"), QStringLiteral("Họ và tên"), QStringLiteral("Email"),
                          QStringLiteral("Kinh nghiệm"), QStringLiteral("Phân loại")};

void show_active(QWidget* window)
{
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// Puts the focus in `field` of its shown dialog and presses Enter there, as a user does.
void press_enter_in(QWidget* field)
{
    // A window that is already open is left alone, so a second press, or one in a cell editor,
    // goes to the dialog as it stands.
    if (!field->window()->isVisible())
        show_active(field->window());
    // The focus decides the outcome: a Return the field does not consume travels up to QDialog,
    // which clicks its default button, and an auto-default button with the focus takes that role.
    field->setFocus(Qt::OtherFocusReason);
    QVERIFY(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Return);
}

struct Scene {
    Scene()
    {
        host.main_table.set_columns(COLUMNS);
        host.main_table.append_row({QStringLiteral("UV01"), QStringLiteral("An"), QStringLiteral("an@x.vn"),
                                    QStringLiteral("3 năm kế toán"), QString()});
        host.filtered.show_all(host.main_table);
        // Taken after the row is in, so the saved revision equals the table's current one and the
        // set-up does not count as a later change.
        host.saved_revision = host.main_table.revision();
    }
    // Members are built in this order and destroyed in reverse, so the environment exists before
    // the host and outlives it.
    TempEnv env;
    FakeHost host;
};

} // namespace

// The dialogs are stack objects whose parent is the host's window. Declare them after the Scene,
// so that they are destroyed first and the window does not delete them itself.
class TestEnterInDialogs : public QObject {
    Q_OBJECT

private slots:
    void email_templates_save_instead_of_adding_a_template()
    {
        Scene s;
        cauhinh12::EmailConfigDialog dialog(s.host, COLUMNS, &s.host.window);
        QLineEdit* subject = dialog.page(0)->subject_edit();
        subject->setText(QStringLiteral("Thư mời phỏng vấn - {{Họ và tên}}"));
        press_enter_in(subject);
        QCOMPARE(dialog.tab_count(), 1);
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đã lưu"));
        // Loaded afresh rather than read from the field, so text that was typed but not stored
        // would fail here.
        QCOMPARE(load_email_config().tabs.front().subject, QStringLiteral("Thư mời phỏng vấn - {{Họ và tên}}"));
    }

    void the_key_dialog_saves_the_key_without_showing_it()
    {
        Scene s;
        const QString key = QStringLiteral("AIzaSyENTER-0123456789abcdefghij");
        cauhinh4::ApiKeyDialog dialog(s.host, &s.host.window);
        dialog.key_edit()->setText(key);
        press_enter_in(dialog.key_edit());
        QVERIFY(!dialog.reveal_button()->isChecked());
        QCOMPARE(dialog.key_edit()->echoMode(), QLineEdit::Password);
        QCOMPARE(ai::get_saved_api_key(s.host.secret_store()), key);
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đã lưu"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The entry lives in the keyring, not in the Scene, so it has to be removed here or it
        // would outlast the test.
        QVERIFY(s.host.keychain.delete_secret(QString::fromLatin1(ai::API_KEY_ENTRY)));
    }

    void the_mail_server_dialog_saves_the_typed_password()
    {
        Scene s;
        MailServerDialog dialog(s.host, *s.host.mail_client().server_setup(), &s.host.window);
        dialog.host_edit()->setText(QStringLiteral("127.0.0.1"));
        dialog.port_box()->setValue(9); // nothing listens there: a connection test would fail
        dialog.user_edit()->setText(QStringLiteral("tuyendung@congty.test"));
        dialog.sender_edit()->setText(QStringLiteral("tuyendung@congty.test"));
        dialog.password_edit()->setText(QStringLiteral("mật-khẩu-enter"));
        press_enter_in(dialog.password_edit());
        // last() alone would hide an earlier message; a count of one proves that the saved notice
        // was the only prompt.
        QCOMPARE(int(s.host.scripted_prompts.records().size()), 1);
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đã lưu"));
        const MailServerSettings saved = load_mail_server_settings();
        QCOMPARE(saved.host, QStringLiteral("127.0.0.1"));
        // The password is looked up with the settings just loaded, so those must lead to the
        // stored entry. An empty optional would not compare equal.
        QCOMPARE(read_mail_password(saved), std::optional<QString>(QStringLiteral("mật-khẩu-enter")));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void the_outbox_window_neither_refreshes_nor_deletes()
    {
        Scene s;
        // The clock stands at 9:00 and is not moved, while the mails are deferred to 9:30, so both
        // are still waiting at the end.
        ManualClock clock(QDateTime(QDate(2026, 3, 9), QTime(9, 0)));
        MailClient& mail = s.host.mail_client();
        const auto defer = [&](const QString& to) {
            std::unique_ptr<MailItem> item = mail.create_item();
            item->set_to(to);
            item->set_subject(QStringLiteral("Thư mời"));
            item->set_deferred_delivery_time(QDateTime(QDate(2026, 3, 9), QTime(9, 30)));
            QVERIFY(item->send());
        };
        defer(QStringLiteral("a@x.vn"));
        // The window is built between the two mails, so it lists one while the outbox holds two. A
        // refresh would raise the row count to 2, and a deletion would lower the outbox to 1.
        OutboxWindow window(s.host, *mail.outbox(), &s.host.window);
        defer(QStringLiteral("b@x.vn")); // shown only once the user refreshes
        window.list()->selectRow(0);
        press_enter_in(window.list());
        QVERIFY(window.isVisible());
        QCOMPARE(window.list()->rowCount(), 1);
        QCOMPARE(mail.outbox()->entries().size(), std::size_t(2));
        QVERIFY(s.host.scripted_prompts.records().isEmpty());
    }

    void the_ai_analysis_saves_and_never_runs()
    {
        Scene s;
        cauhinh6::AnalysisDialog dialog(s.host, COLUMNS, &s.host.window);
        cauhinh6::AnalysisTabPage* page = dialog.page(0);
        page->source_box()->setCurrentText(QStringLiteral("Kinh nghiệm"));
        page->target_box()->setCurrentText(QStringLiteral("Phân loại"));
        page->editor()->setPlainText(QStringLiteral("Ko KN\nKN > 1 năm"));
        press_enter_in(page->source_box());
        QCOMPARE(dialog.tabs()->count(), 1);
        // No progress dialog means that no run was started; the single prompt below is the saved
        // notice.
        QVERIFY(!dialog.progress_dialog());
        QCOMPARE(int(s.host.scripted_prompts.records().size()), 1);
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đã lưu"));
        QCOMPARE(cauhinh6::load_analysis_config().front().target_col, QStringLiteral("Phân loại"));
    }

    void the_extraction_result_takes_a_cell_edit_then_applies()
    {
        Scene s;
        import4::ExtractResultDialog dialog(s.host, {QStringLiteral("Họ và tên"), QStringLiteral("Email")},
                                            {QStringLiteral("Bình"), QStringLiteral("binh@x.vn")}, &s.host.window);
        show_active(&dialog);
        dialog.table()->setCurrentCell(0, 1); // editing starts at once
        // The table creates the cell editor itself, so it is fetched as the widget with the focus.
        // The cast gives null if anything other than a line edit has it.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->setText(QStringLiteral("Trần Bình"));
        press_enter_in(editor);
        // Qt's item delegate commits a Return through a queued call, after the key press has been
        // handled, so the value has to be waited for.
        QTRY_COMPARE(dialog.values().first(), QStringLiteral("Trần Bình"));
        QVERIFY(dialog.isVisible());
        // The first Enter ends the cell edit only: the main table still has its one row and
        // nothing has been saved.
        QCOMPARE(s.host.main_table.row_count(), 1);
        QVERIFY(s.host.saves.isEmpty());
        QVERIFY(s.host.scripted_prompts.records().isEmpty());

        // Once the values are checked, Enter in the table applies them.
        press_enter_in(dialog.table());
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Thành công"));
        QCOMPARE(s.host.main_table.row_count(), 2);
        // The starting row holds "An" in this column, so finding the new name at row 0 shows that
        // the applied row goes above the existing one.
        QCOMPARE(s.host.main_table.cell_at(0, 1), QStringLiteral("Trần Bình"));
    }

    void the_reminder_dialog_saves_and_keeps_its_rows()
    {
        Scene s;
        cauhinh11::ReminderDialog dialog(s.host, &s.host.window);
        // The dialog opens with one row although nothing is stored. Checked before the press, so
        // that one row afterwards means none was added or removed.
        QCOMPARE(dialog.rows().size(), std::size_t(1));
        cauhinh11::ReminderRow* row = dialog.rows().front();
        row->day_box(0)->setChecked(true);
        row->note_edit()->setText(QStringLiteral("Gọi ứng viên"));
        press_enter_in(row->note_edit());
        QCOMPARE(dialog.rows().size(), std::size_t(1));
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đã lưu"));
        QCOMPARE(cauhinh11::load_reminder_config().reminders.size(), std::size_t(1));
        QCOMPARE(cauhinh11::load_reminder_config().reminders.front().note, QStringLiteral("Gọi ứng viên"));
    }

    void the_time_picker_chooses_the_time()
    {
        Scene s;
        TimePickerDialog dialog(&s.host.window, QStringLiteral("Hẹn giờ gửi"), QStringLiteral("Giờ gửi:"),
                                QStringLiteral("08:30"));
        press_enter_in(dialog.time_box());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The time goes in as 08:30 and must come out the same: Enter accepts the value without
        // stepping or reformatting it.
        QCOMPARE(dialog.chosen_time(), QStringLiteral("08:30"));
    }

    // The grid's dialogs save by their button only.
    void the_droplist_dialog_does_nothing()
    {
        Scene s;
        DroplistDialog dialog(s.host, &s.host.window);
        DroplistTab* tab = dialog.add_droplist_tab();
        tab->title_field()->setText(QStringLiteral("Trạng thái"));
        // Counted after the tab is added, so the comparison does not depend on how many tabs the
        // dialog opens with.
        const int tabs = dialog.tabs()->count();
        press_enter_in(tab->title_field());
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.tabs()->count(), tabs);
        QCOMPARE(s.host.droplist_reloads, 0);
        QVERIFY(s.host.scripted_prompts.records().isEmpty());
    }

    void the_column_visibility_dialog_does_nothing()
    {
        Scene s;
        ColumnVisibilityDialog dialog(s.host, &s.host.window);
        QCheckBox* box = dialog.box_for(QStringLiteral("Email"));
        // Leaves a pending change, so that an Enter that saved would be noticed. The save counter
        // below also catches a save that stored an empty list.
        box->setChecked(false);
        press_enter_in(box);
        QVERIFY(dialog.isVisible());
        QVERIFY(s.host.hidden_columns().isEmpty());
        QCOMPARE(s.host.hidden_columns_saves, 0);
        QVERIFY(s.host.scripted_prompts.records().isEmpty());
    }

    void the_database_location_dialog_does_nothing()
    {
        Scene s;
        // The current and the typed path differ, so a move set off by Enter would show in
        // db_path().
        s.host.database_path = s.env.path(QStringLiteral("cu/database.xlsx"));
        DbLocationDialog dialog(s.host, &s.host.window);
        dialog.new_path_field()->setText(s.env.path(QStringLiteral("moi/database.xlsx")));
        press_enter_in(dialog.new_path_field());
        QVERIFY(dialog.isVisible());
        QCOMPARE(s.host.db_path(), s.env.path(QStringLiteral("cu/database.xlsx")));
        QVERIFY(s.host.scripted_prompts.records().isEmpty());
    }

    void the_undo_dialog_asks_about_the_chosen_batch()
    {
        Scene s;
        // The recorder is built before the cell changes and record() is called after it, so the
        // batch spans the edit. Keep this order, or there is no change to record.
        const BatchRecorder batch(s.host.main_table, s.host.db_path(), BatchKind::ListImport, {});
        s.host.main_table.set_cell_at(0, 4, QStringLiteral("Đạt"));
        QVERIFY(batch.record());
        UndoImportDialog dialog(s.host, load_journal(), &s.host.window);
        dialog.list()->setCurrentItem(dialog.list()->topLevelItem(0));
        // The answer has to be set before the key press, because the question comes up during it.
        // With "no" the cell keeps its new value and the batch stays in the journal.
        s.host.scripted_prompts.answer_question(false);
        press_enter_in(dialog.list());
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Hoàn tác Import"));
        QVERIFY(s.host.scripted_prompts.last().safe == Prompts::SafeAnswer::No);
        QCOMPARE(s.host.main_table.cell_at(0, 4), QStringLiteral("Đạt"));
        QCOMPARE(load_journal().size(), std::size_t(1));
    }

    void the_duplicate_dialog_keeps_the_group_shown()
    {
        Scene s;
        s.host.main_table.append_row({QStringLiteral("UV02"), QStringLiteral("Bình"), QStringLiteral("AN@x.vn ")});
        s.host.filtered.show_all(s.host.main_table);
        duplicates::DuplicateDialog dialog(s.host, &s.host.window);
        QCOMPARE(dialog.list()->topLevelItemCount(), 1);
        QTreeWidgetItem* group = dialog.list()->topLevelItem(0);
        dialog.list()->setCurrentItem(group);
        QCOMPARE(s.host.filtered.size(), 2);
        // Selecting the group has already filtered the grid to its two rows. The count is taken
        // after that, so any difference would come from Enter alone.
        const int displays = s.host.display_count;
        press_enter_in(dialog.list());
        QCOMPARE(dialog.list()->currentItem(), group);
        QCOMPARE(s.host.display_count, displays);
    }

    // No field: Enter presses the button that has the focus, not the first one built.
    void the_settings_backup_dialog_presses_the_focused_button()
    {
        Scene s;
        SettingsBackupDialog dialog(s.host, &s.host.window);
        press_enter_in(dialog.close_button());
        QVERIFY(!dialog.isVisible());
        // Closing alone is not enough: no folder in the downloads directory and no prompt show
        // that Enter did not set off another button's work as well.
        QVERIFY(QDir(s.env.downloads()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(s.host.scripted_prompts.records().isEmpty());
    }
};

QTEST_MAIN(TestEnterInDialogs)
#include "tst_enter_in_dialogs.moc"
