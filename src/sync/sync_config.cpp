#include "sync/sync_config.h"

#include "core/console.h"
#include "settings/settings_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace dongbo {

const QStringList ROLES{QStringLiteral("Nhân viên"), QStringLiteral("Team Lead"), QStringLiteral("Quản lý phòng")};

namespace {

QString config_path() { return settings_path(QLatin1String(SYNC_CONFIG_FILE)); }

// Read as a truth value: false, 0, "", null, [] and {} are off, anything else on.
bool truth_value(const ordered_json& v)
{
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number())
        return v.get<double>() != 0.0;
    if (v.is_string())
        return !v.get<std::string>().empty();
    if (v.is_null())
        return false;
    return !v.empty();
}

QString text_of(const ordered_json& root, const char* key, const QString& fallback)
{
    const auto it = root.find(key);
    return it == root.end() ? fallback : json_text(*it);
}

} // namespace

SyncConfig load_sync_config()
{
    SyncConfig cfg;
    const settings_file::ReadResult read = settings_file::read(config_path());
    if (!read.exists)
        return cfg;
    QString error = read.error;
    if (read.ok && !read.value.is_object())
        error = QStringLiteral("nội dung không phải một đối tượng JSON");
    if (!error.isEmpty()) {
        console_line(QStringLiteral("Lỗi đọc cấu hình đồng bộ: %1").arg(error));
        return cfg;
    }
    const ordered_json& root = read.value;
    // The share path as typed: a folder name may end in a space, and trimming it would
    // name another folder.
    cfg.share_root = text_of(root, "share_root", cfg.share_root);
    cfg.team = text_of(root, "team", cfg.team).trimmed();
    cfg.user_code = text_of(root, "user_code", cfg.user_code).trimmed();
    cfg.role = text_of(root, "role", cfg.role).trimmed();
    if (const auto it = root.find("auto_push"); it != root.end())
        cfg.auto_push = truth_value(*it);
    return cfg;
}

ordered_json sync_config_json(const SyncConfig& cfg)
{
    ordered_json root = ordered_json::object();
    root["share_root"] = to_std(cfg.share_root);
    root["team"] = to_std(cfg.team);
    root["user_code"] = to_std(cfg.user_code);
    root["role"] = to_std(cfg.role);
    root["auto_push"] = cfg.auto_push;
    return root;
}

bool save_sync_config(const SyncConfig& cfg)
{
    QString error;
    if (settings_file::write(config_path(), sync_config_json(cfg), &error))
        return true;
    console_line(QStringLiteral("Lỗi lưu cấu hình đồng bộ: %1").arg(error));
    return false;
}

bool is_configured(const SyncConfig& cfg)
{
    // A relative share folder would resolve against whatever folder the program was
    // started from, and the snapshot would land there.
    return !cfg.share_root.trimmed().isEmpty() && QDir::isAbsolutePath(cfg.share_root) && !cfg.team.isEmpty()
           && !cfg.user_code.isEmpty();
}

NameProblem folder_name_problem(const QString& name)
{
    if (name.isEmpty())
        return NameProblem::Empty;
    static const QString FORBIDDEN = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : name)
        if (FORBIDDEN.contains(c))
            return NameProblem::ForbiddenCharacter;
    if (name.count(QLatin1Char('.')) == name.size())
        return NameProblem::OnlyDots;
    return NameProblem::None;
}

std::optional<FieldWarning> validate_sync_fields(const QString& share_root, const QString& team,
                                                 const QString& user_code)
{
    const QString missing = QStringLiteral("Thiếu thông tin");
    if (share_root.trimmed().isEmpty())
        return FieldWarning{missing, QStringLiteral("Chưa nhập đường dẫn ổ share gốc.")};
    // Sync never runs over a relative share folder (see is_configured): refused here, so
    // that what the dialog accepts is what sync uses.
    if (!QDir::isAbsolutePath(share_root))
        return FieldWarning{QStringLiteral("Không hợp lệ"),
                            QStringLiteral("Đường dẫn ổ share gốc phải là đường dẫn đầy đủ (VD: \\\\server\\share "
                                           "hoặc Z:\\TuyenDung).")};
    const std::pair<QString, QString> fields[] = {{QStringLiteral("Tên team"), team.trimmed()},
                                                  {QStringLiteral("Mã user"), user_code.trimmed()}};
    for (const auto& [label, value] : fields) {
        switch (folder_name_problem(value)) {
        case NameProblem::None:
            break;
        case NameProblem::Empty:
            return FieldWarning{missing, QStringLiteral("Chưa nhập %1.").arg(label)};
        case NameProblem::ForbiddenCharacter:
            return FieldWarning{QStringLiteral("Không hợp lệ"),
                                QStringLiteral("%1 sẽ dùng làm TÊN THƯ MỤC nên không được chứa ký tự \\ / : * ? \" < > |")
                                    .arg(label)};
        case NameProblem::OnlyDots:
            return FieldWarning{QStringLiteral("Không hợp lệ"),
                                QStringLiteral("%1 sẽ dùng làm TÊN THƯ MỤC nên không được là \".\", \"..\" hay "
                                               "chỉ gồm dấu chấm.")
                                    .arg(label)};
        }
    }
    return std::nullopt;
}

namespace {

// The first of the folders below the share root that is a symbolic link. Anyone who can
// write to the share could plant one there, and through it the snapshot, the probe file
// and the deletion of finished messages would reach any folder of this machine. The
// share root itself is the user's own choice and may be a link.
QString link_below_root(const QString& root, const QStringList& parts)
{
    QString path = root;
    for (const QString& part : parts) {
        path = QDir(path).filePath(part);
        std::error_code ec;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(path.toStdU16String(), ec)))
            return path;
    }
    return {};
}

} // namespace

MemberFolder member_folder(const SyncConfig& cfg)
{
    for (const QString& name : {cfg.team, cfg.user_code})
        if (folder_name_problem(name) != NameProblem::None)
            return {{},
                    QStringLiteral("Tên team / mã user '%1' trong cấu hình đồng bộ không dùng được làm tên thư mục")
                        .arg(name)};
    // The share root is never made here: a missing one is a drive not connected (or a
    // path mistyped), and a folder made in its place would take the snapshot locally.
    if (!QFileInfo(cfg.share_root).isDir())
        return {{},
                QStringLiteral("Không truy cập được ổ share %1: thư mục không tồn tại hoặc chưa kết nối")
                    .arg(QDir::toNativeSeparators(cfg.share_root))};
    const QString link = link_below_root(cfg.share_root, {cfg.team, cfg.user_code, QLatin1String(INBOX_NAME)});
    if (!link.isEmpty())
        return {{},
                QStringLiteral("%1 trên share là một liên kết (symlink) chứ không phải thư mục thật, không dùng")
                    .arg(QDir::toNativeSeparators(link))};
    return {QDir(cfg.share_root).filePath(cfg.team + QLatin1Char('/') + cfg.user_code), {}};
}

bool make_folder(const QString& folder, QString* error)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), ec);
    if (!ec)
        return true;
    if (error)
        *error = QStringLiteral("không tạo được thư mục %1: %2")
                     .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(ec.message().c_str()));
    return false;
}

ConnectionTest test_share_connection(const SyncConfig& cfg)
{
    ConnectionTest result;
    const MemberFolder member = member_folder(cfg);
    if (!member.error.isEmpty()) {
        result.error = member.error;
        return result;
    }
    result.user_dir = QDir::toNativeSeparators(member.path);
    if (!make_folder(QDir(member.path).filePath(QLatin1String(INBOX_NAME)), &result.error))
        return result;
    const QString probe_path = QDir(member.path).filePath(QStringLiteral(".probe"));
    QFile probe(probe_path);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate) || probe.write("ok", 2) != 2 || !probe.flush()) {
        result.error = QStringLiteral("không ghi được file %1: %2")
                           .arg(QDir::toNativeSeparators(probe_path), probe.errorString());
        return result;
    }
    if (!probe.remove()) {
        result.error = QStringLiteral("không xóa được file %1: %2")
                           .arg(QDir::toNativeSeparators(probe_path), probe.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace dongbo
