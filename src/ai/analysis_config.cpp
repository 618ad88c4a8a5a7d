/*
 * Holds the rules of column analysis that need no window: tab settings as JSON, checks of a tab,
 * choice of rows, wording of prompts and the writing of answers into the table. A run uses them in
 * that order, with a prompt built for each batch and write_results at the end. The row index ties
 * both ends together: it goes out as the JSON key of a text and comes back as the key of its
 * result. The functions keep no state between calls.
 */
#include "ai/analysis_config.h"

#include "core/console.h"
#include "core/settings_file.h"
#include "settings/settings_registry.h"

#include <QSet>

namespace cauhinh6 {

namespace {

QString config_path() { return settings_path(QString::fromLatin1(ANALYSIS_CONFIG_FILE)); }

// A value that is not an object gives a default tab, and a mode other than "prompt" reads as
// criteria.
AnalysisTab tab_from_json(const ordered_json& j)
{
    AnalysisTab tab;
    if (!j.is_object())
        return tab;
    tab.name = json_text(j, "name", tab.name);
    if (json_text(j, "mode") == QLatin1String(MODE_PROMPT))
        tab.mode = QString::fromLatin1(MODE_PROMPT);
    tab.source_col = json_text(j, "source_col");
    tab.target_col = json_text(j, "target_col");
    if (const auto it = j.find("criteria"); it != j.end())
        for (const QString& c : json_text_list(*it))
            if (!c.trimmed().isEmpty())
                tab.criteria << c;
    tab.prompt = json_text(j, "prompt");
    return tab;
}

ordered_json tab_to_json(const AnalysisTab& tab)
{
    ordered_json criteria = ordered_json::array();
    for (const QString& c : tab.criteria)
        criteria.push_back(to_std(c));
    return ordered_json{{"name", to_std(tab.name)},         {"mode", to_std(tab.mode)},
                        {"source_col", to_std(tab.source_col)}, {"target_col", to_std(tab.target_col)},
                        {"criteria", std::move(criteria)},   {"prompt", to_std(tab.prompt)}};
}

// A JSON string as the prompts write it: non-ASCII as it is.
QString json_string(const QString& text)
{
    // The replace handler puts U+FFFD where bytes are not valid UTF-8; the default handler would
    // throw. Quotes and line breaks in a cell come out escaped, so they cannot break the JSON
    // inside the prompt.
    return QString::fromStdString(
        ordered_json(text.toStdString()).dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

QString criteria_array(const QStringList& criteria)
{
    QStringList parts;
    for (const QString& c : criteria)
        parts << json_string(c);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Rows 12 and 15 give {"12": "...", "15": "..."}, in batch order. The keys are row indexes, which
// write_results turns back into numbers.
QString batch_object(const std::vector<AnalysisItem>& batch)
{
    QStringList members;
    for (const AnalysisItem& item : batch)
        members << json_string(QString::number(item.row)) + QStringLiteral(": ") + json_string(item.text);
    return QLatin1Char('{') + members.join(QStringLiteral(", ")) + QLatin1Char('}');
}

const QString NO_MARKDOWN = QStringLiteral("- KHÔNG giải thích, KHÔNG markdown, KHÔNG ```json - chỉ trả về JSON thuần.");

} // namespace

std::vector<AnalysisTab> load_analysis_config()
{
    const settings_file::ReadResult r = settings_file::read(config_path());
    if (r.exists && !r.ok)
        console_line(QStringLiteral("Lỗi đọc cấu hình AI Phân tích: %1").arg(r.error));
    if (r.ok && r.value.is_object()) {
        const ordered_json& top = r.value;
        // Having "tabs" rules out the older form: if it is empty or not an array, the default tab
        // at the end is used, even with a top-level source_col beside it.
        if (const auto tabs = top.find("tabs"); tabs != top.end()) {
            std::vector<AnalysisTab> out;
            if (tabs->is_array())
                for (const ordered_json& t : *tabs)
                    out.push_back(tab_from_json(t));
            if (!out.empty())
                return out;
        } else if (top.contains("source_col")) {
            AnalysisTab tab = tab_from_json(top);
            tab.name = AnalysisTab().name;
            return {tab};
        }
    }
    return {AnalysisTab()};
}

bool save_analysis_config(const std::vector<AnalysisTab>& tabs)
{
    ordered_json list = ordered_json::array();
    for (const AnalysisTab& tab : tabs)
        list.push_back(tab_to_json(tab));
    QString error;
    // The object holds "tabs" alone, so saving after a load of the older form moves its settings
    // into the tab list.
    if (settings_file::write(config_path(), ordered_json{{"tabs", std::move(list)}}, &error))
        return true;
    console_line(QStringLiteral("Lỗi lưu cấu hình AI Phân tích: %1").arg(error));
    return false;
}

QString check_tab(const AnalysisTab& tab)
{
    // A prompt tab may name one column as both source and target, which overwrites the source; a
    // criteria tab may not.
    if (tab.is_prompt()) {
        if (tab.prompt.trimmed().isEmpty())
            return QStringLiteral("Hãy nhập nội dung Prompt cho AI (mô tả cách xử lý / định dạng kết quả).");
        if (tab.source_col.isEmpty())
            return QStringLiteral("Hãy chọn cột nguồn cho AI đọc.");
        if (tab.target_col.isEmpty())
            return QStringLiteral("Hãy chọn cột trả kết quả.");
        return {};
    }
    if (tab.criteria.isEmpty())
        return QStringLiteral("Hãy nhập ít nhất 1 tiêu chí (mỗi dòng 1 tiêu chí).");
    if (tab.target_col.isEmpty())
        return QStringLiteral("Hãy chọn cột trả kết quả.");
    if (tab.source_col == tab.target_col)
        return QStringLiteral("Cột nguồn và cột kết quả phải KHÁC nhau (nếu trùng, kết quả sẽ đè mất dữ liệu nguồn).");
    return {};
}

QString check_tab_columns(const AnalysisTab& tab, const QStringList& columns)
{
    if (!columns.contains(tab.source_col))
        return QStringLiteral("Cột nguồn '%1' không có trong database. Hãy chọn lại cột cho AI đọc.").arg(tab.source_col);
    if (!columns.contains(tab.target_col))
        return QStringLiteral("Cột kết quả '%1' không có trong database. Hãy chọn lại cột trả kết quả - AI chỉ ghi vào "
                              "cột bạn đã chọn.")
            .arg(tab.target_col);
    return {};
}

QString run_description(const AnalysisTab& tab)
{
    return QStringLiteral("%1: cột '%2' → cột '%3'").arg(tab.name, tab.source_col, tab.target_col);
}

bool is_blank(const QString& value)
{
    const QString v = value.trimmed().toLower();
    return v.isEmpty() || v == QLatin1String("nan") || v == QLatin1String("none");
}

// A row is counted once: `considered` equals the items plus both skip counts. The source is tested
// first, so a row with a blank source and a filled target counts as skipped_empty. Of 10 rows with
// `skip_done`, 3 without a source and 2 others already filled leave 5 items.
ItemSelection select_items(const CandidateTable& table, const std::vector<CandidateTable::RowIndex>& rows,
                           const QString& source_col, const QString& target_col, bool skip_done)
{
    ItemSelection s;
    for (const CandidateTable::RowIndex row : rows) {
        ++s.considered;
        const QString source = table.cell(row, source_col);
        if (is_blank(source)) {
            ++s.skipped_empty;
            continue;
        }
        if (skip_done && !is_blank(table.cell(row, target_col))) {
            ++s.skipped_done;
            continue;
        }
        s.items.push_back({row, source});
    }
    return s;
}

// Asks for one JSON object from id to criterion, the form AiBatchWorker::run walks through. It
// demands the criterion word for word because AiAnalyzeWorker drops a value that is not in its
// list.
QString criteria_prompt(const QStringList& criteria, const std::vector<AnalysisItem>& batch)
{
    return QStringList{
        QStringLiteral("Bạn là công cụ phân loại hồ sơ ứng viên."),
        QStringLiteral("DANH SÁCH TIÊU CHÍ (chỉ được chọn NGUYÊN VĂN 1 trong các tiêu chí này):"),
        criteria_array(criteria),
        QString(),
        QStringLiteral("Dưới đây là dữ liệu cần phân tích, dạng JSON {id: nội_dung}:"),
        batch_object(batch),
        QString(),
        QStringLiteral("Với TỪNG id, đọc kỹ nội_dung và chọn 1 tiêu chí KHỚP NHẤT trong danh sách trên."),
        QStringLiteral("Trả về DUY NHẤT một JSON object {id: tiêu_chí_đã_chọn}:"),
        QStringLiteral("- Value phải là NGUYÊN VĂN 1 tiêu chí trong danh sách, không tự chế tiêu chí mới."),
        QStringLiteral("- Nội dung trống/không đủ thông tin thì chọn tiêu chí phù hợp nhất với việc không có kinh "
                       "nghiệm (nếu có trong danh sách), ngược lại để \"\"."),
        NO_MARKDOWN,
    }
        .join(QLatin1Char('\n'));
}

// The user's text goes in as it stands, between fixed lines that ask for an {id: result} object.
// The doubled backslash below leaves a visible \n in the prompt, which is the JSON escape for a
// line break.
QString prompt_tab_prompt(const QString& prompt, const std::vector<AnalysisItem>& batch)
{
    return QStringList{
        QStringLiteral("Bạn là công cụ xử lý dữ liệu hồ sơ ứng viên."),
        QStringLiteral("YÊU CẦU XỬ LÝ (do người dùng đặt ra — làm theo ĐÚNG yêu cầu/định dạng này):"),
        prompt,
        QString(),
        QStringLiteral("Dưới đây là dữ liệu nguồn cần xử lý, dạng JSON {id: nội_dung}:"),
        batch_object(batch),
        QString(),
        QStringLiteral("Với TỪNG id, đọc kỹ nội_dung và tạo kết quả theo đúng YÊU CẦU XỬ LÝ trên."),
        QStringLiteral("Trả về DUY NHẤT một JSON object {id: kết_quả}:"),
        QStringLiteral("- Value là chuỗi kết quả cho id đó (có thể gồm nhiều dòng, ngăn cách bằng \\n)."),
        QStringLiteral("- Nội dung trống/không đủ thông tin để xử lý thì để \"\"."),
        NO_MARKDOWN,
    }
        .join(QLatin1Char('\n'));
}

int write_results(CandidateTable& table, const QString& target_col, const QMap<QString, QString>& results,
                  const std::vector<AnalysisItem>& items, bool skip_blank)
{
    // The ids come from the model, which can answer with one it was never given, so a result is
    // written only to a row that was sent.
    QSet<CandidateTable::RowIndex> sent;
    for (const AnalysisItem& item : items)
        sent.insert(item.row);
    int written = 0;
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        bool ok = false;
        // An id of " 12 " is read as row 12; "row 12" fails the conversion and is passed over.
        const CandidateTable::RowIndex row = it.key().trimmed().toInt(&ok);
        if (!ok || !sent.contains(row))
            continue;
        // Matters for prompt runs, which keep empty answers: without it an empty answer would
        // clear the target cell, or the source itself when both are one column.
        if (skip_blank && it.value().trimmed().isEmpty())
            continue;
        if (table.set_cell(row, target_col, it.value()))
            ++written;
    }
    return written;
}

} // namespace cauhinh6
