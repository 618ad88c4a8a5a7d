/*
 * Fixtures for journal tests: a known candidate table, and one method per kind of batch that
 * writes its input, queues the file choices it needs and runs the real feature on a FakeHost.
 * BatchFixture::run picks the method by kind name, so a data-driven test can go through them all.
 * Call set_table first where a batch relies on existing rows: the results and inbox batches match
 * on "Mã hồ sơ". Tables are compared as TableTexts snapshots taken before and after. The checks
 * are Qt Test macros, which on failure return only from the function they stand in.
 */
#pragma once
// Batches of every kind run for real against a FakeHost's table: the source files are
// workbooks written by openpyxl, the inbox is a folder of this test's own.
#include "actions/long_run.h"
#include "ai/extract_result_dialog.h"
#include "import/cv_import.h"
#include "import/import3.h"
#include "import/import3_config.h"
#include "import/list_import.h"
#include "import/mapping_config.h"
#include "sync/team_sync.h"
#include "sync/share_fixture.h"
#include "sync/sync_config.h"
#include "support/fake_host.h"
#include "support/temp_env.h"

#include <QDir>
#include <QPointer>
#include <QtTest>

#include <algorithm>

inline const QStringList COLUMNS{"Họ và tên", "Ngày sinh", "Số điện thoại", "Mã hồ sơ", "Kết quả", "Ghi chú"};

// Three candidates, top to bottom.
inline std::vector<QStringList> starting_rows()
{
    return {
        {"Nguyễn Văn An", "12/03/1995", "0912345678", "HS01", "", ""},
        {"Trần Thị Bình", "01/12/2000", "0987654321", "HS02", "Đạt", "gọi lại"},
        {"Lê Chi", "", "", "HS03", "", ""},
    };
}

// Imports that read files do so on a thread of their own and change the table at the
// end; their progress box closes itself and is no dialog of the feature under test.
inline void wait_for_run(FakeHost& host)
{
    // QTRY_VERIFY keeps the event loop turning while it waits, so the worker's end can reach the
    // table and the progress box can close.
    QTRY_VERIFY(host.state.get<LongRuns>().running().isEmpty());
    QTRY_VERIFY(std::none_of(host.dialogs.begin(), host.dialogs.end(), [](const QPointer<QDialog>& d) {
        return qobject_cast<RunProgressDialog*>(d.data()) != nullptr;
    }));
    // Closed dialogs leave null pointers behind; dropping them lets a test use
    // host.dialogs.isEmpty() to mean that no dialog is open.
    host.dialogs.removeAll(QPointer<QDialog>());
}

inline void set_table(FakeHost& host, const QStringList& columns, const std::vector<QStringList>& rows)
{
    host.main_table.set_columns(columns);
    for (const QStringList& r : rows)
        host.main_table.append_row(r);
    host.filtered.show_all(host.main_table);
    // Records the revision last, after the rows are in, so that filling the table does not count
    // as an unsaved change.
    host.saved_revision = host.main_table.revision();
}

// Every text of a table, by position, with its columns: what "the same table" means.
struct TableTexts {
    QStringList columns;
    QList<QStringList> rows;
    bool operator==(const TableTexts&) const = default;
};

inline TableTexts texts_of(const CandidateTable& t)
{
    TableTexts out{t.columns(), {}};
    // Goes by position, so a row that moved makes two snapshots differ even when its texts are the
    // same.
    for (int p = 0; p < t.row_count(); ++p)
        out.rows.append(t.row_texts(p));
    return out;
}

// A macro rather than a function, so that a failure is reported at the caller's line and leaves
// the caller. Each argument is evaluated once. An argument with commas inside braces needs
// parentheres of its own.
#define COMPARE_TABLES(actual, expected)                                                                               \
    do {                                                                                                               \
        const TableTexts a_ = (actual), e_ = (expected);                                                               \
        QCOMPARE(a_.columns, e_.columns);                                                                              \
        QCOMPARE(a_.rows, e_.rows);                                                                                    \
    } while (false)

class BatchFixture {
public:
    explicit BatchFixture(const TempEnv& env) : env_(env) {}

    QString file(const QString& name) const { return env_.path(QStringLiteral("sources/") + name); }

    // Two CV forms, cv_dung.xlsx and cv_em.xlsx.
    void cv_import(FakeHost& host)
    {
        ordered_json config = import_mapping::default_config(MappingKind::Cv);
        config["file_name"] = "cv";
        config["sheet_name"] = "CV";
        config["check_cell"] = "A1";
        config["check_value"] = "phiếu ứng viên";
        config["mapping"]["Họ và tên"] = "A8";
        config["mapping"]["Số điện thoại"] = "C3";
        QVERIFY(cauhinh1::save_mapping_config(config, nullptr));
        // The script finds wb and path already defined and leaves saving wb to the helper; only
        // the second workbook is saved here, next to the first.
        write(QStringLiteral("cv_dung.xlsx"), QStringLiteral(R"(
import os
def form(book, who, phone):
    ws = book.active
    ws.title = 'CV'
    ws['A1'] = 'PHIẾU ỨNG VIÊN'
    ws['A8'] = who
    ws['C3'] = phone
form(wb, 'Phạm Dũng', '0901234567')
other = Workbook()
form(other, 'Hoàng Em', '0901234568')
other.save(os.path.join(os.path.dirname(path), 'cv_em.xlsx'))
)"));
        // The answer is queued before the import starts, since the import asks for its files while
        // it runs.
        host.scripted_prompts.answer_open_files({file(QStringLiteral("cv_dung.xlsx")), file(QStringLiteral("cv_em.xlsx"))});
        import1::run_import(host);
        wait_for_run(host);
    }

    void list_import(FakeHost& host)
    {
        ordered_json config = import_mapping::default_config(MappingKind::List);
        config["sheet_name"] = "DATA";
        // Row 1 of the sheet holds the headings, so two rows are imported.
        config["start_row"] = 2;
        config["mapping"]["Họ và tên"] = "A";
        config["mapping"]["Số điện thoại"] = "B";
        config["mapping"]["Ghi chú"] = "C";
        QVERIFY(cauhinh8::save_mapping_config(config, nullptr));
        write(QStringLiteral("danh_sach.xlsx"), QStringLiteral(R"(
ws = wb.active
ws.title = 'DATA'
ws.append(['Tên', 'SĐT', 'Ghi chú'])
ws.append(['Đỗ Hà', '0911000111', 'đợt 5'])
ws.append(['Vũ Lan', '0911000222', 'đợt 5'])
)"));
        host.scripted_prompts.answer_open_file(file(QStringLiteral("danh_sach.xlsx")));
        // Nothing waits here: the tests read the table as soon as this returns.
        import2::run_import(host);
    }

    // HS01 gets a result and a note, HS02 loses its note (its result stays "Đạt"), HS03
    // gets both.
    void results_import(FakeHost& host)
    {
        import3::Import3Config cfg;
        cfg.references = {{QStringLiteral("Mã hồ sơ"), QStringLiteral("A")}};
        cfg.data_maps = {{QStringLiteral("Kết quả"), QStringLiteral("B")}, {QStringLiteral("Ghi chú"), QStringLiteral("C")}};
        QVERIFY(import3::save_import3_config(cfg));
        // None leaves HS02's note blank in the sheet, and the blank replaces "gọi lại" in the
        // table.
        write(QStringLiteral("ket_qua.xlsx"), QStringLiteral(R"(
ws = wb.active
ws.title = 'KQ'
for r in [['Mã', 'KQ', 'GC'], ['HS01', 'Đạt', 'ok'], ['HS02', 'Đạt', None], ['HS03', 'Loại', 'vắng']]:
    ws.append(r)
)"));
        host.scripted_prompts.answer_open_files({file(QStringLiteral("ket_qua.xlsx"))});
        import3::run_import(host);
        wait_for_run(host);
    }

    void ai_apply(FakeHost& host)
    {
        // The six texts follow the order of COLUMNS, so the table must have those columns. The PDF
        // is never created; its path only gives the batch a file name.
        import4::ExtractResultDialog dialog(host, host.main_table.columns(),
                                            {"Mai Giang", "05/06/1999", "0933444555", "", "", "CV gửi qua email"},
                                            &host.window, file(QStringLiteral("cv_giang.pdf")));
        dialog.apply_to_app();
    }

    // Two messages: one sets a new column "Trạng thái" (HS09 matches nobody), one sets
    // HS03's result.
    void sync_inbox(FakeHost& host)
    {
        dongbo::SyncConfig cfg;
        cfg.share_root = env_.path(QStringLiteral("share"));
        cfg.team = QStringLiteral("Team1");
        cfg.user_code = QStringLiteral("userA");
        QVERIFY(dongbo::save_sync_config(cfg));
        // The folder has to agree with the team and user code saved above, or the inbox run would
        // look elsewhere.
        const QString member = cfg.share_root + QStringLiteral("/Team1/userA");
        QVERIFY(QDir().mkpath(member));
        QVERIFY(!dongbo::write_inbox_message(member, QStringLiteral("Trạng thái"),
                                             ordered_json{{"HS01", "Đã ký"}, {"HS09", "x"}})
                     .isEmpty());
        QVERIFY(!dongbo::write_inbox_message(member, QStringLiteral("Kết quả"), ordered_json{{"HS03", "Đạt"}}).isEmpty());
        // Two cells change: HS01's in the new column and HS03's result. HS09 adds no row.
        QCOMPARE(run_inbox(host).applied, 2);
    }

    // The kinds are spelled as batch_kind_name gives them, so a test can compare the two directly.
    void run(const QString& kind, FakeHost& host)
    {
        if (kind == QLatin1String("cv_import"))
            cv_import(host);
        else if (kind == QLatin1String("list_import"))
            list_import(host);
        else if (kind == QLatin1String("results_import"))
            results_import(host);
        else if (kind == QLatin1String("ai_apply"))
            ai_apply(host);
        else if (kind == QLatin1String("sync_inbox"))
            sync_inbox(host);
        else
            QFAIL(qPrintable(kind));
    }

private:
    void write(const QString& name, const QString& script)
    {
        // mkpath also succeeds when the folder is there already, so one test can write several
        // sources.
        QVERIFY(QDir().mkpath(env_.path(QStringLiteral("sources"))));
        QString error;
        QVERIFY2(write_with_openpyxl(file(name), script, &error), qPrintable(error));
    }

    // Held by reference: the TempEnv must outlive the fixture, so tests declare it first.
    const TempEnv& env_;
};
