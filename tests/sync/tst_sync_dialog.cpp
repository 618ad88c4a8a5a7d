/*
 * Drives SyncConfigDialog through its fields, buttons and methods and checks what it leaves in the
 * settings file, on the share, on the console and in the prompts it shows. Each test builds its
 * own DialogScene, prepares stored settings if it needs them, and calls open() before it fills or
 * reads a field. Message boxes and the folder picker go to scripted prompts, which record the
 * request and supply the answer, so nothing waits for a user.
 */
#include "settings/settings_registry.h"
#include "share_fixture.h"
#include "support/capturing_console.h"
#include "support/fake_host.h"
#include "sync/sync_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using dongbo::SyncConfig;

namespace {

// The settings dialog of a member whose program has a database workbook.
struct DialogScene {
    // Members are destroyed in reverse order, so the environment reached through share outlives
    // the host, the console and the dialog that work in it.
    ShareFixture share;
    FakeHost host;
    // Captures from the start of the scene, so a check of lines() covers everything printed since
    // then, not just the last call.
    CapturingConsole console;
    // Declared last so that it is destroyed first: it is built on host and gets host.window as its
    // parent argument, and neither may go while the dialog still exists.
    std::unique_ptr<SyncConfigDialog> dialog;

    // Creates the share root but no team folder, which lets tests use a missing team folder as
    // proof that nothing was written to the share. The workbook with one candidate is there so
    // that a save has something to push.
    DialogScene()
    {
        QVERIFY(QDir().mkpath(share.root));
        host.database_path = share.env.path(QStringLiteral("db/database.xlsx"));
        write_workbook(host.database_path, candidates({QStringLiteral("Mã hồ sơ")}, {{QStringLiteral("HS01")}}));
    }
    // Stored settings have to be saved before this call for the dialog to show them. A second call
    // would destroy the first dialog and leave references to it dangling.
    SyncConfigDialog& open()
    {
        dialog = std::make_unique<SyncConfigDialog>(host, &host.window);
        return *dialog;
    }
    // Needs open() first, since dialog is null until then. The texts go in exactly as given,
    // spaces included, which is how the tests reach the trimming.
    void fill(const QString& root, const QString& team, const QString& user)
    {
        dialog->share_root_field()->setText(root);
        dialog->team_field()->setText(team);
        dialog->user_code_field()->setText(user);
    }
    ScriptedPrompts& prompts() { return host.scripted_prompts; }
};

} // namespace

// QtTest uses one object of this class for all its slots, so state is kept in a local DialogScene
// and not in members.
class TestSyncDialog : public QObject {
    Q_OBJECT
private slots:
    void shows_the_stored_settings()
    {
        DialogScene s;
        SyncConfig cfg;
        cfg.share_root = s.share.root;
        cfg.team = QStringLiteral("Team1");
        cfg.user_code = QStringLiteral("userA");
        cfg.role = QStringLiteral("Team Lead");
        // The opposite of the default, so the unticked box below can only come from the stored
        // file.
        cfg.auto_push = false;
        QVERIFY(dongbo::save_sync_config(cfg));
        SyncConfigDialog& d = s.open();
        QCOMPARE(d.windowTitle(), QStringLiteral("Cấu hình Đồng bộ Team"));
        QCOMPARE(d.share_root_field()->text(), s.share.root);
        QCOMPARE(d.team_field()->text(), QStringLiteral("Team1"));
        QCOMPARE(d.user_code_field()->text(), QStringLiteral("userA"));
        QCOMPARE(d.role_box()->currentText(), QStringLiteral("Team Lead"));
        // A stored role that is already in the list must not be added a second time.
        QCOMPARE(d.role_box()->count(), 3);
        QVERIFY(!d.auto_push_box()->isChecked());
        QCOMPARE(d.share_root_field()->placeholderText(), QStringLiteral("VD: \\\\server\\TuyenDung  hoặc  Z:\\TuyenDung"));
    }

    // The file holds a role the box does not offer. The box falls back to its first entry instead
    // of showing the unknown text or nothing.
    void unknown_role_shows_the_first()
    {
        DialogScene s;
        SyncConfig cfg;
        cfg.role = QStringLiteral("Giám đốc");
        QVERIFY(dongbo::save_sync_config(cfg));
        QCOMPARE(s.open().role_box()->currentText(), QStringLiteral("Nhân viên"));
        QVERIFY(s.dialog->auto_push_box()->isChecked());
    }

    // The dialog has no default button: Enter in a field presses nothing, so nothing is
    // saved or pushed until "💾  Lưu cấu hình" is clicked.
    void enter_in_a_field_presses_nothing()
    {
        DialogScene s;
        SyncConfigDialog& d = s.open();
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The user code is left empty and then typed, so that all fields are valid when Return is
        // pressed. A button that reacted would therefore get past the field checks and leave a
        // trace.
        s.fill(s.share.root, QStringLiteral("Team1"), QString());
        d.user_code_field()->setFocus();
        QTest::keyClicks(d.user_code_field(), QStringLiteral("userA"));
        // Push buttons in a QDialog are autoDefault unless told otherwise, and Return in a field
        // would then click one of them. The checks below would notice a closed dialog, a message
        // box or a written file.
        QTest::keyClick(d.user_code_field(), Qt::Key_Return);
        QVERIFY(d.isVisible());
        QVERIFY(s.prompts().records().isEmpty());
        QVERIFY(!QFile::exists(settings_path(QStringLiteral("sync_config.json"))));
    }

    void browse_starts_at_the_field_or_home()
    {
        DialogScene s;
        SyncConfigDialog& d = s.open();
        // The answer is queued before browse() asks for it. The field is still empty, so the
        // picker must start in the home folder; the record keeps that start folder in its text.
        s.prompts().answer_directory(s.share.root);
        d.browse();
        QCOMPARE(s.prompts().last().title, QStringLiteral("Chọn thư mục share gốc"));
        QCOMPARE(s.prompts().last().text, QDir::homePath());
        QCOMPARE(d.share_root_field()->text(), QDir::toNativeSeparators(s.share.root));
        s.prompts().answer_directory(QString()); // cancelled: the text stays
        d.browse();
        // The second picker starts from the folder chosen by the first, and a cancelled choice
        // must not clear it.
        QCOMPARE(s.prompts().last().text, QDir::toNativeSeparators(s.share.root));
        QCOMPARE(d.share_root_field()->text(), QDir::toNativeSeparators(s.share.root));
    }

    void both_buttons_refuse_unusable_fields()
    {
        DialogScene s;
        SyncConfigDialog& d = s.open();
        // Used as a folder name, .. would lead out of the share root, so the connection test has
        // to stop before it touches the disk.
        s.fill(s.share.root, QStringLiteral(".."), QStringLiteral("userA"));
        QVERIFY(!d.test_connection());
        QCOMPARE(s.prompts().last().kind, QStringLiteral("warning"));
        QCOMPARE(s.prompts().last().title, QStringLiteral("Không hợp lệ"));
        // A lone space is blank once trimmed, so save() reports a missing user code. The two
        // checks on the disk below cover both refusals.
        s.fill(s.share.root, QStringLiteral("Team1"), QStringLiteral(" "));
        QVERIFY(!d.save());
        QCOMPARE(s.prompts().last().text, QStringLiteral("Chưa nhập Mã user."));
        QVERIFY(!QFileInfo::exists(settings_path(QStringLiteral("sync_config.json"))));
        QVERIFY(!QFileInfo::exists(s.share.team_folder()));
    }

    void connection_test_reads_and_writes_the_member_folder()
    {
        DialogScene s;
        SyncConfigDialog& d = s.open();
        // The spaces around the names must be gone before the folder is built; otherwise the
        // message would name another folder than member().
        s.fill(s.share.root, QStringLiteral(" Team1"), QStringLiteral("userA "));
        QVERIFY(d.test_connection());
        QCOMPARE(s.prompts().last().title, QStringLiteral("Kết nối OK"));
        QCOMPARE(s.prompts().last().text, QStringLiteral("Đọc/ghi thành công vào thư mục của bạn trên share:\n%1")
                                              .arg(QDir::toNativeSeparators(s.share.member())));
        // The test of the connection does leave the inbox folder behind, but not the .probe file.
        QVERIFY(QFileInfo(s.share.inbox()).isDir());
        QVERIFY(!QFileInfo::exists(s.share.member() + QStringLiteral("/.probe")));
        // Nothing saved, nothing pushed.
        QVERIFY(!QFileInfo::exists(settings_path(QStringLiteral("sync_config.json"))));
        QVERIFY(!QFileInfo::exists(s.share.snapshot()));
    }

    void connection_test_failure_says_why()
    {
        DialogScene s;
        SyncConfigDialog& d = s.open();
        // Done after the scene has created the root, so the fields are valid and the failure comes
        // from the disk and not from the field checks.
        block_with_file(s.share.root);
        s.fill(s.share.root, QStringLiteral("Team1"), QStringLiteral("userA"));
        QVERIFY(!d.test_connection());
        const ScriptedPrompts::Record box = s.prompts().last();
        QCOMPARE(box.kind, QStringLiteral("critical"));
        QCOMPARE(box.title, QStringLiteral("Kết nối thất bại"));
        // Only the beginning, the path and the closing advice are fixed. The reason in between is
        // left open, as it may depend on the system.
        QVERIFY(box.text.startsWith(QStringLiteral("Không đọc/ghi được vào share:\n")));
        QVERIFY(box.text.contains(QDir::toNativeSeparators(s.share.root)));
        QVERIFY(box.text.endsWith(QStringLiteral("\n\nKiểm tra: máy có vào được đường dẫn này bằng File Explorer không, "
                                                 "và tài khoản Windows có quyền ghi không.")));
    }

    void save_stores_the_settings_and_pushes_a_first_snapshot()
    {
        DialogScene s;
        SyncConfigDialog& d = s.open();
        // Shown so that the isVisible() check at the end proves that saving closed the dialog; one
        // that was never shown would pass it anyway.
        d.show();
        s.fill(s.share.root, QStringLiteral(" Team1 "), QStringLiteral("userA"));
        // On a box that is not editable, setCurrentText changes nothing if no entry matches, so
        // the role in expected also proves that this entry exists.
        d.role_box()->setCurrentText(QStringLiteral("Quản lý phòng"));
        d.auto_push_box()->setChecked(false);
        // Clicks the real button instead of calling save(), which tests the connection between the
        // two as well.
        d.save_button()->click();

        SyncConfig expected;
        expected.share_root = s.share.root;
        expected.team = QStringLiteral("Team1");
        expected.user_code = QStringLiteral("userA");
        expected.role = QStringLiteral("Quản lý phòng");
        expected.auto_push = false;
        QCOMPARE(dongbo::load_sync_config(), expected);
        QVERIFY(QFileInfo(s.share.inbox()).isDir());
        // Pushed although auto_push is off: the save forces it.
        QCOMPARE(file_bytes(s.share.snapshot()), file_bytes(s.host.database_path));
        QCOMPARE(s.prompts().last().title, QStringLiteral("Đã lưu"));
        QCOMPARE(s.prompts().last().text,
                 QStringLiteral("Đã lưu cấu hình đồng bộ team.\nDùng nút '🔄 Đồng bộ' trên thanh công cụ để nhận trạng "
                                "thái / đẩy snapshot bất kỳ lúc nào."));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.isVisible());
    }

    // The share path typed with a space at its end names another folder, which does not
    // exist: the test says the share cannot be reached, the save keeps the path as typed,
    // and no folder is made for it.
    void a_share_path_is_used_as_typed_and_never_made()
    {
        DialogScene s;
        SyncConfigDialog& d = s.open();
        const QString typed = s.share.root + QStringLiteral(" ");
        // The same text that member_folder gives for a root it cannot reach. It must appear both
        // in the message box and in the console line.
        const QString unreachable = QStringLiteral("Không truy cập được ổ share %1: thư mục không tồn tại hoặc chưa kết nối")
                                        .arg(QDir::toNativeSeparators(typed));
        s.fill(typed, QStringLiteral("Team1"), QStringLiteral("userA"));
        QVERIFY(!d.test_connection());
        QCOMPARE(s.prompts().last().title, QStringLiteral("Kết nối thất bại"));
        QVERIFY2(s.prompts().last().text.contains(unreachable), qPrintable(s.prompts().last().text));

        // True means the settings were stored; the failed push is reported on the console and does
        // not undo them.
        QVERIFY(d.save());
        QCOMPARE(dongbo::load_sync_config().share_root, typed);
        // The full list is compared, so the earlier connection test must have printed nothing and
        // the save exactly one line.
        QCOMPARE(s.console.lines(),
                 QStringList{QStringLiteral("Lưu cấu hình OK nhưng chưa đẩy được snapshot: ") + unreachable});
        QVERIFY(!QFileInfo::exists(typed));
        QVERIFY(!QFileInfo::exists(s.share.team_folder()));
    }

    void save_keeps_the_settings_when_the_share_is_down()
    {
        DialogScene s;
        SyncConfigDialog& d = s.open();
        block_with_file(s.share.root);
        s.fill(s.share.root, QStringLiteral("Team1"), QStringLiteral("userA"));
        QVERIFY(d.save());
        QCOMPARE(dongbo::load_sync_config().team, QStringLiteral("Team1"));
        QCOMPARE(s.console.lines().size(), 1);
        QVERIFY(s.console.lines().first().startsWith(QStringLiteral("Lưu cấu hình OK nhưng chưa đẩy được snapshot: ")));
        // The user still gets the ordinary confirmation; the failed push is told on the console.
        QCOMPARE(s.prompts().last().title, QStringLiteral("Đã lưu"));
    }

    // A member folder that someone replaced by a link to a folder of this machine: the
    // test refuses it, the save keeps the settings but writes nothing through it.
    void a_linked_member_folder_is_not_used()
    {
        DialogScene s;
        SyncConfigDialog& d = s.open();
        const QString outside = s.share.env.path(QStringLiteral("private"));
        QVERIFY(QDir().mkpath(outside));
        // The team folder is a real one, since the link needs an existing parent; only the last
        // step of the path, the member folder, is a link.
        QVERIFY(QDir().mkpath(s.share.root + QStringLiteral("/Team1")));
        QVERIFY(QFile::link(outside, s.share.member()));
        s.fill(s.share.root, QStringLiteral("Team1"), QStringLiteral("userA"));

        QVERIFY(!d.test_connection());
        QCOMPARE(s.prompts().last().title, QStringLiteral("Kết nối thất bại"));
        QVERIFY(s.prompts().last().text.contains(QStringLiteral("symlink")));
        QVERIFY(d.save());
        QCOMPARE(s.console.lines().size(), 1);
        QVERIFY(s.console.lines().first().startsWith(QStringLiteral("Lưu cấu hình OK nhưng chưa đẩy được snapshot: ")));
        // Hidden entries are listed too, so a leftover whose name starts with a dot would be
        // found.
        QCOMPARE(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList{});
        // This path is relative and so looks in the working directory, where an inbox joined to an
        // empty folder path could end up.
        QVERIFY(!QFileInfo::exists(QStringLiteral("inbox")));
    }

    void failed_save_keeps_the_dialog_open()
    {
        DialogScene s;
        SyncConfigDialog& d = s.open();
        d.show();
        // A folder now stands where the settings file belongs, so the write fails although every
        // field is valid.
        QVERIFY(QDir().mkpath(settings_path(QStringLiteral("sync_config.json")) + QStringLiteral("/x")));
        s.fill(s.share.root, QStringLiteral("Team1"), QStringLiteral("userA"));
        d.save_button()->click();
        QCOMPARE(s.prompts().last().kind, QStringLiteral("critical"));
        QCOMPARE(s.prompts().last().title, QStringLiteral("Lỗi"));
        QCOMPARE(s.prompts().last().text, QStringLiteral("Không ghi được file cấu hình."));
        QVERIFY(d.isVisible());
        // Storing comes before pushing: when the settings cannot be written, nothing may reach the
        // share.
        QVERIFY(!QFileInfo::exists(s.share.team_folder()));
    }
};

// Widgets need a QApplication, which this macro creates, unlike the guiless one.
QTEST_MAIN(TestSyncDialog)
#include "tst_sync_dialog.moc"
