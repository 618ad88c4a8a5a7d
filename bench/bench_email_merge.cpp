// Merging an e-mail template with every row of the benchmark table: the recipient
// records a send button builds before it hands the mails over (addresses, merged subject
// and body, fixed attachments and the per-row attachment looked up on disk).
//   bench_email_merge [rows]   (10,000 by default)
#include "candidate_data.h"
#include "email/email_merge.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
// Builds a candidate table and a folder of attachment files, then times recipients_at over all row
// positions, with the setup kept outside the timed part. The template and the files on disk share
// one folder and one naming rule, so both must change together for the per-row lookup to find
// anything. CPU and wall times are collected per run and reported as medians; the odd run count
// gives a true middle value.
constexpr int RUNS = 9;

// Counts the calling thread alone, so work that a merge handed to other threads would show in the
// wall time but not here.
double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

EmailTemplate benchmark_template(const QString& folder)
{
    EmailTemplate t;
    t.to_col = QStringLiteral("Email");
    t.name_col = QStringLiteral("Họ và tên");
    t.gender_col = QStringLiteral("Giới tính");
    t.subject = QStringLiteral("Thư mời phỏng vấn - {{Họ và tên}} - vị trí {{Vị trí ứng tuyển}}");
    t.body = QStringLiteral(
        "Kính gửi {{ Họ và tên }},\n\n"
        "Phòng Nhân sự trân trọng mời Anh/Chị tham gia phỏng vấn vị trí {{Vị trí ứng tuyển}} thuộc phòng "
        "{{Phòng ban}} vào ngày {{Ngày phỏng vấn}}. Người phỏng vấn: {{Người phỏng vấn}}.\n\n"
        "Thông tin chúng tôi đã nhận: ngày sinh {{Ngày sinh}}, số điện thoại {{Số điện thoại}}, trình độ "
        "{{Trình độ}} ({{Trường}} - {{Chuyên ngành}}), kinh nghiệm {{Kinh nghiệm}}, ngoại ngữ {{Ngoại ngữ}}.\n"
        "Mức lương mong muốn: {{Mức lương mong muốn}}. Mã hồ sơ: {{Mã ứng viên}}. {{Cột không có}}\n\n"
        "Vui lòng mang theo CCCD số {{Số CCCD}} khi đến phỏng vấn.\n\nTrân trọng,\nPhòng Nhân sự");
    t.attachments = QStringList{QDir(folder).filePath(QStringLiteral("JD.pdf"))};
    // The cell text of this column plus the extension names the row's own file; main creates its
    // files from the same column.
    t.dyn_attach_col = QStringLiteral("Mã ứng viên");
    t.dyn_attach_ext = QStringLiteral("pdf");
    t.dyn_attach_folder = folder;
    return t;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    const CandidateTable table = bench::make_candidate_table(rows);

    // Every other candidate has a CV file in the attachment folder.
    QTemporaryDir folder;
    const int code = table.column_position(QStringLiteral("Mã ứng viên"));
    // Stepping by two leaves odd positions without a file, so both outcomes of the lookup are
    // timed: 10,000 rows give 5,000 passes here.
    for (int position = 0; position < table.row_count(); position += 2) {
        // Opening for writing is enough to create an empty file, and the destructor closes it at
        // the end of each pass.
        QFile f(QDir(folder.path()).filePath(table.cell_at(position, code).trimmed() + QStringLiteral(".pdf")));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
    }
    const EmailTemplate tab = benchmark_template(folder.path());
    std::vector<int> positions(std::size_t(table.row_count()));
    for (int i = 0; i < table.row_count(); ++i)
        positions[std::size_t(i)] = i;

    std::vector<double> cpu, wall;
    std::size_t records = 0, with_file = 0, chars = 0;
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double start = thread_cpu_ms();
        const std::vector<RecipientRecord> merged = recipients_at(table, tab, positions);
        // Both clocks are read before the counting below and before the merged records are freed,
        // so neither is timed.
        cpu.push_back(thread_cpu_ms() - start);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        records = merged.size();
        // Two means the fixed attachment plus the row's own file; another fixed attachment in the
        // template would change this number.
        with_file = std::size_t(std::count_if(merged.begin(), merged.end(),
                                              [](const RecipientRecord& r) { return r.attachments.size() == 2; }));
        // Reset in each run, so the printed size is that of one merge and not of all nine.
        chars = 0;
        for (const RecipientRecord& r : merged)
            chars += std::size_t(r.body.size() + r.subject.size());
    }
    // Sorted separately, so the two medians may come from different runs.
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    // QString sizes count UTF-16 units of two bytes, hence the doubling: 5,000,000 units print as
    // 10.0 MB.
    std::printf("merge %d rows: %zu recipients, %zu with their own file, %.1f MB of merged text\n", rows, records,
                with_file, double(chars) * 2 / 1e6);
    std::printf("  median of %d: %8.2f ms cpu %8.2f ms wall (target: under 200 ms for 10,000)\n", RUNS,
                cpu[cpu.size() / 2], wall[wall.size() / 2]);
    return 0;
}
