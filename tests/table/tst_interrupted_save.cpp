// The database save killed (SIGKILL) at random moments, many times over: whatever moment
// the kill lands on, the workbook on disk is the one before that save or the one it
// was writing, complete, and the next save still works.
//
// The saving side is this same executable started again with VARNELLE_SAVE_CHILD set: it
// saves generation after generation of one table until it is killed, and says when
// each save begins and, once it ended, which generation is on disk and how long it took.
#include "core/candidate_table.h"
#include "support/capturing_console.h"
#include "support/temp_env.h"
#include "table/column_formats.h"
#include "table/database_store.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdio>

namespace {

constexpr int ROWS = 4000;
constexpr int COLUMNS = 8;
// VARNELLE_SAVE_KILLS asks for a longer run (bench/reliability.sh).
int kill_count()
{
    const int asked = qEnvironmentVariableIntValue("VARNELLE_SAVE_KILLS");
    return asked > 0 ? asked : 30;
}

QStringList column_names()
{
    QStringList names{QStringLiteral("Thế hệ")};
    for (int c = 1; c < COLUMNS; ++c)
        names << QStringLiteral("Cột %1").arg(c);
    return names;
}

QString filler(int row, int col) { return QStringLiteral("ứng viên %1 ô %2").arg(row).arg(col); }

// The child: generation after generation until it is killed.
int run_saving_child(const QString& path)
{
    CandidateTable table;
    std::vector<QStringList> rows;
    for (int r = 0; r < ROWS; ++r) {
        QStringList row{QStringLiteral("0")};
        for (int c = 1; c < COLUMNS; ++c)
            row << filler(r, c);
        rows.push_back(row);
    }
    table.insert_rows_at_top(column_names(), rows);
    DatabaseStore store(path);
    for (int generation = 1;; ++generation) {
        for (int p = 0; p < table.row_count(); ++p)
            table.set_cell_at(p, 0, QString::number(generation));
        std::printf("saving %d\n", generation);
        std::fflush(stdout);
        QElapsedTimer timer;
        timer.start();
        if (!store.write_database_to_disk(table, ColumnFormats{}))
            return 2;
        std::printf("%d %lld\n", generation, static_cast<long long>(timer.elapsed()));
        std::fflush(stdout);
    }
}

struct ChildReport {
    int generation = 0; // the last generation saved
    qint64 save_ms = 0;
    bool saving = false; // a save had begun and not ended
};

// The last "generation milliseconds" line the child printed.
ChildReport last_report(const QByteArray& output)
{
    ChildReport report;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() != 2)
            continue;
        report.saving = parts[0] == "saving";
        if (!report.saving) {
            report.generation = parts[0].toInt();
            report.save_ms = parts[1].toLongLong();
        }
    }
    return report;
}

// The generation the workbook holds when it is whole; -1 when it is not.
int generation_on_disk(const QString& path)
{
    CapturingConsole console;
    CandidateTable table;
    DatabaseStore(path).init_database(table);
    if (!console.lines().isEmpty() || table.columns() != column_names() || table.row_count() != ROWS)
        return -1;
    const QString generation = table.cell_at(0, 0);
    for (int p = 0; p < ROWS; ++p) {
        if (table.cell_at(p, 0) != generation)
            return -1;
        // Saved newest row on top: position p holds the row made p-th from the bottom.
        for (int c = 1; c < COLUMNS; ++c)
            if (table.cell_at(p, c) != filler(ROWS - 1 - p, c) && table.cell_at(p, c) != filler(p, c))
                return -1;
    }
    return generation.toInt();
}

} // namespace

class TestInterruptedSave : public QObject {
    Q_OBJECT

private slots:
    void workbook_is_old_or_new_after_a_kill()
    {
        TempEnv env;
        const QString path = env.path(QStringLiteral("db/Database.xlsx"));
        QRandomGenerator random(20261216);
        const int kills = kill_count();
        int previous_generation = 0; // 0: no workbook yet
        qint64 save_ms = 50;
        int old_kept = 0, new_whole = 0, mid_write = 0;
        for (int kill = 0; kill < kills; ++kill) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("VARNELLE_SAVE_CHILD"), path);
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForStarted());
            // Each run lets one save finish, then is killed anywhere from there to a
            // little past the next save, most often while that save is writing.
            while (last_report(child.peek(1 << 16)).generation == 0)
                QVERIFY(child.waitForReadyRead(120000));
            if (kill == 0)
                save_ms = std::max<qint64>(last_report(child.peek(4096)).save_ms, 10);
            QThread::usleep(random.bounded(quint32(save_ms * 1300)));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(60000));
            const ChildReport report = last_report(child.readAllStandardOutput());
            const int finished = report.generation;
            if (report.saving)
                ++mid_write;

            // Each run counts its generations from 1: on disk is the last save that
            // finished (this run's, or the earlier run's when none did) or the one
            // being written when the kill came.
            const int older = finished > 0 ? finished : previous_generation;
            const int being_written = finished + 1;
            const int on_disk = generation_on_disk(path);
            QVERIFY2(on_disk == older || on_disk == being_written,
                     qPrintable(QStringLiteral("kill %1: on disk %2, last finished %3, being written %4")
                                    .arg(kill)
                                    .arg(on_disk)
                                    .arg(older)
                                    .arg(being_written)));
            ++(on_disk == older ? old_kept : new_whole);
            previous_generation = on_disk;
        }
        qInfo("%d kills, %d of them while a save was writing: %d left the workbook of the last finished "
              "save, %d the one being written; none left a damaged workbook",
              kills, mid_write, old_kept, new_whole);

        // The save after the last kill still works over whatever was left behind.
        CandidateTable table;
        table.insert_rows_at_top({QStringLiteral("Họ tên")}, {{QStringLiteral("An")}});
        QVERIFY(DatabaseStore(path).write_database_to_disk(table, ColumnFormats{}));
    }
};

int main(int argc, char** argv)
{
    const QString child_path = qEnvironmentVariable("VARNELLE_SAVE_CHILD");
    QCoreApplication app(argc, argv);
    if (!child_path.isEmpty())
        return run_saving_child(child_path);
    TestInterruptedSave test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_interrupted_save.moc"
