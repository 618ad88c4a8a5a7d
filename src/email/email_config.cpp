/*
 * Turns e-mail templates into JSON and back, and checks them before they are stored. Loading
 * passes each entry of "tabs" through normalization, which replaces unusable values with defaults,
 * so a hand-edited file still yields templates. Saving goes the other way and writes whatever it
 * is given; the rules on which fields belong together live in a separate validation that callers
 * must run first. Writing and normalization share nothing but the key names, so a key must be
 * changed in both.
 */
#include "email/email_config.h"

#include "core/console.h"
#include "schedule/scheduled_check.h"
#include "settings/settings_registry.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

// Files are compared with this exact text on loading, so after a change of wording an old marker
// would be taken for a column name.
const QString NO_COLUMN = QStringLiteral("— Không dùng —");
const QString NO_ACTION_BUTTON = QStringLiteral("— Chưa gán —");
const QStringList ACTION_BUTTONS = [] {
    QStringList names;
    // Loading accepts exactly these names; shortening the range makes templates on the removed
    // buttons load as unassigned.
    for (int i = 1; i <= 10; ++i)
        names << QStringLiteral("Email%1").arg(i);
    return names;
}();

namespace {
bool is_decimal_digits(const QString& text)
{
    // Signs, inner spaces, decimal points and empty text do not match, so "-3" and "1.5" fall back
    // to the default delay.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

// Digits too long for an int are no usable delay either.
int delay_of_digits(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : DEFAULT_DELAY_MINUTES;
}

// Markers left in a file by hand count as "not set".
QString column_value(const ordered_json& entry, const char* key)
{
    const QString v = json_text(entry, key);
    return v == NO_COLUMN ? QString() : v;
}

// An ordered object keeps the keys in the sequence they are added here, which is also their order
// in the file.
ordered_json template_json(const EmailTemplate& t)
{
    ordered_json v = ordered_json::object();
    v["name"] = to_std(t.name);
    v["to_col"] = to_std(t.to_col);
    v["cc_col"] = to_std(t.cc_col);
    v["name_col"] = to_std(t.name_col);
    v["gender_col"] = to_std(t.gender_col);
    v["action_button"] = to_std(t.action_button);
    v["subject"] = to_std(t.subject);
    v["body"] = to_std(t.body);
    ordered_json files = ordered_json::array();
    for (const QString& f : t.attachments)
        files.push_back(to_std(f));
    v["attachments"] = std::move(files);
    v["dyn_attach_col"] = to_std(t.dyn_attach_col);
    v["dyn_attach_ext"] = to_std(t.dyn_attach_ext);
    v["dyn_attach_folder"] = to_std(t.dyn_attach_folder);
    v["delay_minutes"] = t.delay_minutes;
    v["trigger_col"] = to_std(t.trigger_col);
    v["trigger_text"] = to_std(t.trigger_text);
    v["trigger_col2"] = to_std(t.trigger_col2);
    v["trigger_text2"] = to_std(t.trigger_text2);
    v["schedule_time"] = to_std(t.schedule_time);
    return v;
}

QString config_path() { return settings_path(QString::fromLatin1(EMAIL_CONFIG_FILE)); }

std::optional<QString> rule_problem(const EmailTemplate& t)
{
    if (t.to_col.isEmpty())
        return QStringLiteral("Hãy chọn cột lấy email người nhận (To).");
    if (!t.cc_col.isEmpty() && t.cc_col == t.to_col)
        return QStringLiteral("Cột CC không được trùng cột To.");
    // Counts the filled automation fields: column, text and time are valid as 0 or 3. A column and
    // a text without a time give 2 and are refused.
    const int auto_fields = int(!t.trigger_col.isEmpty()) + int(!t.trigger_text.isEmpty()) +
                            int(!t.schedule_time.isEmpty());
    if (auto_fields > 0 && auto_fields < 3)
        return QStringLiteral("Tự động gửi vào Outbox chưa điền đủ Cột nhận diện + Ký tự nhận diện + Hẹn giờ gửi - "
                              "hãy điền đủ cả 3 hoặc để trống cả 3.");
    // The two sides differ when exactly one of the pair is filled.
    if (t.trigger_col2.isEmpty() != t.trigger_text2.isEmpty())
        return QStringLiteral("Đã điền 1 trong 2 ô Cột/Ký tự nhận diện 2 - hãy điền đủ cả 2 ô hoặc để trống cả 2.");
    // Partial counts have already returned above, so here fewer than 3 means 0: the second
    // condition cannot stand without the first.
    if (!t.trigger_col2.isEmpty() && auto_fields < 3)
        return QStringLiteral("Đã điền Cột/Ký tự nhận diện 2 - hãy điền đủ Cột nhận diện + Ký tự nhận diện + Hẹn giờ "
                              "gửi (điều kiện 1) trước.");
    return std::nullopt;
}
} // namespace

EmailTemplate default_email_template(int position)
{
    EmailTemplate t;
    t.name = QStringLiteral("Mẫu Email %1").arg(position);
    return t;
}

int _normalize_delay(const ordered_json& value)
{
    if (value.is_number_integer()) {
        const auto n = value.get<long long>();
        // The range is checked on the wide value, before narrowing; 3000000000 would not fit an
        // int and gives the default instead.
        return n >= 0 && n <= std::numeric_limits<int>::max() ? int(n) : DEFAULT_DELAY_MINUTES;
    }
    if (value.is_number_float()) {
        // The cut comes before the range check, so 2.9 becomes 2. The check must precede the cast,
        // since converting an out-of-range double to int is undefined.
        const double d = std::trunc(value.get<double>());
        return d >= 0 && d <= std::numeric_limits<int>::max() ? int(d) : DEFAULT_DELAY_MINUTES;
    }
    if (value.is_string()) {
        // Text from the file is not trimmed, unlike the dialog's field: " 7 " gives 5 here but 7
        // in parse_delay_field.
        const QString text = to_q(value.get<std::string>());
        return is_decimal_digits(text) ? delay_of_digits(text) : DEFAULT_DELAY_MINUTES;
    }
    return DEFAULT_DELAY_MINUTES;
}

int parse_delay_field(const QString& text)
{
    const QString t = text.trimmed();
    return is_decimal_digits(t) ? delay_of_digits(t) : DEFAULT_DELAY_MINUTES;
}

EmailTemplate _normalize_email_template(const ordered_json& entry)
{
    EmailTemplate t;
    // An entry that is not an object still becomes a default template, so it keeps its place among
    // the tabs.
    if (!entry.is_object())
        return t;
    t.name = json_text(entry, "name", t.name);
    t.to_col = json_text(entry, "to_col");
    t.cc_col = column_value(entry, "cc_col");
    t.name_col = column_value(entry, "name_col");
    t.gender_col = column_value(entry, "gender_col");
    const QString button = json_text(entry, "action_button");
    // A name outside the list, such as "Email11", loads as unassigned.
    t.action_button = ACTION_BUTTONS.contains(button) ? button : QString();
    t.subject = json_text(entry, "subject");
    t.body = json_text(entry, "body");
    if (const auto it = entry.find("attachments"); it != entry.end() && it->is_array())
        for (const ordered_json& f : *it) {
            const QString path = json_text(f);
            // Blank paths are dropped, but a kept path is stored untrimmed.
            if (!path.trimmed().isEmpty())
                t.attachments << path;
        }
    t.dyn_attach_col = column_value(entry, "dyn_attach_col");
    t.dyn_attach_ext = json_text(entry, "dyn_attach_ext");
    t.dyn_attach_folder = json_text(entry, "dyn_attach_folder");
    // Without the key, the struct's default delay stays.
    if (const auto it = entry.find("delay_minutes"); it != entry.end())
        t.delay_minutes = _normalize_delay(*it);
    t.trigger_col = column_value(entry, "trigger_col");
    t.trigger_text = json_text(entry, "trigger_text");
    t.trigger_col2 = column_value(entry, "trigger_col2");
    t.trigger_text2 = json_text(entry, "trigger_text2");
    const QString time = json_text(entry, "schedule_time");
    t.schedule_time = is_time_option(time) ? time : QString();
    return t;
}

EmailConfig load_email_config()
{
    EmailConfig cfg;
    const settings_file::ReadResult read = settings_file::read(config_path());
    // A file that does not exist is no error and is passed over silently.
    if (read.exists && !read.ok)
        console_line(QStringLiteral("Lỗi đọc cấu hình Email: ") + read.error);
    if (read.ok && read.value.is_object()) {
        const auto tabs = read.value.find("tabs");
        if (tabs != read.value.end() && tabs->is_array())
            for (const ordered_json& entry : *tabs)
                cfg.tabs.push_back(_normalize_email_template(entry));
    }
    if (cfg.tabs.empty())
        cfg.tabs.push_back(default_email_template(1));
    return cfg;
}

ordered_json email_config_json(const EmailConfig& cfg)
{
    ordered_json tabs = ordered_json::array();
    for (const EmailTemplate& t : cfg.tabs)
        tabs.push_back(template_json(t));
    ordered_json root = ordered_json::object();
    root["tabs"] = std::move(tabs);
    return root;
}

bool save_email_config(const EmailConfig& cfg)
{
    QString error;
    if (settings_file::write(config_path(), email_config_json(cfg), &error))
        return true;
    console_line(QStringLiteral("Lỗi lưu cấu hình Email: ") + error);
    return false;
}

std::optional<EmailConfigProblem> validate_email_config(const EmailConfig& cfg)
{
    // Every template's own rules come before any button clash, so a missing To column in the last
    // tab is reported ahead of a duplicate in the first two.
    for (const EmailTemplate& t : cfg.tabs)
        if (const auto problem = rule_problem(t))
            return EmailConfigProblem{QStringLiteral("Lỗi ở tab '%1'").arg(t.name), *problem};
    // Walking by the later template reports the clash that completes first: with Email1, Email2,
    // Email2, Email1 it names the second and third tabs.
    for (std::size_t later = 0; later < cfg.tabs.size(); ++later) {
        const QString& button = cfg.tabs[later].action_button;
        // Any number of templates may be unassigned.
        if (button.isEmpty())
            continue;
        for (std::size_t earlier = 0; earlier < later; ++earlier)
            if (cfg.tabs[earlier].action_button == button)
                return EmailConfigProblem{
                    QStringLiteral("Lỗi gán nút gửi email"),
                    QStringLiteral("Nút '%1' đang được gán cho cả 2 mẫu '%2' và '%3' - mỗi nút chỉ gán 1 mẫu.")
                        .arg(button, cfg.tabs[earlier].name, cfg.tabs[later].name)};
    }
    return std::nullopt;
}
