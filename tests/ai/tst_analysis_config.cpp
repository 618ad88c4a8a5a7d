/*
 * Tests the functions behind the AI analysis settings: loading and saving the JSON list of tabs,
 * checking a tab, choosing which table rows to send, building both prompts and writing the answers
 * back. The slots follow that path but share no state, since each builds its own environment,
 * table or tabs. Slots that touch the settings file construct TempEnv before anything uses
 * config_path(). Qt Test calls a plain slot once for each row added by the slot with the same name
 * plus _data.
 */
#include "ai/analysis_config.h"
#include "settings/settings_registry.h"
#include "support/capturing_console.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using cauhinh6::AnalysisItem;
using cauhinh6::AnalysisTab;

namespace {

QString config_path() { return settings_path(QStringLiteral("ai_analysis_config.json")); }

// Lets a test store bytes that saving would not produce, such as broken JSON. Leaving the function
// destroys f, which flushes and closes the file before the caller loads it.
void write_config(const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(config_path()).absolutePath());
    QFile f(config_path());
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

AnalysisTab tab(const QString& name, const QString& mode, const QString& source, const QString& target,
                const QStringList& criteria = {}, const QString& prompt = {})
{
    AnalysisTab t;
    t.name = name;
    t.mode = mode;
    t.source_col = source;
    t.target_col = target;
    t.criteria = criteria;
    t.prompt = prompt;
    return t;
}

const QString SRC = QStringLiteral("Kinh nghiệm");
const QString DST = QStringLiteral("Phân loại");

// Rows 0 and 4 have source text and a blank target, rows 1, 2 and 5 have a blank source, and row 3
// has both cells filled. Later tests refer to these rows by index, so their order matters.
CandidateTable sample_table()
{
    CandidateTable t;
    t.insert_rows_at_top({QStringLiteral("Tên"), SRC, DST},
                         {{"An", "3 năm ngân hàng", ""},
                          {"Bình", "  ", ""},
                          {"Chi", "NaN", ""},
                          {"Dũng", "2 năm IT", "KN IT"},
                          {"Em", "mới ra trường", " none "},
                          {"Giang", "None", "KN IT"}});
    return t;
}

} // namespace

// QTest::addColumn() needs both types known to Qt's meta-type system. The macro specialises a Qt
// template, so it must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(AnalysisTab)
Q_DECLARE_METATYPE(std::vector<AnalysisTab>)

class TestAnalysisConfig : public QObject {
    Q_OBJECT

private slots:
    // The fallback is one default tab rather than an empty list. Only the text that does not parse
    // adds a console line; valid JSON of the wrong shape falls back silently.
    void loading_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no file
        QTest::addColumn<std::vector<AnalysisTab>>("tabs");
        QTest::addColumn<bool>("console_line");
        const std::vector<AnalysisTab> fallback{AnalysisTab()};
        QTest::newRow("no file") << QByteArray() << fallback << false;
        QTest::newRow("broken file") << QByteArray("{ \"tabs\": [") << fallback << true;
        QTest::newRow("top level array") << QByteArray("[1, 2]") << fallback << false;
        QTest::newRow("no tabs at all") << QByteArray("{\"tabs\": []}") << fallback << false;
        // Each entry is repaired separately. The first is kept although source and target are
        // equal, because loading does not judge whether a tab is usable. The second has an unknown
        // mode and no name, so it becomes a criteria tab with the default name; its blank
        // criterion is dropped, "b " keeps its space and the number 3 becomes text. The third is
        // not an object and yields a default tab.
        QTest::newRow("tabs normalised")
            << QByteArray("{\"tabs\": [{\"name\": \"A\", \"mode\": \"prompt\", \"source_col\": \"x\", \"target_col\": "
                          "\"x\", \"prompt\": \"Dòng 1\\nDòng 2\"},"
                          " {\"mode\": \"weird\", \"criteria\": [\"a\", \"  \", \"b \", 3]}, 7]}")
            << std::vector<AnalysisTab>{tab("A", "prompt", "x", "x", {}, "Dòng 1\nDòng 2"),
                                        tab("Cấu hình AI 1", "criteria", "", "", {"a", "b ", "3"}),
                                        AnalysisTab()}
            << false;
        // Settings at the top level, without a "tabs" list, become a single criteria tab. The
        // stored name "Cũ" is replaced by the default one.
        QTest::newRow("older single configuration")
            << QByteArray("{\"name\": \"Cũ\", \"source_col\": \"Kinh nghiệm\", \"target_col\": \"Phân loại\", "
                          "\"criteria\": [\"Ko KN\", \"KN > 1 năm\"]}")
            << std::vector<AnalysisTab>{tab("Cấu hình AI 1", "criteria", SRC, DST, {"Ko KN", "KN > 1 năm"})} << false;
    }
    void loading()
    {
        QFETCH(QByteArray, file);
        QFETCH(std::vector<AnalysisTab>, tabs);
        QFETCH(bool, console_line);
        TempEnv env;
        CapturingConsole console;
        if (!file.isEmpty())
            write_config(file);
        QCOMPARE(cauhinh6::load_analysis_config(), tabs);
        QCOMPARE(console.contains(QStringLiteral("Lỗi đọc cấu hình AI Phân tích: ")), console_line);
    }

    // Pins the exact text: two-space indentation, this key order, [] for an empty list, unescaped
    // Vietnamese letters and no final newline. QJsonDocument sorts keys and indents by four, so it
    // could not replace the writer without changing the file. The quotes in a criterion and the
    // line break in the prompt must also survive the round trip.
    void saving_writes_every_tab_in_order()
    {
        TempEnv env;
        const std::vector<AnalysisTab> tabs{tab("Cấu hình AI 1", "criteria", SRC, DST, {"Ko KN", "KN \"Big 4\""}),
                                            tab("AI Prompt 1", "prompt", SRC, SRC, {}, "Tóm tắt\nngắn gọn")};
        QVERIFY(cauhinh6::save_analysis_config(tabs));
        QFile f(config_path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()),
                 QStringLiteral("{\n  \"tabs\": [\n    {\n      \"name\": \"Cấu hình AI 1\",\n      \"mode\": \"criteria\",\n"
                                "      \"source_col\": \"Kinh nghiệm\",\n      \"target_col\": \"Phân loại\",\n"
                                "      \"criteria\": [\n        \"Ko KN\",\n        \"KN \\\"Big 4\\\"\"\n      ],\n"
                                "      \"prompt\": \"\"\n    },\n    {\n      \"name\": \"AI Prompt 1\",\n"
                                "      \"mode\": \"prompt\",\n      \"source_col\": \"Kinh nghiệm\",\n"
                                "      \"target_col\": \"Kinh nghiệm\",\n      \"criteria\": [],\n"
                                "      \"prompt\": \"Tóm tắt\\nngắn gọn\"\n    }\n  ]\n}"));
        QCOMPARE(cauhinh6::load_analysis_config(), tabs);
    }

    void a_failed_save_is_a_console_line()
    {
        TempEnv env;
        CapturingConsole console;
        QVERIFY(QDir().mkpath(config_path())); // a folder where the file goes
        QVERIFY(!cauhinh6::save_analysis_config({AnalysisTab()}));
        QVERIFY(console.contains(QStringLiteral("Lỗi lưu cấu hình AI Phân tích: ")));
    }

    // An empty problem means the tab can be used. Each failing row breaks a single rule and fills
    // in the rest, so the expected message does not depend on the order in which check_tab()
    // applies its rules.
    void checking_tabs_data()
    {
        QTest::addColumn<AnalysisTab>("tab");
        QTest::addColumn<QString>("problem");
        QTest::newRow("criteria ok") << tab("c", "criteria", SRC, DST, {"a"}) << QString();
        QTest::newRow("no criterion") << tab("c", "criteria", SRC, DST)
                                      << QStringLiteral("Hãy nhập ít nhất 1 tiêu chí (mỗi dòng 1 tiêu chí).");
        QTest::newRow("same columns") << tab("c", "criteria", SRC, SRC, {"a"})
                                      << QStringLiteral("Cột nguồn và cột kết quả phải KHÁC nhau (nếu trùng, kết quả sẽ "
                                                        "đè mất dữ liệu nguồn).");
        // Only criteria tabs need two different columns; a prompt tab may overwrite its own
        // source.
        QTest::newRow("prompt over its source") << tab("p", "prompt", SRC, SRC, {}, "x") << QString();
        QTest::newRow("blank prompt") << tab("p", "prompt", SRC, DST, {}, " \n ")
                                      << QStringLiteral("Hãy nhập nội dung Prompt cho AI (mô tả cách xử lý / định dạng "
                                                        "kết quả).");
        QTest::newRow("no source") << tab("p", "prompt", "", DST, {}, "x")
                                   << QStringLiteral("Hãy chọn cột nguồn cho AI đọc.");
        QTest::newRow("no target") << tab("p", "prompt", SRC, "", {}, "x") << QStringLiteral("Hãy chọn cột trả kết quả.");
        QTest::newRow("criteria without target") << tab("c", "criteria", SRC, "", {"a"})
                                                 << QStringLiteral("Hãy chọn cột trả kết quả.");
    }
    void checking_tabs()
    {
        QFETCH(AnalysisTab, tab);
        QFETCH(QString, problem);
        QCOMPARE(cauhinh6::check_tab(tab), problem);
    }

    // The whole trimmed value has to match, regardless of case. "nano" and "none of them" guard
    // against matching by prefix, and "0" and "n/a" count as real content.
    void blank_values_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("blank");
        for (const char* v : {"", "   ", "nan", "NaN", " None ", "NONE"})
            QTest::newRow(v) << QString::fromLatin1(v) << true;
        for (const char* v : {"0", "n/a", "nano", "none of them"})
            QTest::newRow(v) << QString::fromLatin1(v) << false;
    }
    void blank_values()
    {
        QFETCH(QString, value);
        QFETCH(bool, blank);
        QCOMPARE(cauhinh6::is_blank(value), blank);
    }

    // The six rows split into 3 empty, 1 done and 2 sent. Row 5 has a blank source and a filled
    // target but counts as empty, so the source is judged first and no row is counted twice.
    void rows_to_send()
    {
        const CandidateTable t = sample_table();
        const std::vector<CandidateTable::RowIndex> all = t.row_indexes();
        cauhinh6::ItemSelection criteria = cauhinh6::select_items(t, all, SRC, DST, true);
        QCOMPARE(criteria.considered, 6);
        QCOMPARE(criteria.skipped_empty, 3); // blank, NaN, None
        QCOMPARE(criteria.skipped_done, 1);
        QCOMPARE(criteria.items.size(), std::size_t(2));
        QCOMPARE(criteria.items[0].row, 0);
        QCOMPARE(criteria.items[0].text, QStringLiteral("3 năm ngân hàng"));
        QCOMPARE(criteria.items[1].row, 4); // its " none " target counts as blank

        // With the last argument false, row 3 is sent although its target is filled. The caller's
        // row order is kept, so 3 comes before 0.
        cauhinh6::ItemSelection prompt = cauhinh6::select_items(t, {3, 0}, SRC, DST, false);
        QCOMPARE(prompt.items.size(), std::size_t(2));
        QCOMPARE(prompt.items[0].row, 3);
        QCOMPARE(prompt.skipped_done, 0);

        // An unknown source column is no error: its cells read as blank, so all six rows count as
        // empty.
        cauhinh6::ItemSelection missing = cauhinh6::select_items(t, all, QStringLiteral("Không có"), DST, true);
        QCOMPARE(missing.skipped_empty, 6);
    }

    // Row indexes serve as ids and keep the order of the batch, so 12 stands before 7. Quotes and
    // line breaks inside a text are escaped, which keeps the embedded data valid JSON.
    void criteria_prompt_text()
    {
        const std::vector<AnalysisItem> batch{{12, QStringLiteral("3 năm \"Big 4\"\nrồi IT")}, {7, QStringLiteral("Ko")}};
        QCOMPARE(cauhinh6::criteria_prompt({QStringLiteral("Ko KN"), QStringLiteral("KN > 1 năm")}, batch),
                 QStringLiteral("Bạn là công cụ phân loại hồ sơ ứng viên.\n"
                                "DANH SÁCH TIÊU CHÍ (chỉ được chọn NGUYÊN VĂN 1 trong các tiêu chí này):\n"
                                "[\"Ko KN\", \"KN > 1 năm\"]\n\n"
                                "Dưới đây là dữ liệu cần phân tích, dạng JSON {id: nội_dung}:\n"
                                "{\"12\": \"3 năm \\\"Big 4\\\"\\nrồi IT\", \"7\": \"Ko\"}\n\n"
                                "Với TỪNG id, đọc kỹ nội_dung và chọn 1 tiêu chí KHỚP NHẤT trong danh sách trên.\n"
                                "Trả về DUY NHẤT một JSON object {id: tiêu_chí_đã_chọn}:\n"
                                "- Value phải là NGUYÊN VĂN 1 tiêu chí trong danh sách, không tự chế tiêu chí mới.\n"
                                "- Nội dung trống/không đủ thông tin thì chọn tiêu chí phù hợp nhất với việc không có "
                                "kinh nghiệm (nếu có trong danh sách), ngược lại để \"\".\n"
                                "- KHÔNG giải thích, KHÔNG markdown, KHÔNG ```json - chỉ trả về JSON thuần."));
    }

    // The user's instruction goes in unchanged, including its line break and the two leading
    // spaces.
    void prompt_tab_prompt_text()
    {
        QCOMPARE(cauhinh6::prompt_tab_prompt(QStringLiteral("Tóm tắt:\n  MM/yyyy: việc"), {{3, QStringLiteral("x")}}),
                 QStringLiteral("Bạn là công cụ xử lý dữ liệu hồ sơ ứng viên.\n"
                                "YÊU CẦU XỬ LÝ (do người dùng đặt ra — làm theo ĐÚNG yêu cầu/định dạng này):\n"
                                "Tóm tắt:\n  MM/yyyy: việc\n\n"
                                "Dưới đây là dữ liệu nguồn cần xử lý, dạng JSON {id: nội_dung}:\n"
                                "{\"3\": \"x\"}\n\n"
                                "Với TỪNG id, đọc kỹ nội_dung và tạo kết quả theo đúng YÊU CẦU XỬ LÝ trên.\n"
                                "Trả về DUY NHẤT một JSON object {id: kết_quả}:\n"
                                "- Value là chuỗi kết quả cho id đó (có thể gồm nhiều dòng, ngăn cách bằng \\n).\n"
                                "- Nội dung trống/không đủ thông tin để xử lý thì để \"\".\n"
                                "- KHÔNG giải thích, KHÔNG markdown, KHÔNG ```json - chỉ trả về JSON thuần."));
    }

    // An answer is applied only if its trimmed key is a whole number naming a row in items. " 0 "
    // and "3" pass, which makes 2; row 1 was not sent, "abc" and "3.0" are not whole numbers, and
    // the blank answer for row 4 is skipped. QMap orders "3" before "3.0", so a loop that accepted
    // both would leave "x" in row 3.
    void writing_results_only_for_rows_sent()
    {
        CandidateTable t = sample_table();
        const std::vector<AnalysisItem> items{{0, "a"}, {4, "b"}, {3, "c"}};
        const QMap<QString, QString> results{{" 0 ", "KN Bank"}, {"4", ""},     {"1", "not sent"},
                                             {"abc", "x"},       {"3.0", "x"}, {"3", "KN mới"}};
        QCOMPARE(cauhinh6::write_results(t, DST, results, items, true), 2);
        QCOMPARE(t.cell(0, DST), QStringLiteral("KN Bank"));
        QCOMPARE(t.cell(1, DST), QString());
        QCOMPARE(t.cell(3, DST), QStringLiteral("KN mới"));
        QCOMPARE(t.cell(4, DST), QStringLiteral(" none "));
        // Without skipping blanks, a blank result empties its cell.
        QCOMPARE(cauhinh6::write_results(t, DST, {{"4", ""}}, items, false), 1);
        QCOMPARE(t.cell(4, DST), QString());
        // A row that left the table meanwhile is not counted.
        QCOMPARE(t.delete_rows({0}), 1);
        // Row indexes identify rows and do not shift after a deletion. If they were positions,
        // Bình would now be row 0 and the result would be 1.
        QCOMPARE(cauhinh6::write_results(t, DST, {{"0", "x"}}, items, false), 0);
    }
};

QTEST_GUILESS_MAIN(TestAnalysisConfig)
#include "tst_analysis_config.moc"
