/*
 * Exercises reminders from stored JSON to pop-up. A test writes a config file through write_raw or
 * write_reminders, moves a ManualClock, and runs one check against a FakeHost. Each check works
 * from the saved list, compares weekday and minute with the clock, and records a fired key in the
 * host's ReminderState so later checks in that minute stay quiet. check_at ties these steps
 * together and returns just the new pop-ups. The file tests create a TempEnv before they touch the
 * config path.
 */
#include "support/capturing_console.h"
#include "support/manual_clock.h"
#include "support/timers.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/settings_file.h"
#include "schedule/reminder_checks.h"
#include "schedule/reminders.h"
#include "settings/settings_registry.h"
#include "support/fake_host.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QAbstractButton>
#include <QTimer>
#include <QtTest>

using cauhinh11::Reminder;

namespace {
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

QString config_path() { return settings_path(QStringLiteral("reminder_config.json")); }

// Puts exact bytes in the config file, so a test can store text that save_reminder_config would
// not produce. A QVERIFY that fails in here returns from this helper alone; the calling test still
// runs on.
void write_raw(const QByteArray& bytes)
{
    // QFile does not create missing folders, so the open below would fail without this.
    QDir().mkpath(QFileInfo(config_path()).absolutePath());
    QFile f(config_path());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void write_reminders(const std::vector<Reminder>& reminders)
{
    QVERIFY(cauhinh11::save_reminder_config({reminders}));
}

// The pop-ups the host window holds, oldest first.
// The reminder pop-ups shown so far: non-modal notices titled "⏰ Nhắc việc".
QList<ScriptedPrompts::Record> popups(FakeHost& host)
{
    // Records pile up over the host's whole life, so callers that want the latest pop-ups must
    // slice the list themselves.
    const QList<ScriptedPrompts::Record> notices = host.scripted_prompts.records_of(QStringLiteral("notice"));
    // A foreign title gives a warning and not a failure, and the notice stays in the returned
    // list, so it still counts in every size a test compares.
    for (const ScriptedPrompts::Record& r : notices)
        if (r.title != QStringLiteral("⏰ Nhắc việc"))
            qWarning("unexpected notice title");
    return notices;
}

// Runs one check at `when` and gives the texts of the pop-ups it opened.
QStringList check_at(FakeHost& host, ManualClock& clock, const QDateTime& when)
{
    // Taken before the check runs, because mid(before) below then cuts off the older pop-ups. With
    // 2 notices held and 1 opened by the check, the result has 1 text.
    const int before = int(popups(host).size());
    clock.set(when);
    cauhinh11::_check_and_fire_reminders(host);
    QStringList texts;
    for (const ScriptedPrompts::Record& r : popups(host).mid(before))
        texts << r.text;
    return texts;
}

// Weekdays count from 0 for Monday to 6 for Sunday, so {0, 4} means Monday and Friday.
Reminder reminder(const QString& time, std::vector<int> days, const QString& note = {})
{
    Reminder r;
    r.time = time;
    r.days = std::move(days);
    r.note = note;
    return r;
}
} // namespace

// Qt Test runs each private slot as a test and calls it once per row when a slot of the same name
// ending in _data exists.
class TestReminders : public QObject {
    Q_OBJECT

private slots:
    void normalising_a_reminder_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<QString>("note");
        // 7 and -1 lie outside 0 to 6 and are dropped. The text "2" counts as the number 2, which
        // then merges with the plain 2.
        QTest::newRow("days filtered") << QByteArray(R"({"time":"09:30","days":[7,"2",-1,2],"note":"Họp"})")
                                       << "09:30" << QList<int>{2} << "Họp";
        QTest::newRow("hour without zero") << QByteArray(R"({"time":"8:00","days":[0]})") << "08:00" << QList<int>{0} << "";
        // 08:00 is the fallback time: a time between the half hours, one that is a number and one
        // that is absent all end there.
        QTest::newRow("time off the list") << QByteArray(R"({"time":"08:15","days":[]})") << "08:00" << QList<int>{} << "";
        QTest::newRow("time as a number") << QByteArray(R"({"time":8,"days":[1]})") << "08:00" << QList<int>{1} << "";
        // Text and numbers meet as one value: "0" and 0 give one 0, 6 and "06" give one 6, and the
        // result comes out ascending.
        QTest::newRow("days sorted, repeats removed")
            << QByteArray(R"({"time":"23:30","days":[6,"0",4,6,"06",0]})") << "23:30" << QList<int>{0, 4, 6} << "";
        // Of these ten values just "-0" survives, as 0. Fractions, 1.0 included, a leading space,
        // a plus sign, booleans, null and nested values are each dropped without spoiling the rest
        // of the list.
        QTest::newRow("days that are no whole numbers")
            << QByteArray(R"({"days":[1.0,"1.5"," 3",true,null,"-0","x",[4],{"d":5},"+5"]})") << "08:00"
            << QList<int>{0} << "";
        // A null list means no days, and a note that is a number is kept as its text.
        QTest::newRow("days null") << QByteArray(R"({"time":"12:00","days":null,"note":5})") << "12:00" << QList<int>{}
                                   << "5";
        // The text is not split into the days 2 and 5; a value that is not a list gives no days.
        QTest::newRow("days not a list") << QByteArray(R"({"days":"25"})") << "08:00" << QList<int>{} << "";
        QTest::newRow("not an object") << QByteArray(R"("08:30")") << "08:00" << QList<int>{} << "";
        QTest::newRow("empty object") << QByteArray("{}") << "08:00" << QList<int>{} << "";
    }
    void normalising_a_reminder()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, time);
        QFETCH(QList<int>, days);
        QFETCH(QString, note);
        const Reminder r = cauhinh11::_normalize_reminder(ordered_json::parse(entry.toStdString()));
        QCOMPARE(r.time, time);
        QCOMPARE(QList<int>(r.days.begin(), r.days.end()), days);
        QCOMPARE(r.note, note);
    }

    void loading_the_file_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("console_line");
        QTest::newRow("no file") << QByteArray() << 0 << false;
        // Text that cannot be parsed is the one case here that prints an error. Valid JSON of the
        // wrong shape, as in the next rows, silently gives an empty list.
        QTest::newRow("not json") << QByteArray("{\"reminders\": [") << 0 << true;
        QTest::newRow("top level a list") << QByteArray(R"([{"time":"08:00"}])") << 0 << false;
        QTest::newRow("reminders not a list") << QByteArray(R"({"reminders":{"time":"08:00"}})") << 0 << false;
        QTest::newRow("no reminders key") << QByteArray(R"({"other":[]})") << 0 << false;
        // The broken entry is not dropped. It becomes a default reminder, so entries keep their
        // positions, which the fired keys are built from.
        QTest::newRow("two entries, one broken")
            << QByteArray(R"({"reminders":[{"time":"07:00","days":[0]},42]})") << 2 << false;
    }
    void loading_the_file()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, count);
        QFETCH(bool, console_line);
        TempEnv env;
        CapturingConsole console;
        if (!content.isEmpty())
            write_raw(content);
        const cauhinh11::ReminderConfig cfg = cauhinh11::load_reminder_config();
        QCOMPARE(int(cfg.reminders.size()), count);
        // Comparing with the flag checks both directions: the error appears for broken JSON and
        // stays away in the other rows.
        QCOMPARE(console.contains(QStringLiteral("Lỗi đọc cấu hình Hẹn giờ nhắc việc: ")), console_line);
        // Just the row with two entries has this count, so the indexing below stays in range.
        if (count == 2) {
            QCOMPARE(cfg.reminders[0], reminder(QStringLiteral("07:00"), {0}));
            QCOMPARE(cfg.reminders[1], Reminder());
        }
    }

    void saving_writes_the_whole_list()
    {
        TempEnv env;
        write_reminders({reminder(QStringLiteral("08:00"), {0, 4}, QStringLiteral("Gọi ứng viên")),
                         reminder(QStringLiteral("17:30"), {6})});
        QFile f(config_path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The comparison is byte for byte: two-space indent, keys in the order time, days, note,
        // Vietnamese letters as plain UTF-8, an empty note written out, and no newline at the end.
        QCOMPARE(f.readAll(), QByteArray(R"({
  "reminders": [
    {
      "time": "08:00",
      "days": [
        0,
        4
      ],
      "note": "Gọi ứng viên"
    },
    {
      "time": "17:30",
      "days": [
        6
      ],
      "note": ""
    }
  ]
})"));
        QCOMPARE(cauhinh11::load_reminder_config().reminders.size(), std::size_t(2));
    }

    void failed_save_says_why()
    {
        TempEnv env;
        // A folder where the file should be: nothing can be written there.
        QVERIFY(QDir().mkpath(config_path()));
        CapturingConsole console;
        QVERIFY(!cauhinh11::save_reminder_config({{reminder(QStringLiteral("09:00"), {1})}}));
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(console.lines().first().startsWith(QStringLiteral("Lỗi lưu cấu hình Hẹn giờ nhắc việc: ")));
        // Being longer than the prefix shows that a reason follows it, without tying the test to
        // the wording of that reason.
        QVERIFY(console.lines().first().size() > QStringLiteral("Lỗi lưu cấu hình Hẹn giờ nhắc việc: ").size());
        // The failed save must leave what stood at the path in place.
        QVERIFY(QFileInfo(config_path()).isDir());
    }

    void popup_text_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("text");
        // A blank line parts the note from the time. Without a note the text ends right after the
        // time, with no trailing line breaks.
        QTest::newRow("with note") << "Phỏng vấn vòng 2" << "Đã đến giờ 08:00\n\nPhỏng vấn vòng 2";
        QTest::newRow("without note") << "" << "Đã đến giờ 08:00";
    }
    void popup_text()
    {
        QFETCH(QString, note);
        QFETCH(QString, text);
        QCOMPARE(cauhinh11::reminder_popup_text(QStringLiteral("08:00"), note), text);
    }

    void fires_once_in_its_minute_on_its_weekdays()
    {
        TempEnv env;
        FakeHost host;
        ManualClock clock(at(2024, 5, 6, 7, 59, 50)); // Monday
        write_reminders({reminder(QStringLiteral("08:00"), {0, 4}, QStringLiteral("Gửi báo cáo"))});

        // Ten seconds early is still the minute 07:59, so nothing fires ahead of time.
        QVERIFY(check_at(host, clock, at(2024, 5, 6, 7, 59, 50)).isEmpty());
        QCOMPARE(check_at(host, clock, at(2024, 5, 6, 8, 0, 5)), QStringList{QStringLiteral("Đã đến giờ 08:00\n\nGửi báo cáo")});
        // Checks at 5, 25 and 45 seconds all fall in the minute 08:00. The first recorded its key,
        // so the other two find it and stay silent.
        QVERIFY(check_at(host, clock, at(2024, 5, 6, 8, 0, 25)).isEmpty());
        QVERIFY(check_at(host, clock, at(2024, 5, 6, 8, 0, 45)).isEmpty());
        // A reminder is due during its own minute and not from then on. At 08:01 it is over,
        // whether it fired or not.
        QVERIFY(check_at(host, clock, at(2024, 5, 6, 8, 1, 5)).isEmpty());
        // Friday the 10th is skipped because the reminder is due then; the other five days must
        // give nothing.
        for (int day = 7; day <= 12; ++day) // Tuesday to Sunday
            if (day != 10)
                QVERIFY2(check_at(host, clock, at(2024, 5, day, 8, 0, 10)).isEmpty(), qPrintable(QString::number(day)));
        QCOMPARE(check_at(host, clock, at(2024, 5, 10, 8, 0, 10)).size(), 1); // Friday
        QVERIFY(check_at(host, clock, at(2024, 5, 10, 8, 0, 30)).isEmpty());
        // 20:00 must not pass for 08:00, so hours are compared on the 24-hour clock.
        QVERIFY(check_at(host, clock, at(2024, 5, 10, 20, 0, 0)).isEmpty());
        // The date is part of the key, so last Monday's key does not hold back this Monday.
        QCOMPARE(check_at(host, clock, at(2024, 5, 13, 8, 0, 0)).size(), 1); // next Monday

        // The keys name the position, the day and the minute.
        QCOMPARE(host.state.get<cauhinh11::ReminderState>().fired.keys(),
                 (std::set<QString>{QStringLiteral("0|2024-05-06 08:00"), QStringLiteral("0|2024-05-10 08:00"),
                                    QStringLiteral("0|2024-05-13 08:00")}));
    }

    void two_reminders_at_one_time_both_pop_up_and_open_ones_do_not_block()
    {
        TempEnv env;
        FakeHost host;
        ManualClock clock(at(2024, 5, 8, 9, 0)); // Wednesday
        // The first two entries are equal in every field. Their positions 0 and 1 still give them
        // different keys, so neither silences the other.
        write_reminders({reminder(QStringLiteral("09:00"), {2}, QStringLiteral("Một")),
                         reminder(QStringLiteral("09:00"), {2}, QStringLiteral("Một")),
                         reminder(QStringLiteral("09:30"), {2}, QStringLiteral("Hai"))});
        QCOMPARE(check_at(host, clock, at(2024, 5, 8, 9, 0, 1)).size(), 2);
        // Those stay open; the next one still comes.
        QCOMPARE(check_at(host, clock, at(2024, 5, 8, 9, 30, 1)),
                 QStringList{QStringLiteral("Đã đến giờ 09:30\n\nHai")});
        QCOMPARE(popups(host).size(), 3);
    }

    void a_saved_change_applies_at_the_next_check()
    {
        TempEnv env;
        FakeHost host;
        ManualClock clock(at(2024, 5, 8, 9, 0));
        write_reminders({reminder(QStringLiteral("09:00"), {1})});
        // 8 May is a Wednesday, day 2, so a reminder for Tuesday alone is not due and leaves no
        // key.
        QVERIFY(check_at(host, clock, at(2024, 5, 8, 9, 0, 1)).isEmpty());
        write_reminders({reminder(QStringLiteral("09:00"), {1, 2})});
        // Wednesday is added within the same minute. As the earlier check recorded nothing, the
        // check 20 seconds later can still fire.
        QCOMPARE(check_at(host, clock, at(2024, 5, 8, 9, 0, 21)).size(), 1);
        // Moved to a later minute the same day, it fires again.
        write_reminders({reminder(QStringLiteral("10:00"), {2})});
        // The position and date are unchanged, but the key now ends in 10:00 and so is new.
        QCOMPARE(check_at(host, clock, at(2024, 5, 8, 10, 0, 1)).size(), 1);
    }

    void fired_keys_are_cut_to_the_300_greatest_after_1000()
    {
        TempEnv env;
        FakeHost host;
        ManualClock clock(at(2024, 5, 6, 8, 0));
        write_reminders({reminder(QStringLiteral("08:00"), {0})});
        // A reference to the set the check itself uses, so the size and contents read below show
        // what the check did to it.
        FiredKeySet& fired = host.state.get<cauhinh11::ReminderState>().fired;
        // 1000 older keys: one more makes 1001.
        for (int i = 0; i < 1000; ++i)
            fired.add(QStringLiteral("0|%1 08:00").arg(QDate(2020, 1, 1).addDays(i).toString(Qt::ISODate)));
        // The check adds today's key as number 1001, which passes the limit of 1000 and sets off
        // the cut to 300.
        QCOMPARE(check_at(host, clock, at(2024, 5, 6, 8, 0, 5)).size(), 1);
        QCOMPARE(fired.size(), 300);
        QVERIFY(fired.contains(QStringLiteral("0|2024-05-06 08:00")));
        // Today's key takes one of the 300 places, which leaves 299 for the old ones: days 701 to
        // 999 of the loop. Day 701 is therefore the smallest key left.
        QCOMPARE(*fired.keys().begin(), QStringLiteral("0|%1 08:00").arg(QDate(2020, 1, 1).addDays(701).toString(Qt::ISODate)));
        // The cut keeps today's key, so the minute still fires only once.
        QVERIFY(check_at(host, clock, at(2024, 5, 6, 8, 0, 25)).isEmpty());
    }

    void fired_keys_at_the_limit_are_kept()
    {
        TempEnv env;
        FakeHost host;
        ManualClock clock(at(2024, 5, 6, 8, 0));
        write_reminders({reminder(QStringLiteral("08:00"), {0})});
        // 999 fillers plus the key of this check make exactly 1000. The cut needs more than 1000,
        // so all of them stay.
        for (int i = 0; i < 999; ++i)
            host.state.get<cauhinh11::ReminderState>().fired.add(QStringLiteral("9|old %1").arg(i));
        QCOMPARE(check_at(host, clock, at(2024, 5, 6, 8, 0, 5)).size(), 1);
        QCOMPARE(host.state.get<cauhinh11::ReminderState>().fired.size(), 1000);
    }

    void a_restart_fires_again()
    {
        TempEnv env;
        ManualClock clock(at(2024, 5, 6, 8, 0));
        write_reminders({reminder(QStringLiteral("08:00"), {0})});
        {
            // The inner scope ends the first host before the second begins. Fired keys live in the
            // host's state and not in the config file, so a new host in the same minute knows
            // nothing of the earlier pop-up.
            FakeHost first_run;
            QCOMPARE(check_at(first_run, clock, at(2024, 5, 6, 8, 0, 5)).size(), 1);
            QVERIFY(check_at(first_run, clock, at(2024, 5, 6, 8, 0, 25)).isEmpty());
        }
        FakeHost second_run;
        QCOMPARE(check_at(second_run, clock, at(2024, 5, 6, 8, 0, 45)).size(), 1);
    }

    void unreadable_file_means_no_reminders()
    {
        TempEnv env;
        FakeHost host;
        ManualClock clock(at(2024, 5, 6, 8, 0));
        // The list and the outer object are never closed, so the whole file fails to parse and
        // even the complete entry in it is not used.
        write_raw(R"({"reminders":[{"time":"08:00","days":[0]})");
        CapturingConsole console;
        QVERIFY(check_at(host, clock, at(2024, 5, 6, 8, 0, 5)).isEmpty());
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(console.lines().first().startsWith(QStringLiteral("Lỗi đọc cấu hình Hẹn giờ nhắc việc: ")));
        // No key is recorded for a reminder that could not be read, so this minute is not marked
        // as done.
        QCOMPARE(host.state.get<cauhinh11::ReminderState>().fired.size(), 0);
    }

    void checker_starts_once_with_its_timer_on_the_window()
    {
        TempEnv env;
        FakeHost host;
        QVERIFY(!host.state.get<cauhinh11::ReminderState>().timer);
        QVERIFY(cauhinh11::start_reminder_checker(host));
        QTimer* timer = host.state.get<cauhinh11::ReminderState>().timer;
        QVERIFY(timer);
        // A QTimer with a parent is deleted with it, so the window's end also stops the checks.
        QCOMPARE(timer->parent(), host.widget());
        // 20 seconds gives about three checks per minute, so a timer that runs somewhat late still
        // meets each minute. The fired keys absorb the extra checks.
        QCOMPARE(timer->interval(), 20000);
        QVERIFY(timer->isActive() && !timer->isSingleShot());
        // A second start also reports success but keeps the running timer, as a second one would
        // double the checks.
        QVERIFY(cauhinh11::start_reminder_checker(host));
        QCOMPARE(host.state.get<cauhinh11::ReminderState>().timer, timer);

        // Its timeout is the reminder check.
        ManualClock clock(at(2024, 5, 6, 8, 0, 5));
        // The reminder is saved after the checker started, so the tick has to pick it up from the
        // stored list.
        write_reminders({reminder(QStringLiteral("08:00"), {0})});
        QVERIFY(tick_timer(*timer));
        QCOMPARE(popups(host).size(), 1);
    }
};

// Supplies main for this test program. The .moc include after it is needed because a class with
// Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestReminders)
#include "tst_reminders.moc"
