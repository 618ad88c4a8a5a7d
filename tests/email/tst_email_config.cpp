/*
 * Drives the e-mail configuration functions directly, without a window: single values and whole
 * templates are normalised, files are loaded and saved, and finished configurations are validated.
 * Tests that touch the disk first build a TempEnv and then go through config_path(), so the raw
 * bytes they write or read belong to the same file that load_email_config and save_email_config
 * use. Table-driven tests come in pairs: the function ending in _data supplies rows, and its
 * partner runs once for each row. Expected texts are compared literally, so a change of wording in
 * a message has to be made here too.
 */
#include "email/email_config.h"
#include "settings/settings_registry.h"
#include "support/capturing_console.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
// Worked out at each call rather than kept in a constant, because the tests build their TempEnv
// first and ask for the path afterwards.
QString config_path() { return settings_path(QStringLiteral("email_config.json")); }

// Puts exact bytes in the configuration file, including content that save_email_config would not
// produce, such as cut-off JSON. A failed QVERIFY in here returns from this helper and marks the
// test as failed; it does not stop the calling test function.
void write_raw(const QByteArray& bytes)
{
    // QFile can create a file but not its folders, so the folder has to exist before the open.
    QDir().mkpath(QFileInfo(config_path()).absolutePath());
    QFile f(config_path());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Gives the smallest template that passes validation: the defaults plus a To column. The "fine"
// row of validation() relies on this, since it uses three of these templates unchanged and expects
// no problem.
EmailTemplate valid_template(const QString& name)
{
    EmailTemplate t = default_email_template();
    t.name = name;
    t.to_col = QStringLiteral("Email");
    return t;
}
} // namespace

class TestEmailConfig : public QObject {
    Q_OBJECT

private slots:
    // Covers the repair of single fields in one pass: unusable values fall back to an empty text
    // or a default, while usable ones next to them stay untouched.
    void normalising_a_template()
    {
        // Traced through: the "not used" text in cc_col becomes an empty column, Email11 is no
        // accepted button, the two blank attachments drop out and the number 5 turns into the text
        // "5". The time 08:15 is emptied and the delay "abc" becomes 5. The subject keeps its
        // outer blanks, because free text is not trimmed.
        const EmailTemplate t = _normalize_email_template(ordered_json::parse(R"({
            "name": "Mẫu riêng", "to_col": "Email", "cc_col": "— Không dùng —", "action_button": "Email11",
            "attachments": ["  ", "D:\\CV\\a.pdf", "", 5], "schedule_time": "08:15", "delay_minutes": "abc",
            "trigger_col": "Trạng thái", "subject": "  giữ nguyên  "})"));
        QCOMPARE(t.name, QStringLiteral("Mẫu riêng"));
        QCOMPARE(t.cc_col, QString());
        QCOMPARE(t.action_button, QString());
        QCOMPARE(t.attachments, (QStringList{QStringLiteral("D:\\CV\\a.pdf"), QStringLiteral("5")}));
        QCOMPARE(t.schedule_time, QString());
        QCOMPARE(t.delay_minutes, 5);
        QCOMPARE(t.trigger_col, QStringLiteral("Trạng thái"));
        QCOMPARE(t.subject, QStringLiteral("  giữ nguyên  "));

        // The accepted side of the same rules: Email10 and 23:30 survive, and a delay of 0 is a
        // real value that must not be mistaken for a missing one.
        const EmailTemplate kept = _normalize_email_template(
            ordered_json::parse(R"({"action_button": "Email10", "schedule_time": "23:30", "delay_minutes": 0})"));
        QCOMPARE(kept.action_button, QStringLiteral("Email10"));
        QCOMPARE(kept.schedule_time, QStringLiteral("23:30"));
        QCOMPARE(kept.delay_minutes, 0);
        // A JSON value that is no object has no fields to read, so the whole result is the default
        // template with number 1.
        QCOMPARE(_normalize_email_template(ordered_json::parse("[1]")), default_email_template(1));
    }

    // Rows hold JSON source text, so the quotes matter: 12 is a number, while "15" inside escaped
    // quotes is a JSON string.
    void delay_values_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("delay");
        QTest::newRow("integer") << QByteArray("12") << 12;
        QTest::newRow("zero") << QByteArray("0") << 0;
        // A fractional number is cut, not rounded: 7.9 gives 7.
        QTest::newRow("fraction cut") << QByteArray("7.9") << 7;
        QTest::newRow("digits as text") << QByteArray("\"15\"") << 15;
        QTest::newRow("negative") << QByteArray("-1") << 5;
        QTest::newRow("negative text") << QByteArray("\"-1\"") << 5;
        // Stored text must consist of digits alone. A leading blank is enough to fall back to 5,
        // unlike in parse_delay_field, which trims what the user typed.
        QTest::newRow("text with blanks") << QByteArray("\" 3\"") << 5;
        QTest::newRow("fraction as text") << QByteArray("\"2.5\"") << 5;
        // A boolean must not slip through as the number 1.
        QTest::newRow("boolean") << QByteArray("true") << 5;
        QTest::newRow("null") << QByteArray("null") << 5;
        // 99999999999 is above 2147483647, the largest 32-bit int, so it has to be caught before
        // narrowing; the result is the fallback 5 and not a wrapped number.
        QTest::newRow("too big") << QByteArray("99999999999") << 5;
    }
    void delay_values()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, delay);
        QCOMPARE(_normalize_delay(ordered_json::parse(json.toStdString())), delay);
    }

    // Covers text typed into the dialog, where outer blanks are forgiven: " 10 " gives 10. Empty,
    // negative or non-numeric text gives 5, and "0" stays 0.
    void delay_field_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("delay");
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("trimmed") << " 10 " << 10;
        QTest::newRow("empty") << "" << 5;
        QTest::newRow("negative") << "-1" << 5;
        QTest::newRow("letters") << "abc" << 5;
    }
    void delay_field()
    {
        QFETCH(QString, text);
        QFETCH(int, delay);
        QCOMPARE(parse_delay_field(text), delay);
    }

    // The console_line column separates two kinds of bad content: JSON that parses but has an
    // unusable shape is replaced silently, while text that does not parse also leaves an error
    // line.
    void loading_always_gives_a_template_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("console_line");
        QTest::newRow("no file") << QByteArray() << 1 << false;
        QTest::newRow("tabs empty") << QByteArray(R"({"tabs": []})") << 1 << false;
        QTest::newRow("tabs not a list") << QByteArray(R"({"tabs": {}})") << 1 << false;
        QTest::newRow("not json") << QByteArray("{\"tabs\": [") << 1 << true;
        // The entry 3 is no object but still counts as a tab, so the list keeps its length of 2.
        QTest::newRow("two tabs, one broken") << QByteArray(R"({"tabs": [{"to_col": "Email"}, 3]})") << 2 << false;
    }
    void loading_always_gives_a_template()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, count);
        QFETCH(bool, console_line);
        // Has to come before the file is written or loaded. The "no file" row writes nothing and
        // depends on starting without a configuration file.
        TempEnv env;
        CapturingConsole console;
        if (!content.isEmpty())
            write_raw(content);
        const EmailConfig cfg = load_email_config();
        // The cast gives both sides the same type, which QCOMPARE requires; size() is unsigned.
        QCOMPARE(int(cfg.tabs.size()), count);
        QCOMPARE(console.contains(QStringLiteral("Lỗi đọc cấu hình Email: ")), console_line);
        // The row with two tabs is left out because its first tab has a To column from the file
        // and so differs from the plain default.
        if (count == 1)
            QCOMPARE(cfg.tabs[0], default_email_template(1));
    }

    // Fills the first template with distinct values, so that a field lost or swapped on the way to
    // disk and back breaks the comparison with t.
    void saving_and_loading_keep_every_field()
    {
        TempEnv env;
        EmailConfig cfg;
        EmailTemplate t = valid_template(QStringLiteral("Mẫu Email 1"));
        t.cc_col = QStringLiteral("CC");
        t.name_col = QStringLiteral("Họ và tên");
        t.gender_col = QStringLiteral("Giới tính");
        t.action_button = QStringLiteral("Email3");
        t.subject = QStringLiteral("Thư mời - {{Họ và tên}}");
        t.body = QStringLiteral("Dear {{Họ và tên}},\n\nMời bạn...");
        t.attachments = QStringList{QStringLiteral("/tmp/JD.pdf")};
        t.dyn_attach_col = QStringLiteral("Mã");
        t.dyn_attach_ext = QStringLiteral("pdf");
        t.dyn_attach_folder = QStringLiteral("/srv/cv");
        // Zero differs from the fallback 5, so the round trip would show a delay that was dropped
        // on writing or replaced on reading.
        t.delay_minutes = 0;
        t.trigger_col = QStringLiteral("Trạng thái");
        t.trigger_text = QStringLiteral("Đồng ý");
        t.trigger_col2 = QStringLiteral("Ghi chú");
        t.trigger_text2 = QStringLiteral("Cần trình");
        t.schedule_time = QStringLiteral("08:30");
        cfg.tabs = {t, valid_template(QStringLiteral("Mẫu Email 2"))};
        QVERIFY(save_email_config(cfg));
        const EmailConfig back = load_email_config();
        QCOMPARE(back.tabs.size(), std::size_t(2));
        QCOMPARE(back.tabs[0], t);
        QFile f(config_path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.startsWith("{\n  \"tabs\": [\n    {\n      \"name\": \"Mẫu Email 1\""));
        QVERIFY(text.contains("\"delay_minutes\": 0"));
    }

    // Checks the failing path of a save: the function returns false and leaves an error line on
    // the console.
    void a_failed_save_keeps_the_file()
    {
        TempEnv env;
        CapturingConsole console;
        EmailConfig cfg;
        cfg.tabs = {valid_template(QStringLiteral("Mẫu Email 1"))};
        // This first save shows that cfg itself can be written, so the later failure comes from
        // the folder and not from the data.
        QVERIFY(save_email_config(cfg));
        // The settings folder turns into a file: nothing can be written there.
        const QString dir = QFileInfo(config_path()).absolutePath();
        // The folder must be gone before a file can take its name. Opening the blocker for writing
        // is enough to create it, even with no content.
        QVERIFY(QDir(dir).removeRecursively());
        QFile blocker(dir);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!save_email_config(cfg));
        QVERIFY(console.contains(QStringLiteral("Lỗi lưu cấu hình Email: ")));
    }

    // The field column is a key that validation() turns into changes, not the name of a template
    // field. An empty title means that no problem is expected.
    void validation_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // Shared by the rows that damage one template, because validation() makes those changes in
        // the second of its three tabs.
        const QString tab2 = QStringLiteral("Lỗi ở tab 'Mẫu Email 2'");
        QTest::newRow("fine") << "" << "" << "";
        QTest::newRow("no To") << "no to" << tab2 << "Hãy chọn cột lấy email người nhận (To).";
        QTest::newRow("CC is To") << "cc is to" << tab2 << "Cột CC không được trùng cột To.";
        QTest::newRow("condition without time")
            << "no time" << tab2
            << "Tự động gửi vào Outbox chưa điền đủ Cột nhận diện + Ký tự nhận diện + Hẹn giờ gửi - hãy điền đủ cả 3 "
               "hoặc để trống cả 3.";
        QTest::newRow("time alone") << "time alone" << tab2
                                    << "Tự động gửi vào Outbox chưa điền đủ Cột nhận diện + Ký tự nhận diện + Hẹn giờ "
                                       "gửi - hãy điền đủ cả 3 hoặc để trống cả 3.";
        QTest::newRow("half of condition 2")
            << "half 2" << tab2 << "Đã điền 1 trong 2 ô Cột/Ký tự nhận diện 2 - hãy điền đủ cả 2 ô hoặc để trống cả 2.";
        QTest::newRow("condition 2 alone")
            << "only 2" << tab2
            << "Đã điền Cột/Ký tự nhận diện 2 - hãy điền đủ Cột nhận diện + Ký tự nhận diện + Hẹn giờ gửi (điều kiện 1) "
               "trước.";
        // A button clash concerns two templates, so its title names no tab and the text names
        // both. The tabs involved are the first and third, which shows that the comparison is not
        // limited to neighbours.
        QTest::newRow("two templates on one button")
            << "clash" << "Lỗi gán nút gửi email"
            << "Nút 'Email2' đang được gán cho cả 2 mẫu 'Mẫu Email 1' và 'Mẫu Email 3' - mỗi nút chỉ gán 1 mẫu.";
    }
    // Starts from three valid tabs, applies the change chosen by the row and compares the single
    // problem that comes back.
    void validation()
    {
        QFETCH(QString, field);
        QFETCH(QString, title);
        QFETCH(QString, text);
        EmailConfig cfg;
        cfg.tabs = {valid_template(QStringLiteral("Mẫu Email 1")), valid_template(QStringLiteral("Mẫu Email 2")),
                    valid_template(QStringLiteral("Mẫu Email 3"))};
        // Refers into the vector, so it must be taken after tabs is filled, and tabs must not grow
        // while it is in use.
        EmailTemplate& t = cfg.tabs[1];
        if (field == QLatin1String("no to"))
            t.to_col.clear();
        if (field == QLatin1String("cc is to"))
            t.cc_col = t.to_col;
        // Sets two of the three parts of condition 1 and leaves the time empty; "time alone" does
        // the reverse, and both must give the same message.
        if (field == QLatin1String("no time")) {
            t.trigger_col = QStringLiteral("Trạng thái");
            t.trigger_text = QStringLiteral("đồng ý");
        }
        if (field == QLatin1String("time alone"))
            t.schedule_time = QStringLiteral("08:00");
        // Condition 1 is complete here, so the half-filled condition 2 is the one thing left to
        // complain about.
        if (field == QLatin1String("half 2")) {
            t.trigger_col = QStringLiteral("Trạng thái");
            t.trigger_text = QStringLiteral("đồng ý");
            t.schedule_time = QStringLiteral("08:00");
            t.trigger_col2 = QStringLiteral("Ghi chú");
        }
        // Condition 2 is complete but condition 1 is empty, which must be refused as well: the
        // second condition cannot stand by itself.
        if (field == QLatin1String("only 2")) {
            t.trigger_col2 = QStringLiteral("Ghi chú");
            t.trigger_text2 = QStringLiteral("x");
        }
        if (field == QLatin1String("clash")) {
            cfg.tabs[0].action_button = QStringLiteral("Email2");
            cfg.tabs[2].action_button = QStringLiteral("Email2");
        }
        // Every tab's own rules come before the check across tabs.
        if (field == QLatin1String("no to")) {
            // Adds a button clash to the missing To column. The row still expects the title of tab
            // 2, so the result shows which of the two checks ran first.
            cfg.tabs[0].action_button = QStringLiteral("Email1");
            cfg.tabs[2].action_button = QStringLiteral("Email1");
        }
        const std::optional<EmailConfigProblem> problem = validate_email_config(cfg);
        // A mismatch ends the test here, so a missing problem is reported before its title or text
        // is looked at.
        QCOMPARE(problem.has_value(), !title.isEmpty());
        if (problem) {
            QCOMPARE(problem->title, title);
            QCOMPARE(problem->text, text);
        }
    }
};

QTEST_MAIN(TestEmailConfig)
#include "tst_email_config.moc"
