// Every settings file damaged in every way a disk, a sync tool or a hand edit can leave
// it: the program still starts, its timed features still start, each feature reads its
// file back to usable settings (telling the console when it could not use the file),
// and the database can be saved.
#include "app/tervalis_app.h"
#include "core/settings_file.h"
#include "support/capturing_console.h"
#include "support/scripted_prompts.h"
#include "support/settings_readers.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

// A valid file of each kind that ships no default of its own.
const std::map<QString, const char*> HANDWRITTEN_VALID{
    {QStringLiteral("column_formats.json"), R"({"Họ và tên": {"bold": true, "color": "#ff0000", "align": "center"}})"},
    {QStringLiteral("db_location.json"), R"({"custom_db_path": "/tmp/khong-co/Database.xlsx"})"},
    {QStringLiteral("ai_extract_config.json"), R"({"fields": ["Họ và tên"], "model": "x"})"},
    {QStringLiteral("sync_config.json"),
     R"({"share_root": "/tmp/share", "team": "tuyen-dung", "user_code": "an", "role": "member", "auto_push": true})"},
    {QStringLiteral("reminder_config.json"), R"({"reminders": [{"time": "08:30", "days": [0, 1], "note": "Gọi"}]})"},
    {QStringLiteral("email_config.json"),
     R"({"tabs": [{"name": "Email 1", "subject": "Thư mời", "body": "Chào", "to_col": "Email", "attachments": [],
         "trigger_col": "Trạng thái", "trigger_text": "Mời", "delay_minutes": 5, "schedule_time": "09:00"}]})"},
    {QStringLiteral("import_ketqua_config.json"),
     R"({"source_folder": "/tmp/kq", "sheet_name": "KQ", "start_row": 2,
         "references": [{"src_col": "B", "db_col": "Mã hồ sơ"}], "data_maps": [{"src_col": "C", "db_col": "Kết quả"}],
         "schedule_time": "10:00"})"},
    {QStringLiteral("mail_server.json"),
     R"({"host": "smtp.congty.vn", "port": 587, "security": "starttls", "user": "tuyendung",
         "sender": "tuyendung@congty.vn", "ca_file": "/tmp/khong-co/ca.pem"})"},
    {QStringLiteral("duplicate_columns.json"),
     R"({"phone": "SĐT", "email": "", "id_number": "", "full_name": "Họ và tên", "birth_date": "Ngày sinh"})"},
    {QStringLiteral("window_state.json"), R"({"x": 120, "y": 80, "width": 1160, "height": 650, "maximized": false})"},
    {QStringLiteral("import_journal.json"),
     R"({"batches": [{"id": "b1", "time": "2026-12-01 09:30:00", "kind": "list_import", "files": ["a.xlsx"],
         "added_columns": [], "added_rows": "00000000000000010000000000000002",
         "changed_rows": [{"row": "0000000000000003", "position": 2, "label": "An",
                           "cells": [["Ghi chú", "", "x"]]}]}]})"},
};

ordered_json valid_settings(const QString& name)
{
    QFile shipped(QStringLiteral("%1/default_config/%2").arg(qEnvironmentVariable("VARNELLE_RESOURCES"), name));
    if (shipped.open(QIODevice::ReadOnly))
        return ordered_json::parse(shipped.readAll().toStdString());
    return ordered_json::parse(HANDWRITTEN_VALID.at(name));
}

// Every value below the top replaced by one of another type.
ordered_json with_leaf_types_swapped(const ordered_json& v)
{
    if (v.is_object()) {
        ordered_json out = ordered_json::object();
        for (const auto& [key, item] : v.items())
            out[key] = with_leaf_types_swapped(item);
        return out;
    }
    if (v.is_array()) {
        ordered_json out = ordered_json::array();
        for (const ordered_json& item : v)
            out.push_back(with_leaf_types_swapped(item));
        return out.empty() ? ordered_json(17) : out;
    }
    if (v.is_string())
        return 42;
    if (v.is_number())
        return "mười";
    if (v.is_boolean())
        return ordered_json::array({true});
    return ordered_json::object();
}

// Objects below the top turned into lists and lists into objects, all the way down.
ordered_json with_containers_swapped(const ordered_json& v, bool top = true)
{
    if (v.is_object()) {
        ordered_json out = top ? ordered_json::object() : ordered_json::array();
        for (const auto& [key, item] : v.items()) {
            if (top)
                out[key] = with_containers_swapped(item, false);
            else
                out.push_back(with_containers_swapped(item, false));
        }
        return out;
    }
    if (v.is_array()) {
        ordered_json out = ordered_json::object();
        int i = 0;
        for (const ordered_json& item : v)
            out[std::to_string(i++)] = with_containers_swapped(item, false);
        return out;
    }
    return v;
}

QByteArray corrupted(const QString& file, const QString& kind)
{
    if (kind == QLatin1String("garbage"))
        return QByteArray("\x00\xff\xfe{\"", 5) + QByteArray(300, '\x9c') + QByteArray("]]}}\"\\u12");
    if (kind == QLatin1String("empty"))
        return {};
    if (kind == QLatin1String("leaf types swapped"))
        return QByteArray::fromStdString(with_leaf_types_swapped(valid_settings(file)).dump());
    if (kind == QLatin1String("containers swapped"))
        return QByteArray::fromStdString(with_containers_swapped(valid_settings(file)).dump());
    // huge: 8 MB of well-formed JSON that holds nothing the feature knows.
    QByteArray huge("{\"pad\": [");
    huge.reserve(8 << 20);
    while (huge.size() < (8 << 20))
        huge.append("1234567,");
    huge.append("0]}");
    return huge;
}

bool kind_is_unreadable(const QString& kind)
{
    return kind == QLatin1String("garbage") || kind == QLatin1String("empty");
}

} // namespace

class TestCorruptSettings : public QObject {
    Q_OBJECT

private slots:
    void program_starts_and_features_fall_back_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        for (const QString& file : all_settings_file_names())
            for (const char* kind : {"garbage", "empty", "leaf types swapped", "containers swapped", "huge"})
                QTest::addRow("%s, %s", qPrintable(file), kind) << file << QString::fromLatin1(kind);
    }
    void program_starts_and_features_fall_back()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        TempEnv env;
        const QString path = settings_file_path(file);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QVERIFY(out.write(corrupted(file, kind)) >= 0);
        }

        const QStringList beside_us = QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        CapturingConsole console;
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        app.show();
        app.run_deferred_starts();
        // A damaged file never keeps a timed feature from starting: it starts on its defaults.
        for (const QString& line : console.lines())
            QVERIFY2(!line.startsWith(QStringLiteral("Bỏ qua")), qPrintable(line));
        const int lines_after_start = int(console.lines().size());
        read_with_its_feature(file);

        // The window reads the hidden columns itself while it starts; every other file is
        // read again here by its feature, which must say it could not use it.
        if (kind_is_unreadable(kind)) {
            if (file == QLatin1String("column_visibility.json"))
                QVERIFY(console.contains(QStringLiteral("cấu hình ẩn/hiện cột")));
            else
                QVERIFY2(console.lines().size() > lines_after_start,
                         qPrintable(QStringLiteral("no console line when reading %1").arg(file)));
        }

        QString error;
        QVERIFY2(app.save_database(false, &error), qPrintable(error));
        QVERIFY(QFile::exists(app.db_path()));
        QVERIFY(prompts.verify());
        // Nothing a damaged file names is taken relative to the folder the program runs in.
        QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), beside_us);
    }
};

QTEST_MAIN(TestCorruptSettings)
#include "tst_corrupt_settings.moc"
