// Settings of the interview-results import: what loading keeps of a file, what saving
// writes, and the block checks of the settings dialog.
#include "import/import3_config.h"
#include "settings/settings_registry.h"
#include "support/capturing_console.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using import3::Block;
using import3::Import3Config;

namespace {

// Worked out anew on each call instead of being kept in a static, so no path is carried over from
// one test to the next.
QString config_path() { return settings_path(QStringLiteral("import_ketqua_config.json")); }

// Puts bytes in place without going through save_import3_config, so that loading can be fed
// content the saver would not write. A failing QVERIFY in here marks the test as failed but
// returns from this helper alone; the calling test runs on.
void write_raw(const QByteArray& bytes)
{
    // QFile::open does not create missing parent folders, so they have to exist first.
    QVERIFY(QDir().mkpath(QFileInfo(config_path()).absolutePath()));
    QFile f(config_path());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened gives an empty array, the same as an empty file; a comparison with
// non-empty text fails in both cases.
QByteArray read_raw()
{
    QFile f(config_path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using Blocks = std::vector<Block>;

} // namespace

// Lets QTest carry these types in its data columns. The macro specialises a Qt template, so it has
// to stand at global scope, after the anonymous namespace is closed.
Q_DECLARE_METATYPE(Import3Config)
Q_DECLARE_METATYPE(Blocks)

class TestImport3Config : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs raw file bytes with the complete config they must load as, so a row also
    // checks that the settings it does not mention keep their defaults.
    void loading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<Import3Config>("expected");

        QTest::newRow("empty object") << QByteArray("{}") << Import3Config{};
        // Valid JSON of the wrong shape gives the defaults quietly, unlike broken JSON, which is
        // reported in missing_and_unreadable_files.
        QTest::newRow("not an object") << QByteArray("[1, 2]") << Import3Config{};

        Import3Config full;
        full.source_folder = QStringLiteral("  /kết quả/tháng 5 ");
        full.sheet_name = QStringLiteral(" KQ ");
        full.start_row = 3;
        full.references = {{QStringLiteral("Mã ứng viên"), QStringLiteral("B")}};
        // A Block is column first, letters second, even though the JSON of a data map names
        // src_col first. The letters "aa" come back in lower case.
        full.data_maps = {{QStringLiteral("Kết quả"), QStringLiteral("F")}, {QStringLiteral("Ghi chú"), QStringLiteral("aa")}};
        full.schedule_time = QStringLiteral("08:30");
        QTest::newRow("everything, texts untrimmed")
            << QByteArray(R"({"source_folder": "  /kết quả/tháng 5 ", "sheet_name": " KQ ", "start_row": 3,
                "references": [{"db_col": "Mã ứng viên", "src_col": "B"}],
                "data_maps": [{"src_col": "F", "db_col": "Kết quả"}, {"src_col": "aa", "db_col": "Ghi chú"}],
                "schedule_time": "08:30"})")
            << full;

        Import3Config blocks;
        // Two of the seven reference entries survive: the one with blanks around both members,
        // trimmed, and the one with the numbers 5 and 7, turned into texts. A blank, empty or
        // absent member drops its entry, and so does an entry that is no object.
        blocks.references = {{QStringLiteral("Họ tên"), QStringLiteral("C")}, {QStringLiteral("5"), QStringLiteral("7")}};
        blocks.data_maps = {{QStringLiteral("Kết quả"), QStringLiteral("F")}};
        QTest::newRow("blank and broken blocks dropped, members trimmed")
            << QByteArray(R"({"references": [{"db_col": "Mã", "src_col": "   "}, "B", null,
                    {"db_col": "  Họ tên ", "src_col": " C "}, {"db_col": "", "src_col": "D"}, {"src_col": "E"},
                    {"db_col": 5, "src_col": 7}],
                "data_maps": [{"src_col": "F", "db_col": "Kết quả"}, {"src_col": "G", "db_col": "  "}],
                "unknown": true})")
            << blocks;

        // Being a valid clock time is not enough: 07:15 is dropped while 08:30 is kept. Nor is the
        // text repaired: "8:00" gets no leading zero and "08:30 " is not trimmed.
        for (const char* time : {"07:15", "8:00", "24:00", "08:30 ", "sáng"}) {
            QTest::newRow(qPrintable(QStringLiteral("time %1 dropped").arg(QLatin1String(time))))
                << QByteArray(R"({"schedule_time": ")") + time + "\"}" << Import3Config{};
        }
        // Midnight is a real time and must not be mistaken for no time.
        Import3Config midnight;
        midnight.schedule_time = QStringLiteral("00:00");
        QTest::newRow("time 00:00 kept") << QByteArray(R"({"schedule_time": "00:00"})") << midnight;
        QTest::newRow("time of the wrong type") << QByteArray(R"({"schedule_time": 830})") << Import3Config{};

        auto start = [](int row) {
            Import3Config c;
            c.start_row = row;
            return c;
        };
        // A row below 1 falls back to the default 2; it is not raised to 1.
        QTest::newRow("start row zero") << QByteArray(R"({"start_row": 0})") << start(2);
        QTest::newRow("start row negative") << QByteArray(R"({"start_row": -4})") << start(2);
        QTest::newRow("start row text") << QByteArray(R"({"start_row": "abc"})") << start(2);
        QTest::newRow("start row null") << QByteArray(R"({"start_row": null})") << start(2);
        QTest::newRow("start row numeric text") << QByteArray(R"({"start_row": " 12 "})") << start(12);
        // The fraction is cut off, not rounded: 7.9 gives 7.
        QTest::newRow("start row fractional") << QByteArray(R"({"start_row": 7.9})") << start(7);
        // Converting a double beyond the range of int is undefined in C++, so such a value has to
        // be turned away before the conversion.
        QTest::newRow("start row huge") << QByteArray(R"({"start_row": 1e300})") << start(2);
    }
    void loading()
    {
        QFETCH(QByteArray, json);
        QFETCH(Import3Config, expected);
        TempEnv env;
        // Created before the load so that it can catch what the load prints. It must stay empty:
        // bad values are replaced without a message.
        CapturingConsole console;
        write_raw(json);
        QCOMPARE(import3::load_import3_config(), expected);
        QVERIFY(console.lines().isEmpty());
    }

    // A missing file is the normal state before the first save and stays silent; a file that
    // cannot be parsed gives the same defaults but prints one line.
    void missing_and_unreadable_files()
    {
        TempEnv env;
        CapturingConsole console;
        QCOMPARE(import3::load_import3_config(), Import3Config{});
        QVERIFY(console.lines().isEmpty());

        // The text breaks off inside the array. The folder in front of the break is not rescued:
        // the result is the plain defaults.
        write_raw(R"({"source_folder": "/kq", "references": [)");
        QCOMPARE(import3::load_import3_config(), Import3Config{});
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(console.lines()[0].startsWith(QStringLiteral("Lỗi đọc cấu hình import kết quả phỏng vấn: ")));
    }

    void saving_writes_every_key_in_order()
    {
        TempEnv env;
        Import3Config cfg;
        cfg.source_folder = QStringLiteral("/kết quả");
        cfg.references = {{QStringLiteral("Mã UV"), QStringLiteral("B")}};
        cfg.data_maps = {{QStringLiteral("Kết quả"), QStringLiteral("F")}};
        cfg.schedule_time = QStringLiteral("17:00");
        QVERIFY(import3::save_import3_config(cfg));
        // Compared as exact text: two-space indentation, fixed key order, accented letters written
        // as they are, and untouched settings written with their defaults. The lines of the raw
        // string must stay flush left, since their indentation is part of the expected value.
        QCOMPARE(QString::fromUtf8(read_raw()), QStringLiteral(R"({
  "source_folder": "/kết quả",
  "sheet_name": "",
  "start_row": 2,
  "references": [
    {
      "db_col": "Mã UV",
      "src_col": "B"
    }
  ],
  "data_maps": [
    {
      "src_col": "F",
      "db_col": "Kết quả"
    }
  ],
  "schedule_time": "17:00"
})"));
        QCOMPARE(import3::load_import3_config(), cfg);
    }

    void a_save_into_an_impossible_place_fails()
    {
        TempEnv env;
        CapturingConsole console;
        // Where the file should go there is a folder.
        QVERIFY(QDir().mkpath(config_path()));
        QString error;
        QVERIFY(!import3::save_import3_config(Import3Config{}, &error));
        // The failure is printed even though the caller also passes a place for the error.
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(console.lines()[0].startsWith(QStringLiteral("Lỗi lưu cấu hình import kết quả phỏng vấn: ")));
        QVERIFY(QFileInfo(config_path()).isDir());
    }

    // The rows fix the order of the checks: half-filled references, half-filled data, no
    // reference, no data. The first problem found is the one reported.
    void block_checks_data()
    {
        QTest::addColumn<Blocks>("references");
        QTest::addColumn<Blocks>("data");
        QTest::addColumn<QString>("problem");
        const QString partial_reference = QStringLiteral(
            "Có khối tham chiếu chỉ điền 1 trong 2 ô — mỗi khối phải đủ cả Cột database và Vị trí cột nguồn.");
        const QString partial_data = QStringLiteral(
            "Có khối dữ liệu chỉ điền 1 trong 2 ô — mỗi khối phải đủ cả Vị trí cột nguồn và Cột đích.");
        const QString no_reference =
            QStringLiteral("Hãy khai báo ít nhất 1 khối tham chiếu (để khớp dòng database với dòng nguồn).");
        const QString no_data = QStringLiteral("Hãy khai báo ít nhất 1 khối dữ liệu (lấy dữ liệu nguồn điền vào cột đích).");
        const Block ok{QStringLiteral("Mã"), QStringLiteral("B")};
        // Letters of blanks count as not filled in, which makes this block half-filled.
        const Block column_only{QStringLiteral("Mã"), QStringLiteral("  ")};
        const Block letters_only{QString(), QStringLiteral("F")};
        const Block empty{QString(), QStringLiteral(" ")};

        // Wholly empty blocks are passed over wherever they stand, and an empty text means no
        // problem.
        QTest::newRow("fine") << Blocks{ok, empty} << Blocks{empty, ok} << QString();
        QTest::newRow("partial reference first") << Blocks{ok, column_only} << Blocks{letters_only} << partial_reference;
        QTest::newRow("partial data") << Blocks{ok} << Blocks{ok, letters_only} << partial_data;
        // There is no reference either, but the half-filled data block is reported first.
        QTest::newRow("partial data before missing reference") << Blocks{} << Blocks{column_only} << partial_data;
        QTest::newRow("no reference") << Blocks{empty} << Blocks{ok} << no_reference;
        QTest::newRow("nothing at all") << Blocks{} << Blocks{} << no_reference;
        QTest::newRow("no data") << Blocks{ok} << Blocks{empty, empty} << no_data;
    }
    void block_checks()
    {
        QFETCH(Blocks, references);
        QFETCH(Blocks, data);
        QFETCH(QString, problem);
        QCOMPARE(import3::block_problem(references, data), problem);
    }

    void complete_blocks_are_trimmed_and_kept_in_order()
    {
        // The empty and the half-filled block are both dropped without complaint; block_problem is
        // what reports the latter. Letters keep their case.
        const Blocks edited{{QStringLiteral(" A "), QStringLiteral(" b ")},
                            {QString(), QString()},
                            {QStringLiteral("C"), QString()},
                            {QStringLiteral("D"), QStringLiteral("e")}};
        // The extra parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        QCOMPARE(import3::complete_blocks(edited),
                 (Blocks{{QStringLiteral("A"), QStringLiteral("b")}, {QStringLiteral("D"), QStringLiteral("e")}}));
    }

    void schedule_needs_a_folder()
    {
        const QString message = QStringLiteral("Đã hẹn giờ chạy tự động nhưng chưa chọn thư mục nguồn.");
        // A folder of blanks counts as none.
        QCOMPARE(import3::schedule_problem(QStringLiteral("08:00"), QStringLiteral("  ")), message);
        QCOMPARE(import3::schedule_problem(QStringLiteral("08:00"), QStringLiteral("/kq")), QString());
        QCOMPARE(import3::schedule_problem(QString(), QString()), QString());
    }
};

QTEST_GUILESS_MAIN(TestImport3Config)
#include "tst_import3_config.moc"
