/*
 * Exercises team synchronisation over a shared folder laid out as root, team, member, with a
 * snapshot of the member's workbook and an inbox of JSON messages in the member folder. A test
 * usually builds a Member, puts messages or obstacles on the share, calls a push, an inbox run or
 * the sync button, and then compares files, table cells, console lines and message boxes. Inbox
 * runs either return their outcome through run_inbox or go through a worker, whose end has to be
 * awaited before anything is checked. State lives in the Member's share, host and console, so
 * settings, links and failures must be in place before the call under test. The later tests cover
 * the message writer and the sync button, which joins an inbox run and a push.
 */
#include "app/deferred_starts.h"
#include "core/input_limits.h"
#include "share_fixture.h"
#include "support/capturing_console.h"
#include "support/fake_host.h"
#include "sync/team_sync.h"

#include <QDateTime>
#include <QDirIterator>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// The inbox run looks candidates up by this column. Tests rename it to "Mã" to get a table that
// has rows but cannot take any message.
const QString CODE = QStringLiteral("Mã hồ sơ");
const QString NAME = QStringLiteral("Họ tên");
const QString STATUS = QStringLiteral("Trạng thái");

// A member's program: a fake window over a real database workbook, sync configured.
struct Member {
    // Declared first, so it is built before the host, which takes its workbook path from it, and
    // destroyed after the host and the console.
    ShareFixture share;
    FakeHost host;
    CapturingConsole console;

    explicit Member(bool auto_push = true, bool with_database = true)
    {
        share.configure(auto_push);
        host.main_table = candidates({CODE, NAME, STATUS}, {{QStringLiteral("HS01"), QStringLiteral("An"), {}},
                                                            {QStringLiteral("HS02"), QStringLiteral("Bình"), {}},
                                                            {QStringLiteral("HS03"), QStringLiteral("Chi"), {}}});
        // Marks the starting rows as already saved, so a test that checks is_modified() afterwards
        // sees what the inbox run did and not this setup.
        host.saved_revision = host.main_table.revision();
        // The path is set even when with_database is false. The host then names a workbook that
        // does not exist, which is the state before the first save.
        host.database_path = share.env.path(QStringLiteral("db/database.xlsx"));
        if (with_database)
            write_workbook(host.database_path, host.main_table);
    }

    // Scans from the top and returns the first row whose code is exactly equal, without trimming.
    // A stored code of " HS02 " is therefore not found by "HS02". The "<no row>" text keeps an
    // absent candidate apart from an empty cell, which many tests expect.
    QString cell(const QString& code, const QString& column) const
    {
        const CandidateTable& t = host.main_table;
        for (int p = 0; p < t.row_count(); ++p)
            if (t.cell_at(p, t.column_position(CODE)) == code)
                return t.cell_at(p, t.column_position(column));
        return QStringLiteral("<no row>");
    }

    // The team lead's side drops a message into this member's inbox.
    void lead_sends(const QString& column, const ordered_json& updates)
    {
        // QVERIFY2 returns from this helper alone. A failed write is recorded as a test failure,
        // but the calling test carries on to its next line.
        QString error;
        QVERIFY2(!dongbo::write_inbox_message(share.member(), column, updates, &error).isEmpty(), qPrintable(error));
    }
};

// Builds the object in the order given, since ordered_json keeps insertion order; the writer test
// compares the exact file text and depends on that. A repeated key would overwrite the earlier
// value here, so the duplicate key case is written as raw JSON instead.
ordered_json updates(std::initializer_list<std::pair<const char*, ordered_json>> members)
{
    ordered_json o = ordered_json::object();
    for (const auto& [k, v] : members)
        o[k] = v;
    return o;
}

// Gives the bytes of a well-formed message without going through the writer, so that a test can
// choose the file name itself, or put the content somewhere other than the inbox.
QByteArray message(const QString& column, const ordered_json& upd)
{
    ordered_json m = ordered_json::object();
    m["column"] = column.toStdString();
    m["updates"] = upd;
    return QByteArray::fromStdString(m.dump());
}

// Turns each progress call into "value text", so a whole sequence can be compared in one go: value
// 100 with text "Đồng bộ xong" becomes "100 Đồng bộ xong". Trimming drops the trailing space of a
// call without text.
QStringList progress_texts(const FakeHost& host)
{
    QStringList out;
    for (const auto& call : host.progress_calls)
        out << QStringLiteral("%1 %2").arg(call.value).arg(call.text).trimmed();
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table of rows for
// the slot of the same name. Tests build their own fixtures, so no workbook, inbox or console
// output is carried from one row to the next.
class TestSyncShare : public QObject {
    Q_OBJECT
private slots:
    // ------------------------------------------------------------ snapshot push

    void push_copies_the_workbook_with_its_times()
    {
        Member m;
        // Three days back, so a copy stamped with the time of copying cannot pass for one that
        // kept the workbook's own time.
        const QDateTime written = QDateTime::currentDateTime().addDays(-3);
        {
            // setFileTime needs an open file, and Append opens it for writing without emptying it.
            // The inner block closes the file before the push reads it.
            QFile db(m.host.database_path);
            QVERIFY(db.open(QIODevice::Append));
            QVERIFY(db.setFileTime(written, QFileDevice::FileModificationTime));
        }
        // A temporary file left by an interrupted push does not stand in the way.
        block_with_file(m.share.snapshot() + QStringLiteral(".tmp"));

        const dongbo::PushResult r = dongbo::push_snapshot(m.host, false);
        QVERIFY(r.pushed);
        QVERIFY(r.error.isEmpty());
        QCOMPARE(file_bytes(m.share.snapshot()), file_bytes(m.host.database_path));
        QCOMPARE(QFileInfo(m.share.snapshot()).lastModified(), QFileInfo(m.host.database_path).lastModified());
        // Hidden files are listed too, so the exact list also shows that the temporary file is
        // gone and that no other helper file stayed behind.
        QCOMPARE(QDir(m.share.member()).entryList(QDir::Files | QDir::Hidden), QStringList{"snapshot.xlsx"});
    }

    void push_does_nothing_when_it_should_not_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("not configured") << "not configured";
        QTest::newRow("auto push off") << "auto push off";
        QTest::newRow("no workbook yet") << "no workbook";
    }
    // In all three situations there is nothing to do, which is different from a failure: pushed is
    // false and the error stays empty, so a caller has nothing to report.
    void push_does_nothing_when_it_should_not()
    {
        QFETCH(QString, situation);
        // Two of the situations come from the constructor flags. The third needs a configured
        // Member first, whose settings are then replaced by empty ones.
        Member m(situation != QLatin1String("auto push off"), situation != QLatin1String("no workbook"));
        if (situation == QLatin1String("not configured"))
            QVERIFY(dongbo::save_sync_config(dongbo::SyncConfig{}));
        const dongbo::PushResult r = dongbo::push_snapshot(m.host, false);
        QVERIFY(!r.pushed);
        QVERIFY(r.error.isEmpty());
        // Not even the team folder exists, so the push gave up before it made any folder on the
        // share.
        QVERIFY(!QFileInfo::exists(m.share.team_folder()));
    }

    void forced_push_ignores_auto_push_off()
    {
        // The second argument of push_snapshot is the force flag. With the same settings and
        // false, the test above expects no push; with true the snapshot is written.
        Member m(false);
        QVERIFY(dongbo::push_snapshot(m.host, true).pushed);
        QCOMPARE(file_bytes(m.share.snapshot()), file_bytes(m.host.database_path));
    }

    void unreachable_share_is_an_error_for_the_caller()
    {
        Member m;
        // A plain file stands where the root folder should be, so no team or member folder can
        // exist below it.
        block_with_file(m.share.root);
        const dongbo::PushResult r = dongbo::push_snapshot(m.host, true);
        QVERIFY(!r.pushed);
        QVERIFY(!r.error.isEmpty());

        // After a save it is one console line and nothing more.
        dongbo::push_after_write(m.host);
        // The whole list is compared, so a second line would fail the test too. The reason is the
        // same text that push_snapshot returned, put behind a fixed prefix.
        QCOMPARE(m.console.lines(), QStringList{QStringLiteral("Bỏ qua đẩy snapshot: ") + r.error});
        QVERIFY(m.host.scripted_prompts.records().isEmpty());
    }

    void names_that_leave_the_team_folder_are_never_used()
    {
        Member m;
        dongbo::SyncConfig cfg = dongbo::load_sync_config();
        // The member folder is root/team/user code, so ".." would resolve to the share root itself
        // and place the snapshot and inbox outside the team folder.
        cfg.user_code = QStringLiteral("..");
        QVERIFY(dongbo::save_sync_config(cfg));
        // The push is forced, so the refusal has to come from the name and not from the auto push
        // setting. The inbox run must refuse the same name by itself, as it does not depend on a
        // push.
        QVERIFY(!dongbo::push_snapshot(m.host, true).error.isEmpty());
        QVERIFY(!run_inbox(m.host).error.isEmpty());
        QVERIFY(!QFileInfo::exists(m.share.team_folder()));

        // At start-up the failed inbox run is the guard's console line.
        QVERIFY(inbox_run_ends(m.host, [&] { run_deferred_starts(m.host); }));
        QVERIFY(m.console.lines().first().startsWith(QStringLiteral("Bỏ qua đọc inbox đồng bộ: ")));
    }

    // Someone else who writes to the share plants links that point at this machine's own
    // folders: nothing is written, read or deleted through them.
    void links_on_the_share_lead_nowhere_data()
    {
        // Which folder is a link, and where, inside the folder it points at, the inbox lands.
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("inbox_in_target");
        QTest::newRow("team folder") << "team" << "userA/inbox";
        QTest::newRow("member folder") << "member" << "inbox";
        QTest::newRow("inbox") << "inbox" << "";
    }
    void links_on_the_share_lead_nowhere()
    {
        QFETCH(QString, level);
        QFETCH(QString, inbox_in_target);
        Member m;
        // A private folder of this machine holding a settings-like JSON file, which an
        // inbox run would delete as a message without effect.
        const QString outside = m.share.env.path(QStringLiteral("private"));
        const QString victim = QDir(outside).filePath(inbox_in_target + QStringLiteral("/settings.json"));
        QVERIFY(QDir().mkpath(QFileInfo(victim).absolutePath()));
        const QByteArray settings = R"({"theme": "light"})";
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(settings);
        }
        // Picks the path that becomes the link. The levels above it stay real folders, so each row
        // tests one level: for "member" the team folder is real and the member folder is the link.
        const QString link = level == QLatin1String("team")     ? m.share.root + QLatin1Char('/') + m.share.team
                             : level == QLatin1String("member") ? m.share.member()
                                                                : m.share.inbox();
        QVERIFY(QDir().mkpath(QFileInfo(link).absolutePath()));
        // The first argument is the target and the second the name of the link. The link's parent
        // folder has to exist by now, which is why it is made just before.
        QVERIFY(QFile::link(outside, link));

        const dongbo::PushResult push = dongbo::push_snapshot(m.host, true);
        QVERIFY(!push.pushed);
        // The word "symlink" is looked for so that the test passes on the refusal it is about, not
        // on some other failure such as a folder that could not be made.
        QVERIFY2(push.error.contains(QStringLiteral("symlink")), qPrintable(push.error));
        const dongbo::InboxRun run = run_inbox(m.host);
        QCOMPARE(run.applied, 0);
        QVERIFY2(run.error.contains(QStringLiteral("symlink")), qPrintable(run.error));

        // Equal bytes show two things at once: the file still exists, and nothing has overwritten
        // it.
        QCOMPARE(file_bytes(victim), settings);
        // Looks for traces of a push at any depth of the target. The trailing star also catches
        // the temporary name snapshot.xlsx.tmp, and Hidden is needed for .probe, whose leading dot
        // hides it on Unix.
        QDirIterator written(outside, {QStringLiteral("snapshot.xlsx*"), QStringLiteral(".probe")},
                             QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QVERIFY(!written.hasNext());
    }

    void a_link_left_under_the_temporary_name_is_not_written_through()
    {
        Member m;
        const QString outside = m.share.env.path(QStringLiteral("private/notes.txt"));
        QVERIFY(QDir().mkpath(QFileInfo(outside).absolutePath()));
        {
            QFile f(outside);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("my notes");
        }
        QVERIFY(QDir().mkpath(m.share.member()));
        // Opening this name for writing would follow the link and replace the notes with workbook
        // bytes. The push must still succeed, so refusing to push because the name is taken would
        // not be enough.
        QVERIFY(QFile::link(outside, m.share.snapshot() + QStringLiteral(".tmp")));
        QVERIFY(dongbo::push_snapshot(m.host, true).pushed);
        QCOMPARE(file_bytes(outside), QByteArray("my notes"));
        QCOMPARE(file_bytes(m.share.snapshot()), file_bytes(m.host.database_path));
    }

    void a_message_that_is_a_link_is_neither_read_nor_deleted()
    {
        Member m;
        const QString outside = m.share.env.path(QStringLiteral("private/message.json"));
        QVERIFY(QDir().mkpath(QFileInfo(outside).absolutePath()));
        {
            QFile f(outside);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The target holds a perfectly valid update. If the link were followed, HS01 would
            // change and the run would count two updates instead of one.
            f.write(message(STATUS, updates({{"HS01", "Đạt"}})));
        }
        QVERIFY(QDir().mkpath(m.share.inbox()));
        // "a.json" sorts before the writer's "status_..." names, so the link comes up first and
        // the test also shows that it does not stop the message after it.
        QVERIFY(QFile::link(outside, m.share.inbox() + QStringLiteral("/a.json")));
        m.lead_sends(STATUS, updates({{"HS02", "Đã ký"}}));

        QCOMPARE(run_inbox(m.host).applied, 1);
        QCOMPARE(m.cell("HS01", STATUS), QString());
        QCOMPARE(m.cell("HS02", STATUS), QStringLiteral("Đã ký"));
        // The link keeps its name and gets no ".bad" ending: it is held back for a later run,
        // unlike a message whose content is bad.
        QCOMPARE(m.share.inbox_files(), QStringList{"a.json"});
        QVERIFY(QFileInfo::exists(outside));
        QCOMPARE(m.console.lines().size(), 1);
        QVERIFY(m.console.lines().first().startsWith(QStringLiteral("Lỗi xử lý thư inbox 'a.json' (giữ lại xử lý sau): ")));
    }

    // A reader on the share polls the snapshot while pushes replace it again and again:
    // every read is one of the two complete workbooks, never part of one.
    void reader_never_sees_a_partial_snapshot()
    {
        Member m;
        std::vector<QStringList> rows;
        // The multiplication and remainder scatter the numbers (i = 1 gives 7919, i = 2 gives
        // 15838 % 10007 = 5831), so that the rows do not compress to almost nothing inside the
        // workbook. The largest product, 29999 * 7919, still fits in an int.
        for (int i = 0; i < 30000; ++i)
            rows.push_back({QStringLiteral("HS%1").arg(i), QStringLiteral("Ứng viên số %1 %2").arg(i).arg(i * 7919 % 10007),
                            QStringLiteral("ghi chú %1").arg(i * 31)});
        const QString big_path = m.share.env.path(QStringLiteral("db/big.xlsx"));
        write_workbook(big_path, candidates({CODE, NAME, STATUS}, rows));
        const QString small_path = m.host.database_path;
        const QByteArray big = file_bytes(big_path);
        const QByteArray small = file_bytes(small_path);
        // Guards the test itself: with a tiny workbook a copy would be over so quickly that the
        // reader could hardly catch a half-written file.
        QVERIFY(big.size() > 200000);

        // Shared between the pushing thread and the reader thread, hence atomic. The reader only
        // counts; the checks are made on the test's own thread after the join.
        std::atomic<bool> done{false};
        std::atomic<int> reads{0}, partial{0};
        const QString snapshot = m.share.snapshot();
        std::thread reader([&] {
            bool last_round = false;
            while (!last_round) {
                // The flag is read before the file, not after. Once done is set, the reader
                // therefore makes one more full round, which sees the final snapshot, so there is
                // a read to count even if the thread started late.
                last_round = done.load();
                QFile f(snapshot);
                // Before the first push there is no snapshot, so a failed open is neither a read
                // nor a partial one. The continue still goes through the loop condition, so the
                // last round ends here as well.
                if (!f.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray seen = f.readAll();
                ++reads;
                // Both files were read into memory before the thread started, so a snapshot can be
                // compared byte for byte with the only two contents it may have.
                if (seen != big && seen != small)
                    ++partial;
            }
        });
        for (int i = 0; i < 60; ++i) {
            // Even rounds push the big workbook and odd rounds the small one. The last round is i
            // = 59, so the small one is what must be left at the end.
            m.host.database_path = i % 2 ? small_path : big_path;
            // A break and not a QVERIFY: the macro would return from the test while the thread is
            // still joinable, and destroying such a std::thread ends the program.
            if (!dongbo::push_snapshot(m.host, false).pushed)
                break;
        }
        // Must be set before the join, as the reader loops until it sees the flag.
        done = true;
        reader.join();
        QCOMPARE(file_bytes(snapshot), small);
        QVERIFY(reads > 0);
        QCOMPARE(partial.load(), 0);
    }

    // ------------------------------------------------------------ inbox

    void messages_apply_in_name_order_then_leave_the_inbox()
    {
        Member m;
        // Written in the opposite order of their names: the name decides.
        m.share.put_message(QStringLiteral("status_2.json"), message(STATUS, updates({{"HS01", "Đã ký"}})));
        m.share.put_message(QStringLiteral("status_1.json"),
                            message(STATUS, updates({{"HS01", "Chờ duyệt"}, {"HS02", "Chờ duyệt"}})));
        const dongbo::InboxRun run = run_inbox(m.host);
        // The count is of updates, not of messages or candidates: two from status_1.json and one
        // from status_2.json. HS01 counts twice, although its second value replaces the first.
        QCOMPARE(run.applied, 3);
        QVERIFY(run.saved);
        QCOMPARE(m.cell("HS01", STATUS), QStringLiteral("Đã ký"));
        QCOMPARE(m.cell("HS02", STATUS), QStringLiteral("Chờ duyệt"));
        QCOMPARE(m.cell("HS03", STATUS), QString());
        QCOMPARE(m.host.saves, QList<bool>{true}); // one save, with refresh
        QVERIFY(m.share.inbox_files().isEmpty());
        QVERIFY(m.console.lines().isEmpty());
    }

    void only_the_topmost_row_of_a_code_is_updated()
    {
        Member m;
        // The new row goes to the top and pushes the old HS02 from row 1 to row 2, so the same
        // code is there twice. The spaces in the cell and in the message's key differ, so they
        // match only if both sides are trimmed.
        m.host.main_table.insert_rows_at_top({CODE, NAME}, {{QStringLiteral(" HS02 "), QStringLiteral("Bình (mới)")}});
        m.lead_sends(STATUS, updates({{"  HS02", "Đạt"}, {"HS99", "Không ai"}}));
        // One update is counted: HS99 has no row and is skipped without an error.
        QCOMPARE(run_inbox(m.host).applied, 1);
        const CandidateTable& t = m.host.main_table;
        // Read by position, because cell("HS02", ...) compares exactly, would pass over " HS02 "
        // in the top row and return the older one.
        QCOMPARE(t.cell_at(0, t.column_position(STATUS)), QStringLiteral("Đạt"));
        QCOMPARE(t.cell_at(2, t.column_position(NAME)), QStringLiteral("Bình"));
        QCOMPARE(t.cell_at(2, t.column_position(STATUS)), QString());
    }

    void a_new_column_is_added_even_without_a_match()
    {
        Member m;
        // The spaces around the name are trimmed before the column is looked up or added, so the
        // new header is "Duyệt offer".
        m.lead_sends(QStringLiteral(" Duyệt offer "), updates({{"HS99", "Đã duyệt"}}));
        const dongbo::InboxRun run = run_inbox(m.host);
        QCOMPARE(run.applied, 0);
        QCOMPARE(m.host.main_table.columns().last(), QStringLiteral("Duyệt offer"));
        QCOMPARE(m.cell("HS01", QStringLiteral("Duyệt offer")), QString());
        // Nothing to save now: the column is written with the next save.
        QVERIFY(m.host.saves.isEmpty());
        QVERIFY(m.host.is_modified());
        QVERIFY(m.share.inbox_files().isEmpty());
    }

    void values_become_cell_texts_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << QByteArray("\"Đã ký\"") << QStringLiteral("Đã ký");
        QTest::newRow("whole number") << QByteArray("5") << QStringLiteral("5");
        QTest::newRow("negative") << QByteArray("-12") << QStringLiteral("-12");
        QTest::newRow("decimal") << QByteArray("5.5") << QStringLiteral("5.5");
        QTest::newRow("true") << QByteArray("true") << QStringLiteral("True");
        QTest::newRow("false") << QByteArray("false") << QStringLiteral("False");
        // A null counts as an applied update that empties the cell; it is not skipped.
        QTest::newRow("null clears") << QByteArray("null") << QString();
        QTest::newRow("list") << QByteArray("[1, \"a\"]") << QStringLiteral("[1,\"a\"]");
    }
    void values_become_cell_texts()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        Member m;
        m.host.main_table.set_cell_at(0, 2, QStringLiteral("cũ"));
        // The value is pasted into the JSON as raw bytes, so its type arrives as the row spells
        // it: 5 makes {"HS03": 5}, a number, while "\"Đã ký\"" makes a text.
        m.share.put_message(QStringLiteral("m.json"),
                            "{\"column\": \"Trạng thái\", \"updates\": {\"HS03\": " + value + "}}");
        QCOMPARE(run_inbox(m.host).applied, 1);
        QCOMPARE(m.cell("HS03", STATUS), text);
    }

    // A message whose content can never be applied is renamed out of the listing with the
    // reason, once; the others are applied as ever.
    void bad_messages_are_set_aside_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: a file one byte over the size limit
        QTest::addColumn<QString>("reason");
        // The expected reason stops right before the byte position, since the test compares the
        // beginning of the line and leaves the rest to the parser.
        QTest::newRow("cut short") << QByteArray("{\"column\": \"Trạng thái\", \"updates\": {\"HS01\": ")
                                   << QStringLiteral("JSON sai cú pháp ở byte ");
        // Deep enough to overflow the stack of anything that walks it recursively.
        const QByteArray deep = "{\"column\": \"Trạng thái\", \"updates\": {\"HS01\": " + QByteArray(65000, '[')
                                + QByteArray(65000, ']') + "}}";
        QTest::newRow("nested 65,000 deep") << deep << QStringLiteral("JSON lồng nhau quá sâu (hơn 64 tầng)");
        QTest::newRow("not an object") << QByteArray("[\"Trạng thái\"]")
                                       << QStringLiteral("nội dung không phải một đối tượng JSON");
        // The limit of 33554432 bytes is 32 * 1024 * 1024, and the file is made one byte larger,
        // which gives the 33554433 in the text. If the limit changes, this text must change with
        // it.
        QTest::newRow("too big") << QByteArray() << QStringLiteral("thư quá lớn (33554433 byte, tối đa 33554432 byte)");
    }
    void bad_messages_are_set_aside()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        Member m;
        m.share.put_message(QStringLiteral("a.json"), bytes);
        if (bytes.isEmpty()) // sparse: refused by its size, never read
            QVERIFY(QFile::resize(m.share.inbox() + QStringLiteral("/a.json"),
                                  input_limits::INBOX_MESSAGE_MAX_BYTES + 1));
        // Named to sort after a.json, so the good message is reached only if the bad one does not
        // end the run.
        m.share.put_message(QStringLiteral("b.json"), message(STATUS, updates({{"HS02", "Đạt"}})));
        const dongbo::InboxRun first = run_inbox(m.host);
        QCOMPARE(first.applied, 1);
        QCOMPARE(m.cell("HS02", STATUS), QStringLiteral("Đạt"));
        QCOMPARE(m.cell("HS01", STATUS), QString());
        // b.json was applied and deleted, while the bad message is kept under its new name, where
        // someone can still look at it.
        QCOMPARE(m.share.inbox_files(), QStringList{"a.json.bad"});
        QCOMPARE(m.console.lines().size(), 1);
        const QString line = QStringLiteral("Bỏ qua thư inbox 'a.json' (đã đổi tên thành 'a.json.bad'): ") + reason;
        QVERIFY2(m.console.lines().first().startsWith(line), qPrintable(m.console.lines().first()));

        // Never read again.
        m.console.clear();
        // "a.json.bad" no longer ends in .json, so the listing leaves it out. Without the rename
        // the same complaint would return at each run.
        const dongbo::InboxRun second = run_inbox(m.host);
        QCOMPARE(second.applied, 0);
        QVERIFY(second.error.isEmpty());
        QVERIFY(m.console.lines().isEmpty());
        QCOMPARE(m.share.inbox_files(), QStringList{"a.json.bad"});
    }

    void a_bad_message_that_cannot_be_renamed_stays_and_says_so()
    {
        Member m;
        m.share.put_message(QStringLiteral("a.json"), "[1]");
        // The taken name is a folder with something in it, so the message cannot be renamed over
        // it.
        QVERIFY(QDir().mkpath(m.share.inbox() + QStringLiteral("/a.json.bad/x"))); // the name is taken
        QCOMPARE(run_inbox(m.host).applied, 0);
        // The message stays under its own name and is not deleted. The folder does not show up in
        // this list of files.
        QCOMPARE(m.share.inbox_files(), QStringList{"a.json"});
        QCOMPARE(m.console.lines().size(), 1);
        // The line holds both reasons, the bad content first and then why the rename failed. That
        // second part comes after the compared beginning and is left open.
        QVERIFY2(m.console.lines().first().startsWith(
                     QStringLiteral("Thư inbox 'a.json' hỏng (nội dung không phải một đối tượng JSON) nhưng không đổi "
                                    "tên được thành 'a.json.bad': ")),
                 qPrintable(m.console.lines().first()));
    }

    // Bad content waits for no table: it is set aside even while the others wait.
    void bad_messages_are_set_aside_while_the_others_wait()
    {
        Member m;
        // Without the code column the good message has to wait, yet the content of both messages
        // is still examined.
        QVERIFY(m.host.main_table.rename_column(CODE, QStringLiteral("Mã")));
        m.share.put_message(QStringLiteral("a.json"), "{");
        m.lead_sends(STATUS, updates({{"HS01", "Đạt"}}));
        const dongbo::InboxRun run = run_inbox(m.host);
        // The bad message is not among those waiting, as no later state of the table could make it
        // usable.
        QCOMPARE(run.waiting, 1);
        QCOMPARE(m.share.inbox_files().size(), 2);
        QVERIFY(m.share.inbox_files().contains(QStringLiteral("a.json.bad")));
        QCOMPARE(m.console.lines().size(), 2);
        QVERIFY(m.console.lines()[0].startsWith(QStringLiteral("Bỏ qua thư inbox 'a.json' ")));
        QVERIFY(m.console.lines()[1].startsWith(QStringLiteral("Chưa áp dụng 1 thư inbox (giữ lại xử lý sau): ")));
    }

    // The rows draw the lines between the three kinds. Bad is content that is not a usable JSON
    // object, NoEffect is an object without a column or with updates of the wrong type, and Update
    // may have an empty list.
    void message_reader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("column");
        // The test sorts what it read but not this expected list, so the entries must be written
        // here in sorted order.
        QTest::addColumn<QStringList>("updates"); // code=text, in any order
        using Kind = dongbo::InboxMessage::Kind;
        QTest::newRow("updates") << QByteArray(R"({"column": " Trạng thái ", "updates": {" HS01 ": "Đạt", "HS02": 5}})")
                                 << int(Kind::Update) << "Trạng thái" << QStringList{"HS01=Đạt", "HS02=5"};
        QTest::newRow("same key twice, the last counts")
            << QByteArray(R"({"column": "S", "updates": {"HS01": "cũ", "HS02": 1, "HS01": "mới"}})") << int(Kind::Update)
            << "S" << QStringList{"HS01=mới", "HS02=1"};
        QTest::newRow("no updates") << QByteArray(R"({"column": "S"})") << int(Kind::Update) << "S" << QStringList{};
        QTest::newRow("no column") << QByteArray(R"({"updates": {"HS01": 1}})") << int(Kind::NoEffect) << ""
                                   << QStringList{};
        QTest::newRow("updates a list") << QByteArray(R"({"column": "S", "updates": [1]})") << int(Kind::NoEffect) << ""
                                        << QStringList{};
        // Here empty means a message of zero bytes. In the table of bad messages above, an empty
        // value stands for an oversized file instead.
        QTest::newRow("empty") << QByteArray() << int(Kind::Bad) << "" << QStringList{};
        QTest::newRow("a number") << QByteArray("5") << int(Kind::Bad) << "" << QStringList{};
        // The object is one level and the brackets are 65 more, which makes 66 and exceeds the
        // limit of 64. The depth counts even where the value would not have been usable as a
        // column name.
        QTest::newRow("deep in the column")
            << QByteArray("{\"column\": " + QByteArray(65, '[') + QByteArray(65, ']') + "}") << int(Kind::Bad) << ""
            << QStringList{};
        // Exactly at the limit: the message is level 1, its updates are level 2, and 62 brackets
        // bring it to 64.
        QTest::newRow("64 levels are fine")
            << QByteArray("{\"column\": \"S\", \"updates\": {\"HS01\": " + QByteArray(62, '[') + QByteArray(62, ']')
                          + "}}")
            << int(Kind::Update) << "S"
            << QStringList{QStringLiteral("HS01=") + QString(QString(62, QLatin1Char('[')) + QString(62, QLatin1Char(']')))};
    }
    void message_reader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        QFETCH(QString, column);
        QFETCH(QStringList, updates);
        // Calls the reader directly on bytes, with no file, table or host, so it shows how content
        // is classified apart from what a run then does with it.
        const dongbo::InboxMessage message = dongbo::read_inbox_message(bytes);
        QCOMPARE(int(message.kind), kind);
        QCOMPARE(message.column, column);
        QStringList read;
        for (const auto& [code, text] : message.updates)
            read << code + QLatin1Char('=') + text;
        read.sort();
        QCOMPARE(read, updates);
        // Holds in both directions: a Bad message must give a reason, and the other two kinds must
        // leave it empty.
        QCOMPARE(message.error.isEmpty(), message.kind != dongbo::InboxMessage::Kind::Bad);
    }

    // A cell holds 32,767 characters: a longer value is cut there, as the export cuts,
    // never in the middle of a character written as two units.
    void long_values_are_cut_to_a_cell_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        const QString full(32767, QLatin1Char('a'));
        QTest::newRow("at the limit") << full << full;
        QTest::newRow("over") << QString(200000, QLatin1Char('a')) << full;
        // The emoji takes two UTF-16 units, at places 32767 and 32768. A plain cut at 32767 would
        // keep half of it, so the text ends one unit earlier, at 32766.
        QTest::newRow("a pair across the cut") << QString(32766, QLatin1Char('a')) + QStringLiteral("😀b")
                                               << QString(32766, QLatin1Char('a'));
    }
    void long_values_are_cut_to_a_cell()
    {
        QFETCH(QString, value);
        QFETCH(QString, text);
        const std::string v = value.toStdString();
        // A column name is a header cell: cut alike.
        const nlohmann::json message{{"column", v}, {"updates", {{"HS01", v}}}};
        // The same long text serves as column name and as value, so one message checks both cuts.
        const dongbo::InboxMessage read = dongbo::read_inbox_message(QByteArray::fromStdString(message.dump()));
        QCOMPARE(read.column, text);
        QCOMPARE(read.updates.size(), std::size_t(1));
        QCOMPARE(read.updates.front().second, text);
        // And so it reaches the table.
        Member m;
        // The second half goes through the writer, a file and a full run, so the cut is also
        // checked in the table and not just in the parsed message.
        m.lead_sends(STATUS, updates({{"HS01", v}}));
        QCOMPARE(run_inbox(m.host).applied, 1);
        QCOMPARE(m.cell("HS01", STATUS), text);
    }

    void messages_without_effect_are_deleted_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no column") << QByteArray(R"({"updates": {"HS01": "x"}})");
        QTest::newRow("blank column") << QByteArray(R"({"column": "  ", "updates": {"HS01": "x"}})");
        QTest::newRow("updates a list") << QByteArray(R"({"column": "Trạng thái", "updates": [["HS01", "x"]]})");
        QTest::newRow("updates a text") << QByteArray(R"({"column": "Trạng thái", "updates": "HS01"})");
    }
    // These messages are valid JSON objects that ask for nothing, so they vanish without a console
    // line or a ".bad" file. That sets them apart from bad content, which is kept and reported.
    void messages_without_effect_are_deleted()
    {
        QFETCH(QByteArray, bytes);
        Member m;
        const QStringList columns = m.host.main_table.columns();
        m.share.put_message(QStringLiteral("m.json"), bytes);
        QCOMPARE(run_inbox(m.host).applied, 0);
        // The columns are compared as well, because a blank name must not end up as a new, empty
        // header.
        QCOMPARE(m.host.main_table.columns(), columns);
        QCOMPARE(m.cell("HS01", STATUS), QString());
        QVERIFY(m.share.inbox_files().isEmpty());
        QVERIFY(m.console.lines().isEmpty());
    }

    void only_json_names_are_read()
    {
        Member m;
        // The ending is compared without regard to case, so .JSON is read like .json.
        m.share.put_message(QStringLiteral("upper.JSON"), message(STATUS, updates({{"HS01", "Đạt"}})));
        // The content is a valid update for HS02, so nothing but the name keeps it out. A message
        // still being written under a temporary name is thus not picked up early.
        m.share.put_message(QStringLiteral("status_x.tmp"), message(STATUS, updates({{"HS02", "Đạt"}})));
        m.share.put_message(QStringLiteral("note.txt"), "hello");
        QCOMPARE(run_inbox(m.host).applied, 1);
        QCOMPARE(m.cell("HS01", STATUS), QStringLiteral("Đạt"));
        QCOMPARE(m.cell("HS02", STATUS), QString());
        QCOMPARE(m.share.inbox_files(), (QStringList{"note.txt", "status_x.tmp"}));
    }

    void messages_wait_while_the_table_cannot_take_them_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("reason"); // told on the console; none when sync is off
        QTest::newRow("not configured") << "not configured" << "";
        QTest::newRow("no rows") << "no rows" << "database chưa có dòng nào";
        QTest::newRow("no code column") << "no code column"
                                        << "database chưa có cột 'Mã hồ sơ' để tìm ứng viên";
    }
    // Waiting means that nothing is lost: no value is set, nothing is saved, and both files stay
    // in the inbox until a later run can apply them.
    void messages_wait_while_the_table_cannot_take_them()
    {
        QFETCH(QString, situation);
        QFETCH(QString, reason);
        Member m;
        m.lead_sends(STATUS, updates({{"HS01", "Đạt"}}));
        m.lead_sends(STATUS, updates({{"HS02", "Đạt"}}));
        if (situation == QLatin1String("not configured"))
            QVERIFY(dongbo::save_sync_config(dongbo::SyncConfig{}));
        else if (situation == QLatin1String("no rows"))
            m.host.main_table = candidates({CODE, STATUS}, {});
        else
            QVERIFY(m.host.main_table.rename_column(CODE, QStringLiteral("Mã")));
        const dongbo::InboxRun run = run_inbox(m.host);
        QCOMPARE(run.applied, 0);
        QCOMPARE(m.share.inbox_files().size(), 2);
        QVERIFY(m.host.saves.isEmpty());
        if (reason.isEmpty()) {
            // Without settings the run reports no waiting messages, although two files are there.
            QCOMPARE(run.waiting, 0);
            QVERIFY(m.console.lines().isEmpty());
        } else {
            // The count is of messages. The reason is given once for the whole batch, in the
            // result and in a single console line.
            QCOMPARE(run.waiting, 2);
            QCOMPARE(run.waiting_reason, reason);
            QCOMPARE(m.console.lines(),
                     QStringList{QStringLiteral("Chưa áp dụng 2 thư inbox (giữ lại xử lý sau): ") + reason});
        }
    }

    void messages_stay_until_their_values_are_saved()
    {
        Member m;
        m.lead_sends(STATUS, updates({{"HS01", "Đạt"}}));
        // This message matches no row and only adds a column. It shows that a message with nothing
        // applied also has to wait for a successful save when the same run changed values.
        m.lead_sends(QStringLiteral("Ghi chú"), updates({{"HS99", "x"}}));
        m.host.fail_saves = true;
        const dongbo::InboxRun failed = run_inbox(m.host);
        // The value has already been set in the table in memory, so it counts as applied even
        // though the save failed.
        QCOMPARE(failed.applied, 1);
        QVERIFY(!failed.saved);
        QCOMPARE(failed.save_error, m.host.save_error);
        QCOMPARE(m.share.inbox_files().size(), 2);
        QCOMPARE(m.console.lines(), QStringList{QStringLiteral("Chưa lưu được database, giữ lại 2 thư inbox để xử "
                                                               "lý lại: ") + m.host.save_error});

        // The next run sets the same values again and, saved, deletes the messages.
        m.host.fail_saves = false;
        const dongbo::InboxRun again = run_inbox(m.host);
        // Setting a value that is already there counts again, so repeating a message is harmless
        // and the count is 1 as before. This is what makes it possible to keep messages after a
        // failed save.
        QCOMPARE(again.applied, 1);
        QVERIFY(again.saved);
        QCOMPARE(m.cell("HS01", STATUS), QStringLiteral("Đạt"));
        QVERIFY(m.share.inbox_files().isEmpty());
    }

    void start_up_run_shows_a_count_only_when_there_is_one()
    {
        Member m;
        // The start-up run works in the background, so the test waits for its end before looking.
        // With an empty inbox it must leave the progress display untouched.
        QVERIFY(inbox_run_ends(m.host, [&] { dongbo::process_inbox_at_start(m.host); }));
        QVERIFY(m.host.progress_calls.isEmpty());
        m.lead_sends(STATUS, updates({{"HS01", "Đạt"}, {"HS02", "Đạt"}}));
        QVERIFY(inbox_run_ends(m.host, [&] { dongbo::process_inbox_at_start(m.host); }));
        // One message with two candidates gives 2: the number shown is of updates, not of files.
        QCOMPARE(progress_texts(m.host), QStringList{QStringLiteral("100 Đồng bộ: nhận 2 cập nhật trạng thái")});
    }

    // ------------------------------------------------------------ message writer

    void writer_names_and_writes_messages()
    {
        ShareFixture share;
        const QString path = dongbo::write_inbox_message(share.member(), STATUS, updates({{"HS01", "Đã ký"}, {"HS02", 5}}));
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(share.inbox()).absoluteFilePath());
        // The name consists of the date followed by two groups of six digits. The date is captured
        // for the check below, and the anchors rule out a leftover temporary ending.
        static const QRegularExpression pattern(QStringLiteral("^status_(\\d{8})_\\d{6}_\\d{6}\\.json$"));
        const auto match = pattern.match(QFileInfo(path).fileName());
        QVERIFY2(match.hasMatch(), qPrintable(path));
        const QDate day = QDate::fromString(match.captured(1), QStringLiteral("yyyyMMdd"));
        // One day of difference is allowed, since midnight may pass between the writing and this
        // check.
        QVERIFY(qAbs(day.daysTo(QDate::currentDate())) <= 1);
        // The text is compared exactly: two-space indentation, keys in the order given, Vietnamese
        // letters as they are instead of escapes, the number without quotes, and no line break at
        // the end.
        QCOMPARE(QString::fromUtf8(file_bytes(path)), QStringLiteral("{\n"
                                                                     "  \"column\": \"Trạng thái\",\n"
                                                                     "  \"updates\": {\n"
                                                                     "    \"HS01\": \"Đã ký\",\n"
                                                                     "    \"HS02\": 5\n"
                                                                     "  }\n"
                                                                     "}"));
        // The final file is alone in the inbox, so no temporary file remains next to it.
        QCOMPARE(share.inbox_files(), QStringList{QFileInfo(path).fileName()});
        // Readable by the member's program, which runs under another account.
        QVERIFY(QFileInfo(path).permissions().testFlag(QFile::ReadOther));
    }

    void message_names_sort_in_writing_order()
    {
        ShareFixture share;
        QStringList written;
        // Two hundred messages in quick succession: many share the same second, so names with a
        // time in whole seconds would collide or lose their order.
        for (int i = 0; i < 200; ++i)
            written << QFileInfo(dongbo::write_inbox_message(share.member(), STATUS, updates({{"HS01", i}}))).fileName();
        // The listing comes back in name order. Being equal to the writing order means that the
        // names are unique too, and a run applies later messages after earlier ones, so the newest
        // value wins.
        QCOMPARE(share.inbox_files(), written);
    }

    void writer_failure_leaves_nothing_behind()
    {
        ShareFixture share;
        // A file in the place of the inbox folder makes the write fail after the member folder
        // already exists.
        block_with_file(share.inbox());
        QString error;
        QVERIFY(dongbo::write_inbox_message(share.member(), STATUS, updates({{"HS01", 1}}), &error).isEmpty());
        QVERIFY(!error.isEmpty());
        // The one entry left is the blocking file itself. Folders and hidden files are listed as
        // well, so a temporary file would show up under any name.
        QCOMPARE(QDir(share.member()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{"inbox"});
    }

    // ------------------------------------------------------------ sync button

    // The inbox is read in a worker: the button's handler returns at once, the window
    // keeps handling events, and the outcome is applied on the interface thread.
    void sync_button_reads_the_inbox_in_a_worker()
    {
        Member m;
        m.lead_sends(STATUS, updates({{"HS01", "Đạt"}}));
        // The spy is attached before the button is pressed, so the end of the run cannot be
        // missed.
        QSignalSpy ended(&dongbo::inbox_runner(m.host), &dongbo::InboxRunner::finished);
        dongbo::sync_now(m.host);
        // Still empty, because the outcome is applied on this thread by its event loop, which has
        // not run since the button was pressed.
        QCOMPARE(m.cell("HS01", STATUS), QString());
        QVERIFY(m.host.scripted_prompts.records().isEmpty());
        QCOMPARE(progress_texts(m.host), QStringList{QStringLiteral("20 Đang nhận trạng thái từ team lead")});

        // A second press while it runs starts nothing and says why.
        dongbo::sync_now(m.host);
        QCOMPARE(m.host.scripted_prompts.last().kind, QStringLiteral("information"));
        QCOMPARE(m.host.scripted_prompts.last().title, QStringLiteral("Đang đồng bộ"));
        QCOMPARE(m.host.scripted_prompts.last().text,
                 QStringLiteral("Đang nhận trạng thái từ team lead. Đợi xong rồi bấm Đồng bộ lại."));

        // Waits while running the event loop, which lets the worker's outcome arrive. A plain
        // comparison would block that delivery and fail.
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(m.cell("HS01", STATUS), QStringLiteral("Đạt"));
        // A single save after two presses: the second one did not queue another run.
        QCOMPARE(m.host.saves.size(), 1);
        QCOMPARE(m.host.scripted_prompts.last().title, QStringLiteral("Đồng bộ hoàn tất"));
        QVERIFY(m.share.inbox_files().isEmpty());
        QVERIFY(!dongbo::inbox_runner(m.host).running());
    }

    // A share on a drive not connected, or typed with a space at its end: the push and
    // the inbox say the share cannot be reached, and no folder is made in its place.
    void an_absent_share_is_unreachable_and_never_made_data()
    {
        QTest::addColumn<bool>("trailing_space");
        QTest::newRow("not connected") << false;
        QTest::newRow("typed with a trailing space") << true;
    }
    void an_absent_share_is_unreachable_and_never_made()
    {
        QFETCH(bool, trailing_space);
        Member m;
        dongbo::SyncConfig cfg = dongbo::load_sync_config();
        if (trailing_space) {
            // The real folder has no space at its end, so the configured path names something that
            // does not exist. Making it would turn a typing mistake into a second folder to which
            // snapshots go unseen.
            cfg.share_root += QLatin1Char(' ');
            QVERIFY(dongbo::save_sync_config(cfg));
        } else {
            QVERIFY(QDir(m.share.root).removeRecursively());
        }
        // Both rows expect the same wording with the path as configured, in the platform's
        // separators, so the trailing space stays part of the text.
        const QString unreachable = QStringLiteral("Không truy cập được ổ share %1: thư mục không tồn tại hoặc chưa kết nối")
                                        .arg(QDir::toNativeSeparators(cfg.share_root));
        const dongbo::PushResult push = dongbo::push_snapshot(m.host, true);
        QVERIFY(!push.pushed);
        QCOMPARE(push.error, unreachable);
        QCOMPARE(run_inbox(m.host).error, unreachable);

        QVERIFY(inbox_run_ends(m.host, [&] { dongbo::sync_now(m.host); }));
        QCOMPARE(m.host.scripted_prompts.last().title, QStringLiteral("Đồng bộ một phần"));
        QVERIFY(m.host.scripted_prompts.last().text.contains(unreachable));
        // One line in all, and it comes from the button. The direct calls before it handed their
        // errors to the caller and printed nothing.
        QCOMPARE(m.console.lines(), QStringList{QStringLiteral("Lỗi đọc inbox: ") + unreachable});
        // The configured path must still be absent. In the row with the space the real share does
        // exist, so its team folder is checked separately.
        QVERIFY(!QFileInfo::exists(cfg.share_root));
        QVERIFY(!QFileInfo::exists(m.share.team_folder()));
    }

    void sync_button_without_settings_says_where_to_set_them()
    {
        // The fixture is used without configure(), so there are no sync settings for the button to
        // find.
        ShareFixture share;
        FakeHost host;
        dongbo::sync_now(host);
        QCOMPARE(host.scripted_prompts.records().size(), 1);
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("information"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Chưa cấu hình đồng bộ"));
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Chưa khai báo thông tin đồng bộ team.\nVào box CẤU HÌNH -> '🌐 Cấu hình Đồng bộ Team' "
                                "để khai báo:\nđường dẫn ổ share, tên team, mã user."));
        // The button stopped before its first step, so no progress bar is left standing at 20.
        QVERIFY(host.progress_calls.isEmpty());
    }

    void sync_button_receives_and_pushes_data()
    {
        QTest::addColumn<bool>("auto_push");
        QTest::newRow("auto push on") << true;
        QTest::newRow("auto push off") << false;
    }
    // Both rows expect the same outcome: pressing the button is an explicit request, so it pushes
    // even when auto push is off.
    void sync_button_receives_and_pushes()
    {
        QFETCH(bool, auto_push);
        Member m(auto_push);
        m.lead_sends(STATUS, updates({{"HS02", "Đã ký"}}));
        QVERIFY(inbox_run_ends(m.host, [&] { dongbo::sync_now(m.host); }));
        QCOMPARE(m.cell("HS02", STATUS), QStringLiteral("Đã ký"));
        // The extra parentheses keep the commas of the list from being taken as separate arguments
        // of the macro.
        QCOMPARE(progress_texts(m.host), (QStringList{QStringLiteral("20 Đang nhận trạng thái từ team lead"),
                                                      QStringLiteral("70 Đang đẩy snapshot lên ổ share"),
                                                      QStringLiteral("100 Đồng bộ xong")}));
        QCOMPARE(m.host.scripted_prompts.last().title, QStringLiteral("Đồng bộ hoàn tất"));
        QCOMPARE(m.host.scripted_prompts.last().text,
                 QStringLiteral("- Nhận 1 cập nhật trạng thái từ team lead.\n- Đã đẩy snapshot mới nhất lên ổ share."));
        QCOMPARE(file_bytes(m.share.snapshot()), file_bytes(m.host.database_path));
    }

    // Without the code column nothing can be applied: the box and the console say so,
    // and the messages wait until the column is there.
    void sync_button_tells_why_messages_wait()
    {
        Member m;
        QVERIFY(m.host.main_table.rename_column(CODE, QStringLiteral("Mã")));
        m.lead_sends(STATUS, updates({{"HS01", "Đạt"}}));
        QVERIFY(inbox_run_ends(m.host, [&] { dongbo::sync_now(m.host); }));
        QCOMPARE(m.host.scripted_prompts.last().kind, QStringLiteral("information"));
        QCOMPARE(m.host.scripted_prompts.last().title, QStringLiteral("Đồng bộ hoàn tất"));
        // Waiting messages are no failure: the box is still the "completed" one, the push goes
        // ahead, and the reason stands between the two usual lines.
        QCOMPARE(m.host.scripted_prompts.last().text,
                 QStringLiteral("- Nhận 0 cập nhật trạng thái từ team lead.\n- Chưa áp dụng 1 thư trong inbox vì "
                                "database chưa có cột 'Mã hồ sơ' để tìm ứng viên; thư được giữ lại và sẽ được áp dụng "
                                "ở lần đồng bộ sau.\n- Đã đẩy snapshot mới nhất lên ổ share."));
        QCOMPARE(m.console.lines(), QStringList{QStringLiteral("Chưa áp dụng 1 thư inbox (giữ lại xử lý sau): database "
                                                               "chưa có cột 'Mã hồ sơ' để tìm ứng viên")});
        QCOMPARE(m.share.inbox_files().size(), 1);

        // Once the column is back, the next sync applies the message.
        QVERIFY(m.host.main_table.rename_column(QStringLiteral("Mã"), CODE));
        QVERIFY(inbox_run_ends(m.host, [&] { dongbo::sync_now(m.host); }));
        QCOMPARE(m.cell("HS01", STATUS), QStringLiteral("Đạt"));
        QCOMPARE(m.host.scripted_prompts.last().text,
                 QStringLiteral("- Nhận 1 cập nhật trạng thái từ team lead.\n- Đã đẩy snapshot mới nhất lên ổ share."));
        QVERIFY(m.share.inbox_files().isEmpty());

        // A partial sync tells it too.
        QVERIFY(m.host.main_table.rename_column(CODE, QStringLiteral("Mã")));
        m.lead_sends(STATUS, updates({{"HS02", "Đạt"}}));
        // Fills the temporary name with a folder that holds a file. Unlike the leftover plain file
        // in the first test, this cannot be cleared away, so the push fails while the inbox still
        // works.
        block_with_file(m.share.member() + QStringLiteral("/snapshot.xlsx.tmp/x"));
        QVERIFY(inbox_run_ends(m.host, [&] { dongbo::sync_now(m.host); }));
        QCOMPARE(m.host.scripted_prompts.last().title, QStringLiteral("Đồng bộ một phần"));
        // The end of the text is compared, as the push error before it depends on the system. The
        // waiting reason must be added after it and not be crowded out by the failure.
        QVERIFY2(m.host.scripted_prompts.last().text.endsWith(
                     QStringLiteral("\n\nChưa áp dụng 1 thư trong inbox vì database chưa có cột 'Mã hồ sơ' để tìm "
                                    "ứng viên; thư được giữ lại và sẽ được áp dụng ở lần đồng bộ sau.")),
                 qPrintable(m.host.scripted_prompts.last().text));
    }

    void sync_button_before_the_first_save_does_not_push()
    {
        // The host has a path but no workbook there. The push is then skipped and not reported as
        // an error, so the box says that nothing was pushed and no warning appears.
        Member m(true, false);
        QVERIFY(inbox_run_ends(m.host, [&] { dongbo::sync_now(m.host); }));
        QCOMPARE(m.host.scripted_prompts.last().text,
                 QStringLiteral("- Nhận 0 cập nhật trạng thái từ team lead.\n- Không đẩy snapshot mới nhất lên ổ share."));
        QVERIFY(!QFileInfo::exists(m.share.snapshot()));
    }

    void sync_button_with_the_share_unreachable_is_a_partial_sync()
    {
        Member m;
        block_with_file(m.share.member());
        QVERIFY(inbox_run_ends(m.host, [&] { dongbo::sync_now(m.host); }));
        // The progress goes back to 0 and does not stop at 100, so a partial sync does not look
        // like a finished one.
        QCOMPARE(m.host.progress_calls.last().value, 0.0);
        const ScriptedPrompts::Record box = m.host.scripted_prompts.last();
        QCOMPARE(box.kind, QStringLiteral("warning"));
        QCOMPARE(box.title, QStringLiteral("Đồng bộ một phần"));
        QVERIFY(box.text.startsWith(
            QStringLiteral("Đã nhận 0 cập nhật trạng thái, nhưng KHÔNG đẩy được snapshot lên ổ share:\n")));
        // The error between the two fixed parts comes from the push and is not compared; the
        // closing advice has to follow it.
        QVERIFY(box.text.endsWith(QStringLiteral("\n\nKiểm tra kết nối mạng LAN/quyền truy cập thư mục share.")));
    }

    void sync_button_tells_a_failed_save_and_does_not_push()
    {
        Member m;
        m.lead_sends(STATUS, updates({{"HS02", "Đã ký"}}));
        // Set before the button is pressed, since the save happens at the end of the inbox run.
        m.host.fail_saves = true;
        QVERIFY(inbox_run_ends(m.host, [&] { dongbo::sync_now(m.host); }));
        QCOMPARE(m.host.progress_calls.last().value, 0.0);
        QCOMPARE(m.host.scripted_prompts.last().kind, QStringLiteral("critical"));
        QCOMPARE(m.host.scripted_prompts.last().title, QStringLiteral("Lỗi lưu database"));
        QVERIFY(m.host.scripted_prompts.last().text.contains(m.host.save_error));
        // No push after a failed save: the workbook on disk lacks the values just received, and
        // the snapshot would be a copy of that older state.
        QVERIFY(!QFileInfo::exists(m.share.snapshot()));
        // The message is kept, so the next sync can apply and save its value again.
        QCOMPARE(m.share.inbox_files().size(), 1);
    }
};

// Supplies main() with an application object, which the tests that wait for the worker need for
// their event loop. The class is declared in a .cpp file with Q_OBJECT, so its moc output has to
// be included after it.
QTEST_MAIN(TestSyncShare)
#include "tst_sync_share.moc"
