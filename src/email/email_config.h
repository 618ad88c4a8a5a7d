#pragma once
#include "core/settings_file.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// E-mail templates, one per tab of "Cấu hình Email", kept in email_config.json.
inline constexpr const char* EMAIL_CONFIG_FILE = "email_config.json";
// Drop-down entry: no column used. Never stored (saved as "").
extern const QString NO_COLUMN;
// Drop-down entry: no send button assigned. Never stored (saved as "").
extern const QString NO_ACTION_BUTTON;
// The send buttons a template can be assigned to: "Email1" ... "Email10".
extern const QStringList ACTION_BUTTONS;
inline constexpr int DEFAULT_DELAY_MINUTES = 5;

struct EmailTemplate {
    QString name = QStringLiteral("Mẫu Email 1");
    QString to_col;
    QString cc_col;
    QString name_col;
    QString gender_col;
    QString action_button; // "" or one of ACTION_BUTTONS
    QString subject;
    QString body;
    QStringList attachments; // fixed files, in order
    QString dyn_attach_col;
    QString dyn_attach_ext;
    QString dyn_attach_folder;
    int delay_minutes = DEFAULT_DELAY_MINUTES; // 0: send at once
    QString trigger_col;
    QString trigger_text;
    QString trigger_col2;
    QString trigger_text2;
    QString schedule_time; // "" or one of TIME_OPTIONS

    bool operator==(const EmailTemplate&) const = default;
};

struct EmailConfig {
    std::vector<EmailTemplate> tabs; // never empty once loaded
};

// The template named "Mẫu Email {position}" (1-based) with every other setting at its default.
EmailTemplate default_email_template(int position = 1);
EmailTemplate _normalize_email_template(const ordered_json& entry);
// A JSON integer as it is, a fraction cut toward zero, text of decimal digits as its
// number; anything else, and anything negative, gives DEFAULT_DELAY_MINUTES.
int _normalize_delay(const ordered_json& value);
// The delay field of the dialog: its trimmed text when it is decimal digits, else 5.
int parse_delay_field(const QString& text);

// Always at least one template: a missing, unreadable or empty file gives one default
// template (an unreadable file also a console line).
EmailConfig load_email_config();
// On a write error: a console line and false; the old file stays as it was.
bool save_email_config(const EmailConfig& cfg);
ordered_json email_config_json(const EmailConfig& cfg);

// Why a set of templates cannot be saved: the warning's title and text.
struct EmailConfigProblem {
    QString title;
    QString text;
};
// Checks the templates in order (each template's own rules, then two templates on one
// button); the first problem found, or nothing.
std::optional<EmailConfigProblem> validate_email_config(const EmailConfig& cfg);
