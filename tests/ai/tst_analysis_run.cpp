/*
 * Drives AI analysis runs end to end: a fake host holds the table, stored tabs say which column to
 * read and which to fill, and a local test server gives the model's answers. Most tests build a
 * Scene, store the tabs, open the dialog, script the answer to any question and click the run
 * button, in that order. A click starts the run and returns, so the tests then turn the event loop
 * until the closing message shows. They judge the result by the cells, saves, progress calls,
 * journal entries and requests left behind. Two tests skip the dialog and call a worker directly.
 */
#include "actions/long_run.h"
#include "ai/ai_workers.h"
#include "ai/analysis_dialog.h"
#include "journal/import_journal.h"
#include "journal/undo_dialog.h"
#include "settings/settings_registry.h"
#include "support/fake_host.h"
#include "support/gemini_test_server.h"
#include "support/temp_env.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include <tuple>

// Runs in the private D-Bus session with an unlocked gnome-keyring (scripts/test.sh).
using Reply = GeminiTestServer::Reply;
using cauhinh6::AnalysisDialog;
using cauhinh6::AnalysisItem;
using cauhinh6::AnalysisTab;

// Lets a tab travel in a QVariant, which the data columns and QFETCH of the missing-column test
// need. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(cauhinh6::AnalysisTab)

namespace {

// The keychain entry under which Scene stores KEY, and which its destructor deletes again.
const QString NAME = QStringLiteral("gemini_api_key");
const QString KEY = QStringLiteral("AIzaSyTESTKEY-0123456789abcdef");
const QString SRC = QStringLiteral("Kinh nghiệm");
const QString DST = QStringLiteral("Phân loại");
// The answers a criteria run accepts. An answer is matched whole and with its letter case, after
// outer spaces are cut.
const QStringList CRITERIA{QStringLiteral("Ko KN"), QStringLiteral("KN Bank > 1 năm")};

// The ids of the batch a request carries, in order.
QStringList batch_ids(const GeminiTestServer::Request& r)
{
    // The batch is the first line of the prompt that opens with a brace. Anything after it is
    // ignored, so a criterion or instruction placed earlier and starting with a brace would be
    // taken for the batch.
    for (const QString& line : r.prompt().split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('{')))
            continue;
        QStringList ids;
        // An ordered_json keeps the ids as they were sent. Plain json would sort them as text,
        // with "10" before "2", and the checks on batch order would mean nothing. Malformed input
        // throws.
        const nlohmann::ordered_json batch = nlohmann::ordered_json::parse(line.toStdString());
        for (const auto& [id, text] : batch.items())
            ids << QString::fromStdString(id);
        return ids;
    }
    // With no batch line the list is empty, and answer_all then replies with an empty object.
    return {};
}

// An answer giving `value` for every id of the request.
Reply answer_all(const GeminiTestServer::Request& r, const QString& value)
{
    // The object is put together as text, so ids 0 and 1 with "Ko KN" give {"0": "Ko KN", "1": "Ko
    // KN"}. The value is not escaped: a quote or backslash in it would make broken JSON.
    QStringList members;
    for (const QString& id : batch_ids(r))
        members << QStringLiteral("\"%1\": \"%2\"").arg(id, value);
    return Reply::answer(QLatin1Char('{') + members.join(QStringLiteral(", ")) + QLatin1Char('}'));
}

// Ids count from 0, so items(250) carries 0 to 249.
std::vector<AnalysisItem> items(int n)
{
    std::vector<AnalysisItem> out;
    for (int i = 0; i < n; ++i)
        out.push_back({i, QStringLiteral("hồ sơ %1").arg(i)});
    return out;
}

// Call it after the Scene is made and before open(). QVERIFY leaves just this helper when it
// fails: the failure is recorded, but the calling test goes on.
void write_tabs(const std::vector<AnalysisTab>& tabs) { QVERIFY(cauhinh6::save_analysis_config(tabs)); }

// Name and mode keep their defaults. The dialog's error messages then call such a tab 'Cấu hình AI
// 1' or 'Cấu hình AI 2', by its position.
AnalysisTab criteria_tab()
{
    AnalysisTab t;
    t.source_col = SRC;
    t.target_col = DST;
    t.criteria = CRITERIA;
    return t;
}

// With SRC as the target the run overwrites the column it reads; with DST it fills the other one.
AnalysisTab prompt_tab(const QString& target)
{
    AnalysisTab t;
    t.name = QStringLiteral("AI Prompt 1");
    t.mode = QStringLiteral("prompt");
    t.source_col = SRC;
    t.target_col = target;
    t.prompt = QStringLiteral("Tóm tắt ngắn");
    return t;
}

// One test's whole world. Member order matters: the system settings take their address and CA file
// from the server, so the server is built before them, and the host comes last so that it is
// destroyed first, while server, settings and environment still exist.
struct Scene {
    explicit Scene(int rows = 0, bool with_key = true)
    {
        std::vector<QStringList> data;
        // Row i gets "hồ sơ i" as its source and an empty result cell, so a fresh row is ready to
        // be analysed.
        for (int i = 0; i < rows; ++i)
            data.push_back({QStringLiteral("Người %1").arg(i), QStringLiteral("hồ sơ %1").arg(i), QString()});
        host.main_table.insert_rows_at_top({QStringLiteral("Tên"), SRC, DST}, data);
        // Taken after the insert, so that the saved and the current revision are equal when the
        // test starts.
        host.saved_revision = host.main_table.revision();
        // qFail records the failure without leaving the test. Passing false for with_key merely
        // skips the storing; a key already in the keyring stays there.
        if (with_key && !host.keychain.write_secret(NAME, KEY))
            QTest::qFail("cannot store the key", __FILE__, __LINE__);
    }
    // The keyring belongs to the session and outlives the Scene, so a key left here would be found
    // by the next test.
    ~Scene() { host.keychain.delete_secret(NAME); }

    AnalysisDialog* open()
    {
        cauhinh6::run(host);
        // Null when no dialog was opened or when the last one is of another type.
        return host.dialogs.isEmpty() ? nullptr : qobject_cast<AnalysisDialog*>(host.dialogs.last().data());
    }
    QString cell(int row, const QString& column) const { return host.main_table.cell(row, column); }
    // Null once the run has ended, which the stop tests rely on.
    LongRun* running() { return host.feature_state().get<LongRuns>().running_of_kind(QStringLiteral("ai-analysis")); }

    TempEnv env;
    GeminiTestServer server;
    SystemConfigOverride system{server.base_url(), server.ca_file()};
    FakeHost host;
};

// The run's side for a worker called directly: what it reported, and a stop the test sets.
struct RecordingControl : RunControl {
    bool stop = false;
    QList<std::tuple<int, int, QString>> steps;
    bool stop_requested() const override { return stop; }
    // Keeps each report in the order it came, so a test can compare the whole sequence at once.
    void step(int number, int total, const QString& what) override { steps.append({number, total, what}); }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. The tests share no members: each builds its own Scene.
class TestAnalysisRun : public QObject {
    Q_OBJECT

private slots:
    // 250 items are cut into batches of 100, 100 and 50.
    void batches_of_one_hundred_report_their_progress()
    {
        Scene s;
        s.server.handler = [](const GeminiTestServer::Request& r) { return answer_all(r, QStringLiteral("Ko KN")); };
        RecordingControl control;
        const ai::BatchOutcome outcome =
            ai::AiAnalyzeWorker(ai::AiService::from_system(), KEY, items(250), CRITERIA).run(control);

        // The progress text counts rows from 1 while the ids count from 0, so the batch reported
        // as 101-200 starts with id 100.
        QCOMPARE(control.steps, (QList<std::tuple<int, int, QString>>{
                                    {1, 3, QStringLiteral("Đang phân tích 1-100/250 dòng")},
                                    {2, 3, QStringLiteral("Đang phân tích 101-200/250 dòng")},
                                    {3, 3, QStringLiteral("Đang phân tích 201-250/250 dòng")}}));
        QCOMPARE(s.server.requests().size(), 3);
        QCOMPARE(batch_ids(s.server.requests()[0]).size(), 100);
        QCOMPARE(batch_ids(s.server.requests()[0]).first(), QStringLiteral("0"));
        QCOMPARE(batch_ids(s.server.requests()[1]).first(), QStringLiteral("100"));
        // The last batch is compared whole, ids 200 to 249, which shows that no id is lost,
        // repeated or moved at the end.
        QCOMPARE(batch_ids(s.server.requests()[2]), (QStringList{"200", "201"} + [] {
                     QStringList rest;
                     for (int i = 202; i < 250; ++i)
                         rest << QString::number(i);
                     return rest;
                 }()));
        QCOMPARE(outcome.kind, ai::BatchOutcome::Kind::Finished);
        QCOMPARE(outcome.results.size(), 250);
        QCOMPARE(outcome.results.value(QStringLiteral("249")), QStringLiteral("Ko KN"));
        QCOMPARE(outcome.batches_done, 3);
    }

    // A prompt run has no criteria to match against, so the worker returns an entry for each id,
    // whatever the answer's JSON type.
    void prompt_worker_keeps_every_answer_and_says_it_is_processing()
    {
        Scene s;
        // One answer of each sort: text with outer spaces and an inner line break, null, and a
        // number. The text is trimmed but keeps its line break, null becomes an empty string and 5
        // becomes "5".
        s.server.queue(Reply::answer(QStringLiteral("{\"0\": \"  dòng 1\\ndòng 2  \", \"1\": null, \"2\": 5}")));
        RecordingControl control;
        const ai::BatchOutcome outcome =
            ai::AiPromptWorker(ai::AiService::from_system(), KEY, items(3), QStringLiteral("Tóm tắt")).run(control);
        QCOMPARE(std::get<2>(control.steps.first()), QStringLiteral("Đang xử lý 1-3/3 dòng"));
        QCOMPARE(outcome.results, (QMap<QString, QString>{{"0", "dòng 1\ndòng 2"}, {"1", ""}, {"2", "5"}}));
        // The request opens with the worker's own instruction, not with the user's prompt.
        QVERIFY(s.server.requests().first().prompt().startsWith(QStringLiteral("Bạn là công cụ xử lý dữ liệu")));
    }

    // With no row ticked, a criteria run offers to take every row that has a source. All results
    // are held back until the last batch is in, then written and saved together.
    void criteria_run_over_every_row_writes_after_the_last_batch()
    {
        Scene s(250);
        write_tabs({criteria_tab()});
        int answered = 0;
        // The check bites from the second request on: row 0 belongs to the first batch, so a write
        // made batch by batch would already show in its cell.
        s.server.handler = [&](const GeminiTestServer::Request& r) {
            // Nothing is written while batches are still going.
            if (s.cell(0, DST) != QString())
                QTest::qFail("a result was written before the run ended", __FILE__, __LINE__);
            ++answered;
            // The trailing space is deliberate. The answer must still match its criterion, and the
            // cell must get the text without the space.
            return answer_all(r, QStringLiteral("KN Bank > 1 năm "));
        };
        AnalysisDialog* dialog = s.open();
        QVERIFY(dialog);
        // Scripted before the click, because the question is asked and answered while the click is
        // being handled.
        s.host.scripted_prompts.answer_question(true);
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);

        const ScriptedPrompts::Record asked = s.host.scripted_prompts.records_of(QStringLiteral("question")).first();
        QCOMPARE(asked.title, QStringLiteral("Chạy AI phân tích"));
        QCOMPARE(asked.text, QStringLiteral("Bạn chưa tick dòng nào.\nChạy phân tích cho TẤT CẢ các dòng có dữ liệu ở "
                                            "cột 'Kinh nghiệm'?"));
        // The click has returned but the run goes on, so the progress window can be looked at
        // here, before the event loop turns again.
        QProgressDialog* progress = dialog->progress_dialog();
        QVERIFY(progress && progress->isVisible() && progress->isModal());
        QCOMPARE(progress->windowTitle(), QStringLiteral("Đang chạy AI Phân tích"));
        // The bar runs in percent, whatever the number of rows.
        QCOMPARE(progress->maximum(), 100);
        // Wide enough for the title beside the title bar's icon and buttons, and for the label.
        QVERIFY(progress->width() >= progress->fontMetrics().horizontalAdvance(progress->windowTitle()) + 120);
        QVERIFY(progress->width() >= progress->fontMetrics().horizontalAdvance(progress->labelText()));

        // Turns the event loop until the closing message shows or the wait times out. The checks
        // below need the run to be over.
        QTRY_COMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Phân tích xong"));
        QCOMPARE(answered, 3);
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("AI đã phân tích và điền kết quả vào cột 'Phân loại' cho 250/250 dòng."));
        QCOMPARE(s.cell(0, DST), QStringLiteral("KN Bank > 1 năm"));
        QCOMPARE(s.cell(249, DST), QStringLiteral("KN Bank > 1 năm"));
        // One save covers all 250 rows; a save for each batch would leave three entries.
        QCOMPARE(s.host.saves, QList<bool>{true});
        // The progress window is already gone when the closing message is up.
        QVERIFY(!dialog->progress_dialog());

        // The sidebar shows each batch with its count.
        QStringList batches;
        // The host also gets progress texts that belong to no batch, such as the closing "Hoàn
        // tất", so these are filtered out.
        for (const FakeHost::ProgressCall& c : s.host.progress_calls)
            if (c.text.startsWith(QStringLiteral("Lô ")))
                batches << c.text;
        QCOMPARE(batches, (QStringList{QStringLiteral("Lô 1/3: Đang phân tích 1-100/250 dòng"),
                                       QStringLiteral("Lô 2/3: Đang phân tích 101-200/250 dòng"),
                                       QStringLiteral("Lô 3/3: Đang phân tích 201-250/250 dòng")}));
        QCOMPARE(s.host.progress_calls.last().value, 100.0);
        QCOMPARE(s.host.progress_calls.last().text, QStringLiteral("Hoàn tất"));
        // Every request carried the key in its header only.
        for (const GeminiTestServer::Request& r : s.server.requests()) {
            QCOMPARE(r.headers.value("x-goog-api-key"), KEY.toUtf8());
            // A key passed as a query parameter would show up in the request target.
            QVERIFY(!r.target.contains("key"));
        }
    }

    // The first batch succeeds and the second fails on every model. The run is all or nothing, so
    // the first batch's good answers are dropped too.
    void a_failed_second_batch_writes_nothing()
    {
        Scene s(250);
        write_tabs({criteria_tab()});
        int requests = 0;
        s.server.handler = [&](const GeminiTestServer::Request& r) {
            ++requests;
            return requests == 1 ? answer_all(r, QStringLiteral("Ko KN")) : Reply::error(500);
        };
        AnalysisDialog* dialog = s.open();
        s.host.scripted_prompts.answer_question(true);
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        QTRY_COMPARE(s.host.scripted_prompts.last().kind, QStringLiteral("critical"));
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Lỗi AI Phân tích"));
        // The message names each model with its own failure, in the order they were tried.
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("Đã thử tất cả các model nhưng không dùng được:\n- gemini-2.5-flash: HTTP 500\n"
                                "- gemini-2.0-flash: HTTP 500\n- gemini-flash-latest: HTTP 500\n"
                                "- gemini-2.5-flash-lite: HTTP 500\n- gemini-2.0-flash-lite: HTTP 500"));
        // One request for the first batch and five for the second, one per model, make 6.
        QCOMPARE(requests, 6); // no third batch
        // Rows 0 to 99 are the ones that matter most here, as valid answers for them had arrived.
        for (int row = 0; row < 250; ++row)
            QCOMPARE(s.cell(row, DST), QString());
        QVERIFY(s.host.saves.isEmpty());
        // After a failure the host's progress goes back to 0 with no text, unlike a stop, which
        // leaves "Đã dừng".
        QCOMPARE(s.host.progress_calls.last().value, 0.0);
        QCOMPARE(s.host.progress_calls.last().text, QString());
    }

    void only_exact_criteria_for_ids_that_were_sent_are_written()
    {
        Scene s(4);
        write_tabs({criteria_tab()});
        // Row 77 does not exist in a table of 4 rows. It is dropped before sending, so the closing
        // message counts 3 rows and not 4.
        s.host.checked_rows = {0, 1, 2, 77};
        // "0" matches once trimmed, "1" has the wrong letter case, the key " 2 " is trimmed to 2,
        // "3" is a real row that was not ticked, and "999" and "abc" were never sent. Two cells
        // are written, hence 2/3.
        s.server.queue(Reply::answer(QStringLiteral(
            "Kết quả:\n{\"0\": \"KN Bank > 1 năm \", \"1\": \"kn bank > 1 năm\", \" 2 \": \"Ko KN\", \"3\": \"Ko KN\", "
            "\"999\": \"Ko KN\", \"abc\": \"Ko KN\"}")));
        AnalysisDialog* dialog = s.open();
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        QTRY_COMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Phân tích xong"));
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("AI đã phân tích và điền kết quả vào cột 'Phân loại' cho 2/3 dòng."));
        QCOMPARE(s.cell(0, DST), QStringLiteral("KN Bank > 1 năm"));
        QCOMPARE(s.cell(1, DST), QString()); // differs in letter case only
        QCOMPARE(s.cell(2, DST), QStringLiteral("Ko KN"));
        QCOMPARE(s.cell(3, DST), QString()); // not ticked, not sent
        QCOMPARE(batch_ids(s.server.requests().first()), (QStringList{"0", "1", "2"}));
    }

    // Of the ticked rows, row 0 has a result, rows 1 and 2 have no usable source and row 3 is left
    // to do. Row 4 is not ticked and is not counted.
    void rows_already_done_or_empty_are_counted_and_confirmed()
    {
        Scene s(5);
        write_tabs({criteria_tab()});
        s.host.main_table.set_cell(0, DST, QStringLiteral("Ko KN"));
        // The word "none" counts as an empty source, just as blanks do.
        s.host.main_table.set_cell(1, SRC, QStringLiteral("none"));
        s.host.main_table.set_cell(2, SRC, QStringLiteral(" "));
        s.host.checked_rows = {0, 1, 2, 3};
        AnalysisDialog* dialog = s.open();
        // Refusing the confirmation must end the matter: no progress window and no request.
        s.host.scripted_prompts.answer_question(false);
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Xác nhận chạy AI"));
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("Sẽ phân tích 1 dòng (tự bỏ qua 1 dòng đã có kết quả và 2 dòng trống nguồn).\nTiếp "
                                "tục?"));
        QVERIFY(!dialog->progress_dialog());

        // Without row 3 nothing is left to analyse. The user then gets the reasons, 1 row done and
        // 2 rows empty, in place of a question.
        s.host.checked_rows = {0, 1, 2};
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Không có dòng nào cần phân tích"));
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("Trong 3 dòng đã chọn:\n- 1 dòng ĐÃ CÓ kết quả ở cột 'Phân loại' (bỏ qua)\n"
                                "- 2 dòng trống dữ liệu nguồn ở cột 'Kinh nghiệm' (bỏ qua)\n\n"
                                "Muốn phân tích lại dòng nào, hãy xóa nội dung ô kết quả của dòng đó trước."));
        // Covers both clicks, the refused one and the one with nothing to do.
        QVERIFY(s.server.requests().isEmpty());
    }

    void declining_to_run_over_every_row_sends_nothing()
    {
        Scene s(3);
        write_tabs({criteria_tab()});
        AnalysisDialog* dialog = s.open();
        s.host.scripted_prompts.answer_question(false);
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        // The question is still the last record, so no further message follows a refusal.
        QCOMPARE(s.host.scripted_prompts.last().kind, QStringLiteral("question"));
        QVERIFY(s.server.requests().isEmpty());
    }

    void without_a_key_nothing_runs()
    {
        Scene s(3, false);
        // The Scene was told not to store a key, but one already in the keyring would still be
        // found without this.
        QVERIFY(s.host.keychain.delete_secret(NAME));
        // One tab of each mode, since both kinds of run have to check for the key.
        write_tabs({criteria_tab(), prompt_tab(DST)});
        AnalysisDialog* dialog = s.open();
        // No row is ticked, yet neither the offer to take every row nor the request to tick one
        // appears: the missing key is reported first.
        for (int tab : {0, 1}) {
            dialog->tabs()->setCurrentIndex(tab);
            QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
            QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Thiếu API key"));
            QCOMPARE(s.host.scripted_prompts.last().text,
                     QStringLiteral("Chưa cấu hình API key AI.\nMở box CẤU HÌNH -> '🔑 API Key AI' để lấy & lưu key "
                                    "trước."));
        }
        QVERIFY(s.server.requests().isEmpty());
    }

    // The finished batch is not written: results are written only once every batch went
    // through, and the message says how far the run got.
    void stopping_after_a_batch_writes_nothing_and_says_how_far_it_got_data()
    {
        QTest::addColumn<bool>("by_escape");
        QTest::newRow("⛔ Dừng lại") << false;
        QTest::newRow("Escape") << true;
    }
    void stopping_after_a_batch_writes_nothing_and_says_how_far_it_got()
    {
        QFETCH(bool, by_escape);
        // 150 rows make two batches, of 100 and 50, so a stop during the second leaves one
        // finished batch to account for.
        Scene s(150);
        write_tabs({criteria_tab()});
        s.server.handler = [](const GeminiTestServer::Request& r) { return answer_all(r, QStringLiteral("Ko KN")); };
        bool hung = false;
        // The hook runs before the reply is chosen, and the new request is already in the list.
        // Swapping the handler at size 2 therefore affects that very request.
        s.server.on_request = [&](const GeminiTestServer::Request&) {
            // The second batch never gets its answer.
            if (s.server.requests().size() == 2) {
                hung = true;
                s.server.handler = [](const GeminiTestServer::Request&) { return Reply::hang(); };
            }
        };
        AnalysisDialog* dialog = s.open();
        s.host.scripted_prompts.answer_question(true);
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        // Waits until the second request has reached the server, so that the stop below hits a
        // request in flight and not the gap between batches.
        QTRY_VERIFY(hung);
        QProgressDialog* progress = dialog->progress_dialog();
        QTRY_COMPARE(progress->labelText(), QStringLiteral("🤖 Lô 2/2: Đang phân tích 101-150/150 dòng"));
        // Progress goes by rows and not by batches: 100 of 150 is 66.6 percent, cut to 66, where
        // one batch of two would give 50.
        QCOMPARE(progress->value(), 66);
        // Enter does not stop the run.
        QTest::keyClick(progress, Qt::Key_Return);
        // In a Qt dialog Enter can press a push button that has no focus, and the stop button is
        // such a button, so a stray Enter could otherwise end a long run.
        QVERIFY(s.running() && !s.running()->stop_requested());
        auto* stop = progress->findChild<QPushButton*>();
        QCOMPARE(stop->text(), QStringLiteral("⛔ Dừng lại"));
        if (by_escape)
            QTest::keyClick(progress, Qt::Key_Escape);
        else
            QTest::mouseClick(stop, Qt::LeftButton);

        // The stop takes effect after the key or click returns, once the worker has given up its
        // request, so the message has to be waited for.
        QTRY_COMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đã dừng"));
        QCOMPARE(s.host.scripted_prompts.last().kind, QStringLiteral("warning"));
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("Tiến trình chạy AI đã được dừng theo yêu cầu của bạn.\n"
                                "Đã dừng theo yêu cầu ở Lô 2/2.\n"
                                "Đã xong 1/2 lô (100/150 dòng) nhưng chưa ghi kết quả nào: kết quả chỉ được ghi khi "
                                "chạy xong tất cả các lô."));
        QCOMPARE(s.host.progress_calls.last().value, 0.0);
        QCOMPARE(s.host.progress_calls.last().text, QStringLiteral("Đã dừng"));
        QCOMPARE(s.cell(0, DST), QString());
        QVERIFY(s.host.saves.isEmpty());
        // A stop must not look like a failed model, which would send the same batch to the next
        // one.
        QCOMPARE(s.server.requests().size(), 2); // the hung request was given up, no other model tried
        QVERIFY(!s.running());
    }

    // Closing the window during a run asks first. On a yes, the run is stopped and fully ended
    // before the call returns.
    void closing_the_window_asks_then_stops_a_run()
    {
        Scene s(1);
        write_tabs({criteria_tab()});
        s.host.checked_rows = {0};
        // A request that gets no answer keeps the run going for as long as the test needs it.
        s.server.queue(Reply::hang());
        AnalysisDialog* dialog = s.open();
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        QTRY_COMPARE(s.server.requests().size(), 1);
        // Another run is refused while this one goes on.
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đang chạy"));

        s.host.scripted_prompts.answer_question(true);
        // True means that closing may go ahead. The checks below do not wait, so the run must be
        // over and its message shown by the time this returns.
        QVERIFY(stop_runs_before_closing(s.host));
        // No is the safe answer, so the question leans towards keeping the run.
        QCOMPARE(s.host.scripted_prompts.records_of(QStringLiteral("question")).last().safe, Prompts::SafeAnswer::No);
        QVERIFY(!s.running());
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đã dừng"));
        QVERIFY(s.host.saves.isEmpty());
    }

    void no_valid_answer_writes_nothing()
    {
        Scene s(2);
        write_tabs({criteria_tab()});
        s.host.checked_rows = {0, 1};
        // One answer outside the criteria and one null. The run itself finished, but with nothing
        // valid it reports so and does not touch the database.
        s.server.queue(Reply::answer(QStringLiteral("{\"0\": \"Không rõ\", \"1\": null}")));
        AnalysisDialog* dialog = s.open();
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        QTRY_COMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Không có kết quả"));
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("AI không trả về kết quả hợp lệ nào (không khớp tiêu chí)."));
        QVERIFY(s.host.saves.isEmpty());
    }

    // The answer is good and the save fails. The error takes the place of the success message, and
    // no journal entry is made for the run.
    void a_failed_save_after_the_run_is_reported()
    {
        Scene s(1);
        write_tabs({criteria_tab()});
        s.host.checked_rows = {0};
        s.host.fail_saves = true;
        s.server.queue(Reply::answer(QStringLiteral("{\"0\": \"Ko KN\"}")));
        AnalysisDialog* dialog = s.open();
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        QTRY_COMPARE(s.host.scripted_prompts.last().kind, QStringLiteral("critical"));
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Lỗi lưu database"));
        QVERIFY(s.host.scripted_prompts.records_of(QStringLiteral("information")).isEmpty());
        // Progress is reset as after a failed request, not left at "Hoàn tất".
        QCOMPARE(s.host.progress_calls.last().value, 0.0);
        QVERIFY(load_journal().empty()); // the journal tells what is on disk
    }

    // Follows one run through the journal, the undo list and the undo itself. Row 1 is not ticked,
    // so it shows that neither the run nor the undo touches other rows.
    void a_run_is_undone_like_an_import()
    {
        Scene s(3);
        write_tabs({criteria_tab(), prompt_tab(SRC)});
        s.host.checked_rows = {0, 2};
        s.server.queue(Reply::answer(QStringLiteral("{\"0\": \"01/2020: Kế toán - ABC\", \"2\": \"03/2022: Lái xe\"}")));
        AnalysisDialog* dialog = s.open();
        // The run button acts on the current tab, so the prompt tab must be chosen before the
        // click.
        dialog->tabs()->setCurrentIndex(1);
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        QTRY_COMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Xử lý xong"));
        QCOMPARE(s.cell(0, SRC), QStringLiteral("01/2020: Kế toán - ABC"));

        const std::vector<ImportBatch> journal = load_journal();
        QCOMPARE(journal.size(), std::size_t(1));
        const ImportBatch& batch = journal.front();
        QCOMPARE(batch.kind, BatchKind::AiAnalysis);
        // A run changes cells and adds no rows, so undoing it means putting the old texts back,
        // not deleting rows.
        QVERIFY(batch.added_rows.empty());
        QCOMPARE(batch.changed_cell_count(), 2);
        // Old and new text are both recorded. The source was overwritten, so the journal holds the
        // text that undo needs.
        QCOMPARE(batch.changed_rows.front().cells.front().old_text, QStringLiteral("hồ sơ 0"));
        QCOMPARE(batch.changed_rows.front().cells.front().new_text, QStringLiteral("01/2020: Kế toán - ABC"));

        // Listed as the user knows the run, and undone like any import.
        UndoImportDialog undo(s.host, journal, &s.host.window);
        const QTreeWidgetItem* item = undo.list()->topLevelItem(0);
        QCOMPARE(item->text(1), QStringLiteral("AI Phân tích cột"));
        QCOMPARE(item->text(2), QStringLiteral("AI Prompt 1: cột 'Kinh nghiệm' → cột 'Kinh nghiệm'"));
        QCOMPARE(item->text(4), QStringLiteral("2"));
        undo.list()->setCurrentItem(undo.list()->topLevelItem(0));
        // undo_chosen() asks before it acts, so the answer has to be ready.
        s.host.scripted_prompts.answer_question(true);
        QVERIFY(undo.undo_chosen());
        QCOMPARE(s.cell(0, SRC), QStringLiteral("hồ sơ 0"));
        QCOMPARE(s.cell(1, SRC), QStringLiteral("hồ sơ 1"));
        QCOMPARE(s.cell(2, SRC), QStringLiteral("hồ sơ 2"));
        // One save by the run and one by the undo.
        QCOMPARE(int(s.host.saves.size()), 2);
        // Undoing the batch takes its entry out of the journal, so it cannot be undone twice.
        QVERIFY(load_journal().empty());
    }

    void a_column_the_table_lacks_is_never_run_data()
    {
        QTest::addColumn<AnalysisTab>("tab");
        QTest::addColumn<QString>("text");
        AnalysisTab target = criteria_tab();
        // This name begins with that of a real column, "Phân loại". A near match must not be taken
        // in its place.
        target.target_col = QStringLiteral("Phân loại kinh nghiệm");
        QTest::newRow("target") << target
                                << QStringLiteral("Cột kết quả 'Phân loại kinh nghiệm' không có trong database. Hãy chọn "
                                                  "lại cột trả kết quả - AI chỉ ghi vào cột bạn đã chọn.");
        AnalysisTab source = criteria_tab();
        source.source_col = QStringLiteral("Quá trình công tác");
        QTest::newRow("source") << source
                                << QStringLiteral("Cột nguồn 'Quá trình công tác' không có trong database. Hãy chọn lại "
                                                  "cột cho AI đọc.");
    }
    void a_column_the_table_lacks_is_never_run()
    {
        QFETCH(AnalysisTab, tab);
        QFETCH(QString, text);
        Scene s(2);
        write_tabs({tab});
        // Read before the dialog opens and compared at the end: a refused run must not swap the
        // missing column for another in the stored settings.
        const std::vector<AnalysisTab> stored = cauhinh6::load_analysis_config();
        AnalysisDialog* dialog = s.open();
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        // The column check comes before the question about running over every row, as the warning
        // is the last thing shown.
        QCOMPARE(s.host.scripted_prompts.last().kind, QStringLiteral("warning"));
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Lỗi ở tab 'Cấu hình AI 1'"));
        QCOMPARE(s.host.scripted_prompts.last().text, text);
        QVERIFY(s.server.requests().isEmpty());
        QCOMPARE(s.cell(0, QStringLiteral("Tên")), QStringLiteral("Người 0"));
        QVERIFY(s.host.saves.isEmpty());
        QCOMPARE(cauhinh6::load_analysis_config(), stored);
    }

    // Source and target are the same column here. Row 1 is left out for lack of a source, and row
    // 0 keeps its text because its answer is blank.
    void prompt_run_overwrites_its_source_and_skips_blank_answers()
    {
        Scene s(3);
        write_tabs({criteria_tab(), prompt_tab(SRC)});
        // "NaN" counts as an empty source, like "none" and blanks.
        s.host.main_table.set_cell(1, SRC, QStringLiteral("NaN"));
        // Rows are sent in the order they were ticked: with row 1 dropped, the batch carries 2,
        // then 0.
        s.host.checked_rows = {2, 1, 0};
        s.server.queue(Reply::answer(QStringLiteral("{\"2\": \"01/2020: Kế toán - ABC\\n03/2022: Trưởng nhóm - XYZ\", "
                                                    "\"0\": \"   \"}")));
        AnalysisDialog* dialog = s.open();
        dialog->tabs()->setCurrentIndex(1);
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        // Looked at before the event loop turns, so the label is still the opening one and not
        // that of a batch.
        QCOMPARE(dialog->progress_dialog()->windowTitle(), QStringLiteral("Đang chạy AI theo Prompt"));
        QCOMPARE(dialog->progress_dialog()->labelText(), QStringLiteral("🤖 AI đang xử lý theo Prompt..."));
        QTRY_COMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Xử lý xong"));
        // Two rows were sent and one was written, hence 1/2. The row dropped before sending is not
        // in the total.
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("AI đã xử lý và điền kết quả vào cột 'Kinh nghiệm' cho 1/2 dòng."));
        QCOMPARE(s.cell(2, SRC), QStringLiteral("01/2020: Kế toán - ABC\n03/2022: Trưởng nhóm - XYZ"));
        QCOMPARE(s.cell(0, SRC), QStringLiteral("hồ sơ 0"));
        QCOMPARE(batch_ids(s.server.requests().first()), (QStringList{"2", "0"}));
        QVERIFY(std::any_of(s.host.progress_calls.begin(), s.host.progress_calls.end(), [](const auto& c) {
            return c.text == QStringLiteral("Lô 1/1: Đang xử lý 1-2/2 dòng");
        }));
        // Unlike a criteria run, a prompt run asks nothing, neither about the row it skips nor
        // about overwriting the source.
        QVERIFY(s.host.scripted_prompts.records_of(QStringLiteral("question")).isEmpty());
    }

    // A prompt run never falls back to the whole table. With nothing ticked it tells the user to
    // tick rows, and when each ticked row lacks a source it says so.
    void prompt_run_needs_ticked_rows_with_a_source()
    {
        Scene s(2);
        write_tabs({prompt_tab(DST)});
        AnalysisDialog* dialog = s.open();
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Chưa chọn ứng viên"));
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("Hãy tick chọn ít nhất 1 ứng viên trên lưới rồi chạy lại — AI theo Prompt chỉ xử lý "
                                "đúng các dòng bạn chọn."));
        s.host.main_table.set_cell(0, SRC, QString());
        s.host.checked_rows = {0};
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Không có dòng nào để xử lý"));
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("1 dòng đã chọn đều TRỐNG dữ liệu ở cột nguồn 'Kinh nghiệm'."));
        QVERIFY(s.server.requests().isEmpty());
    }

    void a_prompt_answer_with_nothing_usable_writes_nothing()
    {
        Scene s(1);
        write_tabs({prompt_tab(DST)});
        s.host.checked_rows = {0};
        // An empty object is valid JSON but answers no id. The message leaves out the hint about
        // criteria, since this mode has none.
        s.server.queue(Reply::answer(QStringLiteral("{}")));
        AnalysisDialog* dialog = s.open();
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        QTRY_COMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Không có kết quả"));
        QCOMPARE(s.host.scripted_prompts.last().text, QStringLiteral("AI không trả về kết quả hợp lệ nào."));
    }

    void a_refused_key_is_the_prompt_run_error()
    {
        Scene s(1);
        write_tabs({prompt_tab(DST)});
        s.host.checked_rows = {0};
        // A 403 whose body names API_KEY_INVALID means the key itself is refused. Other models
        // would refuse it too, so the run ends after a single request.
        s.server.queue(Reply::error(403, "{\"error\": {\"status\": \"PERMISSION_DENIED\", \"message\": \"API_KEY_INVALID\"}}"));
        AnalysisDialog* dialog = s.open();
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        QTRY_COMPARE(s.host.scripted_prompts.last().kind, QStringLiteral("critical"));
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Lỗi AI theo Prompt"));
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("API key không hợp lệ hoặc bị từ chối. Mở nút '🔑 API Key AI' để kiểm tra/tạo lại key."));
        QCOMPARE(s.server.requests().size(), 1);
    }

    void running_checks_the_current_tab_and_saves_every_tab()
    {
        Scene s(1);
        AnalysisTab broken = criteria_tab();
        // A criteria tab without criteria cannot be run, which makes this the broken tab.
        broken.criteria.clear();
        write_tabs({criteria_tab(), broken});
        AnalysisDialog* dialog = s.open();
        dialog->tabs()->setCurrentIndex(1);
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Lỗi ở tab 'Cấu hình AI 2'"));

        // The current tab is fine: every tab is written, the broken one too, without a word.
        dialog->page(0)->editor()->setPlainText(QStringLiteral("Ko KN\n  \nMới  "));
        dialog->tabs()->setCurrentIndex(0);
        // The run is declined, yet the tabs are found stored below: they are saved before the
        // question is asked.
        s.host.scripted_prompts.answer_question(false);
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        const std::vector<AnalysisTab> saved = cauhinh6::load_analysis_config();
        QCOMPARE(saved.size(), std::size_t(2));
        // The editor holds one criterion per line. Lines are trimmed and blank ones dropped, so
        // "Mới  " is stored as "Mới".
        QCOMPARE(saved[0].criteria, (QStringList{"Ko KN", "Mới"}));
        QVERIFY(saved[1].criteria.isEmpty());
        QCOMPARE(s.host.scripted_prompts.records_of(QStringLiteral("information")).size(), 0);
    }

    void a_worker_still_running_when_the_window_goes_is_stopped()
    {
        // Held by pointer so that the test can destroy the Scene while the run is still going.
        auto s = std::make_unique<Scene>(1);
        write_tabs({criteria_tab()});
        s->host.checked_rows = {0};
        s->server.queue(Reply::hang());
        AnalysisDialog* dialog = s->open();
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        // Makes sure the worker is waiting inside a request, the hardest moment to stop it.
        QTRY_COMPARE(s->server.requests().size(), 1);
        const QPointer<LongRun> run = s->running();
        QVERIFY(run);
        s.reset(); // the host, its state and its window go; the run must not outlive them
        // The QPointer is null as soon as the run is deleted. No event loop turns in between, so
        // the run must be destroyed within the teardown and not by a later deleteLater.
        QVERIFY(!run);
    }
};

// Creates a QApplication, which the dialogs need. The moc include below it is required because a
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestAnalysisRun)
#include "tst_analysis_run.moc"
