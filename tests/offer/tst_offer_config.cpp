/*
 * Checks the stored offer settings and the timed check that starts offer runs from them. The
 * settings tests write a file by hand or through save_offer_config, read it back with
 * load_offer_config and compare the result. The timing tests store a configuration, fill the
 * host's table, set a ManualClock and call check_and_fire_offer_automation, then look at console
 * lines, program starts and the fired keys kept in the host's OfferState. A run goes on after the
 * call that started it, so these tests wait for its end before they compare what it left.
 */
#include "actions/long_run.h"
#include "offer/offer_automation.h"
#include "offer/offer_common.h"
#include "offer/offer_config.h"
#include "settings/settings_registry.h"
#include "support/capturing_console.h"
#include "support/fake_host.h"
#include "support/faulty_spreadsheet_app.h"
#include "support/manual_clock.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

namespace {

QString config_path() { return settings_path(QString::fromLatin1(offer::OFFER_CONFIG_FILE)); }

// QVERIFY returns from the function it stands in: a failure here marks the test as failed, but the
// calling test goes on. The file is closed, and so flushed, when f leaves scope.
void write_file(const QString& path, const QByteArray& text)
{
    // QFile::open() creates a file but not its folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Waits for the offer run going on, if any, to end.
void wait_for_offer_run(FakeHost& host)
{
    // With no run going on the pointer is null and the helper returns at once.
    if (LongRun* run = host.feature_state().get<LongRuns>().running_of_kind(QStringLiteral("offer"))) {
        // wait() turns the event loop for at most 180000 ms and returns as soon as ended is
        // emitted.
        QSignalSpy ended(run, &LongRun::ended);
        QVERIFY(ended.wait(180000));
    }
}

// QtTest calls each private slot as a test; a slot named with _data fills the rows for the slot of
// the same name without that ending.
class TestOfferConfig : public QObject {
    Q_OBJECT

private slots:
    // Missing, unreadable and malformed files give the defaults: the shipped template
    // and nothing else; only an unreadable one is told on the console.
    void defaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("told");
        // Empty content stands for no file at all: the test then writes nothing.
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("broken JSON") << QByteArray("{\"template_path\": ") << true;
        // This text parses, so the defaults are used without a console line, unlike the cut-off
        // text above.
        QTest::newRow("top level not an object") << QByteArray("[1, 2]") << false;
    }
    void defaults()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, told);
        TempEnv env;
        CapturingConsole console;
        if (!content.isEmpty())
            write_file(config_path(), content);
        const offer::OfferConfig config = offer::load_offer_config();
        // Checked first, so that the next comparison cannot pass on two empty strings.
        QVERIFY(!offer::default_offer_template().isEmpty());
        QCOMPARE(config.template_path, offer::default_offer_template());
        QVERIFY(config.sheet_map.empty());
        QVERIFY(config.automation.empty());
        QCOMPARE(config.name_col, QString());
        // Compared with the expected flag rather than only verified, so the two silent rows also
        // prove that the message is absent.
        QCOMPARE(console.contains(QStringLiteral("Lỗi đọc cấu hình offer: ")), told);
    }

    // Entries are normalised: off-grid times read as none, older trigger keys as pairs,
    // a non-object entry as empty; an empty stored template stays empty.
    void entries_are_normalised()
    {
        TempEnv env;
        // The keys are deliberately out of number order, to show that loading keeps the order of
        // the file. offer5 has an empty "triggers" list beside older keys, and a number where the
        // time should be text.
        write_file(config_path(), R"({
  "template_path": "",
  "sheet_map": {"offer2": "Offer HO", "offer1": "Offer Tập sự"},
  "name_col": "Họ và tên",
  "automation": {
    "offer3": {"triggers": [{"col": "Kết quả", "text": " Đạt "}], "schedule_time": "08:15"},
    "offer1": {"trigger_col": "Kết quả", "trigger_text": "Đạt", "trigger_col2": "Vòng", "trigger_text2": "2", "schedule_time": "08:30"},
    "offer4": "on",
    "offer5": {"triggers": [], "trigger_col": "Kết quả", "trigger_text": "Đạt", "schedule_time": 830}
  }
})");
        const offer::OfferConfig config = offer::load_offer_config();
        QCOMPARE(config.template_path, QString());
        QCOMPARE(config.sheet_for(QStringLiteral("offer2")), QStringLiteral("Offer HO"));
        // offer2 comes before offer1 in the file and stays first; the map is not sorted.
        QCOMPARE(config.sheet_map.front().first, QStringLiteral("offer2"));
        // offer4 counts too, although its value is a plain string: it becomes an entry without
        // pairs or time.
        QCOMPARE(config.automation.size(), std::size_t(4));
        const auto* off_grid = config.automation_for(QStringLiteral("offer3"));
        // 08:15 is dropped, while 08:30 of offer1 below is kept.
        QCOMPARE(off_grid->schedule_time, QString());
        // The blanks around " Đạt " are cut when the pair is read.
        QCOMPARE(off_grid->triggers, (std::vector<trigger_pairs::TriggerPair>{{QStringLiteral("Kết quả"), QStringLiteral("Đạt")}}));
        const auto* older = config.automation_for(QStringLiteral("offer1"));
        QCOMPARE(older->schedule_time, QStringLiteral("08:30"));
        // The plain keys give the first pair and the keys ending in 2 give the second.
        QCOMPARE(older->triggers.size(), std::size_t(2));
        QVERIFY(config.automation_for(QStringLiteral("offer4"))->triggers.empty());
        // A "triggers" list that is present wins even when empty; the older keys beside it are not
        // read.
        QVERIFY(config.automation_for(QStringLiteral("offer5"))->triggers.empty());
        QCOMPARE(config.automation_for(QStringLiteral("offer5"))->schedule_time, QString());

        // The next save writes the pairs under "triggers" only, keys in their order.
        QVERIFY(offer::save_offer_config(config));
        const QByteArray saved = read_file(config_path());
        // This covers trigger_col2 as well, since the shorter name is part of it.
        QVERIFY(!saved.contains("trigger_col"));
        QVERIFY(saved.indexOf("\"template_path\"") < saved.indexOf("\"sheet_map\""));
        QVERIFY(saved.indexOf("\"sheet_map\"") < saved.indexOf("\"name_col\""));
        QVERIFY(saved.indexOf("\"name_col\"") < saved.indexOf("\"automation\""));
        QVERIFY(saved.contains("\"Họ và tên\""));
        const offer::OfferConfig again = offer::load_offer_config();
        QCOMPARE(again.automation_for(QStringLiteral("offer1"))->triggers, older->triggers);
    }

    // The failure reaches both sides: the caller gets false and the console gets a line.
    void failed_save_is_told()
    {
        TempEnv env;
        CapturingConsole console;
        QDir().mkpath(config_path()); // a folder where the file should be
        QVERIFY(!offer::save_offer_config({}));
        QVERIFY(console.contains(QStringLiteral("Lỗi lưu cấu hình offer: ")));
    }

    // The timed check: rows matching every pair of a button due this minute, each row
    // once a day per button; a button without a sheet still records its rows and is
    // skipped with a console line; an entry naming a missing column records nothing.
    void scheduled_check()
    {
        TempEnv env;
        FakeHost host;
        CapturingConsole console;
        auto app = std::make_unique<FaultySpreadsheetApp>();
        // Taken before the pointer is moved into the host, so the test can still set up the
        // program and read its counter.
        FaultySpreadsheetApp& spreadsheet = *app;
        host.spreadsheet = std::move(app);
        // Each start is refused but still counted, so the test sees which buttons would run
        // without making any file.
        spreadsheet.refuse_start(QStringLiteral("không tìm thấy soffice"));
        host.main_table.set_columns({QStringLiteral("Họ và tên"), QStringLiteral("Kết quả")});
        // Rows 0 and 2 match "phỏng vấn đạt": the text may stand inside a longer one and in
        // another case. Row 1 does not contain it.
        host.main_table.append_row({QStringLiteral("An"), QStringLiteral("Đã PHỎNG VẤN ĐẠT")});
        host.main_table.append_row({QStringLiteral("Bình"), QStringLiteral("Không đạt vòng 1")});
        host.main_table.append_row({QStringLiteral("Chi"), QStringLiteral("phỏng vấn đạt")});

        offer::OfferConfig config;
        config.template_path = offer::default_offer_template();
        config.name_col = QStringLiteral("Họ và tên");
        config.sheet_map = {{QStringLiteral("offer1"), QStringLiteral("Offer HO")},
                            {QStringLiteral("offer3"), QStringLiteral("Offer HO")}};
        const std::vector<trigger_pairs::TriggerPair> passed{{QStringLiteral("Kết quả"), QStringLiteral("phỏng vấn đạt")}};
        // offer1 to offer3 are due at 08:30 with the same pair, offer4 names a column the table
        // lacks, and offer5 is due at another time.
        config.automation = {{QStringLiteral("offer1"), {passed, QStringLiteral("08:30")}},
                             {QStringLiteral("offer2"), {passed, QStringLiteral("08:30")}},
                             {QStringLiteral("offer3"), {passed, QStringLiteral("08:30")}},
                             {QStringLiteral("offer4"), {{{QStringLiteral("Vòng"), QStringLiteral("2")}}, QStringLiteral("08:30")}},
                             {QStringLiteral("offer5"), {passed, QStringLiteral("09:00")}}};
        QVERIFY(offer::save_offer_config(config));
        auto& state = host.feature_state().get<offer_common::OfferState>();

        // Ten seconds before the due minute nothing may fire.
        ManualClock clock(QDateTime(QDate(2024, 5, 6), QTime(8, 29, 50)));
        offer::check_and_fire_offer_automation(host);
        QVERIFY(console.lines().isEmpty());
        QCOMPARE(state.fired.size(), 0);

        clock.set(QDateTime(QDate(2024, 5, 6), QTime(8, 30, 10)));
        offer::check_and_fire_offer_automation(host);
        wait_for_offer_run(host);
        const QString not_started = QStringLiteral("[offer tự động] Không mở được LibreOffice: không tìm thấy soffice\nHãy "
                                                   "chắc máy đã cài LibreOffice Calc.");
        // The skip of offer2 is told first; the failed starts of offer1 and offer3 follow,
        // although offer1 is listed before offer2.
        QCOMPARE(console.lines(),
                 (QStringList{QStringLiteral("[offer tự động] Bỏ qua 'offer2': chưa gán tên sheet."), not_started,
                              not_started}));
        QCOMPARE(spreadsheet.starts, 2);
        // A key is button|row|date. Three buttons times rows 0 and 2 give six keys; a failed start
        // does not take its keys back.
        const std::set<QString> keys{QStringLiteral("offer1|0|2024-05-06"), QStringLiteral("offer1|2|2024-05-06"),
                                     QStringLiteral("offer2|0|2024-05-06"), QStringLiteral("offer2|2|2024-05-06"),
                                     QStringLiteral("offer3|0|2024-05-06"), QStringLiteral("offer3|2|2024-05-06")};
        QCOMPARE(state.fired.keys(), keys);

        // Later in the minute only a row that started to match fires.
        console.clear();
        host.main_table.set_cell(1, QStringLiteral("Kết quả"), QStringLiteral("Phỏng vấn đạt"));
        clock.set(QDateTime(QDate(2024, 5, 6), QTime(8, 30, 30)));
        // Called directly, so that the due rows can be read without starting a run.
        const std::vector<offer::DueOffer> due =
            offer::take_due_offers(offer::load_offer_config(), host.main_table, state.fired, read_check_moment());
        // offer2 is among the three: this step does not look at the sheet names.
        QCOMPARE(due.size(), std::size_t(3));
        for (const offer::DueOffer& run : due)
            QCOMPARE(run.rows, std::vector<CandidateTable::RowIndex>{1});

        // The missing column comes back: the entry fires then.
        host.main_table.add_column(QStringLiteral("Vòng"));
        host.main_table.set_cell(2, QStringLiteral("Vòng"), QStringLiteral("vòng 2"));
        const std::vector<offer::DueOffer> back =
            offer::take_due_offers(offer::load_offer_config(), host.main_table, state.fired, read_check_moment());
        // Only offer4 is left, which shows that the call above recorded row 1 for the other three
        // buttons.
        QCOMPARE(back.size(), std::size_t(1));
        QCOMPARE(back[0].button, QStringLiteral("offer4"));
        QCOMPARE(back[0].rows, std::vector<CandidateTable::RowIndex>{2});
        QVERIFY(host.scripted_prompts.records().isEmpty());
    }

    // The clock's run is refused while another offer run goes on: a console line, and
    // its rows stay due, so the next check of the minute makes their offers.
    void a_clock_run_refused_by_a_running_offer_run_fires_at_the_next_check()
    {
        TempEnv env;
        // Declared before the host, so it outlives the host's program, which is given a pointer to
        // it.
        QSemaphore gate;
        FakeHost host;
        // Declared after the host, so it runs first when the scope ends and lets held work go on
        // before the host is taken down.
        const auto no_work_left_waiting = qScopeGuard([&] { gate.release(100); }); // when the test fails
        CapturingConsole console;
        auto app = std::make_unique<FaultySpreadsheetApp>();
        FaultySpreadsheetApp& spreadsheet = *app;
        host.spreadsheet = std::move(app);
        spreadsheet.gate_opens(&gate);
        host.main_table.set_columns({QStringLiteral("Họ và tên"), QStringLiteral("Kết quả")});
        host.main_table.append_row({QStringLiteral("An"), QStringLiteral("Phỏng vấn đạt")});
        offer::OfferConfig config;
        config.template_path = offer::default_offer_template();
        config.name_col = QStringLiteral("Họ và tên");
        config.sheet_map = {{QStringLiteral("offer1"), QStringLiteral("Offer HO")}};
        config.automation = {{QStringLiteral("offer1"),
                              {{{QStringLiteral("Kết quả"), QStringLiteral("phỏng vấn đạt")}}, QStringLiteral("08:30")}}};
        QVERIFY(offer::save_offer_config(config));
        auto& state = host.feature_state().get<offer_common::OfferState>();
        ManualClock clock(QDateTime(QDate(2024, 5, 6), QTime(8, 30, 10)));

        host.checked_rows = {0};
        QVERIFY(offer_common::run_offer_for(host, QStringLiteral("offer1"))); // waits at the gate
        offer::check_and_fire_offer_automation(host);
        QCOMPARE(console.lines(), QStringList{QStringLiteral("Bỏ qua lần chạy 'Đang tạo offer': Đang tạo offer đang "
                                                             "chạy. Hãy chờ xong hoặc bấm \"Dừng\" rồi chạy lại.")});
        // A refused run leaves no key, unlike a run whose program failed to start.
        QCOMPARE(state.fired.size(), 0);

        // The answer must be queued before the gate opens, because the button's run shows its box
        // while the test waits.
        host.scripted_prompts.answer_choice(1);
        gate.release(2); // the button's candidate, then the clock's
        wait_for_offer_run(host);
        console.clear();
        clock.set(QDateTime(QDate(2024, 5, 6), QTime(8, 30, 30)));
        offer::check_and_fire_offer_automation(host);
        // Compared before the wait: the key is recorded when the run starts, not when it ends.
        QCOMPARE(state.fired.keys(), std::set<QString>{QStringLiteral("offer1|0|2024-05-06")});
        wait_for_offer_run(host);
        QCOMPARE(console.lines(), QStringList{QStringLiteral("[offer tự động] Đã tạo 1 file offer trong Downloads.")});
        // One start for the button's run and one for the clock's; the refused attempt started
        // nothing.
        QCOMPARE(spreadsheet.starts, 2);
        QCOMPARE(host.scripted_prompts.records().size(), 1); // the button's box alone
    }

    void fired_keys_are_cut_past_the_limit()
    {
        TempEnv env;
        FakeHost host;
        host.main_table.set_columns({QStringLiteral("Họ và tên")});
        offer::OfferConfig config;
        // Due at 10:00 while the clock shows 09:00, so the cut happens at a check that fires
        // nothing and adds no key.
        config.automation = {{QStringLiteral("offer1"), {{{QStringLiteral("Họ và tên"), QStringLiteral("x")}}, QStringLiteral("10:00")}}};
        QVERIFY(offer::save_offer_config(config));
        auto& fired = host.feature_state().get<offer_common::OfferState>().fired;
        // The keys run from 00000 to 02000. Padding to five digits makes text order equal to
        // number order.
        for (int i = 0; i < 2001; ++i)
            fired.add(QStringLiteral("offer1|%1|2024-05-06").arg(i, 5, 10, QLatin1Char('0')));
        ManualClock clock(QDateTime(QDate(2024, 5, 6), QTime(9, 0)));
        offer::check_and_fire_offer_automation(host);
        // The 500 keys kept are 01501 to 02000, so 01500 is the last one cut.
        QCOMPARE(fired.size(), 500);
        QVERIFY(fired.contains(QStringLiteral("offer1|02000|2024-05-06")));
        QVERIFY(!fired.contains(QStringLiteral("offer1|01500|2024-05-06")));
    }
};

// The class has Q_OBJECT inside a source file, so its generated .moc is included below, after the
// class.
QTEST_MAIN(TestOfferConfig)
#include "tst_offer_config.moc"
