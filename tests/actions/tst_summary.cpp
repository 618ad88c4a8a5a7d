/*
 * Calls make_summary with a head sentence, lists of numbered items and, in one test, a tail, then
 * checks the returned text and detail. The first test varies the length of a single list around
 * the limit and splits both strings at line breaks to count and compare lines. The second mixes a
 * cut, an empty and a short list to pin down order, bullets and blank lines. Both take their items
 * from files(), whose numbering tells which items were shown.
 */
#include "actions/summary.h"

#include <QTest>

// The text and detail of a box that lists items: a short list stays whole in the text, a
// long one shows its first items there and every item in the detail.
class TestSummary : public QObject {
    Q_OBJECT
private:
    // Numbers run from 1, so an item's number is its position: kq_10 is the last one shown of a
    // long list and kq_11 the first one left out.
    static QStringList files(int count)
    {
        QStringList out;
        for (int i = 1; i <= count; ++i)
            out << QStringLiteral("kq_%1.xlsx: không mở được").arg(i);
        return out;
    }

private slots:
    void one_list_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("lines_in_text");
        QTest::addColumn<bool>("has_detail");
        // head, blank line, heading, the items shown, and a line saying how many more
        QTest::newRow("no item: the head alone") << 0 << 1 << false;
        // 13 lines are the head, a blank line, the heading and 10 items; at exactly the limit
        // there is no counting line.
        QTest::newRow("10 items: all in the text") << 10 << 13 << false;
        // 14 lines are the 13 of the row above plus the counting line, which here says 1 more. The
        // next row gives 14 too, since the text stops growing.
        QTest::newRow("11 items: 10 shown, the rest counted") << 11 << 14 << true;
        QTest::newRow("500 items: 10 shown, the rest counted") << 500 << 14 << true;
    }
    void one_list()
    {
        QFETCH(int, count);
        QFETCH(int, lines_in_text);
        QFETCH(bool, has_detail);
        const QString head = QStringLiteral("Đã đọc 3 file nguồn.");
        const Summary s = make_summary(head, {{QStringLiteral("%1 file không đọc được:").arg(count), files(count)}});

        const QStringList lines = s.text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), lines_in_text);
        QCOMPARE(lines.first(), head);
        QCOMPARE(s.detail.isEmpty(), !has_detail);
        // Without items the text is one line, so reading lines[2] below would run past the end.
        if (count == 0)
            return;
        QCOMPARE(lines[2], QStringLiteral("%1 file không đọc được:").arg(count));
        QCOMPARE(lines[3], QStringLiteral("- kq_1.xlsx: không mở được"));
        QVERIFY(s.text.contains(QStringLiteral("- kq_10.xlsx:")));
        QVERIFY(!s.text.contains(QStringLiteral("kq_11.xlsx")));
        if (count > SUMMARY_SHOWN_ITEMS) {
            QCOMPARE(lines.last(), QStringLiteral("… và %1 mục khác (xem danh sách đầy đủ bên dưới)")
                                       .arg(count - SUMMARY_SHOWN_ITEMS));
            // The detail holds every item, each once, under the list's heading.
            const QStringList detail = s.detail.split(QLatin1Char('\n'));
            // One heading plus the items: 11 items give 12 lines. The head sentence is not part of
            // the detail.
            QCOMPARE(detail.size(), count + 1);
            QCOMPARE(detail.first(), QStringLiteral("%1 file không đọc được:").arg(count));
            QCOMPARE(detail.last(), QStringLiteral("- kq_%1.xlsx: không mở được").arg(count));
        }
    }

    void lists_keep_their_order_and_the_tail_comes_last()
    {
        // The third value of a list is its bullet; lists without one get "- ". Of the 12 items in
        // the first list 10 are shown, hence the "2" in the counting line.
        const Summary s = make_summary(QStringLiteral("Đã gửi 3 email."),
                                       {{QStringLiteral("Không gửi được 12 email:"), files(12), QStringLiteral("• ")},
                                        {QStringLiteral("Trống:"), {}},
                                        {QStringLiteral("Thiếu file:"), files(2)}},
                                       QStringLiteral("Kiểm tra lại."));
        QVERIFY(s.text.startsWith(QStringLiteral("Đã gửi 3 email.\n\nKhông gửi được 12 email:\n• kq_1.xlsx")));
        // An empty list drops out with its heading and leaves no extra blank line between its
        // neighbours.
        QVERIFY(!s.text.contains(QStringLiteral("Trống:")));
        QVERIFY(s.text.contains(QStringLiteral("… và 2 mục khác (xem danh sách đầy đủ bên dưới)\n\nThiếu file:\n- kq_1")));
        QVERIFY(s.text.endsWith(QStringLiteral("- kq_2.xlsx: không mở được\n\nKiểm tra lại.")));
        QVERIFY(s.detail.startsWith(QStringLiteral("Không gửi được 12 email:\n• kq_1.xlsx")));
        // Once one list is cut, the detail carries the short list as well, although the text
        // already shows it whole.
        QVERIFY(s.detail.contains(QStringLiteral("• kq_12.xlsx: không mở được\n\nThiếu file:\n- kq_1.xlsx")));
    }
};

// Only strings are built and compared, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestSummary)
#include "tst_summary.moc"
