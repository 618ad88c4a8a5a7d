/*
 * Tests the parts that timed features share: the half-hour list, the clock reading, the fired-key
 * set, the walk over due table rows, the schedule button and the repeating timer. A timer tick
 * runs a feature's check; row checks then ask take_due_rows which rows match and have no key yet
 * for that entry and day. Taking a row records its key, so repeated checks on one day do not
 * return it again. Trimming keeps such key sets from growing without end.
 */
#include "support/capturing_console.h"
#include "support/manual_clock.h"
#include "support/timers.h"
#include "core/clock.h"
#include "core/console.h"
#include "schedule/check_timer.h"
#include "schedule/schedule_button.h"
#include "schedule/scheduled_check.h"
#include "support/fake_host.h"

#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <stdexcept>

namespace {

// The columns an entry's condition reads; take_due_rows skips the entry when one is missing from
// the table.
const QStringList STATUS_COLUMN{QStringLiteral("Trạng thái")};

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

// A host window that has no window to own timers.
class WindowlessHost : public FakeHost {
public:
    // Leaves the timer without a parent to belong to, which is the case that start_scheduled_check
    // must refuse.
    QWidget* widget() override { return nullptr; }
};
} // namespace

class TestScheduledCheck : public QObject {
    Q_OBJECT

private slots:
    void time_options_are_the_48_half_hours()
    {
        QCOMPARE(TIME_OPTIONS.size(), 48);
        QCOMPARE(TIME_OPTIONS.first(), QStringLiteral("00:00"));
        QCOMPARE(TIME_OPTIONS.at(1), QStringLiteral("00:30"));
        // The index is twice the hour, plus one for the half hour: 2 * 8 + 1 = 17 for 08:30.
        QCOMPARE(TIME_OPTIONS.at(17), QStringLiteral("08:30"));
        QCOMPARE(TIME_OPTIONS.last(), QStringLiteral("23:30"));
        QVERIFY(is_time_option(QStringLiteral("08:00")));
        // Options match as exact text, so a time without its leading zero is not one, even though
        // it names the same moment.
        QVERIFY(!is_time_option(QStringLiteral("8:00")));
        QVERIFY(!is_time_option(QStringLiteral("08:15")));
        QVERIFY(!is_time_option(QString()));
        QCOMPARE(NO_SCHEDULE, QStringLiteral("— Không hẹn giờ —"));
    }

    void moment_comes_from_the_clock()
    {
        ManualClock clock(at(2024, 5, 12, 8, 5, 59)); // a Sunday
        CheckMoment m = read_check_moment();
        // Seconds are cut off and not rounded: 08:05:59 stays 08:05. The slot is the plain minute
        // and need not be one of the half-hour options.
        QCOMPARE(m.slot, QStringLiteral("08:05"));
        QCOMPARE(m.day, QStringLiteral("2024-05-12"));
        // Weekdays run from 0 for Monday to 6 for Sunday, while QDate::dayOfWeek runs from 1 to 7.
        // Code that mixes the two is off by one day.
        QCOMPARE(m.weekday, 6);
        clock.set(at(2024, 5, 13, 23, 30, 0)); // Monday
        m = read_check_moment();
        QCOMPARE(m.slot, QStringLiteral("23:30"));
        QCOMPARE(m.weekday, 0);
    }

    void trimming_keeps_the_greatest_keys_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("keep");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected");
        // The limit itself is still allowed. One key more cuts the set down to the keep count and
        // not just back to the limit, so the next cut is a long way off.
        QTest::newRow("reminders at the limit") << 1000 << 300 << 1000 << 1000;
        QTest::newRow("reminders past the limit") << 1000 << 300 << 1001 << 300;
        QTest::newRow("automations past the limit") << 2000 << 500 << 2001 << 500;
        QTest::newRow("import days past the limit") << 60 << 30 << 61 << 30;
    }
    void trimming_keeps_the_greatest_keys()
    {
        QFETCH(int, limit);
        QFETCH(int, keep);
        QFETCH(int, count);
        QFETCH(int, expected);
        // The limit comes first and the keep count second; swapped, the set would trim at the
        // wrong size.
        FiredKeySet fired({limit, keep});
        // Day keys over several years, added out of order: the latest days must stay.
        QList<QDate> days;
        for (int i = 0; i < count; ++i)
            days.append(QDate(2020, 1, 1).addDays(i));
        // Newest first, and then the first and middle days trade places, so the keys arrive
        // neither rising nor falling. Keeping the latest days must come from sorting and not from
        // the order of adding.
        std::reverse(days.begin(), days.end());
        std::swap(days[0], days[days.size() / 2]);
        for (const QDate& d : days)
            QVERIFY(fired.add(d.toString(Qt::ISODate)));
        // add returns false for a key the set already holds, which is how a caller can tell that
        // something has fired before.
        QVERIFY(!fired.add(days.first().toString(Qt::ISODate)));
        fired.trim();
        QCOMPARE(fired.size(), expected);
        // ISO dates sort as text in date order, so the greatest key is the latest day.
        QCOMPARE(*fired.keys().rbegin(), QDate(2020, 1, 1).addDays(count - 1).toString(Qt::ISODate));
        // The count - expected oldest days are gone. With 1001 days and 300 kept, the smallest key
        // left is day 701; at the limit it is day 0.
        QCOMPARE(*fired.keys().begin(), QDate(2020, 1, 1).addDays(count - expected).toString(Qt::ISODate));
    }

    void trimming_is_plain_text_order()
    {
        // "9|..." sorts above "10|...", as plain text does.
        FiredKeySet fired({2, 1});
        // The first differing character decides. '9' is above '1', and '|' is above '0', so the
        // order is "100|", "10|", "9|". Position numbers in a key are thus not ranked by value,
        // and when days are equal a trim keeps the 9.
        fired.add(QStringLiteral("10|2024-05-06"));
        fired.add(QStringLiteral("9|2024-05-06"));
        fired.add(QStringLiteral("100|2024-05-06"));
        fired.trim();
        QCOMPARE(fired.keys(), (std::set<QString>{QStringLiteral("9|2024-05-06")}));
    }

    void row_walk_takes_each_matching_row_once_a_day()
    {
        CandidateTable table;
        table.set_columns({QStringLiteral("Tên"), QStringLiteral("Trạng thái")});
        table.append_row({QStringLiteral("An"), QStringLiteral("Đạt")});
        table.append_row({QStringLiteral("Bình"), QStringLiteral("Trượt")});
        table.append_row({QStringLiteral("Chi"), QStringLiteral("Đạt")});
        // Reads the cell anew on each call through a reference to the table, so the later set_cell
        // changes the answer for row 1 without a new lambda.
        const auto passed = [&](int position) { return table.cell_at(position, 1) == QStringLiteral("Đạt"); };

        FiredKeySet fired(ROW_AUTOMATION_FIRED_KEY_LIMITS);
        // Row 2 matches the condition but is marked as done for this day beforehand, so the first
        // walk must return row 0 alone.
        fired.add(row_fired_key(QStringLiteral("offer1"), 2, QStringLiteral("2024-05-06")));
        QCOMPARE(take_due_rows(table, fired, QStringLiteral("offer1"), QStringLiteral("2024-05-06"), STATUS_COLUMN, passed),
                 (std::vector<int>{0}));
        QVERIFY(fired.contains(QStringLiteral("offer1|0|2024-05-06")));
        // The two keys belong to rows 2 and 0. Row 1 did not match and left no key, so it can
        // still fire later that day.
        QCOMPARE(fired.size(), 2);
        // The next check in the same minute finds nothing new; a row that starts to match does fire.
        QVERIFY(take_due_rows(table, fired, QStringLiteral("offer1"), QStringLiteral("2024-05-06"), STATUS_COLUMN, passed).empty());
        table.set_cell(1, QStringLiteral("Trạng thái"), QStringLiteral("Đạt"));
        // Rows 0 and 2 match as before but hold their keys; row 1 is new and is the one returned.
        QCOMPARE(take_due_rows(table, fired, QStringLiteral("offer1"), QStringLiteral("2024-05-06"), STATUS_COLUMN, passed),
                 (std::vector<int>{1}));
        // Another entry and another day have keys of their own.
        QCOMPARE(take_due_rows(table, fired, QStringLiteral("offer2"), QStringLiteral("2024-05-06"), STATUS_COLUMN, passed),
                 (std::vector<int>{0, 1, 2}));
        // The day is part of the key, so on the next day all three rows are due again for the same
        // entry.
        QCOMPARE(take_due_rows(table, fired, QStringLiteral("offer1"), QStringLiteral("2024-05-07"), STATUS_COLUMN, passed),
                 (std::vector<int>{0, 1, 2}));
    }

    void row_walk_gates()
    {
        FiredKeySet fired(ROW_AUTOMATION_FIRED_KEY_LIMITS);
        // Accepts each row, so an empty result below can come just from a gate and not from the
        // condition.
        const auto always = [](int) { return true; };
        const QString day = QStringLiteral("2024-05-06");
        // A table that is not loaded gives nothing.
        CandidateTable empty;
        QVERIFY(!is_table_loaded(empty));
        // With no condition columns asked for, a missing column cannot be the cause; the unloaded
        // table alone stops the walk.
        QVERIFY(take_due_rows(empty, fired, QStringLiteral("Email1"), day, {}, always).empty());

        CandidateTable table;
        table.set_columns({QStringLiteral("Tên")});
        table.append_row({QStringLiteral("An")});
        // An entry whose condition column is missing is skipped and records no key ...
        QVERIFY(take_due_rows(table, fired, QStringLiteral("Email1"), day, STATUS_COLUMN, always).empty());
        // Recording a key here would make the entry count as done for the day, and the walk after
        // the column returns would find nothing.
        QCOMPARE(fired.size(), 0);
        // ... so it fires in the same minute once the column is back.
        table.add_column(QStringLiteral("Trạng thái"));
        QCOMPARE(take_due_rows(table, fired, QStringLiteral("Email1"), day, STATUS_COLUMN, always),
                 (std::vector<int>{0}));
        QCOMPARE(EXPORT_AUTOMATION_CHECK_INTERVAL_MS, 20000);
    }

    void schedule_button_data()
    {
        // The enum travels as an int, which Qt Test can store without a metatype declaration, and
        // is cast back where the button is made.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hint");
        QTest::newRow("email") << int(ScheduleKind::Email) << QStringLiteral("⏰ Hẹn giờ gửi")
                               << QStringLiteral("Hẹn giờ gửi")
                               << QStringLiteral("Giờ tự động gửi vào Outbox khi khớp điều kiện nhận diện:");
        QTest::newRow("offer") << int(ScheduleKind::Offer) << QStringLiteral("⏰ Hẹn giờ tạo")
                               << QStringLiteral("Hẹn giờ tạo")
                               << QStringLiteral("Giờ tự động tạo offer khi khớp điều kiện nhận diện:");
        QTest::newRow("export") << int(ScheduleKind::Export) << QStringLiteral("⏰ Hẹn giờ chạy")
                                << QStringLiteral("Hẹn giờ chạy")
                                << QStringLiteral("Giờ tự động chạy tác vụ export khi khớp điều kiện nhận diện:");
        QTest::newRow("interview results") << int(ScheduleKind::InterviewResults) << QStringLiteral("⏰ Hẹn giờ chạy")
                                           << QStringLiteral("Hẹn giờ chạy")
                                           << QStringLiteral("Giờ tự động chạy import kết quả phỏng vấn:");
    }
    void schedule_button()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(QString, title);
        QFETCH(QString, hint);
        QStringList asked;
        std::optional<QString> answer;
        ScheduleButton button(ScheduleKind(kind), nullptr,
                              [&](QWidget*, const QString& t, const QString& h, const QString& current) {
                                  // Three entries are logged per click, so the last one is the
                                  // time that was passed in as current.
                                  asked << t << h << current;
                                  return answer;
                              });
        QCOMPARE(button.text(), caption);
        QCOMPARE(button.time(), QString());
        button.set_time(QStringLiteral("08:30"));
        QCOMPARE(button.text(), QStringLiteral("⏰ 08:30"));
        // A time off the list counts as none.
        button.set_time(QStringLiteral("08:15"));
        QCOMPARE(button.time(), QString());
        QCOMPARE(button.text(), caption);

        answer = QStringLiteral("17:00");
        button.click();
        // The current time passed is empty because the rejected 08:15 had also cleared the earlier
        // 08:30.
        QCOMPARE(asked, (QStringList{title, hint, QString()}));
        QCOMPARE(button.time(), QStringLiteral("17:00"));
        QCOMPARE(button.text(), QStringLiteral("⏰ 17:00"));
        // No answer (cancelled) keeps the time; "" clears it.
        answer.reset();
        button.click();
        QCOMPARE(asked.last(), QStringLiteral("17:00"));
        // The picker was offered 17:00 and gave no answer, so the button must not treat that as a
        // request to clear.
        QCOMPARE(button.time(), QStringLiteral("17:00"));
        // Assigning an empty string fills the optional, unlike reset above, and so clears the time
        // and brings the caption back.
        answer = QString();
        button.click();
        QCOMPARE(button.time(), QString());
        QCOMPARE(button.text(), caption);
    }

    void timer_is_a_repeating_child_of_the_window_started_once()
    {
        FakeHost host;
        // start_scheduled_check takes this pointer by reference and fills it. It is also the
        // marker for "already started", so it must be null before the first start.
        QTimer* timer = nullptr;
        int checks = 0;
        const ScheduledCheck feature{QStringLiteral("Hẹn giờ nhắc việc"), [&](HostWindow&) { ++checks; }};
        QVERIFY(start_scheduled_check(host, timer, feature));
        QVERIFY(timer);
        QCOMPARE(timer->parent(), host.widget());
        QCOMPARE(timer->interval(), CHECK_INTERVAL_MS);
        QVERIFY(!timer->isSingleShot());
        QVERIFY(timer->isActive());
        QCOMPARE(checks, 0); // the first check comes one interval later

        QTimer* const first = timer;
        // Success is returned again, but the pointer and the timer behind it stay the same.
        QVERIFY(start_scheduled_check(host, timer, feature));
        QCOMPARE(timer, first);
        QCOMPARE(host.widget()->findChildren<QTimer*>(Qt::FindDirectChildrenOnly).count(first), 1);

        // The timeout runs the check, again and again.
        QVERIFY(tick_timer(*timer));
        QVERIFY(tick_timer(*timer));
        // One check per tick. The second start did not connect the check a second time, or two
        // ticks would give four.
        QCOMPARE(checks, 2);
        QVERIFY(timer->isActive());
    }

    void failing_check_is_reported_and_the_timer_goes_on()
    {
        CapturingConsole console;
        FakeHost host;
        QTimer* timer = nullptr;
        int calls = 0;
        const ScheduledCheck feature{QStringLiteral("Tự động gửi email"), [&](HostWindow&) {
                                         ++calls;
                                         // An exception must not leave the timeout handler, since
                                         // Qt does not support throwing through its event loop.
                                         // The start code catches it and turns it into a console
                                         // line.
                                         throw std::runtime_error("hỏng");
                                     }};
        QVERIFY(start_scheduled_check(host, timer, feature));
        QVERIFY(tick_timer(*timer));
        QVERIFY(tick_timer(*timer));
        // The second tick reaches the check again, so one failure does not switch the feature off.
        QCOMPARE(calls, 2);
        QVERIFY(timer->isActive());
        // The line joins the feature's name and the exception's what() text, so the name given in
        // ScheduledCheck is what users read.
        QCOMPARE(console.lines().first(), QStringLiteral("Lỗi kiểm tra Tự động gửi email: hỏng"));
    }

    void start_guard_reports_a_failed_start()
    {
        CapturingConsole console;
        WindowlessHost host;
        QTimer* timer = nullptr;
        // Without a window the start returns false, leaves the pointer null and prints one line
        // with the feature's name. As the pointer stays null, a later start is not mistaken for a
        // repeat.
        QVERIFY(!start_scheduled_check(host, timer, {QStringLiteral("Tự động tạo offer"), [](HostWindow&) {}}));
        QVERIFY(!timer);
        QCOMPARE(console.lines(),
                 QStringList{QStringLiteral("Bỏ qua khởi động Tự động tạo offer: chưa có cửa sổ chính")});
    }
};

QTEST_MAIN(TestScheduledCheck)
#include "tst_scheduled_check.moc"
