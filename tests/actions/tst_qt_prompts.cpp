#include "actions/qt_prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

// The real prompts' non-modal notice: what the reminder pop-ups and background results use.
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
};

QTEST_MAIN(TestQtPrompts)
#include "tst_qt_prompts.moc"
