#pragma once
#include "actions/host_window.h"
#include "core/candidate_table.h"
#include "sync/team_sync.h"
#include "sync/sync_config.h"
#include "support/temp_env.h"
#include "table/database_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

// A team share on this machine (a folder of the test's own temporary folder, there from
// the start as a connected drive is) and the member's settings pointing at it:
// share/Team1/userA.
struct ShareFixture {
    TempEnv env;
    QString root = env.path(QStringLiteral("share"));
    QString team = QStringLiteral("Team1");
    QString user = QStringLiteral("userA");

    QString team_folder() const { return root + QLatin1Char('/') + team; }
    QString member() const { return root + QLatin1Char('/') + team + QLatin1Char('/') + user; }
    QString inbox() const { return member() + QStringLiteral("/inbox"); }
    QString snapshot() const { return member() + QStringLiteral("/snapshot.xlsx"); }

    void configure(bool auto_push = true) const
    {
        QVERIFY(QDir().mkpath(root));
        dongbo::SyncConfig cfg;
        cfg.share_root = root;
        cfg.team = team;
        cfg.user_code = user;
        cfg.auto_push = auto_push;
        QVERIFY(dongbo::save_sync_config(cfg));
    }

    // The messages waiting in the inbox, by name.
    QStringList inbox_files() const
    {
        return QDir(inbox()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // A message file written by hand (a broken one, or one with a chosen name).
    void put_message(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(inbox());
        QFile f(QDir(inbox()).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }
};

inline QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes `path` unusable as a folder: a plain file takes its place (works as root too).
inline void block_with_file(const QString& path)
{
    QDir(path).removeRecursively();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// A candidate table with the code column: rows top to bottom.
inline CandidateTable candidates(const QStringList& columns, const std::vector<QStringList>& rows)
{
    CandidateTable t;
    t.insert_rows_at_top(columns, rows);
    return t;
}

inline void write_workbook(const QString& path, const CandidateTable& table)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    DatabaseStore store(path);
    QVERIFY(store.write_database_to_disk(table, ordered_json::object()));
}

// Turns the event loop until the window's inbox run that `start` begins has ended (its
// outcome applied, its box shown); false when none ended within 20 s.
inline bool inbox_run_ends(HostWindow& host, const std::function<void()>& start)
{
    QSignalSpy ended(&dongbo::inbox_runner(host), &dongbo::InboxRunner::finished);
    start();
    return QTest::qWaitFor([&] { return !ended.isEmpty(); }, 20000);
}

// One inbox run as the window makes it (read in a worker, applied here), waited for.
inline dongbo::InboxRun run_inbox(HostWindow& host)
{
    dongbo::InboxRun outcome;
    const bool ended = inbox_run_ends(host, [&] {
        dongbo::inbox_runner(host).start(host, [&outcome](const dongbo::InboxRun& run) { outcome = run; });
    });
    if (!ended)
        qWarning("the inbox run did not end");
    return outcome;
}
