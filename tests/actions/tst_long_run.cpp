#include "actions/long_run.h"
#include "support/fake_host.h"

#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

// A run whose items each wait for the test to let them go, so the test decides what the
// work is doing while it looks at the window.
struct GatedItems {
    explicit GatedItems(QStringList items) : names(std::move(items)) {}
    QStringList names;
    QSemaphore gate;
    QStringList done; // written by the work, read after the run ended
    Qt::HANDLE thread = nullptr;
    // Work that gives up the item in hand when asked to stop (a request in flight).
    bool abandon_on_stop = false;

    bool wait_for_gate(RunControl& run)
    {
        if (!abandon_on_stop) {
            gate.acquire();
            return true;
        }
        while (!gate.tryAcquire(1, 5))
            if (run.stop_requested())
                return false;
        return true;
    }

    void work(RunControl& run)
    {
        thread = QThread::currentThreadId();
        for (int i = 0; i < names.size(); ++i) {
            if (run.stop_requested())
                return;
            run.step(i + 1, int(names.size()), names[i]);
            if (!wait_for_gate(run))
                return;
            done << names[i];
        }
    }
};

class TestLongRun : public QObject {
    Q_OBJECT
private:
    static RunOptions offer_options(bool silent = false)
    {
        return {QStringLiteral("offer"), QStringLiteral("Đang tạo offer"), QStringLiteral("Offer"), silent};
    }
    static RunProgressDialog* box_of(FakeHost& host)
    {
        for (const QPointer<QDialog>& d : host.dialogs)
            if (auto* box = qobject_cast<RunProgressDialog*>(d.data()))
                return box;
        return nullptr;
    }
    // Handles events until the run has shown item `number` (a step the window shows: one
    // the work reported before the spy was made is not lost).
    static bool reached(LongRun* run, QSignalSpy& steps, int number)
    {
        while (steps.isEmpty() || steps.last().at(0).toInt() < number)
            if (!steps.wait(5000))
                return false;
        return run != nullptr;
    }

private slots:
    void a_worker_run_keeps_the_window_answering_and_reports_each_item()
    {
        FakeHost host;
        GatedItems items({QStringLiteral("Nguyễn Văn A"), QStringLiteral("Trần Thị B")});
        std::optional<RunEnd> end;
        Qt::HANDLE end_thread = nullptr;
        LongRun* run = start_long_run(
            host, offer_options(), [&](RunControl& c) { items.work(c); },
            [&](const RunEnd& e) {
                end = e;
                end_thread = QThread::currentThreadId();
            });
        QVERIFY(run);
        QSignalSpy steps(run, &LongRun::step_shown);
        QVERIFY(reached(run, steps, 1));

        // The work waits in its first item; the window still handles what comes to it.
        bool handled = false;
        QTimer::singleShot(0, &host.window, [&] { handled = true; });
        QTRY_VERIFY(handled);
        QVERIFY(!end);
        QCOMPARE(box_of(host)->step_text(), QStringLiteral("Offer 1/2: Nguyễn Văn A"));
        QCOMPARE(host.progress_calls.last().text, QStringLiteral("Offer 1/2: Nguyễn Văn A"));

        items.gate.release(2);
        QTRY_VERIFY(end.has_value());
        QVERIFY(items.thread != QThread::currentThreadId());
        QCOMPARE(end_thread, QThread::currentThreadId());
        QVERIFY(!end->stopped);
        QCOMPARE(end->number, 2);
        QCOMPARE(items.done, items.names);
        QCOMPARE(host.progress_calls.last().value, 100.0);
        QTRY_VERIFY(!box_of(host)); // the box closed itself
    }

    void stopping_ends_after_the_item_in_hand_and_keeps_the_finished_ones_data()
    {
        QTest::addColumn<int>("how"); // 0: "Dừng", 1: Escape, 2: the close button
        QTest::newRow("the stop button") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("closing the box") << 2;
    }
    void stopping_ends_after_the_item_in_hand_and_keeps_the_finished_ones()
    {
        QFETCH(int, how);
        FakeHost host;
        GatedItems items({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        std::optional<RunEnd> end;
        LongRun* run = start_long_run(host, offer_options(), [&](RunControl& c) { items.work(c); },
                                      [&](const RunEnd& e) { end = e; });
        QSignalSpy steps(run, &LongRun::step_shown);
        items.gate.release(1);
        QVERIFY(reached(run, steps, 2));

        RunProgressDialog* box = box_of(host);
        QVERIFY(box);
        if (how == 0)
            box->findChild<QPushButton*>()->click();
        else if (how == 1)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
        QVERIFY(run->stop_requested());
        QVERIFY(box->isVisible()); // it stays until the item in hand is done
        QVERIFY(box->step_text().startsWith(QStringLiteral("Đang dừng")));

        items.gate.release(1); // B finishes; C is never begun
        QTRY_VERIFY(end.has_value());
        QVERIFY(end->stopped);
        QCOMPARE(items.done, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(stopped_line(offer_options(), *end), QStringLiteral("Đã dừng theo yêu cầu ở Offer 2/4."));
        QCOMPARE(host.progress_calls.last().text, QStringLiteral("Đã dừng"));
    }

    void enter_in_the_box_does_not_stop_the_run()
    {
        FakeHost host;
        GatedItems items({QStringLiteral("A")});
        bool ended = false;
        LongRun* run = start_long_run(host, offer_options(), [&](RunControl& c) { items.work(c); },
                                      [&](const RunEnd&) { ended = true; });
        QSignalSpy steps(run, &LongRun::step_shown);
        QVERIFY(reached(run, steps, 1));
        QTest::keyClick(box_of(host), Qt::Key_Return);
        QVERIFY(!run->stop_requested());
        items.gate.release(1);
        QTRY_VERIFY(ended);
    }

    void an_interface_thread_run_handles_events_between_items_and_stops_between_them()
    {
        FakeHost host;
        QStringList done;
        std::optional<RunEnd> end;
        int events_between = 0;
        LongRun* run = nullptr;
        run = start_long_run_on_interface_thread(
            host, {QStringLiteral("mail"), QStringLiteral("Đang gửi email"), QStringLiteral("Email"), false}, 5,
            [&](int index, RunControl& c) {
                c.step(index + 1, 5, QStringLiteral("ung_vien_%1@example.com").arg(index + 1));
                done << QString::number(index + 1);
                // An event posted during an item is handled before the next item starts.
                QTimer::singleShot(0, &host.window, [&] { ++events_between; });
                if (index == 2)
                    run->request_stop();
            },
            [&](const RunEnd& e) { end = e; });
        QVERIFY(run);
        QVERIFY(done.isEmpty()); // nothing ran before the window got back to its events
        QTRY_VERIFY(end.has_value());
        QCOMPARE(done, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        QCOMPARE(events_between, 3);
        QVERIFY(end->stopped);
        QCOMPARE(end->number, 3);
    }

    void a_second_run_of_the_same_kind_is_refused_while_one_runs()
    {
        FakeHost host;
        GatedItems items({QStringLiteral("A")});
        bool ended = false;
        QVERIFY(start_long_run(host, offer_options(), [&](RunControl& c) { items.work(c); },
                               [&](const RunEnd&) { ended = true; }));
        bool second_ran = false;
        QVERIFY(!start_long_run(host, offer_options(), [&](RunControl&) { second_ran = true; }, {}));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Đang chạy"));
        // Another kind goes on beside it.
        bool other_ended = false;
        QVERIFY(start_long_run(host, {QStringLiteral("export"), QStringLiteral("Đang export"), {}, true},
                               [](RunControl&) {}, [&](const RunEnd&) { other_ended = true; }));
        items.gate.release(1);
        QTRY_VERIFY(ended && other_ended);
        QVERIFY(!second_ran);
    }

    void what_the_work_throws_reaches_the_end_as_an_error()
    {
        FakeHost host;
        std::optional<RunEnd> end;
        start_long_run(host, offer_options(true), [](RunControl&) { throw std::runtime_error("đĩa đầy"); },
                       [&](const RunEnd& e) { end = e; });
        QTRY_VERIFY(end.has_value());
        QCOMPARE(end->error, QStringLiteral("đĩa đầy"));
        QVERIFY(!box_of(host)); // a silent run shows no box
    }

    void closing_the_window_asks_then_stops_the_run_and_waits_for_its_end()
    {
        FakeHost host;
        QVERIFY(stop_runs_before_closing(host)); // nothing runs: nothing asked

        GatedItems items({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        QStringList applied; // what the end applied on the interface thread
        LongRun* run = start_long_run(host, offer_options(), [&](RunControl& c) { items.work(c); },
                                      [&](const RunEnd&) { applied = items.done; });
        QSignalSpy steps(run, &LongRun::step_shown);
        QVERIFY(reached(run, steps, 1));

        host.scripted_prompts.answer_question(false);
        QVERIFY(!stop_runs_before_closing(host));
        QCOMPARE(host.scripted_prompts.last().safe, Prompts::SafeAnswer::No);
        QVERIFY(host.scripted_prompts.last().text.contains(QStringLiteral("Đang tạo offer")));
        QVERIFY(!run->stop_requested());

        host.scripted_prompts.answer_question(true);
        // A finishes only once the stop was asked for, while the window waits.
        QTimer::singleShot(0, &host.window, [&] { items.gate.release(1); });
        QVERIFY(stop_runs_before_closing(host));
        // On return the run has ended and its results were applied: the window can save.
        QCOMPARE(applied, QStringList{QStringLiteral("A")});
        QVERIFY(host.feature_state().get<LongRuns>().running().isEmpty());
    }

    void a_window_going_away_stops_and_waits_for_a_run()
    {
        auto host = std::make_unique<FakeHost>();
        GatedItems items({QStringLiteral("A"), QStringLiteral("B")});
        items.abandon_on_stop = true;
        bool ended = false;
        LongRun* run = start_long_run(*host, offer_options(true), [&](RunControl& c) { items.work(c); },
                                      [&](const RunEnd&) { ended = true; });
        QSignalSpy steps(run, &LongRun::step_shown);
        QVERIFY(reached(run, steps, 1));
        host.reset(); // stops and waits for the thread; the end no longer runs
        QVERIFY(!ended);
        QVERIFY(items.done.isEmpty());
    }
};

QTEST_MAIN(TestLongRun)
#include "tst_long_run.moc"
