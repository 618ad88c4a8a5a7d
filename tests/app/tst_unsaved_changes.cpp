#include "actions/long_run.h"
#include "app/tervalis_app.h"
#include "grid/candidate_grid.h"
#include "support/capturing_console.h"
#include "support/scripted_prompts.h"
#include "support/temp_env.h"
#include "support/timers.h"
#include "table/database_store.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

#include <memory>

// Changes the user made are never dropped without a word: a failed save keeps the window
// marked modified, closing/reloading/relocating ask, and an open editor is written too.
namespace {

const QString NAME = QStringLiteral("Họ tên");

// A main window over its own database folder with three rows.
struct Window {
    TempEnv env;
    ScriptedPrompts prompts;
    QString dir = env.path(QStringLiteral("dbdir"));
    QString path = dir + QStringLiteral("/database.xlsx");
    std::unique_ptr<TervalisApp> app;

    Window()
    {
        CandidateTable t;
        t.insert_rows_at_top({NAME}, {{QStringLiteral("An")}, {QStringLiteral("Bình")}, {QStringLiteral("Chi")}});
        QDir().mkpath(dir);
        DatabaseStore store(path);
        if (!store.write_database_to_disk(t, ordered_json::object()))
            qFatal("cannot write the test database");
        app = std::make_unique<TervalisApp>(AppServices{&prompts});
        if (!app->set_db_path(path, false))
            qFatal("cannot open the test database");
    }
    ~Window()
    {
        unblock();
        if (app && app->isVisible())
            app->close();
    }

    // A plain file takes the database folder's place, so no save can succeed (even as
    // root, which ignores permissions).
    void block()
    {
        QVERIFY(QDir().rename(dir, dir + QStringLiteral("-away")));
        QFile file(dir);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    void unblock()
    {
        if (!QFileInfo(dir).isFile())
            return;
        QFile::remove(dir);
        QDir().rename(dir + QStringLiteral("-away"), dir);
    }
    QString on_disk(int position) const
    {
        CandidateTable t;
        DatabaseStore(path).init_database(t);
        return t.cell_at(position, 0);
    }
    void edit_first_cell(const QString& text)
    {
        app->df_main().set_cell_at(0, 0, text);
        app->schedule_save(700);
    }
};

} // namespace

class TestUnsavedChanges : public QObject {
    Q_OBJECT
private slots:
    void closing_during_a_run_asks_stops_it_and_saves_what_it_finished()
    {
        Window w;
        w.app->show();
        QSemaphore first_item_done;
        QStringList finished; // what the work finished, applied to the table at its end
        LongRun* run = start_long_run(
            *w.app, {QStringLiteral("offer"), QStringLiteral("Đang tạo offer"), QStringLiteral("Offer"), false},
            [&](RunControl& control) {
                for (const QString& name : {QStringLiteral("An 2"), QStringLiteral("Bình 2")}) {
                    if (control.stop_requested())
                        return;
                    control.step(int(finished.size()) + 1, 2, name);
                    first_item_done.acquire();
                    finished << name;
                }
            },
            [&](const RunEnd&) {
                for (int i = 0; i < finished.size(); ++i)
                    w.app->df_main().set_cell_at(i, 0, finished[i]);
            });
        QVERIFY(run);
        QSignalSpy steps(run, &LongRun::step_shown);
        QVERIFY(steps.wait(5000));

        w.prompts.answer_question(false); // stay: the run goes on
        QVERIFY(!w.app->close());
        QCOMPARE(w.prompts.last().safe, Prompts::SafeAnswer::No);
        QVERIFY(!run->stop_requested());

        w.prompts.answer_question(true);
        QTimer::singleShot(0, w.app.get(), [&] { first_item_done.release(); });
        QVERIFY(w.app->close());
        // The first item's result was applied and written before the window went; the
        // second was never begun.
        QCOMPARE(w.on_disk(0), QStringLiteral("An 2"));
        QCOMPARE(w.on_disk(1), QStringLiteral("Bình"));
    }

    void failed_background_save_is_shown_and_closing_asks()
    {
        Window w;
        CapturingConsole console;
        w.app->show();
        w.edit_first_cell(QStringLiteral("Sửa 1"));
        w.block();
        QVERIFY(fire_timer(w.app->save_delay_timer()));
        // The delayed save failed: a console line, a lasting mark in the window, no box.
        QVERIFY(console.contains(QStringLiteral("Lỗi ghi file Excel: ")));
        QVERIFY(w.app->save_warning()->isVisible());
        QVERIFY(w.app->is_modified());
        QVERIFY(w.prompts.records().isEmpty());

        // Closing asks although no save is waiting any more; "Quay lại" keeps the window.
        w.prompts.answer_choice(2);
        QVERIFY(!w.app->close());
        QCOMPARE(w.prompts.last().title, QStringLiteral("Lỗi lưu database"));
        QVERIFY(w.prompts.last().text.startsWith(QStringLiteral("Không lưu được các thay đổi vào file database:\n")));

        // Nothing retries behind the user's back; the mark stays until a save succeeds.
        QVERIFY(!w.app->save_pending());
        QVERIFY(w.app->save_warning()->isVisible());
    }

    void retry_after_going_back_then_close_writes()
    {
        Window w;
        w.app->show();
        w.edit_first_cell(QStringLiteral("Giữ lại"));
        w.block();
        QVERIFY(fire_timer(w.app->save_delay_timer()));

        w.prompts.answer_choice(2); // "Quay lại"
        QVERIFY(!w.app->close());
        w.prompts.answer_choice(0); // "Thử lại" fails again
        w.prompts.answer_choice(2); // "Quay lại"
        QVERIFY(!w.app->close());
        QCOMPARE(w.prompts.records_of(QStringLiteral("choose")).size(), 3);
        QVERIFY(w.app->is_modified());

        w.unblock();
        QVERIFY(w.app->close());
        QCOMPARE(w.on_disk(0), QStringLiteral("Giữ lại"));
        QVERIFY(w.app->save_warning()->isHidden());
    }

    void closing_without_saving_is_the_users_choice()
    {
        Window w;
        w.app->show();
        w.edit_first_cell(QStringLiteral("Bỏ"));
        w.block();
        w.prompts.answer_choice(0); // "Thử lại" fails again
        w.prompts.answer_choice(1); // "Đóng không lưu"
        QVERIFY(w.app->close());
        QCOMPARE(w.prompts.records().size(), 2);
        w.unblock();
        QCOMPARE(w.on_disk(0), QStringLiteral("An"));
    }

    void a_feature_save_reports_failure_and_a_later_save_clears_it()
    {
        Window w;
        w.block();
        w.app->df_main().set_cell_at(1, 0, QStringLiteral("Nhập"));
        QString error;
        QVERIFY(!w.app->save_database(true, &error));
        QVERIFY2(error.contains(QStringLiteral("không tạo được thư mục")), qPrintable(error));
        QVERIFY(w.app->is_modified());
        w.unblock();
        QVERIFY(w.app->save_database(false));
        QVERIFY(!w.app->is_modified());
        QCOMPARE(w.on_disk(1), QStringLiteral("Nhập"));
    }

    void relocation_after_a_failed_flush_keeps_the_edits()
    {
        Window w;
        w.edit_first_cell(QStringLiteral("Chưa ghi"));
        w.block();
        const QString elsewhere = w.env.path(QStringLiteral("moi/database.xlsx"));
        w.prompts.answer_choice(2); // "Quay lại"
        QVERIFY(!w.app->set_db_path(elsewhere, true));
        QCOMPARE(w.app->df_main().cell_at(0, 0), QStringLiteral("Chưa ghi"));
        QCOMPARE(w.app->db_path(), w.path);
        w.prompts.answer_choice(2); // a reload asks the same

        QVERIFY(!w.app->reload_from_disk());
        QCOMPARE(w.app->df_main().cell_at(0, 0), QStringLiteral("Chưa ghi"));

        // Once the folder is back, the move writes the edits first and takes them along.
        w.unblock();
        QVERIFY(w.app->set_db_path(elsewhere, true));
        CandidateTable moved;
        DatabaseStore(elsewhere).init_database(moved);
        QCOMPARE(moved.cell_at(0, 0), QStringLiteral("Chưa ghi"));
    }

    void an_open_editor_is_written_on_close()
    {
        Window w;
        w.app->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.app.get()));
        QTableWidget* grid = w.app->grid()->table();
        grid->setCurrentCell(0, 1);
        grid->editItem(grid->item(0, 1));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->setText(QStringLiteral("Đang gõ"));
        QVERIFY(w.app->close());
        QCOMPARE(w.on_disk(0), QStringLiteral("Đang gõ"));
    }
};

QTEST_MAIN(TestUnsavedChanges)
#include "tst_unsaved_changes.moc"
