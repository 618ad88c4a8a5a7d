/*
 * Checks how the import settings are loaded, completed, saved and turned into usable values, for
 * both the CV and the list kind. Tests that touch the disk create their own temporary environment
 * first, because the settings path is looked up inside it, and then compare exact JSON text or
 * file bytes. Loading is forgiving and never writes, whereas saving reduces the settings to a
 * fixed set of keys and must leave the old file intact when it fails.
 */
#include "support/capturing_console.h"
#include "core/console.h"
#include "import/mapping_config.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// A file that cannot be opened reads as empty, the same as a file without content.
QByteArray read_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the folder first, since a new environment need not have it yet. The file is closed when
// the function returns, so the bytes are on disk before the settings are loaded.
void write_bytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The JSON type keeps its members in insertion order, so comparing the compact text checks the
// order of the keys along with their values.
QString dumped(const ordered_json& value) { return QString::fromStdString(value.dump()); }

// Files larger than `bytes` cannot be written while it lives, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        // Going over the limit raises SIGXFSZ, which ends the process by default. Once ignored,
        // the write fails with an error that the save can report. This has to come before the
        // limit is lowered.
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the signal handler does, so there is no moment when the low
        // limit meets the default action.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_handler_);
    }

private:
    rlimit old_{};
    void (*previous_handler_)(int) = nullptr;
};

} // namespace

class TestMappingConfig : public QObject {
    Q_OBJECT
private slots:
    void missing_file_gives_defaults_data();
    void missing_file_gives_defaults();
    void load_fills_missing_keys_and_keeps_order();
    void unreadable_file_gives_defaults_and_console_line_data();
    void unreadable_file_gives_defaults_and_console_line();
    void save_writes_exactly_the_known_keys();
    void start_row_rule_data();
    void start_row_rule();
    void failed_save_leaves_old_file();
};

// The two kinds differ in their defaults: the list looks for a sheet called "DATA" and starts at
// row 2, while the CV settings have no sheet name and no start row at all.
void TestMappingConfig::missing_file_gives_defaults_data()
{
    QTest::addColumn<bool>("list");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cv") << false
                        << R"({"file_name":"","sheet_name":"","check_cell":"","check_value":"","mapping":{}})";
    QTest::newRow("list") << true
                          << R"({"file_name":"","sheet_name":"DATA","check_cell":"","check_value":"","start_row":2,)"
                             R"("mapping":{}})";
}

void TestMappingConfig::missing_file_gives_defaults()
{
    QFETCH(bool, list);
    QFETCH(QString, expected);
    TempEnv env;
    CapturingConsole console;
    const MappingKind kind = list ? MappingKind::List : MappingKind::Cv;
    QCOMPARE(dumped(import_mapping::load(kind)), expected);
    // A missing file is the normal first start, so it prints nothing, and loading must not create
    // the file either.
    QVERIFY(console.lines().isEmpty());
    QVERIFY(!QFile::exists(import_mapping::config_path(kind)));
    QCOMPARE(QFileInfo(import_mapping::config_path(kind)).fileName(),
             list ? QStringLiteral("import_list_mapping.json") : QStringLiteral("import_cv_mapping.json"));
}

void TestMappingConfig::load_fills_missing_keys_and_keeps_order()
{
    TempEnv env;
    const QString path = import_mapping::config_path(MappingKind::List);
    write_bytes(path, R"({"mapping": {"Zalo": "C", "Ảnh": "A", "Mã": {"source": "B", "delimiter": "-"}},
                         "ghi_chu": [1, 2], "check_cell": "A1"})");
    // Keys found in the file keep their place and the missing ones are appended in default order,
    // which is why "file_name" comes after "check_cell" here. The unknown "ghi_chu" survives the
    // load and disappears only with the next save.
    const ordered_json config = cauhinh8::load_mapping_config();
    QCOMPARE(dumped(config), QStringLiteral(R"({"mapping":{"Zalo":"C","Ảnh":"A","Mã":{"source":"B","delimiter":"-"}},)"
                                            R"("ghi_chu":[1,2],"check_cell":"A1","file_name":"","sheet_name":"DATA",)"
                                            R"("check_value":"","start_row":2})"));
    // Saved again: the known keys in their order, the mapping members in theirs.
    QVERIFY(cauhinh8::save_mapping_config(config, nullptr));
    QCOMPARE(QString::fromUtf8(read_bytes(path)), QStringLiteral(R"({
  "file_name": "",
  "sheet_name": "DATA",
  "check_cell": "A1",
  "check_value": "",
  "start_row": 2,
  "mapping": {
    "Zalo": "C",
    "Ảnh": "A",
    "Mã": {
      "source": "B",
      "delimiter": "-"
    }
  }
})"));
}

// Covers both ways to be unreadable: text that is not JSON at all, and valid JSON whose top level
// is an array or a string where an object is needed.
void TestMappingConfig::unreadable_file_gives_defaults_and_console_line_data()
{
    QTest::addColumn<bool>("list");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("cv, broken JSON") << false << QByteArray("{\"mapping\": ") << "Lỗi đọc cấu hình import (";
    QTest::newRow("cv, not an object") << false << QByteArray("[1, 2]") << "Lỗi đọc cấu hình import (";
    QTest::newRow("list, broken JSON") << true << QByteArray("\xff\xfe") << "Lỗi đọc cấu hình import danh sách (";
    QTest::newRow("list, a string") << true << QByteArray("\"DATA\"") << "Lỗi đọc cấu hình import danh sách (";
}

void TestMappingConfig::unreadable_file_gives_defaults_and_console_line()
{
    QFETCH(bool, list);
    QFETCH(QByteArray, content);
    QFETCH(QString, prefix);
    TempEnv env;
    const MappingKind kind = list ? MappingKind::List : MappingKind::Cv;
    const QString path = import_mapping::config_path(kind);
    write_bytes(path, content);
    CapturingConsole console;
    QCOMPARE(dumped(import_mapping::load(kind)), dumped(import_mapping::default_config(kind)));
    QCOMPARE(console.lines().size(), 1);
    // The line names the file and then gives a reason. The 3 in the next check is the length of
    // "): ", so at least one more character has to follow.
    QVERIFY2(console.lines().first().startsWith(prefix + path + QStringLiteral("): ")),
             qPrintable(console.lines().first()));
    QVERIFY(console.lines().first().size() > prefix.size() + path.size() + 3);
    QCOMPARE(read_bytes(path), content); // left as it was until a save
}

void TestMappingConfig::save_writes_exactly_the_known_keys()
{
    TempEnv env;
    ordered_json config = ordered_json::object();
    // The input lacks two keys, has two the CV file does not know, and holds a number where text
    // belongs. The missing ones are written empty, the extra ones dropped, and 12 becomes "12".
    // The spaces around the file name are stored as typed.
    config["mapping"] = {{"Họ tên", "A8"}};
    config["extra"] = true;
    config["check_value"] = 12;
    config["file_name"] = "  CV ";
    config["start_row"] = 9; // not a key of the CV file
    QString error;
    QVERIFY2(cauhinh1::save_mapping_config(config, &error), qPrintable(error));
    QCOMPARE(QString::fromUtf8(read_bytes(import_mapping::config_path(MappingKind::Cv))), QStringLiteral(R"({
  "file_name": "  CV ",
  "sheet_name": "",
  "check_cell": "",
  "check_value": "12",
  "mapping": {
    "Họ tên": "A8"
  }
})"));
    // The criteria are trimmed where they are used.
    const auto criteria = import_mapping::identification_criteria(config);
    QCOMPARE(criteria.file_name, QStringLiteral("CV"));
    QCOMPARE(criteria.check_value, QStringLiteral("12"));
}

void TestMappingConfig::start_row_rule_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("row");
    QTest::newRow("missing") << "{}" << 2;
    QTest::newRow("zero") << R"({"start_row": 0})" << 2;
    QTest::newRow("negative") << R"({"start_row": -3})" << 2;
    QTest::newRow("given") << R"({"start_row": 5})" << 5;
    QTest::newRow("fraction") << R"({"start_row": 3.9})" << 3;
    QTest::newRow("text") << R"({"start_row": " 7 "})" << 7;
    QTest::newRow("nonsense text") << R"({"start_row": "x"})" << 2;
    QTest::newRow("null") << R"({"start_row": null})" << 2;
    QTest::newRow("past the last sheet row") << R"({"start_row": 1e12})" << 1048576;
}

void TestMappingConfig::start_row_rule()
{
    QFETCH(QString, json);
    QFETCH(int, row);
    QCOMPARE(import_mapping::start_row_of(ordered_json::parse(json.toStdString())), row);
}

void TestMappingConfig::failed_save_leaves_old_file()
{
    TempEnv env;
    ordered_json config = import_mapping::default_config(MappingKind::Cv);
    config["mapping"]["Họ tên"] = "A8";
    QVERIFY(cauhinh1::save_mapping_config(config, nullptr));
    const QString path = import_mapping::config_path(MappingKind::Cv);
    const QByteArray before = read_bytes(path);

    // The first settings fit well within 512 bytes, but these 4096 characters do not, so only the
    // second save runs into the limit.
    config["mapping"]["Ghi chú"] = std::string(4096, 'x');
    QString error;
    {
        FileSizeLimit full_disk(512);
        QVERIFY(!cauhinh1::save_mapping_config(config, &error));
    }
    QVERIFY(!error.isEmpty());
    QCOMPARE(read_bytes(path), before);
    // The folder may list nothing but the settings file, so a partial file left there under a
    // visible name fails the test.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
}

// No widgets are used, so the tests run without a display.
QTEST_GUILESS_MAIN(TestMappingConfig)
#include "tst_mapping_config.moc"
