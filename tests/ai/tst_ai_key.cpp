/*
 * Exercises loading, saving and masking of the API key, first through the ai functions and then
 * through the dialog built on them. A key can sit in the secret store or as a plain entry in the
 * JSON settings file; the store wins on reading, and saving moves the key there and drops the
 * plain entry. The keyring is shared by the tests, so init() clears it, while TempEnv is created
 * before any settings are written. FakeHost supplies the keyring, prompts and shell, and
 * FailingSecretStore and FileSizeLimit force the two ways a save can fail.
 */
#include "ai/ai_key.h"
#include "ai/api_key_dialog.h"
#include "core/settings_file.h"
#include "settings/settings_registry.h"
#include "support/capturing_console.h"
#include "support/failing_secret_store.h"
#include "support/fake_host.h"
#include "support/gemini_test_server.h"
#include "support/temp_env.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

// Runs in the private D-Bus session with an unlocked gnome-keyring (scripts/test.sh).
namespace {

// The same name serves as the entry in the secret store and as the field in the settings file.
const QString NAME = QStringLiteral("gemini_api_key");
// 27 characters: above the 20 the dialog asks for and above the 12 up to which a key is masked
// entirely.
const QString LONG_KEY = QStringLiteral("AIzaSyB-1234567890abcdefXYZ");

// A function and not a constant, so the path is worked out at each call, while the running test's
// TempEnv is in place.
QString config_path() { return settings_path(QStringLiteral("ai_extract_config.json")); }

// QFile does not create missing folders, so the folder is made first. The file is closed when f
// goes out of scope, so the bytes are written out before the code under test reads them.
void write_config(const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(config_path()).absolutePath()));
    QFile f(config_path());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing file and an empty one both come back as empty bytes; tests that must tell them apart
// use QFile::exists.
QByteArray config_bytes()
{
    QFile f(config_path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Files larger than `bytes` cannot be written while it lives, as on a full disk.
class FileSizeLimit {
public:
    // Lowers the limit for the whole process, so an instance should span only the call under test.
    // The keyring service is a separate process and is not affected, which lets the store succeed
    // while the settings file fails.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        // By default this signal ends the process. With it ignored, a write beyond the limit
        // returns an error that the code under test can handle.
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit changes. The hard limit stays, so the destructor may raise the soft
        // one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back first: with the old handler already in place, a large write between
        // the two steps could still raise the signal.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_handler_);
    }

private:
    rlimit old_{};
    void (*previous_handler_)(int) = nullptr;
};

// A label's text as read on screen: without the invisible joiners that keep a word whole.
QString shown_text(QString text) { return text.remove(QChar(0x2060)); }

// Opens the dialog as the application does and picks it up from the host's list. Returns null if
// nothing was opened or the newest dialog is of another type, so callers check the result first.
cauhinh4::ApiKeyDialog* open_dialog(FakeHost& host)
{
    cauhinh4::run(host);
    return host.dialogs.isEmpty() ? nullptr : qobject_cast<cauhinh4::ApiKeyDialog*>(host.dialogs.last().data());
}

} // namespace

class TestAiKey : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so a key stored by one cannot leak into the next.
    // Deleting an entry that is not there has to count as success, since many tests store none.
    void init()
    {
        FakeHost host;
        QVERIFY(host.keychain.delete_secret(NAME));
    }

    void the_stored_key_comes_first_then_the_plain_entry()
    {
        TempEnv env;
        FakeHost host;
        // With neither source filled, the result is an empty string and not an error.
        QCOMPARE(ai::get_saved_api_key(host.secret_store()), QString());

        // The blanks around the value are trimmed on reading; the unrelated number beside it does
        // no harm.
        write_config("{\n  \"gemini_api_key\": \"  plain-key-from-file  \",\n  \"other\": 1\n}");
        QCOMPARE(ai::get_saved_api_key(host.secret_store()), QStringLiteral("plain-key-from-file"));

        // The plain entry is still in the file, so this result shows that the store takes
        // precedence, and that a trailing line break is trimmed too.
        QVERIFY(host.keychain.write_secret(NAME, QStringLiteral(" stored-key \n")));
        QCOMPARE(ai::get_saved_api_key(host.secret_store()), QStringLiteral("stored-key"));

        // A blank entry in the store counts as none.
        QVERIFY(host.keychain.write_secret(NAME, QStringLiteral("   ")));
        // The blanks trim down to nothing, so the lookup goes on to the file.
        QCOMPARE(ai::get_saved_api_key(host.secret_store()), QStringLiteral("plain-key-from-file"));
    }

    void an_unreachable_store_still_reads_the_plain_entry()
    {
        TempEnv env;
        CapturingConsole console;
        FakeHost host;
        FailingSecretStore failing;
        // From here host.secret_store() hands out the failing store, while host.keychain remains
        // the working one.
        host.secret_store_override = &failing;
        write_config("{\"gemini_api_key\": \"plain-key-from-file\"}");
        QCOMPARE(ai::get_saved_api_key(host.secret_store()), QStringLiteral("plain-key-from-file"));
        // The fallback does not hide the problem: the store's own error text goes to the console.
        QVERIFY(console.contains(QStringLiteral("Không đọc được API key từ kho bảo mật: ") + failing.error));
    }

    void unreadable_settings_file_reads_as_empty()
    {
        TempEnv env;
        CapturingConsole console;
        write_config("{ not json");
        // Broken JSON gives an empty object, so callers can look up fields as if there were no
        // settings.
        QCOMPARE(ai::load_ai_config(), ordered_json::object());
        QVERIFY(console.contains(QStringLiteral("Lỗi đọc cấu hình AI: ")));
    }

    void saving_stores_the_key_and_drops_only_the_plain_entry()
    {
        TempEnv env;
        FakeHost host;
        // The other fields lie on both sides of the key, and one holds non-ASCII text, so the byte
        // comparison below also catches reordered fields, changed indentation or escaped letters.
        write_config("{\n  \"model\": \"x\",\n  \"gemini_api_key\": \"old-plain\",\n  \"note\": \"Ghi chú ữ\"\n}");
        QString error;
        QVERIFY2(ai::save_api_key(host.secret_store(), LONG_KEY, &error), qPrintable(error));
        QCOMPARE(host.keychain.read_secret(NAME).secret, LONG_KEY);
        QCOMPARE(config_bytes(), QByteArray("{\n  \"model\": \"x\",\n  \"note\": \"Ghi chú ữ\"\n}"));
        QCOMPARE(ai::get_saved_api_key(host.secret_store()), LONG_KEY);
    }

    void saving_without_a_settings_file_writes_none()
    {
        TempEnv env;
        FakeHost host;
        QVERIFY(ai::save_api_key(host.secret_store(), LONG_KEY));
        // There is no plain entry to remove, so saving has no reason to create the file.
        QVERIFY(!QFile::exists(config_path()));
    }

    void a_failing_store_saves_nothing_and_the_old_key_stays()
    {
        TempEnv env;
        CapturingConsole console;
        FakeHost host;
        FailingSecretStore failing;
        host.secret_store_override = &failing;
        write_config("{\"gemini_api_key\": \"old-plain\"}");
        // The exact bytes are kept because even a rewrite with equal content would count as
        // touching the file after the store had failed.
        const QByteArray before = config_bytes();
        QString error;
        QVERIFY(!ai::save_api_key(host.secret_store(), LONG_KEY, &error));
        QCOMPARE(error, failing.error);
        QCOMPARE(config_bytes(), before);
        // The store still fails here, so the old key is found through the plain entry.
        QCOMPARE(ai::get_saved_api_key(host.secret_store()), QStringLiteral("old-plain"));
        QVERIFY(console.contains(failing.error));
        // The log may say why saving failed but must not contain the key.
        QVERIFY(!console.contains(LONG_KEY));
    }

    void an_unwritable_settings_file_puts_the_store_back()
    {
        TempEnv env;
        CapturingConsole console;
        FakeHost host;
        // Gives the rollback something to restore; the second half of the test covers the case
        // without it.
        QVERIFY(host.keychain.write_secret(NAME, QStringLiteral("previous-stored-key")));
        // The other field alone is longer than 16 bytes, so the file exceeds the limit even after
        // the key is taken out.
        write_config("{\"gemini_api_key\": \"old-plain\", \"other\": \"a long enough value to need a big write\"}");
        {
            // The inner block ends the limit before the checks, which may themselves write output.
            FileSizeLimit limit(16);
            QVERIFY(!ai::save_api_key(host.secret_store(), LONG_KEY));
        }
        // If the new key stayed in the store, it would win over the plain entry on the next read,
        // although the save was reported as failed.
        QCOMPARE(host.keychain.read_secret(NAME).secret, QStringLiteral("previous-stored-key"));
        QVERIFY(config_bytes().contains("old-plain"));
        QVERIFY(console.contains(QStringLiteral("Lỗi lưu cấu hình AI: ")));

        // Without a key stored before, the store is left empty again.
        QVERIFY(host.keychain.delete_secret(NAME));
        {
            FileSizeLimit limit(16);
            QVERIFY(!ai::save_api_key(host.secret_store(), LONG_KEY));
        }
        // Undoing a first save means deleting the entry. A blank one would read back as present,
        // not as Missing.
        QCOMPARE(host.keychain.read_secret(NAME).status, SecretStore::Status::Missing);
        QCOMPARE(ai::get_saved_api_key(host.secret_store()), QStringLiteral("old-plain"));
    }

    void masked_key_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        // The first six characters and the last four stay visible: AIzaSy and fXYZ.
        QTest::newRow("long") << LONG_KEY << QStringLiteral("AIzaSy...fXYZ");
        // The shortest key that is partly shown: ABCDEF and JKLM remain, and the three letters GHI
        // are hidden.
        QTest::newRow("13 characters") << QStringLiteral("ABCDEFGHIJKLM") << QStringLiteral("ABCDEF...JKLM");
        // Showing ten of twelve characters would hide just two, so at this length and below a
        // fixed text stands in for the key.
        QTest::newRow("12 characters") << QStringLiteral("ABCDEFGHIJKL") << QStringLiteral("(đã lưu)");
        QTest::newRow("short") << QStringLiteral("abc") << QStringLiteral("(đã lưu)");
    }
    void masked_key()
    {
        QFETCH(QString, key);
        QFETCH(QString, shown);
        QCOMPARE(ai::masked_key(key), shown);
    }

    void dialog_shows_the_steps_and_masks_the_field()
    {
        TempEnv env;
        // Must be in place before the dialog opens, because the page address in its text and
        // button comes from here.
        SystemConfigOverride system(QStringLiteral("https://ai.example.test"), QString(),
                                    QStringLiteral("https://keys.example.test/apikey"));
        FakeHost host;
        cauhinh4::ApiKeyDialog* dialog = open_dialog(host);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible() && !dialog->isModal());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Cấu hình API Key AI (Google Gemini - miễn phí)"));
        QCOMPARE(dialog->size(), QSize(560, 520));
        QStringList labels;
        // The joiners are taken out first; otherwise a label with the address would not match the
        // plain string.
        for (const QLabel* l : dialog->findChildren<QLabel*>())
            labels << shown_text(l->text());
        QVERIFY(labels.contains(QStringLiteral("🔑  Lấy & Lưu API Key AI (Google Gemini)")));
        QVERIFY(labels.contains(QStringLiteral("Dán API key vào đây:")));
        for (const char* n : {"1", "2", "3", "4", "5"})
            QVERIFY(labels.contains(QString::fromLatin1(n)));
        // The address belongs in one step only; the button that also shows it is not a QLabel and
        // is not counted.
        QCOMPARE(labels.filter(QStringLiteral("https://keys.example.test/apikey")).size(), 1);

        QCOMPARE(dialog->open_page_button()->text(),
                 QStringLiteral("🌐  Mở trang lấy API key (https://keys.example.test/apikey)"));
        QTest::mouseClick(dialog->open_page_button(), Qt::LeftButton);
        // The shell double records the address, so the click can be checked without starting a
        // browser.
        QCOMPARE(host.shell_double.opened, QStringList{QStringLiteral("https://keys.example.test/apikey")});

        QLineEdit* edit = dialog->key_edit();
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(edit->placeholderText(), QStringLiteral("AIzaSy..."));
        QCOMPARE(dialog->reveal_button()->text(), QStringLiteral("👁"));
        // The button toggles: the first click shows the typed key, the second hides it again.
        QTest::mouseClick(dialog->reveal_button(), Qt::LeftButton);
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QTest::mouseClick(dialog->reveal_button(), Qt::LeftButton);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);

        // init() emptied the keyring and no settings file was written, so this is the state with
        // no key from either source.
        QCOMPARE(dialog->status_label()->text(),
                 QStringLiteral("<span style=\"color:#d97706\">⚠️ Chưa có API key nào được lưu - tính năng AI chưa "
                                "dùng được.</span>"));
        QCOMPARE(dialog->close_button()->text(), QStringLiteral("Đóng"));
        QCOMPARE(dialog->save_button()->text(), QStringLiteral("💾  Lưu"));
        QTest::mouseClick(dialog->close_button(), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
    }

    // The address in the first step never breaks inside, at the dialog's width or narrower.
    void the_page_address_wraps_only_as_a_whole_data()
    {
        QTest::addColumn<int>("width");
        // 560 is the width the dialog opens with; the other row is narrower, which moves the
        // places where lines break.
        QTest::newRow("as opened") << 560;
        QTest::newRow("narrowed") << 500;
    }
    void the_page_address_wraps_only_as_a_whole()
    {
        QFETCH(int, width);
        TempEnv env;
        // An address with several slashes, where a text layout could otherwise break the line.
        const QString address = QStringLiteral("https://aistudio.google.com/app/apikey");
        SystemConfigOverride system(QStringLiteral("https://ai.example.test"), QString(), address);
        FakeHost host;
        cauhinh4::ApiKeyDialog* dialog = open_dialog(host);
        QVERIFY(dialog);
        dialog->resize(width, dialog->height());
        // The resize reaches the labels through the layout, so pending events are handled before
        // any width is read.
        QCoreApplication::processEvents();
        QLabel* step = nullptr;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (shown_text(l->text()).contains(address))
                step = l;
        QVERIFY(step);

        // The label's text laid out at the label's width, as the label does.
        QTextDocument layout;
        // A QTextDocument has a margin by default, which would leave less room per line than the
        // label has.
        layout.setDocumentMargin(0);
        layout.setDefaultFont(step->font());
        layout.setHtml(step->text());
        // The width inside the label's frame is what its text can use; the full widget width could
        // give other breaks.
        layout.setTextWidth(step->contentsRect().width());
        (void)layout.size(); // lays it out
        QStringList lines;
        for (QTextBlock block = layout.begin(); block.isValid(); block = block.next())
            for (int i = 0; i < block.layout()->lineCount(); ++i) {
                // textStart() counts from the start of the block, so it can index block.text()
                // directly.
                const QTextLine line = block.layout()->lineAt(i);
                lines << shown_text(block.text().mid(line.textStart(), line.textLength()));
            }
        // If the whole step fitted on one line, the check below would pass without showing
        // anything about wrapping.
        QVERIFY2(lines.size() > 1, "the step is expected to wrap at this width");
        // One line must hold the address from end to end. On failure the message lists the lines
        // with bars between them.
        QVERIFY2(!lines.filter(address).isEmpty(), qPrintable(lines.join(QStringLiteral(" | "))));
        dialog->close();
    }

    void status_line_shows_only_a_masked_stored_key_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("long key") << LONG_KEY << QStringLiteral("AIzaSy...fXYZ");
        QTest::newRow("12 characters") << QStringLiteral("ABCDEFGHIJKL") << QStringLiteral("(đã lưu)");
    }
    void status_line_shows_only_a_masked_stored_key()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        TempEnv env;
        FakeHost host;
        // Stored before the dialog opens, so that the status line finds it while the dialog is
        // being built.
        QVERIFY(host.keychain.write_secret(NAME, stored));
        cauhinh4::ApiKeyDialog* dialog = open_dialog(host);
        QVERIFY(dialog);
        QCOMPARE(dialog->status_label()->text(),
                 QStringLiteral("<span style=\"color:#16a34a\">✅ Đang có key đã lưu: <b>%1</b> - dán key mới sẽ thay "
                                "thế key cũ.</span>")
                     .arg(shown));
        // The stored key is not loaded into the field, where the reveal button would show it in
        // full.
        QVERIFY(dialog->key_edit()->text().isEmpty());
        // The long key is checked once more for the full value; for the 12-character row the exact
        // comparison above already settles the text.
        if (stored.size() > 12)
            QVERIFY(!dialog->status_label()->text().contains(stored));
    }

    void saving_from_the_dialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("title"); // "" when saved
        // 20 characters is the shortest key accepted; the row with 19 tests the other side of that
        // limit.
        const QString twenty = QStringLiteral("A").repeated(20);
        QTest::newRow("empty") << QStringLiteral("   ") << QStringLiteral("Thiếu key");
        QTest::newRow("19 characters") << twenty.left(19) << QStringLiteral("Key không hợp lệ");
        // At 25 characters it is long enough, so the blank inside is the sole reason for refusing
        // it.
        QTest::newRow("blank inside") << QStringLiteral("AIzaSyB-12345 67890abcdef") << QStringLiteral("Key không hợp lệ");
        QTest::newRow("20 characters") << twenty << QString();
        // Blanks at the ends are trimmed before the checks, so they do not count as blanks inside
        // the key.
        QTest::newRow("blanks around") << QStringLiteral("  %1 \t").arg(LONG_KEY) << QString();
    }
    void saving_from_the_dialog()
    {
        QFETCH(QString, typed);
        QFETCH(QString, title);
        TempEnv env;
        FakeHost host;
        // An old plain entry shows whether the file was changed: it must survive a refusal and be
        // gone after a save.
        write_config("{\"gemini_api_key\": \"old-plain\"}");
        cauhinh4::ApiKeyDialog* dialog = open_dialog(host);
        QVERIFY(dialog);
        dialog->key_edit()->setText(typed);
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);

        const ScriptedPrompts::Record shown = host.scripted_prompts.last();
        if (!title.isEmpty()) {
            QCOMPARE(shown.kind, QStringLiteral("warning"));
            QCOMPARE(shown.title, title);
            QCOMPARE(shown.text, title == QStringLiteral("Thiếu key")
                                     ? QStringLiteral("Bạn chưa dán API key vào ô.")
                                     : QStringLiteral("Key có vẻ không đúng (quá ngắn hoặc chứa khoảng trắng).\nHãy "
                                                      "copy lại toàn bộ key (thường bắt đầu bằng AIzaSy...) từ trang "
                                                      "Google AI Studio."));
            // After a refusal the dialog stays open for another try, and neither the store nor the
            // file has changed.
            QVERIFY(dialog->isVisible());
            QCOMPARE(host.keychain.read_secret(NAME).status, SecretStore::Status::Missing);
            QVERIFY(config_bytes().contains("old-plain"));
            return;
        }
        QCOMPARE(shown.kind, QStringLiteral("information"));
        QCOMPARE(shown.title, QStringLiteral("Đã lưu"));
        QCOMPARE(shown.text, QStringLiteral("Đã lưu API key thành công!\nTính năng '🤖 Import CV bằng AI' đã sẵn sàng "
                                            "sử dụng."));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // For the row with blanks around the key, the trimmed value is what gets stored.
        QCOMPARE(host.keychain.read_secret(NAME).secret, typed.trimmed());
        // The plain entry was the only field, so the file remains as an empty object and is not
        // deleted.
        QCOMPARE(config_bytes(), QByteArray("{}"));
    }

    void a_store_failure_in_the_dialog_is_the_error_message()
    {
        TempEnv env;
        CapturingConsole console;
        FakeHost host;
        FailingSecretStore failing;
        host.secret_store_override = &failing;
        cauhinh4::ApiKeyDialog* dialog = open_dialog(host);
        QVERIFY(dialog);
        dialog->key_edit()->setText(LONG_KEY);
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        const ScriptedPrompts::Record shown = host.scripted_prompts.last();
        QCOMPARE(shown.kind, QStringLiteral("critical"));
        QCOMPARE(shown.title, QStringLiteral("Lỗi"));
        QCOMPARE(shown.text, QStringLiteral("Không thể ghi file cấu hình. Kiểm tra quyền truy cập thư mục APPDATA."));
        // The dialog stays open after the error, so the user can try again without pasting the key
        // anew.
        QVERIFY(dialog->isVisible());
        // A failing store must not make the save fall back to writing the key in plain text.
        QVERIFY(!QFile::exists(config_path()));
        QVERIFY(!console.contains(LONG_KEY));
    }
};

QTEST_MAIN(TestAiKey)
#include "tst_ai_key.moc"
