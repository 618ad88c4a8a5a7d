#include "support/recording_shell.h"
#include "support/scripted_prompts.h"
#include "support/temp_env.h"
#include "support/timers.h"
#include "support/update_signing.h"
#include "support/update_test_server.h"
#include "update/check_update.h"
#include "update/product_updater.h"
#include "update/update_windows.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>

// The two ways into the updater: the toolbar's check, which always answers, and the
// install offered at start-up, with their download windows.
namespace {

using Reply = UpdateTestServer::Reply;
const QByteArray LATEST = "/api/products/Kestrom.Varnelle/latest";

struct Fixture {
    TempEnv env;
    UpdateTestServer server;
    RecordingShell shell;
    ScriptedPrompts prompts;
    QWidget window;
    int ended = 0;
    std::unique_ptr<ProductUpdater> updater;

    explicit Fixture(const QStringList& bases = {})
    {
        UpdateServerSettings s;
        s.bases = bases.isEmpty() ? QStringList{server.base_url()} : bases;
        s.product_id = QStringLiteral("Kestrom.Varnelle");
        s.public_key = SigningKey::make().public_key;
        updater = std::make_unique<ProductUpdater>(s, QString::fromLatin1(CURRENT_VERSION), shell);
        updater->place() = InstallPlace{env.path(QStringLiteral("tmp")), env.path(QStringLiteral("program")), {}, 1};
        updater->set_end_program([this] { ++ended; });
    }
};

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
        const QString up_to_date = QStringLiteral("✅ Đang dùng bản mới nhất (v1.0.36).");
        QTest::newRow("same version") << Reply::ok(R"({"version": "1.0.36"})") << "information" << "Check Update"
                                      << up_to_date;
        QTest::newRow("empty version") << Reply::ok(R"({"version": "", "download_url": "/x.zip"})") << "information"
                                       << "Check Update" << up_to_date;
        QTest::newRow("server error") << Reply::error(500) << "critical" << "Check Update"
                                      << "Không kết nối được máy chủ Corvant — thử lại sau.";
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
        check_update_now(&f.window, *f.updater, f.prompts);
        QCOMPARE(f.prompts.records().size(), 1);
        QCOMPARE(f.prompts.last().kind, kind);
        QCOMPARE(f.prompts.last().title, title);
        QCOMPARE(f.prompts.last().text, text);
    }

    void unreachable_server_is_said_so()
    {
        Fixture f({unreachable_base(), unreachable_base()});
        check_update_now(&f.window, *f.updater, f.prompts);
        QCOMPARE(f.prompts.last().kind, QStringLiteral("critical"));
        QCOMPARE(f.prompts.last().text, QStringLiteral("Không kết nối được máy chủ Corvant — thử lại sau."));
    }

    void newer_version_is_offered_and_installed_only_after_yes_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("settled");
        QTest::newRow("declined") << false << true;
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
        f.server.route("/p.zip.manifest.sig", Reply::ok(QByteArray(64, 'x')));
        f.prompts.answer_question(yes);
        int settle_calls = 0;
        check_update_now(&f.window, *f.updater, f.prompts, [&] {
            ++settle_calls;
            return settled;
        });
        QCOMPARE(f.prompts.records()[0].title, QStringLiteral("Có bản cập nhật mới"));
        QCOMPARE(f.prompts.records()[0].text, QStringLiteral("Có bản mới v1.1 — tải và cài ngay?\n\n"));
        QCOMPARE(f.prompts.records()[0].safe, Prompts::SafeAnswer::No);
        QCOMPARE(settle_calls, yes ? 1 : 0);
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

    void toolbar_install_shows_the_dialog_while_downloading()
    {
        Fixture f;
        f.window.show();
        f.server.route(LATEST, Reply::ok(R"({"version": "1.1", "download_url": "/p.zip"})"));
        f.server.route("/p.zip.manifest", Reply::hang());
        f.prompts.answer_question(true);
        bool seen = false;
        f.server.on_request = [&](const UpdateTestServer::Request& r) {
            if (r.target != "/p.zip.manifest")
                return;
            auto* dialog = qobject_cast<QProgressDialog*>(visible_top_level(QStringLiteral("Đang cập nhật")));
            QVERIFY(dialog);
            seen = true;
            QCOMPARE(dialog->labelText(), QStringLiteral("Đang tải bản cập nhật v1.1..."));
            QCOMPARE(dialog->windowModality(), Qt::WindowModal);
            QCOMPARE(dialog->parentWidget(), &f.window);
            QVERIFY(dialog->findChildren<QPushButton*>().isEmpty());
            QCOMPARE(dialog->maximum(), 100);
            save_shot(*dialog, QStringLiteral("update_dialog.png"));
            QVERIFY(fire_timer(f.updater->client().deadline()));
        };
        check_update_now(&f.window, *f.updater, f.prompts);
        QVERIFY(seen);
        QVERIFY(!visible_top_level(QStringLiteral("Đang cập nhật")));
        QCOMPARE(f.prompts.last().title, QStringLiteral("Cập nhật thất bại"));
    }

    void startup_install_shows_its_window_while_downloading()
    {
        Fixture f;
        f.server.route("/p.zip.manifest", Reply::hang());
        bool seen = false;
        f.server.on_request = [&](const UpdateTestServer::Request&) {
            auto* window = qobject_cast<StartupUpdateWindow*>(visible_top_level(QStringLiteral("Đang cập nhật")));
            QVERIFY(window);
            seen = true;
            QCOMPARE(window->title_text(), QStringLiteral("Đang tải bản cập nhật v1.1..."));
            QCOMPARE(window->percent_text(), QStringLiteral("0%"));
            QVERIFY(fire_timer(f.updater->client().deadline()));
        };
        QString error;
        QVERIFY(!apply_update(*f.updater, UpdateRecord{QStringLiteral("1.1"), {}, QStringLiteral("/p.zip")}, &error));
        QVERIFY(seen);
        QVERIFY2(error.startsWith(QStringLiteral("Không tải được bản kê khai của bản cập nhật:\n")), qPrintable(error));
        QVERIFY(!visible_top_level(QStringLiteral("Đang cập nhật")));
    }

    void record_text_is_shown_as_written()
    {
        const QString version = QStringLiteral("1.0.99<b> </b><a href=\"http://x\">x</a>");
        Fixture f;
        f.window.show();
        f.server.route(LATEST, Reply::ok("{\"version\": \"1.0.99<b> </b><a href=\\\"http://x\\\">x</a>\", "
                                         "\"notes\": \"<img src=x>Sửa lỗi\", \"download_url\": \"/p.zip\"}"));
        f.server.route("/p.zip.manifest", Reply::hang());
        f.prompts.answer_question(true);
        bool seen = false;
        f.server.on_request = [&](const UpdateTestServer::Request& r) {
            if (r.target != "/p.zip.manifest")
                return;
            auto* dialog = qobject_cast<QProgressDialog*>(visible_top_level(QStringLiteral("Đang cập nhật")));
            QVERIFY(dialog);
            seen = true;
            QCOMPARE(dialog->labelText(), download_text(version));
            verify_shown_as_written(dialog->findChild<QLabel*>());
            QVERIFY(fire_timer(f.updater->client().deadline()));
        };
        check_update_now(&f.window, *f.updater, f.prompts);
        QVERIFY(seen);
        // Message boxes show their text as plain text: the question carries it as written.
        QCOMPARE(f.prompts.records()[0].text,
                 QStringLiteral("Có bản mới v%1 — tải và cài ngay?\n\n<img src=x>Sửa lỗi").arg(version));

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
        w.advance(100 * 1024 + 512, 200 * 1024);
        QCOMPARE(w.bar()->value(), 50);
        QCOMPARE(w.percent_text(), QStringLiteral("50%  (100 / 200 KB)"));
        save_shot(w, QStringLiteral("update_startup_known.png"));
        w.advance(300 * 1024 + 1023, 0);
        QCOMPARE(w.bar()->maximum(), 0); // busy
        QCOMPARE(w.percent_text(), QStringLiteral("300 KB"));
        save_shot(w, QStringLiteral("update_startup_unknown.png"));
        w.finish();
        QVERIFY(!w.isVisible());
    }

    void dialog_reports_each_chunk()
    {
        QWidget parent;
        parent.show();
        DialogDownloadProgress p(&parent);
        p.start(QStringLiteral("1.0.40"));
        QCOMPARE(p.dialog()->windowTitle(), QStringLiteral("Đang cập nhật"));
        QVERIFY(p.dialog()->isVisible());
        p.advance(150 * 1024, 200 * 1024);
        QCOMPARE(p.dialog()->maximum(), 100);
        QCOMPARE(p.dialog()->value(), 75);
        QCOMPARE(p.dialog()->labelText(), QStringLiteral("Đang tải bản cập nhật v1.0.40... (150 KB)"));
        p.advance(5000 * 1024, 0);
        QCOMPARE(p.dialog()->maximum(), 0);
        QCOMPARE(p.dialog()->labelText(), QStringLiteral("Đang tải bản cập nhật v1.0.40... (5000 KB)"));
        save_shot(*p.dialog(), QStringLiteral("update_dialog_unknown.png"));
        p.finish();
        QVERIFY(!p.dialog()->isVisible());
    }

};

QTEST_MAIN(TestCheckUpdate)
#include "tst_check_update.moc"
