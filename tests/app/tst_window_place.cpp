// The main window opens where it last closed: same place and size, maximised again if it
// was, but only on a screen there still is; a damaged or hostile file gives the default
// place (centred on the primary screen at its default size).
#include "app/tervalis_app.h"
#include "app/window_place.h"
#include "core/settings_file.h"
#include "settings/settings_registry.h"
#include "support/capturing_console.h"
#include "support/scripted_prompts.h"
#include "support/temp_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

// Data rows travel through QVariant between addColumn and QFETCH, so WindowPlace is declared as a
// metatype before the class below uses it.
Q_DECLARE_METATYPE(WindowPlace)

namespace {

// Works out the expected place independently of the app: 85% of the available area each way, cut
// to whole pixels, with the rest split evenly. An available area of 1366x768 at 0,0 gives 1161x652
// at 102,58. The app's rounding has to agree to the pixel, since the tests compare exactly.
QRect default_place()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(int(area.width() * 0.85), int(area.height() * 0.85));
    return QRect(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2,
                 size.width(), size.height());
}

// The window's place as restore puts it: the frame's corner and the size inside.
QRect place_of(const QWidget& window) { return QRect(window.pos(), window.size()); }

// Writes raw text straight to the settings path instead of going through save_window_place, so a
// test can choose the exact bytes. The folder may not exist yet, hence mkpath. The QFile closes on
// return, before the caller builds the app.
void write_file(const QByteArray& text)
{
    const QString path = settings_path(QStringLiteral("window_state.json"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class TestWindowPlace : public QObject {
    Q_OBJECT

private slots:
    void closing_and_opening_again_keeps_the_place_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }
    void closing_and_opening_again_keeps_the_place()
    {
        QFETCH(bool, maximized);
        TempEnv env;
        ScriptedPrompts prompts;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Ends at 1140 across and 652 down, so it fits a 1366x768 screen and restoring has no
        // cause to shift or shrink it. It also differs from the default place, so a window that
        // ignored the saved one would fail.
        const QRect chosen(area.left() + 37, area.top() + 41, 1103, 611);
        {
            TervalisApp first(AppServices{&prompts});
            first.resize(chosen.size());
            first.move(chosen.topLeft());
            first.show();
            QVERIFY(QTest::qWaitForWindowExposed(&first));
            QCOMPARE(place_of(first), chosen);
            if (maximized) {
                first.showMaximized();
                // The state may change only after events are handled, so this polls instead of
                // checking once.
                QTRY_VERIFY(first.isMaximized());
            }
            // The close must be accepted; the block then destroys the first window, and the second
            // starts from what was stored.
            QVERIFY(first.close());
        }
        TervalisApp again(AppServices{&prompts});
        // Checked without show(), so construction alone has to restore the place. In the maximised
        // row the normal geometry must still be the chosen one, not the full screen's.
        QCOMPARE(place_of(again), chosen);
        QCOMPARE(bool(again.windowState() & Qt::WindowMaximized), maximized);
        QVERIFY(prompts.verify());
    }

    void place_on_the_screens_there_are_data()
    {
        QTest::addColumn<WindowPlace>("stored");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<std::optional<WindowPlace>>("placed");
        const QRect left(0, 0, 1366, 728);
        const QRect right(1366, 0, 1920, 1040);
        QTest::newRow("on its screen") << WindowPlace{QRect(100, 60, 1000, 600), false} << QList<QRect>{left}
                                       << std::optional(WindowPlace{QRect(100, 60, 1000, 600), false});
        // Reaches 2700 across and 900 down, inside the right screen, so place and flag come back
        // unchanged.
        QTest::newRow("on the second screen, still there")
            << WindowPlace{QRect(1500, 100, 1200, 800), true} << QList<QRect>{left, right}
            << std::optional(WindowPlace{QRect(1500, 100, 1200, 800), true});
        // Starts at 1500, past the left screen's width of 1366. With no overlap the result is
        // empty, not a place shifted onto the remaining screen.
        QTest::newRow("its screen is gone") << WindowPlace{QRect(1500, 100, 1200, 800), true} << QList<QRect>{left}
                                            << std::optional<WindowPlace>();
        // Both sides exceed the screen, so the size is cut to 1366x728 and the corner moves to
        // 0,0.
        QTest::newRow("larger than its screen now")
            << WindowPlace{QRect(-20, -10, 1900, 1000), false} << QList<QRect>{left}
            << std::optional(WindowPlace{QRect(0, 0, 1366, 728), false});
        // The size is kept and the corner moves back: 1366 - 800 = 566 and 728 - 500 = 228.
        QTest::newRow("hanging over the edge") << WindowPlace{QRect(900, 400, 800, 500), false} << QList<QRect>{left}
                                               << std::optional(WindowPlace{QRect(566, 228, 800, 500), false});
    }
    void place_on_the_screens_there_are()
    {
        QFETCH(WindowPlace, stored);
        QFETCH(QList<QRect>, screens);
        QFETCH(std::optional<WindowPlace>, placed);
        QCOMPARE(place_on_screens(stored, screens), placed);
    }

    void a_place_off_every_screen_gives_the_default()
    {
        TempEnv env;
        ScriptedPrompts prompts;
        // Where a third screen on the right was.
        const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
        // The save has to succeed, or the default place could appear merely because no file was
        // found. The stored flag is true so that the last check shows it is dropped together with
        // the place.
        QVERIFY(save_window_place({QRect(desktop.right() + 100, desktop.top() + 50, 1100, 650), true}));
        TervalisApp app(AppServices{&prompts});
        QCOMPARE(place_of(app), default_place());
        QVERIFY(!(app.windowState() & Qt::WindowMaximized));
    }

    void a_damaged_file_gives_the_default_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not JSON") << QByteArray("{\"x\": 10, \"y\":");
        QTest::newRow("a list") << QByteArray("[10, 20, 900, 600]");
        QTest::newRow("text for a number")
            << QByteArray(R"({"x": "10", "y": 20, "width": 900, "height": 600, "maximized": false})");
        QTest::newRow("huge number")
            << QByteArray(R"({"x": 10, "y": 20, "width": 1e300, "height": 600, "maximized": false})");
        // This is 2^32 + 700: cut to 32 bits it would become a believable width of 700, so the
        // range must be checked before narrowing.
        QTest::newRow("beyond an int")
            << QByteArray(R"({"x": 10, "y": 20, "width": 4294967996, "height": 600, "maximized": false})");
        QTest::newRow("negative size")
            << QByteArray(R"({"x": 10, "y": 20, "width": -900, "height": 600, "maximized": false})");
        // Positive and within range, yet refused: the numbers must also make a usable window.
        QTest::newRow("too small to use")
            << QByteArray(R"({"x": 10, "y": 20, "width": 3, "height": 2, "maximized": false})");
        QTest::newRow("text for a flag")
            << QByteArray(R"({"x": 10, "y": 20, "width": 900, "height": 600, "maximized": "yes"})");
        QTest::newRow("missing key") << QByteArray(R"({"x": 10, "y": 20, "width": 900, "maximized": false})");
    }
    void a_damaged_file_gives_the_default()
    {
        QFETCH(QByteArray, text);
        TempEnv env;
        write_file(text);
        // Has to exist before the app, because the message is expected from construction.
        CapturingConsole console;
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        QCOMPARE(place_of(app), default_place());
        QVERIFY(!(app.windowState() & Qt::WindowMaximized));
        // The message shows that the file was read and refused; the default place alone would not
        // tell that from a missing file.
        QVERIFY(console.contains(QStringLiteral("Không đọc được vị trí cửa sổ, dùng vị trí mặc định")));
    }
};

int main(int argc, char** argv)
{
    // Two screens side by side: the smallest the program is laid out for, and a larger one.
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [
        {"name": "A", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "B", "x": 1366, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
    ]})");
    // The text must be on disk before the platform plugin reads it.
    file.close();
    // The platform is chosen while QApplication is constructed, so setting this later would have
    // no effect.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
    QApplication app(argc, argv);
    TestWindowPlace test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_window_place.moc"
