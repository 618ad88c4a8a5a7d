#include "actions/qt_prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

// The real prompts: the non-modal notice that reminder pop-ups and background results use,
// and the box of choices.
class TestQtPrompts : public QObject {
    Q_OBJECT
private slots:
    void notice_leaves_the_window_usable_and_goes_when_closed()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        QtPrompts prompts;
        prompts.notice(&window, QStringLiteral("⏰ Nhắc việc"), QStringLiteral("Đã đến giờ 14:00\n\nHọp nhóm"));
        QCOMPARE(prompts.open_notices().size(), 1);
        QMessageBox* box = prompts.open_notices().first();
        QCOMPARE(box->windowTitle(), QStringLiteral("⏰ Nhắc việc"));
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->parentWidget(), &window);
        QCOMPARE(box->windowModality(), Qt::NonModal);
        QVERIFY(box->isVisible());
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(prompts.open_notices().isEmpty());
    }

    void notices_of_the_same_moment_do_not_cover_each_other()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        QtPrompts prompts;
        prompts.notice(&window, QStringLiteral("⏰ Nhắc việc"), QStringLiteral("Một"));
        prompts.notice(&window, QStringLiteral("⏰ Nhắc việc"), QStringLiteral("Hai"));
        prompts.notice(&window, QStringLiteral("⏰ Nhắc việc"), QStringLiteral("Ba"));
        const QList<QMessageBox*> open = prompts.open_notices();
        QCOMPARE(open.size(), 3);
        QVERIFY(open[1]->pos() != open[0]->pos());
        QVERIFY(open[2]->pos() != open[1]->pos());
        QVERIFY(open[2]->pos() != open[0]->pos());
        for (QMessageBox* box : open)
            box->close();
    }

    void choice_box_tone_and_escape_data()
    {
        QTest::addColumn<bool>("information");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<int>("expected");
        QTest::newRow("information, first button") << true << false << 0;
        QTest::newRow("information, Escape is OK") << true << true << 1;
        QTest::newRow("warning, Escape is the last button") << false << true << 1;
    }
    void choice_box_tone_and_escape()
    {
        QFETCH(bool, information);
        QFETCH(bool, escape);
        QFETCH(int, expected);
        QtPrompts prompts;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Answered from inside the box's own event loop, as soon as it runs.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            icon = box->icon();
            if (escape) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QStringLiteral("Mở thư mục Downloads"))
                    b->click();
        });
        const int pressed = prompts.choose(nullptr, QStringLiteral("Đã tạo offer"), QStringLiteral("Xong."),
                                           {QStringLiteral("Mở thư mục Downloads"), QStringLiteral("OK")},
                                           information ? Prompts::Tone::Information : Prompts::Tone::Warning);
        QCOMPARE(pressed, expected);
        QCOMPARE(icon, information ? QMessageBox::Information : QMessageBox::Warning);
    }
};

QTEST_MAIN(TestQtPrompts)
#include "tst_qt_prompts.moc"
