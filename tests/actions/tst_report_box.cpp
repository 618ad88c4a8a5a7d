/*
 * Measures the modal report box with long and short lists. The helper show() runs the box, copies
 * its geometry and contents from a zero-delay timer while it is up, presses OK and returns the
 * copy, so tests check plain values after the box is gone. The keyboard test opens the box itself,
 * since there the key has to do the closing. A hand-written main() takes the place of the usual
 * test macro because the screen must be configured before the application object exists.
 */
#include "actions/qt_prompts.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The real box of a summary that lists items, on a 1366×768 screen: with 500 items it
// stays on the screen, OK included, and the full list scrolls in its detail.
class TestReportBox : public QObject {
    Q_OBJECT
private:
    // A copy of values instead of a pointer, because the box has been closed by the time the tests
    // look. If no dialog came up, `seen` stays false and the other members keep their defaults.
    struct Shown {
        bool seen = false;
        QRect frame;
        QRect ok;
        QString text;
        QString detail;
        bool detail_visible = false;
    };

    // Shows the box, notes where it and its OK button are, then presses OK.
    static Shown show(QWidget* parent, const Summary& summary)
    {
        QtPrompts prompts;
        Shown shown;
        // Queued before report() is called, because that call does not return until the box is
        // closed.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown.seen = true;
            // The frame includes the title bar and borders, so these count when the box is
            // compared with the screen.
            shown.frame = box->frameGeometry();
            QPushButton* ok = box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            // The button's own position is relative to its parent. Mapping its corner to global
            // coordinates lets the rectangle be compared with both the screen and the frame.
            shown.ok = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
            shown.text = box->findChild<QLabel*>(QStringLiteral("report_text"))->text();
            // A box without a detail area has no such child; `detail` then stays empty and
            // `detail_visible` false. Visibility must be read now, since it would be false once
            // the box is closed.
            if (auto* detail = box->findChild<QPlainTextEdit*>(QStringLiteral("report_detail"))) {
                shown.detail = detail->toPlainText();
                shown.detail_visible = detail->isVisible();
            }
            // Comes last: the click ends the box, and report() below can then return.
            ok->click();
        });
        prompts.report(parent, Prompts::Icon::Warning, QStringLiteral("Có lỗi"), summary);
        return shown;
    }

    static QStringList offers(int count)
    {
        // The marker %1 stands twice in each line and one arg() call fills both: item 7 reads "Số
        // 7" and ends in "nhan_su_7.xlsx". The long path makes the lines wide as well as many.
        QStringList out;
        for (int i = 1; i <= count; ++i)
            out << QStringLiteral("Nguyễn Văn Ứng Viên Số %1: không mở được file mẫu offer "
                                  "C:/Users/hr/Documents/Offer/mau_offer_phong_nhan_su_%1.xlsx")
                       .arg(i);
        return out;
    }

private slots:
    void the_screen_is_1366_by_768()
    {
        // The fit checks mean little on another screen size, so a configuration from main() that
        // did not take effect shows up here by name.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(1366, 768));
    }

    void a_box_of_500_items_fits_the_screen_with_ok_on_it_data()
    {
        QTest::addColumn<bool>("with_window");
        QTest::newRow("over the main window") << true;
        QTest::newRow("without a window") << false;
    }
    void a_box_of_500_items_fits_the_screen_with_ok_on_it()
    {
        QFETCH(bool, with_window);
        // Built in both rows, but shown and passed as parent in one of them only; the other row
        // reports with a null parent.
        QWidget window;
        window.resize(1300, 700);
        if (with_window)
            window.show();
        const Summary summary =
            make_summary(QStringLiteral("Đã tạo 0 offer."), {{QStringLiteral("Một số ứng viên bị lỗi:"), offers(500)}});
        const Shown shown = show(with_window ? &window : nullptr, summary);

        QVERIFY(shown.seen);
        // Unlike the full geometry checked earlier, this leaves out space the desktop reserves,
        // such as a task bar.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(screen.contains(shown.frame), qPrintable(QStringLiteral("box %1×%2 at %3,%4")
                                                               .arg(shown.frame.width())
                                                               .arg(shown.frame.height())
                                                               .arg(shown.frame.x())
                                                               .arg(shown.frame.y())));
        // Both checks are needed: a button pushed past the lower edge of the box could still map
        // to a point on the screen while being cut off.
        QVERIFY(screen.contains(shown.ok));
        QVERIFY(shown.frame.contains(shown.ok));
        QCOMPARE(shown.text, summary.text);
        QVERIFY(shown.detail_visible);
        // 500 line breaks separate 501 lines, which fits one heading and 500 items with no break
        // after the last.
        QCOMPARE(shown.detail.count(QLatin1Char('\n')), 500);
    }

    // The box only tells: Enter and Escape both close it, wherever the focus is.
    void enter_and_escape_close_the_box_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("items");
        // Both lengths are tried because the long list brings a text area that could hold the
        // focus and take the keys; two items bring none.
        QTest::newRow("Enter, short list") << int(Qt::Key_Return) << 2;
        QTest::newRow("Escape, short list") << int(Qt::Key_Escape) << 2;
        QTest::newRow("Enter, long list") << int(Qt::Key_Return) << 500;
        QTest::newRow("Escape, long list") << int(Qt::Key_Escape) << 500;
    }
    void enter_and_escape_close_the_box()
    {
        QFETCH(int, key);
        QFETCH(int, items);
        QtPrompts prompts;
        bool pressed = false;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            pressed = true;
            // The key goes where a typed one would: to the child that has the focus, or to the box
            // itself when none has.
            QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(focus, Qt::Key(key));
        });
        // Closes the box if the key did not, so that a failure ends the test instead of hanging it.
        bool left_open = false;
        QTimer::singleShot(2000, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                left_open = true;
                box->close();
            }
        });
        prompts.report(nullptr, Prompts::Icon::Information, QStringLiteral("Import xong"),
                       make_summary(QStringLiteral("Đã import."), {{QStringLiteral("Các file:"), offers(items)}}));
        // Checked first, since `left_open` would also be false if no box had ever come up.
        QVERIFY(pressed);
        QVERIFY2(!left_open, "the key left the box open");
    }

    void a_short_list_has_no_detail_area()
    {
        const Summary summary =
            make_summary(QStringLiteral("Đã tạo 8 offer."), {{QStringLiteral("Một số ứng viên bị lỗi:"), offers(2)}});
        const Shown shown = show(nullptr, summary);
        QVERIFY(shown.seen);
        QCOMPARE(shown.text, summary.text);
        // Still the default empty string, because show() found no detail widget to read.
        QVERIFY(shown.detail.isEmpty());
    }
};

// The box is measured on a screen of the size the program's users have; under a real
// display (xvfb-run -s '-screen 0 1366x768x24') that display is used as it is.
int main(int argc, char** argv)
{
    // Lives until main() returns, so the configuration file is there when the application reads
    // it, and is removed with the directory afterwards.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        QFile file(config);
        // Ends the program with 1 when the file cannot be opened or write() returns a negative
        // count, so the tests do not go on with a default screen.
        if (!file.open(QIODevice::WriteOnly)
            || file.write(R"({"screens": [{"name": "main", "x": 0, "y": 0, "width": 1366, "height": 768,
                              "logicalDpi": 96, "logicalBpi": 96, "dpr": 1}]})") < 0)
            return 1;
        // Closing flushes the buffered bytes to disk before the platform plugin opens the file by
        // its path.
        file.close();
        // What follows the colon is passed to the platform plugin as its parameters. The variable
        // is read while QApplication is constructed, so setting it any later would have no effect.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    }
    QApplication app(argc, argv);
    TestReportBox test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_report_box.moc"
