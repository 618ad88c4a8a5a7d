/*
 * Drives the e-mail windows through their real widgets, with a FakeHost standing in for the main
 * window. Tests mostly fill the host's table, store templates if they need some, open the dialog,
 * and then read widgets, recorded prompts or the saved file. Answers to questions and file
 * choosers are queued on the host before the action that asks for them; modal dialogs are answered
 * by a timer started beforehand. The environment and host are rebuilt for each test run, so saved
 * settings and prompts do not carry over. Later tests cover the preview, the mail server dialog
 * and the outbox window.
 */
#include "email/cauhinh12.h"
#include "email/mail_server_dialog.h"
#include "email/outbox_window.h"
#include "platform/mail_outbox_folder.h"
#include "platform/mail_settings.h"
#include "platform/smtp_mail_client.h"
#include "schedule/schedule_button.h"
#include "schedule/time_picker.h"
#include "settings/settings_registry.h"
#include "support/fake_host.h"
#include "support/manual_clock.h"
#include "support/smtp_sink.h"
#include "support/temp_env.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <memory>

using cauhinh12::EmailConfigDialog;
using cauhinh12::EmailPreviewDialog;
using cauhinh12::EmailTabPage;

namespace {
// The order counts: "Email" is the column a new tab preselects as To, and the variables test picks
// the third entry, "Họ và tên", by its index 2.
const QStringList COLUMNS{QStringLiteral("Email"), QStringLiteral("Email CC"), QStringLiteral("Họ và tên"),
                          QStringLiteral("Giới tính"), QStringLiteral("Vị trí ứng tuyển"), QStringLiteral("Trạng thái")};

// Loads three rows that differ in what they lack: the first is complete, the second has neither
// address nor name, and the third has an address but no name. The preview test depends on exactly
// these gaps.
void fill(FakeHost& host)
{
    host.main_table.set_columns(COLUMNS);
    // The blanks around the name are deliberate test data: merged text keeps them, while row
    // captions and attachment file names are expected without them.
    host.main_table.append_row({QStringLiteral("an@x.vn"), QStringLiteral("sep@x.vn"), QStringLiteral(" Nguyễn An "),
                                QStringLiteral("Nam"), QStringLiteral("Kế toán"), QStringLiteral("Đồng ý")});
    host.main_table.append_row({QString(), QString(), QString(), QString(), QStringLiteral("Lái xe"), QString()});
    host.main_table.append_row({QStringLiteral(" binh@x.vn "), QString(), QString(), QStringLiteral("Nữ"),
                                QStringLiteral("Thủ kho"), QString()});
}

// Builds a template straight from the struct, not from default_email_template, and sets just the
// To column and the button. Other fields keep their initial values, so templates made here are not
// told apart by name.
EmailTemplate stored(const QString& to, const QString& button = {})
{
    EmailTemplate t;
    t.to_col = to;
    t.action_button = button;
    return t;
}

// Writes through save_email_config, so the dialog later loads a file in the program's own format.
// As in other helpers, a failed QVERIFY returns from here and not from the calling test.
void save_tabs(std::vector<EmailTemplate> tabs)
{
    EmailConfig cfg;
    cfg.tabs = std::move(tabs);
    QVERIFY(save_email_config(cfg));
}

// Answers the next modal dialog with `act` once it is up.
template <class Dialog, class Act>
void when_modal(Act act)
{
    // Call this before the click that opens the dialog: a modal dialog blocks its caller, and the
    // timer fires inside the dialog's own event loop. It works once, so each dialog needs its own
    // call. The callback is captured by value because it runs after this function has returned.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        act(*dialog);
    });
}
} // namespace

// Holds the environment and host shared by the tests. Private slots are run by Qt Test, while
// open_dialog sits outside them so that it is not taken for a test.
class TestEmailDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<TempEnv> env;
    // Declared after env, so that it is also destroyed before it if cleanup() has not already done
    // so.
    std::unique_ptr<FakeHost> host;

    // Reads the column list at the moment of the call, so fill() has to come first. The dialog has
    // the host's window as parent but is owned by the returned pointer; it goes away at the end of
    // the test, before cleanup() destroys the host.
    std::unique_ptr<EmailConfigDialog> open_dialog()
    {
        return std::make_unique<EmailConfigDialog>(*host, host->main_table.columns(), &host->window);
    }

private slots:
    // Qt Test calls this before each test function and again for each data row, so a row does not
    // see the files or prompts of the row before it.
    void init()
    {
        env = std::make_unique<TempEnv>();
        host = std::make_unique<FakeHost>();
    }
    // Tears down in reverse order of init(): the host goes while its environment still exists.
    void cleanup()
    {
        host.reset();
        env.reset();
    }

    // Runs the entry point twice on the same host: with an empty table it gives a notice and opens
    // nothing, and once columns exist it opens the window.
    void nothing_opens_without_columns()
    {
        cauhinh12::run_cauhinh(*host);
        QCOMPARE(host->scripted_prompts.last().kind, QStringLiteral("information"));
        QCOMPARE(host->scripted_prompts.last().title, QStringLiteral("Cấu hình Email"));
        QCOMPARE(host->scripted_prompts.last().text, QStringLiteral("Chưa có dữ liệu (chưa có cột nào) để cấu hình."));
        QVERIFY(host->dialogs.isEmpty());

        fill(*host);
        cauhinh12::run_cauhinh(*host);
        QCOMPARE(host->dialogs.size(), 1);
        // The window must leave the main window usable, so it is opened without being modal.
        QVERIFY(!host->dialogs[0]->isModal());
        QCOMPARE(host->dialogs[0]->windowTitle(), QStringLiteral("Cấu hình Email"));
        host->dialogs[0]->close();
    }

    // Covers a file that exists but lists no tabs; the dialog must still offer one usable page.
    void an_empty_file_opens_one_default_tab()
    {
        fill(*host);
        // Saving first leaves the settings folder in place, since QFile would not create it. The
        // raw text then replaces what was saved.
        save_tabs({});
        QFile f(settings_path(QStringLiteral("email_config.json")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(R"({"tabs": []})");
        // Closing flushes the text to disk before the dialog reads the file.
        f.close();
        auto dialog = open_dialog();
        QCOMPARE(dialog->tab_count(), 1);
        QCOMPARE(dialog->tabs()->tabText(0), QStringLiteral("Mẫu Email 1"));
        EmailTabPage* page = dialog->page(0);
        QCOMPARE(page->to_box()->currentText(), QStringLiteral("Email"));
        // The To box offers just the table's columns, with no "none" entry, because a recipient
        // column is required. The CC box does have such an entry and starts on it.
        QCOMPARE(page->to_box()->count(), COLUMNS.size());
        QCOMPARE(page->cc_box()->currentText(), NO_COLUMN);
        QCOMPARE(page->button_box()->currentText(), NO_ACTION_BUTTON);
        // Ten buttons, Email1 to Email10, plus the entry for no button.
        QCOMPARE(page->button_box()->count(), 11);
        QCOMPARE(page->delay_edit()->text(), QStringLiteral("5"));
        QCOMPARE(page->schedule_button()->text(), QStringLiteral("⏰ Hẹn giờ gửi"));
        // The first tab has no close button, which keeps at least one template in the dialog; the
        // test on closing tabs checks that a later tab has one.
        QVERIFY(!dialog->tabs()->tabBar()->tabButton(0, QTabBar::RightSide));
    }

    // Compares twice, so that a failure can be placed: collect() shows what the widgets lost, and
    // loading after the save shows what the file lost.
    void a_saved_template_shows_as_stored_and_saves_back_unchanged()
    {
        fill(*host);
        EmailTemplate t = stored(QStringLiteral("Email"), QStringLiteral("Email3"));
        // Equals the title the first tab carries, because the comparison below includes the name.
        t.name = QStringLiteral("Mẫu Email 1");
        t.cc_col = QStringLiteral("Email CC");
        t.name_col = QStringLiteral("Họ và tên");
        t.gender_col = QStringLiteral("Giới tính");
        // Outer blanks in the subject, and the empty line and indentation in the body, must pass
        // through the edit widgets untouched.
        t.subject = QStringLiteral("  Thư mời - {{Họ và tên}}  ");
        t.body = QStringLiteral("Dear {{Họ và tên}},\n\n  Mời bạn...");
        // These paths are not created by the test; the page has to list stored attachments whether
        // or not the files exist.
        t.attachments = QStringList{QStringLiteral("/tmp/JD.pdf"), QStringLiteral("/tmp/Sơ đồ.png")};
        t.dyn_attach_col = QStringLiteral("Họ và tên");
        t.dyn_attach_ext = QStringLiteral("pdf");
        t.dyn_attach_folder = QStringLiteral("/srv/cv");
        // A stored 0 has to appear as 0 and not as the default 5.
        t.delay_minutes = 0;
        t.trigger_col = QStringLiteral("Trạng thái");
        t.trigger_text = QStringLiteral("Đồng ý");
        t.trigger_col2 = QStringLiteral("Vị trí ứng tuyển");
        t.trigger_text2 = QStringLiteral("Kế");
        t.schedule_time = QStringLiteral("08:30");
        save_tabs({t});
        auto dialog = open_dialog();
        EmailTabPage* page = dialog->page(0);
        QCOMPARE(page->schedule_button()->text(), QStringLiteral("⏰ 08:30"));
        QCOMPARE(page->attachment_edits().size(), std::size_t(2));
        QVERIFY(page->attachment_edits()[0]->isReadOnly());
        QCOMPARE(dialog->collect().tabs[0], t);
        QVERIFY(dialog->save());
        QCOMPARE(host->scripted_prompts.last().title, QStringLiteral("Đã lưu"));
        QCOMPARE(host->scripted_prompts.last().text, QStringLiteral("Đã lưu cấu hình Email."));
        QCOMPARE(load_email_config().tabs[0], t);
    }

    // Protects templates whose columns are missing from the current table: opening and saving the
    // dialog must not replace them with another column or with none.
    void columns_gone_from_the_table_are_shown_and_saved_back_unchanged()
    {
        fill(*host);
        EmailTemplate t = stored(QStringLiteral("E-mail cũ"));
        t.cc_col = QStringLiteral("CC cũ");
        t.name_col = QStringLiteral("Tên cũ");
        t.gender_col = QStringLiteral("Giới tính cũ");
        t.dyn_attach_col = QStringLiteral("Mã hồ sơ");
        t.trigger_col = QStringLiteral("Kết quả");
        t.trigger_text = QStringLiteral("Đạt");
        t.schedule_time = QStringLiteral("08:30");
        t.trigger_col2 = QStringLiteral("Vòng 2");
        t.trigger_text2 = QStringLiteral("Đạt");
        save_tabs({t});
        QFile file(settings_path(QStringLiteral("email_config.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Taken as bytes before the dialog opens, for an exact comparison after the save.
        const QByteArray before = file.readAll();
        file.close();

        auto dialog = open_dialog();
        EmailTabPage* page = dialog->page(0);
        // Pairs each column box with the column stored for it, seven in all, so that the loop can
        // check them in the same way.
        const QList<QPair<QComboBox*, QString>> boxes{
            {page->to_box(), t.to_col},           {page->cc_box(), t.cc_col},
            {page->name_box(), t.name_col},       {page->gender_box(), t.gender_col},
            {page->dyn_column_box(), t.dyn_attach_col}, {page->trigger_box(), t.trigger_col},
            {page->trigger2_box(), t.trigger_col2}};
        // The suffix is for display. If it leaked into the saved column name, the byte comparison
        // at the end would fail.
        for (const auto& [box, column] : boxes)
            QCOMPARE(box->currentText(), QStringLiteral("%1 (không có trong database)").arg(column));

        QVERIFY(dialog->save());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // Follows three templates through a refused and a confirmed close. Titles go by position, so
    // closing the second tab turns the third into "Mẫu Email 2".
    void closing_a_tab_renumbers_the_later_ones()
    {
        fill(*host);
        save_tabs({stored(QStringLiteral("Email")), stored(QStringLiteral("Email"), QStringLiteral("Email2")),
                   stored(QStringLiteral("Email CC"), QStringLiteral("Email7"))});
        auto dialog = open_dialog();
        QCOMPARE(dialog->tab_count(), 3);
        QVERIFY(dialog->tabs()->tabBar()->tabButton(1, QTabBar::RightSide));

        // The answer is queued before the request, since the question is asked and answered inside
        // that call.
        host->scripted_prompts.answer_question(false);
        dialog->request_close_tab(1);
        QCOMPARE(dialog->tab_count(), 3);
        QCOMPARE(host->scripted_prompts.last().title, QStringLiteral("Xóa tab"));
        QCOMPARE(host->scripted_prompts.last().text,
                 QStringLiteral("Xóa tab 'Mẫu Email 2'? Cấu hình của tab này sẽ mất nếu chưa lưu."));

        host->scripted_prompts.answer_question(true);
        dialog->request_close_tab(1);
        QCOMPARE(dialog->tab_count(), 2);
        QCOMPARE(dialog->tabs()->tabText(1), QStringLiteral("Mẫu Email 2"));
        // Nothing is written before the save.
        QCOMPARE(load_email_config().tabs.size(), std::size_t(3));
        QVERIFY(dialog->save());
        const EmailConfig saved = load_email_config();
        QCOMPARE(saved.tabs.size(), std::size_t(2));
        // The new second tab has to be the old third one: Email7 and "Email CC" belonged to that
        // template, while the closed one had Email2. The name alone would not tell them apart.
        QCOMPARE(saved.tabs[1].name, QStringLiteral("Mẫu Email 2"));
        QCOMPARE(saved.tabs[1].action_button, QStringLiteral("Email7"));
        QCOMPARE(saved.tabs[1].to_col, QStringLiteral("Email CC"));

        dialog->request_close_tab(0); // the first tab stays, without asking
        QCOMPARE(dialog->tab_count(), 2);
    }

    void a_new_tab_has_the_defaults_and_is_selected()
    {
        fill(*host);
        auto dialog = open_dialog();
        QTest::mouseClick(dialog->add_tab_button(), Qt::LeftButton);
        QCOMPARE(dialog->tab_count(), 2);
        QCOMPARE(dialog->tabs()->currentIndex(), 1);
        QCOMPARE(dialog->tabs()->tabText(1), QStringLiteral("Mẫu Email 2"));
        // The expected value is the default template number 2 with To set to "Email", because the
        // page preselects that column from the table.
        QCOMPARE(dialog->collect().tabs[1], [] {
            EmailTemplate t = default_email_template(2);
            t.to_col = QStringLiteral("Email");
            return t;
        }());
    }

    // The fault column is a key that the test turns into widget changes. The texts equal those of
    // validate_email_config, so the dialog has to pass them on unaltered.
    void saving_refuses_what_cannot_work_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("CC is To") << "cc" << "Lỗi ở tab 'Mẫu Email 2'" << "Cột CC không được trùng cột To.";
        QTest::newRow("condition without time")
            << "time" << "Lỗi ở tab 'Mẫu Email 2'"
            << "Tự động gửi vào Outbox chưa điền đủ Cột nhận diện + Ký tự nhận diện + Hẹn giờ gửi - hãy điền đủ cả 3 "
               "hoặc để trống cả 3.";
        QTest::newRow("condition 2 alone")
            << "second" << "Lỗi ở tab 'Mẫu Email 2'"
            << "Đã điền Cột/Ký tự nhận diện 2 - hãy điền đủ Cột nhận diện + Ký tự nhận diện + Hẹn giờ gửi (điều kiện 1) "
               "trước.";
        QTest::newRow("same button twice")
            << "button" << "Lỗi gán nút gửi email"
            << "Nút 'Email2' đang được gán cho cả 2 mẫu 'Mẫu Email 1' và 'Mẫu Email 2' - mỗi nút chỉ gán 1 mẫu.";
    }
    // Makes one change per row on an otherwise valid pair of tabs, then expects a warning and no
    // file.
    void saving_refuses_what_cannot_work()
    {
        QFETCH(QString, fault);
        QFETCH(QString, title);
        QFETCH(QString, text);
        fill(*host);
        auto dialog = open_dialog();
        // Adds the second page, which the "Mẫu Email 2" titles refer to. Both pages have "Email"
        // as To, so setting CC to "Email" is enough to cause that fault.
        dialog->add_default_tab();
        EmailTabPage* page = dialog->page(1);
        if (fault == QLatin1String("cc"))
            page->cc_box()->setCurrentText(QStringLiteral("Email"));
        // Column and text are set but the time is not, which leaves condition 1 incomplete.
        if (fault == QLatin1String("time")) {
            page->trigger_box()->setCurrentText(QStringLiteral("Trạng thái"));
            page->trigger_edit()->setText(QStringLiteral(" Đồng ý "));
        }
        if (fault == QLatin1String("second")) {
            page->trigger2_box()->setCurrentText(QStringLiteral("Trạng thái"));
            page->trigger2_edit()->setText(QStringLiteral("x"));
        }
        // The clash needs both pages; each page is valid by itself.
        if (fault == QLatin1String("button")) {
            dialog->page(0)->button_box()->setCurrentText(QStringLiteral("Email2"));
            page->button_box()->setCurrentText(QStringLiteral("Email2"));
        }
        QVERIFY(!dialog->save());
        QCOMPARE(host->scripted_prompts.last().kind, QStringLiteral("warning"));
        QCOMPARE(host->scripted_prompts.last().title, title);
        QCOMPARE(host->scripted_prompts.last().text, text);
        // No step before this one writes the file, so its absence shows that the refused save
        // stopped before touching the disk.
        QVERIFY(!QFile::exists(settings_path(QStringLiteral("email_config.json"))));
    }

    void the_delay_field_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("delay");
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("letters") << "abc" << 5;
        QTest::newRow("empty") << "" << 5;
        QTest::newRow("negative") << "-1" << 5;
    }
    // Odd text does not block a save, unlike the faults above: it is stored as 5, and "0" is
    // stored as 0.
    void the_delay_field()
    {
        QFETCH(QString, text);
        QFETCH(int, delay);
        fill(*host);
        auto dialog = open_dialog();
        dialog->page(0)->delay_edit()->setText(text);
        QVERIFY(dialog->save());
        QCOMPARE(load_email_config().tabs[0].delay_minutes, delay);
    }

    // Follows a variable from the menu into the body: choosing a column inserts its name in double
    // braces at the cursor.
    void variables_go_in_at_the_cursor()
    {
        fill(*host);
        auto dialog = open_dialog();
        EmailTabPage* page = dialog->page(0);
        QStringList entries;
        for (QAction* a : page->variable_menu()->actions())
            entries << a->text();
        QCOMPARE(entries, COLUMNS);
        page->body_edit()->setPlainText(QStringLiteral("Dear ,\nChào"));
        QTextCursor cursor = page->body_edit()->textCursor();
        // Position 5 lies after "Dear " and before the comma, so the insertion lands inside the
        // line and an append at the end would be noticed.
        cursor.setPosition(5);
        // textCursor() returns a copy; moving it has no effect on the editor until it is set back.
        page->body_edit()->setTextCursor(cursor);
        page->variable_menu()->actions()[2]->trigger();
        QCOMPARE(page->body_edit()->toPlainText(), QStringLiteral("Dear {{Họ và tên}},\nChào"));
        // The subject takes no part in this menu and must stay empty.
        QCOMPARE(page->subject_edit()->text(), QString());
    }

    // Walks the file and folder choosers through both outcomes; an empty answer stands for a
    // cancelled chooser.
    void files_and_folders_are_chosen_through_dialogs()
    {
        fill(*host);
        auto dialog = open_dialog();
        EmailTabPage* page = dialog->page(0);
        host->scripted_prompts.answer_open_file(QStringLiteral("/tmp/JD tuyển dụng.pdf"));
        QTest::mouseClick(page->add_attachment_button(), Qt::LeftButton);
        // The cancelled choice sits between two real ones, so an empty row added by mistake would
        // appear in the middle of the collected list.
        host->scripted_prompts.answer_open_file(QString());
        QTest::mouseClick(page->add_attachment_button(), Qt::LeftButton);
        host->scripted_prompts.answer_open_file(QStringLiteral("/tmp/b.docx"));
        QTest::mouseClick(page->add_attachment_button(), Qt::LeftButton);
        QCOMPARE(host->scripted_prompts.records_of(QStringLiteral("open_file"))[0].title, QStringLiteral("Chọn file đính kèm"));
        QCOMPARE(page->collect({}).attachments, (QStringList{"/tmp/JD tuyển dụng.pdf", "/tmp/b.docx"}));

        // Each attachment row is a widget holding its edit and its remove button, so the button is
        // reached through the parent of the first edit. Its text and width are checked before the
        // click takes the row off the page.
        auto* remove = page->attachment_edits()[0]->parentWidget()->findChild<QPushButton*>();
        QCOMPARE(remove->text(), QStringLiteral("✕"));
        QCOMPARE(remove->width(), 28);
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(page->collect({}).attachments, QStringList{"/tmp/b.docx"});

        host->scripted_prompts.answer_directory(QStringLiteral("/srv/cv"));
        QTest::mouseClick(page->dyn_folder_button(), Qt::LeftButton);
        QCOMPARE(host->scripted_prompts.last().title, QStringLiteral("Chọn thư mục chứa file đính kèm động"));
        QCOMPARE(page->dyn_folder_edit()->text(), QStringLiteral("/srv/cv"));
        // Cancelling must keep the folder chosen earlier instead of clearing it.
        host->scripted_prompts.answer_directory(QString());
        QTest::mouseClick(page->dyn_folder_button(), Qt::LeftButton);
        QCOMPARE(page->dyn_folder_edit()->text(), QStringLiteral("/srv/cv"));
    }

    // Opens the picker three times: accepting sets the time, rejecting keeps it, and accepting the
    // first entry clears it. when_modal comes before each click, because the click does not return
    // until the picker is closed.
    void the_schedule_button_opens_the_time_picker()
    {
        fill(*host);
        auto dialog = open_dialog();
        EmailTabPage* page = dialog->page(0);
        when_modal<TimePickerDialog>([](TimePickerDialog& picker) {
            QCOMPARE(picker.windowTitle(), QStringLiteral("Hẹn giờ gửi"));
            picker.time_box()->setCurrentText(QStringLiteral("08:30"));
            picker.accept();
        });
        QTest::mouseClick(page->schedule_button(), Qt::LeftButton);
        QCOMPARE(page->schedule_button()->text(), QStringLiteral("⏰ 08:30"));
        when_modal<TimePickerDialog>([](TimePickerDialog& picker) { picker.reject(); });
        QTest::mouseClick(page->schedule_button(), Qt::LeftButton);
        QCOMPARE(page->schedule_time(), QStringLiteral("08:30"));
        // Index 0 of the time box stands for no time, so the button goes back to its initial
        // caption.
        when_modal<TimePickerDialog>([](TimePickerDialog& picker) {
            picker.time_box()->setCurrentIndex(0);
            picker.accept();
        });
        QTest::mouseClick(page->schedule_button(), Qt::LeftButton);
        QCOMPARE(page->schedule_button()->text(), QStringLiteral("⏰ Hẹn giờ gửi"));
    }

    // Compares complete preview texts for a row with gaps and for a full row, then checks which
    // rows are offered when nothing is ticked.
    void the_preview_shows_what_a_row_would_receive()
    {
        fill(*host);
        const QString folder = env->path(QStringLiteral("cv"));
        QDir().mkpath(folder);
        // The file is named after the first row's name without its outer blanks; the preview finds
        // it from the column value, the extension and the folder. Empty content is enough.
        QFile cv(folder + QStringLiteral("/Nguyễn An.pdf"));
        QVERIFY(cv.open(QIODevice::WriteOnly));
        cv.close();
        auto dialog = open_dialog();
        EmailTabPage* page = dialog->page(0);
        page->cc_box()->setCurrentText(QStringLiteral("Email CC"));
        page->name_box()->setCurrentText(QStringLiteral("Họ và tên"));
        // The second placeholder has blanks inside its braces and must still match its column.
        page->subject_edit()->setText(QStringLiteral("Mời {{Họ và tên}} - {{ Vị trí ứng tuyển }}"));
        page->body_edit()->setPlainText(QStringLiteral("Dear {{Họ và tên}},\nvị trí {{Vị trí ứng tuyển}}..."));
        // This path does not exist, yet the preview is expected to list it as a fixed attachment.
        page->add_attachment_row(QStringLiteral("/khong/con/JD.pdf"));
        page->dyn_column_box()->setCurrentText(QStringLiteral("Họ và tên"));
        page->dyn_ext_edit()->setText(QStringLiteral("pdf"));
        page->dyn_folder_edit()->setText(folder);

        // Ticked rows only, in the host's order, the one without an address too.
        host->checked_rows = {1, 0, 77};
        std::unique_ptr<EmailPreviewDialog> preview(dialog->make_preview());
        QVERIFY(preview);
        QCOMPARE(preview->windowTitle(), QStringLiteral("🔍 Xem trước Email"));
        QVERIFY(preview->isModal());
        // Three rows are ticked but 77 is not in the table, so it is dropped and two entries
        // remain.
        QCOMPARE(preview->row_box()->count(), 2);
        // With neither a name nor an address to show, the caption falls back to a row number.
        QCOMPARE(preview->row_box()->itemText(0), QStringLiteral("Dòng 1"));
        QCOMPARE(preview->row_box()->itemText(1), QStringLiteral("Nguyễn An"));
        QCOMPARE(preview->to_label()->text(), QStringLiteral("To: "));
        QCOMPARE(preview->cc_label()->text(), QStringLiteral("CC: (không có)"));
        // This row has no name, so no file can be looked up for it and just the fixed attachment
        // is listed.
        QCOMPARE(preview->attachments_label()->text(), QStringLiteral("File đính kèm: /khong/con/JD.pdf"));
        preview->row_box()->setCurrentIndex(1);
        QCOMPARE(preview->to_label()->text(), QStringLiteral("To: an@x.vn"));
        QCOMPARE(preview->cc_label()->text(), QStringLiteral("CC: sep@x.vn"));
        // The doubled blanks are right: the text has one blank before and after the placeholder,
        // and the value " Nguyễn An " brings its own. Values are inserted as they stand in the
        // table.
        QCOMPARE(preview->subject_label()->text(), QStringLiteral("Tiêu đề: Mời  Nguyễn An  - Kế toán"));
        QCOMPARE(preview->attachments_label()->text(),
                 QStringLiteral("File đính kèm: /khong/con/JD.pdf, ") + folder + QStringLiteral("/Nguyễn An.pdf"));
        QCOMPARE(preview->body_view()->toPlainText(), QStringLiteral("Dear  Nguyễn An ,\nvị trí Kế toán..."));

        // Nothing ticked: every row.
        host->checked_rows.clear();
        // make_preview() runs before reset() deletes the earlier preview, so for a moment both
        // exist.
        preview.reset(dialog->make_preview());
        QCOMPARE(preview->row_box()->count(), 3);
        // The third row has no name, so its address becomes the caption, with the blanks trimmed.
        QCOMPARE(preview->row_box()->itemText(2), QStringLiteral("binh@x.vn"));
    }

    // Two refusals, each returning no preview and leaving a warning: first for a To column that
    // has gone, then for a table without rows.
    void the_preview_needs_a_to_column_and_rows()
    {
        fill(*host);
        auto dialog = open_dialog();
        // The column is removed after the dialog has opened, so its box still shows "Email"; the
        // check has to look at the table as it is now.
        QVERIFY(host->main_table.delete_column(QStringLiteral("Email")));
        QVERIFY(!dialog->make_preview());
        QCOMPARE(host->scripted_prompts.last().kind, QStringLiteral("warning"));
        QCOMPARE(host->scripted_prompts.last().title, QStringLiteral("Chưa chọn cột To hợp lệ"));
        QCOMPARE(host->scripted_prompts.last().text,
                 QStringLiteral("Hãy chọn cột lấy email người nhận (To) trước khi xem trước."));
        // Choosing a column that still exists gets past the first check, so the second refusal can
        // come from the empty table alone.
        dialog->page(0)->to_box()->setCurrentText(QStringLiteral("Email CC"));
        host->main_table.delete_rows(host->main_table.row_indexes());
        QVERIFY(!dialog->make_preview());
        QCOMPARE(host->scripted_prompts.last().title, QStringLiteral("Không có dữ liệu"));
        QCOMPARE(host->scripted_prompts.last().text, QStringLiteral("Database đang trống."));
    }

    // Takes the dialog from its defaults through a refused save, a failed and a successful
    // connection test, and a real save, using a local test server.
    void the_mail_server_dialog_saves_and_checks_the_server()
    {
        SmtpSink sink;
        // The setup belongs to the host's mail client, which lives until cleanup(); both dialogs
        // in this test work on the same one.
        MailServerSetup& setup = *host->mail_client().server_setup();
        MailServerDialog dialog(*host, setup, &host->window);
        QCOMPARE(dialog.port_box()->value(), 587);
        // Changing the security entry also changes the port, from 587 to 465. That is why the
        // entry is put back first and the test server's port is entered afterwards.
        dialog.security_box()->setCurrentIndex(1);
        QCOMPARE(dialog.port_box()->value(), 465);
        dialog.security_box()->setCurrentIndex(0);
        dialog.host_edit()->setText(QStringLiteral(" 127.0.0.1 "));
        dialog.port_box()->setValue(sink.port());
        dialog.user_edit()->setText(QStringLiteral("tuyendung@congty.test"));
        dialog.password_edit()->setText(QStringLiteral("mật-khẩu-thử"));
        dialog.sender_edit()->setText(QStringLiteral("không phải địa chỉ"));
        // The save is refused because of the sender address, so nothing from the form is stored at
        // this point.
        QVERIFY(!dialog.save());
        QCOMPARE(host->scripted_prompts.last().text, QStringLiteral("Địa chỉ người gửi không hợp lệ."));
        dialog.sender_edit()->setText(QStringLiteral("tuyendung@congty.test"));

        // The test certificate is not trusted until its CA is given.
        QVERIFY(!dialog.test_connection());
        // Compares just the beginning, because the reason that follows comes from the connection
        // and may vary.
        QVERIFY(host->scripted_prompts.last().text.startsWith(QStringLiteral("Không kết nối được máy chủ gửi thư:\n")));
        dialog.ca_file_edit()->setText(SmtpSink::write_ca_file(env->path(QStringLiteral("ca"))));
        // The connection test uses what is in the form, since no save has succeeded yet.
        QVERIFY(dialog.test_connection());
        QCOMPARE(host->scripted_prompts.last().text, QStringLiteral("Kết nối và đăng nhập máy chủ gửi thư thành công."));

        QVERIFY(dialog.save());
        QCOMPARE(load_mail_server_settings().host, QStringLiteral("127.0.0.1"));
        // The password is read back through its own function, because the dialog hands out no
        // stored password.
        QCOMPARE(read_mail_password(load_mail_server_settings()), std::optional<QString>(QStringLiteral("mật-khẩu-thử")));
        // The field is emptied after a save; a later dialog shows a placeholder in its place, and
        // an empty field then means that the stored password is kept.
        QVERIFY(dialog.password_edit()->text().isEmpty());
        QVERIFY(host->mail_client().open());

        // A second dialog on the same setup shows what a user finds when coming back: the stored
        // values, with the password just hinted at.
        MailServerDialog again(*host, setup, &host->window);
        QCOMPARE(again.password_edit()->placeholderText(), QStringLiteral("(đã lưu - để trống nếu không đổi)"));
        QCOMPARE(again.settings(), load_mail_server_settings());
    }

    // Queues two mails through the real mail client, opens the outbox from the configuration
    // dialog and deletes one of them.
    void the_outbox_window_lists_and_deletes_waiting_mails()
    {
        // Fixes the time at 09:00 before the mails are made. Their delivery time is 09:05, so both
        // are still waiting when the window lists them.
        ManualClock clock(QDateTime(QDate(2026, 3, 9), QTime(9, 0)));
        MailClient& mail = host->mail_client();
        for (const QString& to : {QStringLiteral("a@x.vn"), QStringLiteral("b@x.vn")}) {
            std::unique_ptr<MailItem> item = mail.create_item();
            item->set_to(to);
            item->set_subject(QStringLiteral("Thư mời ") + to);
            item->set_deferred_delivery_time(QDateTime(QDate(2026, 3, 9), QTime(9, 5)));
            QVERIFY(item->send());
        }
        fill(*host);
        auto dialog = open_dialog();
        // The dialog itself is never shown here, so isVisible() would be false; isVisibleTo()
        // tells whether the button would appear along with it.
        QVERIFY(dialog->outbox_button()->isVisibleTo(dialog.get()));
        QTest::mouseClick(dialog->outbox_button(), Qt::LeftButton);
        QCOMPARE(host->dialogs.size(), 1);
        // The host records windows by their base type, and the cast also proves that the right
        // kind was opened.
        auto* window = qobject_cast<OutboxWindow*>(host->dialogs[0].data());
        QVERIFY(window);
        QCOMPARE(window->list()->rowCount(), 2);
        QCOMPARE(window->list()->item(0, 0)->text(), QStringLiteral("⏳ Chờ gửi"));
        QCOMPARE(window->list()->item(0, 1)->text(), QStringLiteral("09/03/2026 09:05:00"));

        // Deletion works on the selected row and asks first, so both the selection and the answer
        // have to be ready before the click.
        window->list()->selectRow(1);
        host->scripted_prompts.answer_question(true);
        QTest::mouseClick(window->delete_button(), Qt::LeftButton);
        QCOMPARE(host->scripted_prompts.last().title, QStringLiteral("Xóa email"));
        QCOMPARE(window->list()->rowCount(), 1);
        // Checks the stored mails too, not just the table: a row removed from the view alone would
        // leave two entries here.
        QCOMPARE(mail.outbox()->entries().size(), std::size_t(1));
        window->close();
    }

    // A long refusal from the server reads whole in its column, however long the address
    // and subject beside it.
    void the_outbox_shows_the_server_answer_whole()
    {
        // Builds a refused mail by hand, so no server is needed to get a long answer. The address
        // and subject are long as well, to compete with the error for width.
        StoredMail refused;
        refused.created = QDateTime(QDate(2026, 3, 9), QTime(9, 0));
        refused.refused = true;
        refused.refused_at = refused.created;
        refused.to = QStringLiteral("nguyen.van.an.ung.vien.2026@congty-khach-hang.com.vn");
        refused.subject = QStringLiteral("Thư mời nhận việc - Vị trí Chuyên viên Quan hệ khách hàng cá nhân");
        refused.error = QStringLiteral("RCPT failed: 550 5.1.1 The email account that you tried to reach does not "
                                       "exist. Please try double-checking the recipient's email address (mã 550)");
        // Goes into the folder the mail client uses, before the window is built, so that the
        // window finds it when it fills its list.
        QVERIFY(OutboxFolder(SmtpMailClient::outbox_root()).add(refused, {}, false));

        OutboxWindow window(*host, *host->mail_client().outbox(), &host->window);
        window.show();
        // Column widths and row heights are settled by the layout once the window is on screen;
        // measuring earlier could give provisional sizes.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTableWidget* list = window.list();
        QCOMPARE(list->item(0, 5)->text(), refused.error);
        const int width = list->columnWidth(5);
        // A minimum width guards against a column squeezed so narrow that the text would fit just
        // by making the row very tall. The actual width is printed on failure.
        QVERIFY2(width >= 200, qPrintable(QString::number(width)));
        // Measures how tall the wrapped text gets in the column's width less 12 pixels. The height
        // of 10000 merely leaves room, so the result is the height the text really needs.
        const QRect needed = list->fontMetrics().boundingRect(QRect(0, 0, width - 12, 10000), Qt::TextWordWrap, refused.error);
        QVERIFY2(list->rowHeight(0) >= needed.height(),
                 qPrintable(QStringLiteral("%1 < %2").arg(list->rowHeight(0)).arg(needed.height())));
        // A maximum of 0 means that there is nothing to scroll to sideways, so the error column is
        // not pushed beyond the right edge.
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
    }
};

// Supplies main() with the application object these widgets need. The .moc include has to follow,
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestEmailDialog)
#include "tst_email_dialog.moc"
