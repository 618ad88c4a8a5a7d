/*
 * Drives the analysis settings dialog through its widgets and checks captions, messages and the
 * stored JSON file. Scene supplies a table with three columns, and its open() calls run() and
 * hands back the dialog that the host recorded. From there a test edits pages, presses buttons or
 * calls save(), then looks at the last scripted prompt, the file or the console. A settings file
 * that the dialog should show has to be written after the Scene exists and before open(), because
 * the tabs are filled from it on opening.
 */
#include "actions/column_picker.h"
#include "ai/analysis_dialog.h"
#include "settings/settings_registry.h"
#include "support/capturing_console.h"
#include "support/fake_host.h"
#include "support/temp_env.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

using cauhinh6::AnalysisDialog;
using cauhinh6::AnalysisTab;

namespace {

const QStringList COLUMNS{QStringLiteral("Tên"), QStringLiteral("Kinh nghiệm"), QStringLiteral("Phân loại")};

QStringList captions(const AnalysisDialog& d)
{
    QStringList out;
    for (int i = 0; i < d.tabs()->count(); ++i)
        out << d.tabs()->tabText(i);
    return out;
}

// findChildren() searches the whole widget tree, so the list for the dialog also holds the labels
// of its pages, while passing a page limits it to that page.
QStringList texts_of_labels(const QWidget& w)
{
    QStringList out;
    for (const QLabel* l : w.findChildren<QLabel*>())
        out << l->text();
    return out;
}

// A file that cannot be opened gives the same result as an empty one, so callers check that saving
// succeeded before they compare bytes.
QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Members are built in declaration order, so env exists before host and outlives it. The
// constructor body runs after both and gives the table its columns, without which run() only shows
// a message.
struct Scene {
    Scene() { host.main_table.insert_rows_at_top(COLUMNS, {{QStringLiteral("An")}}); }
    // Returns null when no dialog was recorded or when the last one is of another type.
    AnalysisDialog* open()
    {
        cauhinh6::run(host);
        return host.dialogs.isEmpty() ? nullptr : qobject_cast<AnalysisDialog*>(host.dialogs.last().data());
    }
    TempEnv env;
    FakeHost host;
};

} // namespace

class TestAnalysisDialog : public QObject {
    Q_OBJECT

private slots:
    // Uses FakeHost without Scene, whose constructor would add the columns that have to be absent
    // here.
    void nothing_opens_without_columns()
    {
        TempEnv env;
        FakeHost host;
        cauhinh6::run(host);
        QVERIFY(host.dialogs.isEmpty());
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("information"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Cấu hình AI Phân tích"));
        QCOMPARE(host.scripted_prompts.last().text, QStringLiteral("Chưa có dữ liệu (chưa có cột nào) để cấu hình."));
    }

    void opens_with_one_criteria_tab_of_the_older_form()
    {
        Scene s;
        QVERIFY(QDir().mkpath(QFileInfo(settings_path(QStringLiteral("ai_analysis_config.json"))).absolutePath()));
        QFile f(settings_path(QStringLiteral("ai_analysis_config.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"source_col\": \"Kinh nghiệm\", \"target_col\": \"Phân loại\", \"criteria\": [\"Ko KN\", \"KN\"]}");
        // f stays in scope, so it must be closed here for the buffered bytes to reach the file
        // before the dialog reads it.
        f.close();

        AnalysisDialog* d = s.open();
        QVERIFY(d);
        QVERIFY(d->isVisible() && !d->isModal());
        QCOMPARE(d->windowTitle(), QStringLiteral("Cấu hình AI Phân tích"));
        QCOMPARE(d->size(), QSize(560, 620));
        const QStringList labels = texts_of_labels(*d);
        QVERIFY(labels.contains(QStringLiteral("🧠  Cấu hình AI Phân tích")));
        QVERIFY(labels.contains(QStringLiteral(
            "AI đọc nội dung từng ô ở CỘT NGUỒN rồi điền vào CỘT KẾT QUẢ. Mỗi tab là 1 bộ cấu hình độc lập — loại "
            "'Cấu hình AI' chọn 1 tiêu chí khớp nhất trong danh sách; loại 'AI Prompt' trả kết quả tự do theo Prompt "
            "bạn mô tả.")));
        QCOMPARE(captions(*d), QStringList{QStringLiteral("Cấu hình AI 1")});
        cauhinh6::AnalysisTabPage* page = d->page(0);
        QVERIFY(!page->is_prompt());
        QCOMPARE(page->source_box()->currentText(), QStringLiteral("Kinh nghiệm"));
        QCOMPARE(page->target_box()->currentText(), QStringLiteral("Phân loại"));
        QCOMPARE(page->editor()->toPlainText(), QStringLiteral("Ko KN\nKN"));
        QCOMPARE(page->source_box()->count(), 3);
        // The whole list is compared, so an extra label on the page or a different order would
        // fail too. A prompt tab has its own wording for the second and third label.
        QCOMPARE(texts_of_labels(*page),
                 (QStringList{QStringLiteral("Cột cho AI đọc (cột nguồn):"),
                              QStringLiteral("Các tiêu chí lựa chọn (MỖI DÒNG 1 tiêu chí):"),
                              QStringLiteral("Cột trả kết quả (AI điền tiêu chí vào cột này):")}));
        QCOMPARE(page->editor()->placeholderText().split(QLatin1Char('\n')).size(), 9);
        QVERIFY(page->editor()->placeholderText().startsWith(QStringLiteral("VD:\nKN Bank > 1 năm\n")));

        QCOMPARE(d->close_button()->text(), QStringLiteral("Đóng"));
        QCOMPARE(d->save_button()->text(), QStringLiteral("💾 Lưu cấu hình"));
        QCOMPARE(d->run_button()->text(), QStringLiteral("▶  Chạy AI phân tích"));
        QCOMPARE(d->add_criteria_button()->text(), QStringLiteral("➕ Thêm Cấu hình AI mới"));
        QCOMPARE(d->add_prompt_button()->text(), QStringLiteral("➕ Thêm cấu hình AI theo Prompt"));
    }

    // A saved column that the table lacks is shown with a suffix, which is display text only.
    // Equal file bytes before and after save() prove that the plain name, such as "Tóm tắt", is
    // written back and that saving without edits changes nothing. Since save() returns true, a
    // missing column does not make a tab invalid.
    void saved_columns_missing_from_the_table_are_shown_and_kept()
    {
        Scene s;
        // Name and mode stay at their defaults, so the byte comparison below also requires the
        // dialog to write the same values for its first tab.
        AnalysisTab criteria;
        criteria.source_col = QStringLiteral("Kinh nghiệm");
        criteria.target_col = QStringLiteral("Phân loại kinh nghiệm");
        criteria.criteria = QStringList{QStringLiteral("Ko KN"), QStringLiteral("KN > 1 năm")};
        AnalysisTab prompt;
        prompt.name = QStringLiteral("AI Prompt 1");
        prompt.mode = QStringLiteral("prompt");
        prompt.source_col = QStringLiteral("Quá trình công tác");
        prompt.target_col = QStringLiteral("Tóm tắt");
        prompt.prompt = QStringLiteral("Tóm tắt ngắn");
        QVERIFY(cauhinh6::save_analysis_config({criteria, prompt}));
        const QString path = settings_path(QStringLiteral("ai_analysis_config.json"));
        const QByteArray stored = file_bytes(path);

        AnalysisDialog* d = s.open();
        QComboBox* target = d->page(0)->target_box();
        QCOMPARE(target->currentText(), QStringLiteral("Phân loại kinh nghiệm (không có trong database)"));
        QVERIFY(picked_column_is_missing(*target));
        QCOMPARE(d->page(1)->source_box()->currentText(), QStringLiteral("Quá trình công tác (không có trong database)"));
        QCOMPARE(d->page(1)->target_box()->currentText(), QStringLiteral("Tóm tắt (không có trong database)"));

        QVERIFY(d->save());
        QCOMPARE(file_bytes(path), stored);
    }

    void a_new_tab_writes_nowhere_until_a_target_is_picked()
    {
        Scene s;
        AnalysisDialog* d = s.open();
        QTest::mouseClick(d->add_prompt_button(), Qt::LeftButton);
        cauhinh6::AnalysisTabPage* page = d->page(1);
        // The source may start on the first column; the target never does.
        QCOMPARE(page->source_box()->currentText(), QStringLiteral("Tên"));
        QCOMPARE(picked_column(*page->target_box()), QString());
        // Both editors get text so that the missing target is all that is left to report.
        page->editor()->setPlainText(QStringLiteral("Tóm tắt"));
        d->page(0)->editor()->setPlainText(QStringLiteral("Ko KN"));
        // save() reports the first tab with a problem and stops there. Both pages lack a target,
        // so page 1 is named only once page 0 has one.
        QVERIFY(!d->save());
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Lỗi ở tab 'Cấu hình AI 1'"));
        QCOMPARE(s.host.scripted_prompts.last().text, QStringLiteral("Hãy chọn cột trả kết quả."));
        d->page(0)->target_box()->setCurrentText(QStringLiteral("Phân loại"));
        QVERIFY(!d->save());
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Lỗi ở tab 'AI Prompt 1'"));
        QCOMPARE(s.host.scripted_prompts.last().text, QStringLiteral("Hãy chọn cột trả kết quả."));
        QVERIFY(!QFile::exists(settings_path(QStringLiteral("ai_analysis_config.json"))));
    }

    // Numbers are counted separately for each kind, from left to right. They are not fixed: when
    // "AI Prompt 1" is closed, the former "AI Prompt 2" takes over its number.
    void tabs_are_added_renumbered_and_closed()
    {
        Scene s;
        AnalysisDialog* d = s.open();
        QTest::mouseClick(d->add_prompt_button(), Qt::LeftButton);
        QTest::mouseClick(d->add_criteria_button(), Qt::LeftButton);
        QTest::mouseClick(d->add_prompt_button(), Qt::LeftButton);
        QCOMPARE(captions(*d), (QStringList{"Cấu hình AI 1", "AI Prompt 1", "Cấu hình AI 2", "AI Prompt 2"}));
        QCOMPARE(d->tabs()->currentIndex(), 3);
        cauhinh6::AnalysisTabPage* prompt = d->page(1);
        QVERIFY(prompt->is_prompt());
        QCOMPARE(texts_of_labels(*prompt),
                 (QStringList{QStringLiteral("Cột cho AI đọc (cột nguồn):"),
                              QStringLiteral("Prompt — mô tả cách xử lý / định dạng kết quả AI cần trả:"),
                              QStringLiteral("Cột trả kết quả (chọn TRÙNG cột nguồn = ghi đè lên nguồn):")}));
        QCOMPARE(prompt->editor()->placeholderText(),
                 QStringLiteral("VD: Đọc quá trình công tác, trả về mỗi công việc 1 dòng theo đúng định dạng:\n"
                                "MM/yyyy: Chức danh - đơn vị\nMM/yyyy: Chức danh - đơn vị"));

        // The first tab has no close button and cannot be closed.
        QVERIFY(!d->tabs()->tabBar()->tabButton(0, QTabBar::RightSide) &&
                !d->tabs()->tabBar()->tabButton(0, QTabBar::LeftSide));
        QVERIFY(!d->close_tab(0));

        // The answer has to be set before close_tab(), which asks its question during the call. A
        // refusal returns false and leaves the tab in place.
        s.host.scripted_prompts.answer_question(false);
        QVERIFY(!d->close_tab(1));
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Xóa tab"));
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("Xóa tab 'AI Prompt 1'? Cấu hình của tab này sẽ mất nếu chưa lưu."));
        s.host.scripted_prompts.answer_question(true);
        // QTabWidget only announces a click on a close button and removes nothing by itself.
        // Emitting the signal tests that the dialog is connected to it and closes the tab.
        emit d->tabs()->tabCloseRequested(1);
        QCOMPARE(captions(*d), (QStringList{"Cấu hình AI 1", "Cấu hình AI 2", "AI Prompt 1"}));
    }

    void saving_checks_every_tab_first()
    {
        Scene s;
        AnalysisDialog* d = s.open();
        // The spaces around "Ko KN" are there to be trimmed on saving. Prompt text is treated
        // differently: "  giữ nguyên  " below keeps its spaces.
        d->page(0)->editor()->setPlainText(QStringLiteral(" Ko KN \nKN > 1 năm"));
        d->page(0)->target_box()->setCurrentText(QStringLiteral("Phân loại"));
        // The lambda is called on the spot to build a tab with only its mode set. The dialog
        // supplies the caption "AI Prompt 1", and the empty prompt makes save() fail.
        d->add_tab([] {
            AnalysisTab t;
            t.mode = QStringLiteral("prompt");
            return t;
        }());
        QVERIFY(!d->save());
        QCOMPARE(s.host.scripted_prompts.last().kind, QStringLiteral("warning"));
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Lỗi ở tab 'AI Prompt 1'"));
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("Hãy nhập nội dung Prompt cho AI (mô tả cách xử lý / định dạng kết quả)."));
        // The first tab is already valid, yet nothing is written: one bad tab holds back the whole
        // file.
        QVERIFY(!QFile::exists(settings_path(QStringLiteral("ai_analysis_config.json"))));

        d->page(1)->editor()->setPlainText(QStringLiteral("Tóm tắt\n  giữ nguyên  "));
        d->page(1)->target_box()->setCurrentText(QStringLiteral("Kinh nghiệm"));
        QTest::mouseClick(d->save_button(), Qt::LeftButton);
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đã lưu"));
        QCOMPARE(s.host.scripted_prompts.last().text, QStringLiteral("Đã lưu cấu hình AI Phân tích."));
        QVERIFY(d->isVisible());
        const std::vector<AnalysisTab> saved = cauhinh6::load_analysis_config();
        QCOMPARE(saved.size(), std::size_t(2));
        QCOMPARE(saved[0].name, QStringLiteral("Cấu hình AI 1"));
        QCOMPARE(saved[0].criteria, (QStringList{"Ko KN", "KN > 1 năm"}));
        // No source was picked in this test; the box started on the first column, and that is what
        // gets saved.
        QCOMPARE(saved[0].source_col, QStringLiteral("Tên"));
        QCOMPARE(saved[0].target_col, QStringLiteral("Phân loại"));
        QCOMPARE(saved[1].name, QStringLiteral("AI Prompt 1"));
        QCOMPARE(saved[1].mode, QStringLiteral("prompt"));
        QCOMPARE(saved[1].prompt, QStringLiteral("Tóm tắt\n  giữ nguyên  "));
        QVERIFY(saved[1].criteria.isEmpty());
    }

    // The run button applies the same check and warning title as save(), and a refused run leaves
    // no settings file behind.
    void a_criteria_tab_onto_its_own_source_is_refused()
    {
        Scene s;
        AnalysisDialog* d = s.open();
        d->page(0)->editor()->setPlainText(QStringLiteral("Ko KN"));
        d->page(0)->source_box()->setCurrentText(QStringLiteral("Kinh nghiệm"));
        d->page(0)->target_box()->setCurrentText(QStringLiteral("Kinh nghiệm"));
        QTest::mouseClick(d->run_button(), Qt::LeftButton);
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Lỗi ở tab 'Cấu hình AI 1'"));
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("Cột nguồn và cột kết quả phải KHÁC nhau (nếu trùng, kết quả sẽ đè mất dữ liệu "
                                "nguồn)."));
        QVERIFY(!QFile::exists(settings_path(QStringLiteral("ai_analysis_config.json"))));
    }

    // The tab is made valid first, so that the attempt gets as far as writing. save() then returns
    // false without a prompt, unlike for an invalid tab, so false alone does not tell a caller
    // whether the user has seen a message.
    void a_failed_write_is_only_a_console_line()
    {
        Scene s;
        CapturingConsole console;
        AnalysisDialog* d = s.open();
        d->page(0)->editor()->setPlainText(QStringLiteral("Ko KN"));
        d->page(0)->target_box()->setCurrentText(QStringLiteral("Phân loại"));
        // Made after open(), so the dialog still starts without a settings file. A folder at that
        // path cannot be opened for writing.
        QVERIFY(QDir().mkpath(settings_path(QStringLiteral("ai_analysis_config.json"))));
        QVERIFY(!d->save());
        QVERIFY(s.host.scripted_prompts.records().isEmpty());
        QVERIFY(console.contains(QStringLiteral("Lỗi lưu cấu hình AI Phân tích: ")));
    }

    // The unsaved edit is dropped without a question: no prompt is recorded and no file appears.
    void close_leaves_without_saving()
    {
        Scene s;
        AnalysisDialog* d = s.open();
        d->page(0)->editor()->setPlainText(QStringLiteral("Ko KN"));
        QTest::mouseClick(d->close_button(), Qt::LeftButton);
        QVERIFY(!d->isVisible());
        QVERIFY(s.host.scripted_prompts.records().isEmpty());
        QVERIFY(!QFile::exists(settings_path(QStringLiteral("ai_analysis_config.json"))));
    }
};

// Widgets need a full application object, so QTEST_GUILESS_MAIN would not be enough here.
QTEST_MAIN(TestAnalysisDialog)
#include "tst_analysis_dialog.moc"
