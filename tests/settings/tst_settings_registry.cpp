// The registry of settings files against what the program really keeps in the settings
// folder: every feature saves its settings into a fresh folder, and each file that
// appears is a registry file at the registry's place, or one the registry leaves out on
// purpose (the workbook, the import journal, the mail outbox).
#include "actions/button_order.h"
#include "ai/ai_key.h"
#include "ai/analysis_config.h"
#include "app/tervalis_app.h"
#include "app/window_place.h"
#include "core/settings_folder.h"
#include "duplicates/duplicate_columns.h"
#include "email/email_config.h"
#include "export/export_config.h"
#include "import/import3_config.h"
#include "import/mapping_config.h"
#include "journal/import_journal.h"
#include "offer/offer_config.h"
#include "platform/mail_outbox_folder.h"
#include "platform/mail_settings.h"
#include "platform/smtp_mail_client.h"
#include "schedule/reminders.h"
#include "settings/settings_registry.h"
#include "support/capturing_console.h"
#include "support/scripted_prompts.h"
#include "support/temp_env.h"
#include "sync/sync_config.h"
#include "table/column_formats.h"
#include "table/droplists.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

QStringList registry_names()
{
    QStringList names;
    for (const KnownConfigFile& f : KNOWN_CONFIG_FILES)
        names << QString::fromLatin1(f.name);
    return names;
}

// Kept in the settings folder, not settings: the workbook (and one kept aside as
// unreadable), the import journal of that workbook, mails waiting to be sent.
bool left_out_on_purpose(const QString& relative)
{
    static const QRegularExpression workbook(QStringLiteral("^database/database(\\.unreadable-[^/]*)?\\.xlsx$"));
    return workbook.match(relative).hasMatch() || relative == QLatin1String("database/import_journal.json")
           || relative.startsWith(QLatin1String("mail_outbox/"));
}

// Saves every settings file through the feature that owns it.
void save_every_feature_settings(TervalisApp& app, const TempEnv& env)
{
    app.hidden_columns() = {QStringLiteral("Ghi chú")};
    app.save_hidden_columns_config();
    QVERIFY(app.save_database());
    QVERIFY(app.set_db_path(env.path(QStringLiteral("khac/database.xlsx")), false));

    QVERIFY(save_column_formats(ordered_json{{"Họ và tên", {{"bold", true}}}}));
    DroplistSetsConfig droplists;
    droplists.sets.push_back({QStringLiteral("Kết quả"), {QStringLiteral("Đạt")}});
    droplists.column_map.emplace_back(QStringLiteral("Kết quả"), QStringLiteral("Kết quả"));
    QVERIFY(save_droplist_sets_config(droplists));
    QVERIFY(save_button_order_config({{QStringLiteral("📥  IMPORT"), {QStringLiteral("🔎 Tìm ứng viên trùng")}}}));
    QString error;
    QVERIFY2(import_mapping::save(MappingKind::Cv, import_mapping::default_config(MappingKind::Cv), &error),
             qPrintable(error));
    QVERIFY2(import_mapping::save(MappingKind::List, import_mapping::default_config(MappingKind::List), &error),
             qPrintable(error));
    QVERIFY(ai::save_ai_config(ordered_json{{"model", "x"}}));
    QVERIFY(cauhinh6::save_analysis_config({cauhinh6::AnalysisTab{}}));
    QVERIFY2(export2::save_all_configs(export2::load_all_configs(), &error), qPrintable(error));
    dongbo::SyncConfig sync;
    sync.share_root = env.path(QStringLiteral("share"));
    QVERIFY(dongbo::save_sync_config(sync));
    QVERIFY(offer::save_offer_config(offer::load_offer_config()));
    cauhinh11::ReminderConfig reminders;
    reminders.reminders.push_back(cauhinh11::Reminder{});
    QVERIFY(cauhinh11::save_reminder_config(reminders));
    EmailConfig email;
    email.tabs.push_back(default_email_template());
    QVERIFY(save_email_config(email));
    QVERIFY2(import3::save_import3_config(import3::Import3Config{}, &error), qPrintable(error));
    MailServerSettings mail;
    mail.host = QStringLiteral("smtp.congty.vn");
    mail.user = QStringLiteral("tuyendung");
    QVERIFY2(save_mail_server_settings(mail, &error), qPrintable(error));
    duplicates::DuplicateColumnNames duplicate_columns;
    duplicate_columns.phone = QStringLiteral("SĐT");
    QVERIFY2(duplicates::save_duplicate_columns(duplicate_columns, &error), qPrintable(error));
    QVERIFY(save_window_place({QRect(120, 80, 1160, 650), false}));

    ImportBatch batch;
    batch.id = QStringLiteral("b1");
    batch.time = QDateTime(QDate(2026, 1, 2), QTime(9, 30));
    QVERIFY2(save_journal({batch}, &error), qPrintable(error));
    StoredMail waiting;
    waiting.to = QStringLiteral("an@mail.vn");
    waiting.due = QDateTime(QDate(2030, 1, 1), QTime(8, 0));
    QVERIFY(OutboxFolder(SmtpMailClient::outbox_root()).add(waiting, {}, false));
}

} // namespace

class TestSettingsRegistry : public QObject {
    Q_OBJECT
private slots:
    void registry_holds_every_settings_file_the_features_write()
    {
        TempEnv env;
        CapturingConsole console;
        // A workbook that cannot be read is kept aside beside the new one.
        QDir().mkpath(settings_folder::database_dir());
        QFile bad(QDir(settings_folder::database_dir()).filePath(QStringLiteral("database.xlsx")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("không phải file Excel");
        bad.close();

        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        save_every_feature_settings(app, env);
        QVERIFY(prompts.verify());

        const QDir root(settings_folder::root());
        QStringList registered, left_out;
        for (QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            const QString relative = root.relativeFilePath(path);
            if (left_out_on_purpose(relative)) {
                left_out << relative;
                continue;
            }
            // The backup puts a file back where the registry says, which must be where
            // its feature reads it.
            QVERIFY2(settings_path(QFileInfo(path).fileName()) == path,
                     qPrintable(QStringLiteral("%1 is not a registry file at its place").arg(relative)));
            registered << QFileInfo(path).fileName();
        }
        // Every registry file has a feature that writes it, and nothing else was written.
        registered.sort();
        QStringList expected = registry_names();
        expected.sort();
        QCOMPARE(registered, expected);
        QVERIFY(left_out.contains(QStringLiteral("database/import_journal.json")));
        QCOMPARE(left_out.filter(QStringLiteral("mail_outbox/")).size(), 1);
        QCOMPARE(left_out.filter(QStringLiteral("database/database.unreadable-")).size(), 1);
    }
};

QTEST_MAIN(TestSettingsRegistry)
#include "tst_settings_registry.moc"
