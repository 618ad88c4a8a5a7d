/*
 * Drives update checks, downloads and installs against a local test server whose routes supply the
 * version record, the manifest, its signature and the package. Fixture joins that server to a host
 * with scripted prompts, a shell that records started scripts and a counter raised when the
 * updater wants to end the program. Answers to questions have to be scripted before the check that
 * asks them. A toolbar download goes on after check_update_now returns, so those tests wait for
 * the run to end before reading its results. The start-up install returns when it is over, so its
 * window is examined from inside the server's request hook.
 */
#include "actions/long_run.h"
#include "support/fake_host.h"
#include "support/recording_shell.h"
#include "support/temp_env.h"
#include "support/timers.h"
#include "support/update_signing.h"
#include "support/update_test_server.h"
#include "support/package_files.h"
#include "update/check_update.h"
#include "update/product_updater.h"
#include "update/update_windows.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

// The two ways into the updater: the toolbar's check, which always answers, and the
// install offered at start-up, with their download windows.
namespace {

using Reply = UpdateTestServer::Reply;
// The product name in this path has to equal the product_id set in Fixture, or the check would ask
// for a path that has no route.
const QByteArray LATEST = "/api/products/Kestrom.Varnelle/latest";

struct Fixture {
    TempEnv env;
    UpdateTestServer server;
    RecordingShell shell;
    FakeHost host;
    ScriptedPrompts& prompts = host.scripted_prompts;
    // A new key pair for each fixture: the updater gets the public half, so a manifest passes when
    // the test signed it with this same key.
    SigningKey key = SigningKey::make();
    int ended = 0;
    // Declared last and so destroyed first: it is built on shell, and its end callback uses ended
    // through this struct.
    std::unique_ptr<ProductUpdater> updater;

    // Without arguments the updater talks to the fixture's own server. Passing bases replaces that
    // address, as the unreachable-server test does.
    explicit Fixture(const QStringList& bases = {})
    {
        UpdateServerSettings s;
        s.bases = bases.isEmpty() ? QStringList{server.base_url()} : bases;
        s.product_id = QStringLiteral("Kestrom.Varnelle");
        s.public_key = key.public_key;
        updater = std::make_unique<ProductUpdater>(s, QString::fromLatin1(CURRENT_VERSION), shell);
        // Both the download folder and the program folder lie inside the temporary environment, so
        // an install in a test does not touch the running program.
        updater->place() = InstallPlace{env.path(QStringLiteral("tmp")), env.path(QStringLiteral("program")), {}, 1};
        // Ending the program is reduced to a count, which keeps the test process alive and lets a
        // test check that it was asked for once or not at all.
        updater->set_end_program([this] { ++ended; });
    }

    bool runs_going() { return !host.feature_state().get<LongRuns>().running().isEmpty(); }
    RunProgressDialog* box()
    {
        // A dialog that has been destroyed leaves a null QPointer, and the cast turns that into
        // null as well, so it is skipped. The result is null when no progress box is left.
        for (const QPointer<QDialog>& d : host.dialogs)
            if (auto* b = qobject_cast<RunProgressDialog*>(d.data()))
                return b;
        return nullptr;
    }
    // The install folders in the temporary folder.
    QStringList private_folders() const
    {
        return QDir(env.path(QStringLiteral("tmp"))).entryList({QStringLiteral("Varnelle_update-*")}, QDir::Dirs);
    }
};

// Hidden windows do not count, so a null result can mean that the window was closed as well as
// that it never existed.
QWidget* visible_top_level(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

// The label lays out its whole text, tags and all: as markup it would take only the
// width of the words between them.
void verify_shown_as_written(QLabel* label)
{
    QVERIFY(label);
    QVERIFY2(label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(label->text()),
             qPrintable(label->text()));
}

void save_shot(QWidget& w, const QString& name)
{
    // Pictures are written when VARNELLE_SHOTS names a folder. It has to exist already, since
    // saving does not create it.
    const QString dir = qEnvironmentVariable("VARNELLE_SHOTS");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name));
}

} // namespace

class TestCheckUpdate : public QObject {
    Q_OBJECT
private slots:
    void toolbar_check_always_answers_data()
    {
        QTest::addColumn<Reply>("answer");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // The number is spelled out here while Fixture takes CURRENT_VERSION, so the two have to
        // change together.
        const QString up_to_date = QStringLiteral("✅ Đang dùng bản mới nhất (v1.0.36).");
        QTest::newRow("same version") << Reply::ok(R"({"version": "1.0.36"})") << "information" << "Check Update"
                                      << up_to_date;
        // An empty version counts as nothing newer even though a download address comes with it,
        // so no install is offered.
        QTest::newRow("empty version") << Reply::ok(R"({"version": "", "download_url": "/x.zip"})") << "information"
                                       << "Check Update" << up_to_date;
        QTest::newRow("server error") << Reply::error(500) << "critical" << "Check Update"
                                      << "Không kết nối được máy chủ Corvant — thử lại sau.";
        // The answer is valid JSON but an array. The server was reached, so the message speaks of
        // malformed data and not of a failed connection.
        QTest::newRow("not an object") << Reply::ok("[1]") << "critical" << "Lỗi Check Update"
                                       << "Không thể kiểm tra cập nhật:\nmáy chủ trả về dữ liệu không đúng dạng";
    }
    void toolbar_check_always_answers()
    {
        QFETCH(Reply, answer);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Fixture f;
        f.server.route(LATEST, answer);
        check_update_now(f.host, *f.updater);
        // Exactly one message: neither silence nor a second box after the first.
        QCOMPARE(f.prompts.records().size(), 1);
        QCOMPARE(f.prompts.last().kind, kind);
        QCOMPARE(f.prompts.last().title, title);
        QCOMPARE(f.prompts.last().text, text);
    }

    void unreachable_server_is_said_so()
    {
        // Two addresses, both dead, so the message must come after the second one has failed too,
        // and still be a single kind of answer.
        Fixture f({unreachable_base(), unreachable_base()});
        check_update_now(f.host, *f.updater);
        QCOMPARE(f.prompts.last().kind, QStringLiteral("critical"));
        QCOMPARE(f.prompts.last().text, QStringLiteral("Không kết nối được máy chủ Corvant — thử lại sau."));
    }

    void newer_version_is_offered_and_installed_only_after_yes_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("settled");
        QTest::newRow("declined") << false << true;
        // The user says yes to the update, but the settle callback returns false, so the download
        // must not begin.
        QTest::newRow("accepted, unsaved changes kept") << true << false;
        QTest::newRow("accepted") << true << true;
    }
    void newer_version_is_offered_and_installed_only_after_yes()
    {
        QFETCH(bool, yes);
        QFETCH(bool, settled);
        Fixture f;
        f.server.route(LATEST, Reply::ok(R"({"version": "1.1", "download_url": "/p.zip"})"));
        f.server.route("/p.zip.manifest", Reply::ok("not a signed manifest"));
        // The signature has a plausible length of 64 bytes but was not made with the fixture's
        // key, so the run must fail at the signature check, before the package is requested.
        f.server.route("/p.zip.manifest.sig", Reply::ok(QByteArray(64, 'x')));
        f.prompts.answer_question(yes);
        int settle_calls = 0;
        // The callback runs after a yes and before the download. Its result decides whether the
        // download starts, and a declined offer must not call it at all.
        check_update_now(f.host, *f.updater, [&] {
            ++settle_calls;
            return settled;
        });
        QCOMPARE(f.prompts.records()[0].title, QStringLiteral("Có bản cập nhật mới"));
        // The two line breaks stand before the release notes, which this record does not have.
        QCOMPARE(f.prompts.records()[0].text, QStringLiteral("Có bản mới v1.1 — tải và cài ngay?\n\n"));
        QCOMPARE(f.prompts.records()[0].safe, Prompts::SafeAnswer::No);
        QTRY_VERIFY(!f.runs_going());
        QCOMPARE(settle_calls, yes ? 1 : 0);
        // The manifest is the first thing an install fetches, so a request for it tells whether
        // the install began. With a no, or a yes that was not settled, the path must be absent.
        const bool began = f.server.requested_paths().contains("/p.zip.manifest");
        QCOMPARE(began, yes && settled);
        QVERIFY(!f.server.requested_paths().contains("/p.zip"));
        if (began) {
            QCOMPARE(f.prompts.last().kind, QStringLiteral("critical"));
            QCOMPARE(f.prompts.last().title, QStringLiteral("Cập nhật thất bại"));
            QVERIFY(f.prompts.last().text.startsWith(QStringLiteral("Gói cập nhật không qua được kiểm tra chữ ký")));
        } else {
            QCOMPARE(f.prompts.records().size(), 1);
        }
        QCOMPARE(f.ended, 0);
    }

    // A package whose body stalls half-way: the window goes on, the box shows the amount,
    // and stopping removes what came and installs nothing.
    void toolbar_download_stops_on_request_data()
    {
        QTest::addColumn<bool>("by_closing_the_window"); // else Escape in the box
        QTest::newRow("Escape in the box") << false;
        QTest::newRow("closing the window") << true;
    }
    void toolbar_download_stops_on_request()
    {
        QFETCH(bool, by_closing_the_window);
        Fixture f;
        f.host.window.show();
        const QByteArray package(200 * 1024, 'p');
        // Manifest and signature describe the whole package, so verification passes and the
        // stalled body is the one thing holding the download up.
        const QByteArray manifest = release_manifest(QStringLiteral("Kestrom.Varnelle"), QStringLiteral("1.1"), package);
        f.server.route(LATEST, Reply::ok(R"({"version": "1.1", "download_url": "/p.zip"})"));
        f.server.route("/p.zip.manifest", Reply::ok(manifest));
        f.server.route("/p.zip.manifest.sig", Reply::ok(f.key.sign(manifest)));
        f.server.route("/p.zip", Reply::stall_after(package, 100 * 1024));
        f.prompts.answer_question(true);
        check_update_now(f.host, *f.updater);

        RunProgressDialog* box = f.box();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Đang cập nhật"));
        // 100 of 200 KB are 0.098 of 0.195 MB, shown with one decimal and a comma as 0,1/0,2.
        QTRY_COMPARE(box->step_text(), QStringLiteral("Đang tải bản cập nhật: 0,1/0,2 MB"));
        QCOMPARE(f.private_folders().size(), 1);
        const QString partial = f.env.path(QStringLiteral("tmp/") + f.private_folders()[0] + "/Varnelle_update.zip");
        // The path of the half-written file is kept because the folder is expected to vanish
        // later, and the size shows that exactly the bytes sent have reached the disk.
        QTRY_COMPARE(QFileInfo(partial).size(), 100 * 1024);
        save_shot(*box, QStringLiteral("update_download_box.png"));
        bool handled = false;
        // A zero timer on the main window fires only if the event loop is turning, which shows
        // that the stalled download does not block the program.
        QTimer::singleShot(0, &f.host.window, [&] { handled = true; });
        QTRY_VERIFY(handled);
        // Asking again while it downloads gets an answer, not a second download.
        check_update_now(f.host, *f.updater);
        QCOMPARE(f.prompts.last().title, QStringLiteral("Check Update"));
        QVERIFY(f.prompts.last().text.startsWith(QStringLiteral("Đang tải bản cập nhật.")));

        if (by_closing_the_window) {
            // Closing while a run is going asks first, so the yes has to be scripted before the
            // call.
            f.prompts.answer_question(true);
            // No waiting follows on this path: the call must return with the run already stopped,
            // since the checks below read its results at once.
            QVERIFY(stop_runs_before_closing(f.host));
        } else {
            // Escape merely asks for the stop, and the run winds down through the event loop,
            // hence the wait.
            QTest::keyClick(box, Qt::Key_Escape);
            QTRY_VERIFY(!f.runs_going());
        }
        QCOMPARE(f.prompts.last().kind, QStringLiteral("information"));
        QCOMPARE(f.prompts.last().title, QStringLiteral("Đã dừng cập nhật"));
        QVERIFY(f.prompts.last().text.startsWith(QStringLiteral("Đã dừng tải bản cập nhật theo yêu cầu. Chưa cài gì")));
        QVERIFY(!QFile::exists(partial));
        // The private folder must go along with the partial file, so a stopped download leaves
        // nothing in the temporary folder.
        QCOMPARE(f.private_folders(), QStringList());
        QVERIFY(f.shell.started_scripts.isEmpty());
        QCOMPARE(f.ended, 0);
    }

    void toolbar_download_is_installed_when_whole()
    {
        Fixture f;
        QTemporaryDir dir;
        const QString zip = dir.filePath(QStringLiteral("p.zip"));
        // The mode is octal for a regular file that its owner may write and everyone may read and
        // run, as a program in a package needs.
        QVERIFY(write_package(zip, {{"varnelle", "new program", false, 0100755}}));
        QFile file(zip);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray package = file.readAll();
        // The manifest is made from the bytes read back from the finished zip, the same bytes the
        // server sends, so the package agrees with it.
        const QByteArray manifest = release_manifest(QStringLiteral("Kestrom.Varnelle"), QStringLiteral("1.1"), package);
        f.server.route(LATEST, Reply::ok(R"({"version": "1.1", "download_url": "/p.zip"})"));
        f.server.route("/p.zip.manifest", Reply::ok(manifest));
        f.server.route("/p.zip.manifest.sig", Reply::ok(f.key.sign(manifest)));
        f.server.route("/p.zip", Reply::ok(package));
        f.prompts.answer_question(true);
        int settle_calls = 0;
        // The callback counts its calls and returns true each time, since the count is at least 1
        // after the increment.
        check_update_now(f.host, *f.updater, [&] { return ++settle_calls > 0; });
        QTRY_VERIFY(!f.runs_going());
        QCOMPARE(f.ended, 1);
        QCOMPARE(f.shell.started_scripts.size(), 1);
        // Settled before the download and again before the program ends: the window was
        // usable meanwhile.
        QCOMPARE(settle_calls, 2);
        // The one record is the question itself: an install that works shows no further message
        // before the program ends.
        QCOMPARE(f.prompts.records().size(), 1);
    }

    void startup_install_shows_its_window_while_downloading()
    {
        Fixture f;
        // The manifest request stays unanswered, so the install is still waiting when the hook
        // looks at the window.
        f.server.route("/p.zip.manifest", Reply::hang());
        bool seen = false;
        // Called from within apply_update. A failed check in here leaves just the lambda, so seen
        // is set after the window was found and is checked again outside.
        f.server.on_request = [&](const UpdateTestServer::Request&) {
            auto* window = qobject_cast<StartupUpdateWindow*>(visible_top_level(QStringLiteral("Đang cập nhật")));
            QVERIFY(window);
            seen = true;
            QCOMPARE(window->title_text(), QStringLiteral("Đang tải bản cập nhật v1.1..."));
            QCOMPARE(window->percent_text(), QStringLiteral("0%"));
            // Fires the client's deadline by hand, which ends the hanging request at once instead
            // of after the real time limit.
            QVERIFY(fire_timer(f.updater->client().deadline()));
        };
        QString error;
        QVERIFY(!apply_update(*f.updater, UpdateRecord{QStringLiteral("1.1"), {}, QStringLiteral("/p.zip")}, &error));
        QVERIFY(seen);
        QVERIFY2(error.startsWith(QStringLiteral("Không tải được bản kê khai của bản cập nhật:\n")), qPrintable(error));
        // The window has to disappear after a failure as well, not just after a finished install.
        QVERIFY(!visible_top_level(QStringLiteral("Đang cập nhật")));
    }

    void record_text_is_shown_as_written()
    {
        const QString version = QStringLiteral("1.0.99<b> </b><a href=\"http://x\">x</a>");
        Fixture f;
        f.host.window.show();
        // The quotes inside the version are escaped twice, for C++ and for JSON, so that the
        // decoded text equals version above. A change to one has to be made in the other.
        f.server.route(LATEST, Reply::ok("{\"version\": \"1.0.99<b> </b><a href=\\\"http://x\\\">x</a>\", "
                                         "\"notes\": \"<img src=x>Sửa lỗi\", \"download_url\": \"/p.zip\"}"));
        // With the manifest hanging, the box stays at its first step, whose text carries the
        // version, until Escape stops the run.
        f.server.route("/p.zip.manifest", Reply::hang());
        f.prompts.answer_question(true);
        check_update_now(f.host, *f.updater);
        RunProgressDialog* box = f.box();
        QVERIFY(box);
        QTRY_COMPARE(box->step_text(), download_text(version));
        QLabel* shown = nullptr;
        for (QLabel* label : box->findChildren<QLabel*>())
            if (label->text() == download_text(version))
                shown = label;
        QVERIFY(shown);
        QCOMPARE(shown->textFormat(), Qt::PlainText); // wrapped, so its width says nothing
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(!f.runs_going());
        QCOMPARE(f.prompts.last().title, QStringLiteral("Đã dừng cập nhật"));
        // Message boxes show their text as plain text: the question carries it as written.
        QCOMPARE(f.prompts.records()[0].text,
                 QStringLiteral("Có bản mới v%1 — tải và cài ngay?\n\n<img src=x>Sửa lỗi").arg(version));

        // The start-up window shows the same server text through its own label, so it is checked
        // separately, without a server.
        StartupUpdateWindow w;
        w.start(version);
        QCOMPARE(w.title_text(), download_text(version));
        QLabel* title = nullptr;
        for (QLabel* label : w.findChildren<QLabel*>())
            if (label->text() == download_text(version))
                title = label;
        verify_shown_as_written(title);
        w.finish();
    }

    void startup_window_reports_each_chunk()
    {
        StartupUpdateWindow w;
        w.start(QStringLiteral("1.0.40"));
        QCOMPARE(w.size(), QSize(360, 110));
        QCOMPARE(w.windowTitle(), QStringLiteral("Đang cập nhật"));
        QCOMPARE(w.bar()->width(), 300);
        w.close();
        QVERIFY(w.isVisible()); // its close button does nothing
        // 100.5 of 200 KB is 50.2 percent. Both numbers are cut down to whole ones, giving 50% and
        // 100 KB.
        w.advance(100 * 1024 + 512, 200 * 1024);
        QCOMPARE(w.bar()->value(), 50);
        QCOMPARE(w.percent_text(), QStringLiteral("50%  (100 / 200 KB)"));
        save_shot(w, QStringLiteral("update_startup_known.png"));
        // A total of 0 means the size is unknown: no percentage can be given, and a bar with
        // maximum 0 shows as busy. The 1023 extra bytes do not make another KB, so the text stays
        // at 300 KB.
        w.advance(300 * 1024 + 1023, 0);
        QCOMPARE(w.bar()->maximum(), 0); // busy
        QCOMPARE(w.percent_text(), QStringLiteral("300 KB"));
        save_shot(w, QStringLiteral("update_startup_unknown.png"));
        w.finish();
        QVERIFY(!w.isVisible());
    }

    void download_step_texts_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        // A megabyte is 1024 * 1024 bytes here: 3355443 of them come to 3.2 and 10485760 to
        // exactly 10, which keeps its ",0".
        QTest::newRow("known size") << qint64(3355443) << qint64(10485760) << "Đang tải bản cập nhật: 3,2/10,0 MB";
        QTest::newRow("unknown size") << qint64(1572864) << qint64(0) << "Đang tải bản cập nhật: 1,5 MB";
        // The total is 2 to the power 31, one more than a signed 32-bit number holds, so the sizes
        // must stay 64-bit all the way. From a thousand on, a dot groups the digits.
        QTest::newRow("large package") << qint64(1288490189) << qint64(2147483648) << "Đang tải bản cập nhật: 1.228,8/2.048,0 MB";
    }
    void download_step_texts()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(QString, text);
        QCOMPARE(download_step_text(done, total), text);
    }
};

// The tests open real widgets, so they need the QApplication this main creates; a main without a
// GUI would not do.
QTEST_MAIN(TestCheckUpdate)
#include "tst_check_update.moc"
