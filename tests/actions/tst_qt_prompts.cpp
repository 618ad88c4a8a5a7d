/*
 * Drives real message boxes and checks what they show and which answer they give back. The notice
 * tests call the prompts object and then inspect the boxes it lists as open, because that call
 * returns while the box is still up. The other tests make calls that block until the box is
 * answered, so they first queue a zero-delay timer. Its lambda runs inside the box's own event
 * loop, finds the active modal box, reads it, answers it and leaves what it saw in locals for the
 * checks after the call.
 */
#include "actions/qt_prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

// The real prompts: the non-modal notice that reminder pop-ups and background results use,
// the question whose safe answer Enter and Escape give, and the box of choices.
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
        // Counted straight after the call: a notice that waited for its answer would hang here,
        // since nothing has pressed OK yet.
        QCOMPARE(prompts.open_notices().size(), 1);
        QMessageBox* box = prompts.open_notices().first();
        QCOMPARE(box->windowTitle(), QStringLiteral("⏰ Nhắc việc"));
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->parentWidget(), &window);
        QCOMPARE(box->windowModality(), Qt::NonModal);
        QVERIFY(box->isVisible());
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        box->button(QMessageBox::Ok)->click();
        // Retried while events are handled, because the entry need not leave the list during the
        // click itself.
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
        // Held as its own list, so closing boxes in the loop below cannot disturb the iteration,
        // even if a close takes an entry out of the open notices.
        const QList<QMessageBox*> open = prompts.open_notices();
        QCOMPARE(open.size(), 3);
        // All three pairs are compared: with neighbours alone, a third notice placed back on top
        // of the first would pass.
        QVERIFY(open[1]->pos() != open[0]->pos());
        QVERIFY(open[2]->pos() != open[1]->pos());
        QVERIFY(open[2]->pos() != open[0]->pos());
        for (QMessageBox* box : open)
            box->close();
    }

    void question_gives_its_safe_answer_to_enter_and_escape_data()
    {
        QTest::addColumn<bool>("safe_is_yes");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("expected");
        // In all four rows the expected value equals the safe answer, so an Enter that simply
        // meant Yes would fail in this row, and an Escape that simply meant No in the last one.
        QTest::newRow("safe No, Enter") << false << int(Qt::Key_Return) << false;
        QTest::newRow("safe No, Escape") << false << int(Qt::Key_Escape) << false;
        QTest::newRow("safe Yes, Enter") << true << int(Qt::Key_Return) << true;
        QTest::newRow("safe Yes, Escape") << true << int(Qt::Key_Escape) << true;
    }
    void question_gives_its_safe_answer_to_enter_and_escape()
    {
        QFETCH(bool, safe_is_yes);
        QFETCH(int, key);
        QFETCH(bool, expected);
        QtPrompts prompts;
        // Stays false when the timer finds no message box. Without it, a question that returned
        // without showing anything could match the expected answer by chance.
        bool asked = false;
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            asked = true;
            shown = box->text();
            QTest::keyClick(box, Qt::Key(key));
        });
        const bool yes = prompts.question(nullptr, QStringLiteral("Cảnh báo nguy hiểm"),
                                          QStringLiteral("<b>XÓA</b> toàn bộ?"),
                                          safe_is_yes ? Prompts::SafeAnswer::Yes : Prompts::SafeAnswer::No);
        QVERIFY(asked);
        QCOMPARE(yes, expected);
        // text() gives the string as it was set, so equal tags mean that nothing was stripped or
        // escaped on the way to the box.
        QCOMPARE(shown, QStringLiteral("<b>XÓA</b> toàn bộ?"));
    }

    void boxes_show_outside_text_as_plain_text()
    {
        QtPrompts prompts;
        // Starts at a format the test does not accept, so a timer that found no box fails the
        // comparison at the end.
        Qt::TextFormat format = Qt::RichText;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            format = box->textFormat();
            box->close();
        });
        // With Qt's automatic format detection, tags like these would make the whole string rich
        // text and turn the last word into a link.
        prompts.information(nullptr, QStringLiteral("Có bản cập nhật mới"),
                            QStringLiteral("1.0.99<b> </b><a href=\"http://x\">notes</a>"));
        QCOMPARE(format, Qt::PlainText);
    }

    void choice_box_tone_enter_and_escape_data()
    {
        QTest::addColumn<bool>("information");
        QTest::addColumn<int>("key"); // 0: the first button is clicked
        QTest::addColumn<int>("expected");
        // The result is a position in the list of choices: 0 opens the folder, 1 is OK. Just the
        // click row expects 0, so neither Enter nor Escape may open the folder.
        QTest::newRow("information, first button") << true << 0 << 0;
        QTest::newRow("information, Enter is the last button") << true << int(Qt::Key_Return) << 1;
        QTest::newRow("information, Escape is OK") << true << int(Qt::Key_Escape) << 1;
        QTest::newRow("warning, Escape is the last button") << false << int(Qt::Key_Escape) << 1;
    }
    void choice_box_tone_enter_and_escape()
    {
        QFETCH(bool, information);
        QFETCH(int, key);
        QFETCH(int, expected);
        QtPrompts prompts;
        // Matches neither tone, so it fails the last check if no box was seen.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Answered from inside the box's own event loop, as soon as it runs.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            icon = box->icon();
            if (key) {
                QTest::keyClick(box, Qt::Key(key));
                return;
            }
            // The button is matched by its text, so the row does not depend on the order in which
            // the box lists its buttons.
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
