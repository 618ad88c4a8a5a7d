/*
 * Shows the settings dialog of column analysis and carries a run from the button to the written
 * cells. Tabs are built from the saved settings, and read_tabs turns the widgets back into values
 * for saving or running. run_current goes through run_criteria or run_prompt to start_run, where a
 * worker sends the batches on the run's thread while a progress box shows the steps. end_run
 * reports a failure or a stop, or hands the results to finish_run, which writes, saves and
 * journals them. The dialog may be closed before its run ends; the results are then dropped.
 */
#include "ai/analysis_dialog.h"

#include "actions/column_picker.h"
#include "actions/dialog_helpers.h"
#include "actions/dialog_style.h"
#include "actions/host_window.h"
#include "actions/long_run.h"
#include "actions/prompts.h"
#include "actions/save_report.h"
#include "ai/ai_key.h"
#include "ai/ai_workers.h"
#include "journal/import_journal.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace cauhinh6 {

namespace {

// The captions double as saved tab names: renumber sets them and read_tabs passes them on, so
// changing one changes what is stored and what the import journal shows.
const QString CRITERIA_CAPTION = QStringLiteral("Cấu hình AI ");
const QString PROMPT_CAPTION = QStringLiteral("AI Prompt ");

// Shown as a hint in an empty editor. toPlainText does not return it, so the examples are not
// saved or sent.
const QStringList CRITERIA_PLACEHOLDER{
    QStringLiteral("VD:"),
    QStringLiteral("KN Bank > 1 năm"),
    QStringLiteral("KN Bank > 2 năm"),
    QStringLiteral("KN Bank < 1 năm"),
    QStringLiteral("KN tại các công ty kiểm toán Big 4 > 2 năm"),
    QStringLiteral("KN tại các công ty IT > 2 năm"),
    QStringLiteral("Công ty Fintech tại vị trí tương đương KN > 2 năm"),
    QStringLiteral("KN Khác > 1 năm"),
    QStringLiteral("Ko KN"),
};

const QStringList PROMPT_PLACEHOLDER{
    QStringLiteral("VD: Đọc quá trình công tác, trả về mỗi công việc 1 dòng theo đúng định dạng:"),
    QStringLiteral("MM/yyyy: Chức danh - đơn vị"),
    QStringLiteral("MM/yyyy: Chức danh - đơn vị"),
};

const QString ANALYSIS_KIND = QStringLiteral("ai-analysis");
// What a step of a run is called: one request of up to BATCH_SIZE rows.
const QString BATCH_LABEL = QStringLiteral("Lô");

// The run shows in the dialog's own progress box (with "⛔ Dừng lại"), so the shared
// box stays hidden.
RunOptions run_options(const QString& title) { return {ANALYSIS_KIND, title, BATCH_LABEL, true}; }

// A tab without a target writes nowhere until the user picks one: the first column is
// usually the candidate code.
const QString NO_TARGET = QStringLiteral("— Chọn cột kết quả —");

// Left to itself a progress box is so narrow that the title bar cuts its title: it gets
// room for the title beside the title bar's icon and buttons, and for its label.
constexpr int PROGRESS_BOX_MIN_WIDTH = 420;
constexpr int TITLE_BAR_CONTROLS = 160;
constexpr int PROGRESS_LABEL_MARGIN = 40;

// Takes the largest of three widths: a title of 300 pixels needs 300 + 160 = 460, which beats the
// fixed 420. It measures the texts the box has at that moment, so title and label must be set
// first; later step labels are not measured.
void widen_progress_box(QProgressDialog& box)
{
    const QFontMetrics metrics = box.fontMetrics();
    box.setMinimumWidth(std::max({PROGRESS_BOX_MIN_WIDTH,
                                  metrics.horizontalAdvance(box.windowTitle()) + TITLE_BAR_CONTROLS,
                                  metrics.horizontalAdvance(box.labelText()) + PROGRESS_LABEL_MARGIN}));
}

} // namespace

// What differs between a criteria run and a prompt run on screen.
struct AnalysisDialog::RunTexts {
    // The fields are filled by position in run_criteria and run_prompt, so their order must match
    // the lists there.
    QString progress_label;
    QString progress_title;
    QString no_result;
    QString failed_title;
    QString done_title;
    QString done_text; // %1 target column, %2 rows written, %3 rows sent
    bool skip_blank_results;
};

// Builds the page for one mode, taken from the tab and not changed later; the one editor holds
// either the prompt or the criteria, one per line. Both pickers start from the saved column names,
// and the target picker also gets the text for no choice.
AnalysisTabPage::AnalysisTabPage(const AnalysisTab& tab, const QStringList& columns, QWidget* parent)
    : QWidget(parent), prompt_mode_(tab.is_prompt()), source_box_(make_column_picker(columns, tab.source_col, {}, this)),
      editor_(new QPlainTextEdit(this)), target_box_(make_column_picker(columns, tab.target_col, NO_TARGET, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Cột cho AI đọc (cột nguồn):"), this));
    layout->addWidget(source_box_);
    if (prompt_mode_) {
        layout->addWidget(
            new QLabel(QStringLiteral("Prompt — mô tả cách xử lý / định dạng kết quả AI cần trả:"), this));
        editor_->setPlaceholderText(PROMPT_PLACEHOLDER.join(QLatin1Char('\n')));
        editor_->setPlainText(tab.prompt);
    } else {
        layout->addWidget(new QLabel(QStringLiteral("Các tiêu chí lựa chọn (MỖI DÒNG 1 tiêu chí):"), this));
        editor_->setPlaceholderText(CRITERIA_PLACEHOLDER.join(QLatin1Char('\n')));
        editor_->setPlainText(tab.criteria.join(QLatin1Char('\n')));
    }
    layout->addWidget(editor_, 1);
    layout->addWidget(new QLabel(prompt_mode_ ? QStringLiteral("Cột trả kết quả (chọn TRÙNG cột nguồn = ghi đè lên nguồn):")
                                              : QStringLiteral("Cột trả kết quả (AI điền tiêu chí vào cột này):"),
                                 this));
    layout->addWidget(target_box_);
}

// Reads the widgets back into a tab; the text of the other mode stays empty. Criteria lines are
// trimmed and blank ones dropped, because the worker compares its trimmed answers with them
// exactly: " Ko KN " has to become "Ko KN" to match.
AnalysisTab AnalysisTabPage::value(const QString& name) const
{
    AnalysisTab tab;
    tab.name = name;
    tab.mode = QString::fromLatin1(prompt_mode_ ? MODE_PROMPT : MODE_CRITERIA);
    tab.source_col = picked_column(*source_box_);
    tab.target_col = picked_column(*target_box_);
    if (prompt_mode_) {
        tab.prompt = editor_->toPlainText();
    } else {
        for (const QString& line : editor_->toPlainText().split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                tab.criteria << line.trimmed();
    }
    return tab;
}

// Builds the widgets, then the tabs from the saved settings, then the connections. `columns` is
// the column list from when the dialog was opened and also fills the pickers of tabs added later.
AnalysisDialog::AnalysisDialog(HostWindow& host, QStringList columns, QWidget* parent)
    : QDialog(parent), host_(host), columns_(std::move(columns)), tabs_(new QTabWidget(this)),
      add_criteria_button_(new QPushButton(QStringLiteral("➕ Thêm Cấu hình AI mới"), this)),
      add_prompt_button_(new QPushButton(QStringLiteral("➕ Thêm cấu hình AI theo Prompt"), this)),
      close_button_(new QPushButton(QStringLiteral("Đóng"), this)),
      save_button_(new QPushButton(QStringLiteral("💾 Lưu cấu hình"), this)),
      run_button_(new QPushButton(QStringLiteral("▶  Chạy AI phân tích"), this))
{
    setWindowTitle(QStringLiteral("Cấu hình AI Phân tích"));
    resize(560, 620);
    // The two corner buttons share the tab row with the tabs: kept compact.
    setStyleSheet(settings_dialog_style_sheet() +
                  QStringLiteral("#addTabBtn { padding: 3px 6px; font-size: 11px; }"));

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("🧠  Cấu hình AI Phân tích"), this);
    heading->setObjectName(QStringLiteral("title"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto* hint = new QLabel(QStringLiteral("AI đọc nội dung từng ô ở CỘT NGUỒN rồi điền vào CỘT KẾT QUẢ. Mỗi tab là 1 "
                                           "bộ cấu hình độc lập — loại 'Cấu hình AI' chọn 1 tiêu chí khớp nhất trong "
                                           "danh sách; loại 'AI Prompt' trả kết quả tự do theo Prompt bạn mô tả."),
                            this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* corner = new QWidget(tabs_);
    auto* corner_layout = new QHBoxLayout(corner);
    corner_layout->setContentsMargins(0, 0, 0, 2);
    corner_layout->setSpacing(4);
    add_criteria_button_->setObjectName(QStringLiteral("addTabBtn"));
    add_prompt_button_->setObjectName(QStringLiteral("addTabBtn"));
    corner_layout->addWidget(add_criteria_button_);
    corner_layout->addWidget(add_prompt_button_);
    tabs_->setCornerWidget(corner, Qt::TopRightCorner);
    tabs_->setTabsClosable(true);
    tabs_->tabBar()->setElideMode(Qt::ElideNone);
    layout->addWidget(tabs_, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    close_button_->setObjectName(QStringLiteral("cancelBtn"));
    save_button_->setObjectName(QStringLiteral("saveBtn"));
    run_button_->setObjectName(QStringLiteral("saveBtn"));
    bottom->addWidget(close_button_);
    bottom->addWidget(save_button_);
    bottom->addWidget(run_button_);
    layout->addLayout(bottom);

    // load_analysis_config gives at least one tab, so index 0 exists for the lines below. add_tab
    // selects what it adds, hence the step back to the first.
    for (const AnalysisTab& tab : load_analysis_config())
        add_tab(tab);
    tabs_->setCurrentIndex(0);
    // The first tab stays: it has no close button.
    tabs_->tabBar()->setTabButton(0, QTabBar::LeftSide, nullptr);
    // The style decides on which side a close button sits, so both sides are cleared.
    tabs_->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);

    // Enter saves; it never starts a run, which spends the key's quota and writes cells.
    set_enter_button(*this, save_button_);

    connect(add_criteria_button_, &QPushButton::clicked, this, [this] { add_tab(AnalysisTab()); });
    connect(add_prompt_button_, &QPushButton::clicked, this, [this] {
        AnalysisTab tab;
        tab.mode = QString::fromLatin1(MODE_PROMPT);
        add_tab(tab);
    });
    connect(tabs_, &QTabWidget::tabCloseRequested, this, [this](int index) { close_tab(index); });
    connect(close_button_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_button_, &QPushButton::clicked, this, [this] { save(); });
    connect(run_button_, &QPushButton::clicked, this, &AnalysisDialog::run_current);
}

AnalysisTabPage* AnalysisDialog::page(int index) const { return qobject_cast<AnalysisTabPage*>(tabs_->widget(index)); }

// The page goes in with an empty caption and tab.name is not used: renumber makes the caption from
// the mode and the position.
AnalysisTabPage* AnalysisDialog::add_tab(const AnalysisTab& tab)
{
    auto* page = new AnalysisTabPage(tab, columns_, tabs_);
    tabs_->setCurrentIndex(tabs_->addTab(page, QString()));
    renumber();
    return page;
}

// Refuses index 0 whatever the caller, so run_current has a page to read. The settings file keeps
// the closed tab until the next save or run writes the list again.
bool AnalysisDialog::close_tab(int index)
{
    if (index <= 0 || index >= tabs_->count())
        return false;
    const QString caption = tabs_->tabText(index);
    if (!host_.prompts().question(this, QStringLiteral("Xóa tab"),
                                  QStringLiteral("Xóa tab '%1'? Cấu hình của tab này sẽ mất nếu chưa lưu.").arg(caption),
                                  Prompts::SafeAnswer::No))
        return false;
    QWidget* gone = tabs_->widget(index);
    // removeTab takes the page out without deleting it. deleteLater frees it once control is back
    // in the event loop, after the tab bar's close signal has been handled.
    tabs_->removeTab(index);
    gone->deleteLater();
    renumber();
    return true;
}

// Counts the two kinds apart, in tab order: criteria, prompt, criteria gives "Cấu hình AI 1", "AI
// Prompt 1", "Cấu hình AI 2". Closing the first of two prompt tabs turns "AI Prompt 2" into "AI
// Prompt 1".
void AnalysisDialog::renumber()
{
    int criteria = 0;
    int prompts = 0;
    for (int i = 0; i < tabs_->count(); ++i) {
        const bool prompt = page(i)->is_prompt();
        tabs_->setTabText(i, prompt ? PROMPT_CAPTION + QString::number(++prompts)
                                    : CRITERIA_CAPTION + QString::number(++criteria));
    }
}

// Keeps the order of the tab bar, so that run_current can use the current index as the position in
// this list.
std::vector<AnalysisTab> AnalysisDialog::read_tabs() const
{
    std::vector<AnalysisTab> out;
    for (int i = 0; i < tabs_->count(); ++i)
        out.push_back(page(i)->value(tabs_->tabText(i)));
    return out;
}

// Stops at the first tab that breaks a rule, so the file is written only when every tab passes
// check_tab. A column missing from the table does not block a save.
bool AnalysisDialog::save()
{
    const std::vector<AnalysisTab> tabs = read_tabs();
    for (const AnalysisTab& tab : tabs) {
        const QString problem = check_tab(tab);
        if (!problem.isEmpty()) {
            host_.prompts().warning(this, QStringLiteral("Lỗi ở tab '%1'").arg(tab.name), problem);
            return false;
        }
    }
    if (!save_analysis_config(tabs))
        return false;
    host_.prompts().information(this, QStringLiteral("Đã lưu"), QStringLiteral("Đã lưu cấu hình AI Phân tích."));
    return true;
}

// Starts the current tab once three checks pass: no analysis still running, the tab's own rules,
// and its columns. A problem in another tab does not hold the run back.
void AnalysisDialog::run_current()
{
    // One run at a time: a stopped run gives its request up at once, but may still be ending.
    if (host_.feature_state().get<LongRuns>().running_of_kind(ANALYSIS_KIND)) {
        host_.prompts().information(this, QStringLiteral("Đang chạy"),
                                    QStringLiteral("AI Phân tích đang chạy. Hãy chờ xong hoặc bấm \"⛔ Dừng lại\" rồi "
                                                   "chạy lại."));
        return;
    }
    const std::vector<AnalysisTab> tabs = read_tabs();
    // A reference into the local list. What outlives this call needs a copy, which start_run takes
    // for its end callback.
    const AnalysisTab& tab = tabs[std::size_t(tabs_->currentIndex())];
    QString problem = check_tab(tab);
    // Asks the live table, which may have lost a column since the pickers were filled, as the
    // dialog is not modal.
    if (problem.isEmpty())
        problem = check_tab_columns(tab, host_.df_main().columns());
    if (!problem.isEmpty()) {
        host_.prompts().warning(this, QStringLiteral("Lỗi ở tab '%1'").arg(tab.name), problem);
        return;
    }
    // Stores the tabs as they stand, the others without check_tab. The run goes on whether or not
    // the file could be written.
    save_analysis_config(tabs);
    if (tab.is_prompt())
        run_prompt(tab);
    else
        run_criteria(tab);
}

QString AnalysisDialog::saved_key_or_warning()
{
    const QString api_key = ai::get_saved_api_key(host_.secret_store());
    if (api_key.isEmpty())
        host_.prompts().warning(this, QStringLiteral("Thiếu API key"),
                                QStringLiteral("Chưa cấu hình API key AI.\nMở box CẤU HÌNH -> '🔑 API Key AI' để "
                                               "lấy & lưu key trước."));
    return api_key;
}

// Ticked indexes that the table does not have are left out; the host's order is kept.
std::vector<CandidateTable::RowIndex> AnalysisDialog::ticked_rows() const
{
    const CandidateTable& table = host_.df_main();
    std::vector<CandidateTable::RowIndex> rows;
    for (const CandidateTable::RowIndex row : host_.get_checked_row_indexes())
        if (table.has_row(row))
            rows.push_back(row);
    return rows;
}

// Works on the ticked rows, or on the whole table once the user agrees. Rows with a filled target
// are skipped, so running again sends just what is still open. The key is fetched first, so that
// nobody answers questions about rows for a run that cannot start.
void AnalysisDialog::run_criteria(const AnalysisTab& tab)
{
    Prompts& prompts = host_.prompts();
    const QString api_key = saved_key_or_warning();
    if (api_key.isEmpty())
        return;
    const CandidateTable& table = host_.df_main();
    std::vector<CandidateTable::RowIndex> rows = ticked_rows();
    if (rows.empty()) {
        if (!prompts.question(this, QStringLiteral("Chạy AI phân tích"),
                              QStringLiteral("Bạn chưa tick dòng nào.\nChạy phân tích cho TẤT CẢ các dòng có dữ liệu ở "
                                             "cột '%1'?")
                                  .arg(tab.source_col), Prompts::SafeAnswer::No))
            return;
        rows = table.row_indexes();
    }
    ItemSelection selection = select_items(table, rows, tab.source_col, tab.target_col, true);
    if (selection.items.empty()) {
        prompts.information(this, QStringLiteral("Không có dòng nào cần phân tích"),
                            QStringLiteral("Trong %1 dòng đã chọn:\n- %2 dòng ĐÃ CÓ kết quả ở cột '%3' (bỏ qua)\n"
                                           "- %4 dòng trống dữ liệu nguồn ở cột '%5' (bỏ qua)\n\n"
                                           "Muốn phân tích lại dòng nào, hãy xóa nội dung ô kết quả của dòng đó trước.")
                                .arg(QString::number(selection.considered), QString::number(selection.skipped_done),
                                     tab.target_col, QString::number(selection.skipped_empty), tab.source_col));
        return;
    }
    // Asked when the run will cover fewer rows than were chosen. With nothing skipped it starts
    // straight away.
    if (selection.skipped_done + selection.skipped_empty > 0 &&
        !prompts.question(this, QStringLiteral("Xác nhận chạy AI"),
                          QStringLiteral("Sẽ phân tích %1 dòng (tự bỏ qua %2 dòng đã có kết quả và %3 dòng trống "
                                         "nguồn).\nTiếp tục?")
                              .arg(selection.items.size())
                              .arg(selection.skipped_done)
                              .arg(selection.skipped_empty), Prompts::SafeAnswer::No))
        return;

    // The worker takes its own copy of the items. The original moves into start_run and is kept
    // for the end of the run, where write_results checks the ids against it.
    auto worker =
        std::make_shared<ai::AiAnalyzeWorker>(ai::AiService::from_system(), api_key, selection.items, tab.criteria);
    start_run(worker, tab, std::move(selection.items),
              {QStringLiteral("🤖 AI đang phân tích..."), QStringLiteral("Đang chạy AI Phân tích"),
               QStringLiteral("AI không trả về kết quả hợp lệ nào (không khớp tiêu chí)."),
               QStringLiteral("Lỗi AI Phân tích"), QStringLiteral("Phân tích xong"),
               QStringLiteral("AI đã phân tích và điền kết quả vào cột '%1' cho %2/%3 dòng."), false});
}

// Needs ticked rows: with none it stops instead of offering the whole table. Rows with a filled
// target are sent too, and a non-blank answer overwrites that cell.
void AnalysisDialog::run_prompt(const AnalysisTab& tab)
{
    Prompts& prompts = host_.prompts();
    const QString api_key = saved_key_or_warning();
    if (api_key.isEmpty())
        return;
    const CandidateTable& table = host_.df_main();
    std::vector<CandidateTable::RowIndex> rows = ticked_rows();
    if (rows.empty()) {
        prompts.information(this, QStringLiteral("Chưa chọn ứng viên"),
                            QStringLiteral("Hãy tick chọn ít nhất 1 ứng viên trên lưới rồi chạy lại — AI theo Prompt "
                                           "chỉ xử lý đúng các dòng bạn chọn."));
        return;
    }
    ItemSelection selection = select_items(table, rows, tab.source_col, tab.target_col, false);
    if (selection.items.empty()) {
        prompts.information(this, QStringLiteral("Không có dòng nào để xử lý"),
                            QStringLiteral("%1 dòng đã chọn đều TRỐNG dữ liệu ở cột nguồn '%2'.")
                                .arg(QString::number(selection.considered), tab.source_col));
        return;
    }

    auto worker = std::make_shared<ai::AiPromptWorker>(ai::AiService::from_system(), api_key, selection.items, tab.prompt);
    // The final true makes write_results pass over blank answers. A criteria run passes false,
    // since its keep() lets through nothing but listed criteria, which are not blank.
    start_run(worker, tab, std::move(selection.items),
              {QStringLiteral("🤖 AI đang xử lý theo Prompt..."), QStringLiteral("Đang chạy AI theo Prompt"),
               QStringLiteral("AI không trả về kết quả hợp lệ nào."),
               QStringLiteral("Lỗi AI theo Prompt"), QStringLiteral("Xử lý xong"),
               QStringLiteral("AI đã xử lý và điền kết quả vào cột '%1' cho %2/%3 dòng."), true});
}

// Starts the worker as a long run and opens the progress box for it. The work lambda fills the
// outcome on the run's thread, and the end callback reads it when the run is over. If no run was
// started, no box is shown.
void AnalysisDialog::start_run(std::shared_ptr<const ai::AiBatchWorker> worker, const AnalysisTab& tab,
                               std::vector<AnalysisItem> items, const RunTexts& texts)
{
    // Shared by both lambdas, so it lives on even if the dialog goes away during the run.
    auto outcome = std::make_shared<ai::BatchOutcome>();
    const int item_count = int(items.size());
    // The dialog deletes itself on close, perhaps before the run ends. The pointer is then null
    // and the callback leaves the table alone.
    const QPointer<AnalysisDialog> self(this);
    LongRun* run = start_long_run(
        host_, run_options(texts.progress_title),
        [worker, outcome](RunControl& control) { *outcome = worker->run(control); },
        [self, tab, items = std::move(items), texts, outcome](const RunEnd& end) {
            if (self)
                self->end_run(tab, items, *outcome, end, texts);
        });
    if (!run)
        return;

    progress_ = new QProgressDialog(texts.progress_label, QStringLiteral("⛔ Dừng lại"), 0, 100, this);
    progress_->setWindowTitle(texts.progress_title);
    widen_progress_box(*progress_);
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setMinimumDuration(0);
    // Otherwise Qt would reset and hide the box when the value reaches the maximum; here end_run
    // closes it.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setAttribute(Qt::WA_DeleteOnClose);
    progress_->setValue(0);
    progress_->show();
    // QProgressDialog also emits canceled when it is closed from its title bar, so that asks for a
    // stop too. The outcome is still reported by end_run, once the run has ended.
    connect(progress_, &QProgressDialog::canceled, run, &LongRun::request_stop);
    // Enter must not stop a run by chance: its finished batches would be dropped.
    if (auto* stop = progress_->findChild<QPushButton*>()) {
        stop->setAutoDefault(false);
        stop->setDefault(false);
    }

    connect(run, &LongRun::step_shown, this, [this, item_count](int number, int total, const QString& what) {
        if (!progress_ || total <= 0)
            return;
        // `what` goes in last, because a later arg() would take a percent sign followed by a digit
        // in it for a place marker.
        progress_->setLabelText(QStringLiteral("🤖 %1 %2/%3: %4").arg(BATCH_LABEL).arg(number).arg(total).arg(what));
        // Last: a modal progress dialog handles pending events while it updates.
        progress_->setValue(int(qint64(number - 1) * BATCH_SIZE * 100 / item_count));
    });
}

// Closes the box, then sorts the end into failure, success or stop. The error is tested first,
// because a run that ended with one may have left `outcome` at its default, Stopped. A stop
// pressed after the last batch went through still finds Finished, and the results are written.
void AnalysisDialog::end_run(const AnalysisTab& tab, const std::vector<AnalysisItem>& items,
                             const ai::BatchOutcome& outcome, const RunEnd& end, const RunTexts& texts)
{
    close_progress();
    if (!end.error.isEmpty() || outcome.kind == ai::BatchOutcome::Kind::Failed) {
        host_.set_progress(0);
        host_.prompts().critical(this, texts.failed_title, end.error.isEmpty() ? outcome.message : end.error);
        return;
    }
    if (outcome.kind == ai::BatchOutcome::Kind::Finished) {
        finish_run(tab, items, outcome.results, texts);
        return;
    }
    host_.set_progress(0, QStringLiteral("Đã dừng"));
    // Results are written only when every batch went through: the finished batches are
    // dropped, and the message says how far the run got.
    host_.prompts().warning(
        this, QStringLiteral("Đã dừng"),
        QStringLiteral("Tiến trình chạy AI đã được dừng theo yêu cầu của bạn.\n%1\nĐã xong %2/%3 lô (%4/%5 dòng) nhưng "
                       "chưa ghi kết quả nào: kết quả chỉ được ghi khi chạy xong tất cả các lô.")
            .arg(stopped_line(run_options(texts.progress_title), end))
            .arg(outcome.batches_done)
            .arg(ai::AiBatchWorker::batch_count(int(items.size())))
            .arg(outcome.items_done)
            .arg(items.size()));
}

// Writes the results, saves the database and then journals the run; without a single kept answer
// it touches nothing. Unknown ids and skipped blank answers are not counted as written, so the
// closing message shows both numbers, such as 240/250.
void AnalysisDialog::finish_run(const AnalysisTab& tab, const std::vector<AnalysisItem>& items,
                                const QMap<QString, QString>& results, const RunTexts& texts)
{
    if (results.isEmpty()) {
        host_.prompts().warning(this, QStringLiteral("Không có kết quả"), texts.no_result);
        return;
    }
    // Made before write_results changes the cells, since the journal entry serves to undo the run.
    // record() comes after a good save, so a failed one leaves no entry.
    const BatchRecorder batch(host_.df_main(), host_.db_path(), BatchKind::AiAnalysis, {run_description(tab)});
    const int written = write_results(host_.df_main(), tab.target_col, results, items, texts.skip_blank_results);
    // With no cell written there is nothing to save or journal, but the closing message still
    // appears, with 0 rows.
    if (written > 0) {
        QString error;
        if (!host_.save_database(true, &error)) {
            host_.set_progress(0);
            report_save_failure(host_, error);
            return;
        }
        batch.record();
    }
    host_.set_progress(100, QStringLiteral("Hoàn tất"));
    host_.prompts().information(this, texts.done_title,
                                texts.done_text.arg(tab.target_col, QString::number(written),
                                                    QString::number(items.size())));
}

// Closing the box emits canceled, but the outcome is already in hand by then, so the stop request
// changes nothing.
void AnalysisDialog::close_progress()
{
    if (progress_)
        progress_->close();
}

// Opens the dialog beside the window without blocking it. A table with no columns is turned away
// first, as the pickers would have nothing to offer.
void run(HostWindow& app)
{
    if (app.df_main().column_count() == 0) {
        app.prompts().information(app.widget(), QStringLiteral("Cấu hình AI Phân tích"),
                                  QStringLiteral("Chưa có dữ liệu (chưa có cột nào) để cấu hình."));
        return;
    }
    auto* dialog = new AnalysisDialog(app, app.df_main().columns(), app.widget());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    app.show_nonmodal_dialog(dialog);
}

} // namespace cauhinh6
