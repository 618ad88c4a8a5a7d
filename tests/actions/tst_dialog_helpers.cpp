// Where center_and_scale_dialog puts a dialog: over the window of the widget it is given
// (a button deep inside it as well as the window itself), in screen coordinates, sized
// and kept inside the available area of that window's screen.
#include "actions/dialog_helpers.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

class TestDialogHelpers : public QObject {
    Q_OBJECT

private slots:
    void dialog_lands_over_the_window_on_its_screen_data()
    {
        QTest::addColumn<QRect>("window_place");
        QTest::addColumn<bool>("given_a_child");
        QTest::addColumn<QSize>("dialog_size");
        // Window and dialog as fractions of the available area, so any screen size works.
        QTest::newRow("child of a window away from the origin") << QRect(40, 30, 50, 50) << true << QSize(20, 20);
        QTest::newRow("the window itself") << QRect(40, 30, 50, 50) << false << QSize(20, 20);
        // The window spans 75 to 100 percent, so its middle is at 87.5. A dialog 40 percent wide
        // centred there would reach 107.5, past the edge, and has to be pushed back.
        QTest::newRow("window against the bottom-right edge") << QRect(75, 75, 25, 25) << true << QSize(40, 40);
        QTest::newRow("dialog larger than the screen") << QRect(40, 30, 50, 50) << true << QSize(150, 150);
    }
    void dialog_lands_over_the_window_on_its_screen()
    {
        QFETCH(QRect, window_place);
        QFETCH(bool, given_a_child);
        QFETCH(QSize, dialog_size);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Whole-number percentages: 40 of a 1920 pixel wide area gives 768, and fractions are
        // dropped.
        auto percent = [&](int p, int whole) { return whole * p / 100; };

        QWidget window;
        window.setGeometry(area.left() + percent(window_place.left(), area.width()),
                           area.top() + percent(window_place.top(), area.height()),
                           percent(window_place.width(), area.width()), percent(window_place.height(), area.height()));
        auto* layout = new QVBoxLayout(&window);
        // The margins and the button's own offset keep its local position apart from the window's,
        // so a mix-up of local and screen coordinates would move the dialog visibly.
        layout->setContentsMargins(30, 40, 30, 40);
        auto* inner = new QWidget(&window);
        layout->addWidget(inner);
        auto* button = new QPushButton(QStringLiteral("Hẹn giờ tạo"), inner);
        button->move(25, 35);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // At the screen's origin local and screen coordinates would agree, and the test could not
        // tell them apart.
        QVERIFY(window.frameGeometry().topLeft() != QPoint(0, 0));

        // The button is the parent, but the dialog is a stack object declared after the window. It
        // is destroyed first, so the window's clean-up does not delete it again.
        QDialog dialog(button);
        dialog.resize(percent(dialog_size.width(), area.width()), percent(dialog_size.height(), area.height()));
        center_and_scale_dialog(given_a_child ? static_cast<QWidget*>(button) : &window, &dialog);
        dialog.show();
        const QRect placed = dialog.frameGeometry();

        QVERIFY2(area.contains(placed), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                       .arg(placed.x())
                                                       .arg(placed.y())
                                                       .arg(placed.width())
                                                       .arg(placed.height())));
        // The cap is 85 percent of the area in each direction, with one pixel of slack for
        // rounding. The 150 percent row is the one that needs it.
        QVERIFY(dialog.width() <= area.width() * 0.85 + 1 && dialog.height() <= area.height() * 0.85 + 1);
        // Centred on the window unless the screen's edge is in the way.
        const QPoint centre = window.frameGeometry().center();
        // The wanted centre stays half a dialog away from each edge. In an area from 0 to 999 with
        // a dialog 400 wide, a window centre of 874 is clamped to 999 - 200 = 799.
        const QPoint wanted(std::clamp(centre.x(), area.left() + placed.width() / 2, area.right() - placed.width() / 2),
                            std::clamp(centre.y(), area.top() + placed.height() / 2, area.bottom() - placed.height() / 2));
        // Halving odd sizes drops half pixels, so the two centres may differ by two pixels, both
        // axes added together.
        QVERIFY2((placed.center() - wanted).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("centre %1,%2, wanted %3,%4")
                                .arg(placed.center().x())
                                .arg(placed.center().y())
                                .arg(wanted.x())
                                .arg(wanted.y())));
    }

    void hidden_window_gives_the_middle_of_the_screen()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        // The window is never shown, and it sits near the top-left corner so that centring on it
        // would give a clearly different position.
        window.setGeometry(area.left() + 10, area.top() + 10, 200, 150);
        QDialog dialog(&window);
        dialog.resize(300, 200);
        center_and_scale_dialog(&window, &dialog);
        // pos() is the top-left corner, hence the screen's centre less half of 300 x 200. This
        // also needs the dialog to keep its size.
        QCOMPARE(dialog.pos(), area.center() - QPoint(150, 100));
    }
};

QTEST_MAIN(TestDialogHelpers)
#include "tst_dialog_helpers.moc"
