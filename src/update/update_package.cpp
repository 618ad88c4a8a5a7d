#include "update/update_package.h"

#include "xlsx/package_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <filesystem>
#include <memory>
#include <system_error>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

// File type bits of a Unix mode, as archives made on Unix carry them.
constexpr quint32 UNIX_TYPE_MASK = 0170000;
constexpr quint32 UNIX_SYMLINK = 0120000;

QString name_with_product(const char* suffix) { return QLatin1String(UPDATE_PRODUCT_NAME) + QLatin1String(suffix); }

// The steps of an entry name; '\' counts as a separator, as archives made on Windows
// may use it.
QStringList path_steps(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return n.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool is_absolute_name(const QString& name)
{
    // A drive ("C:"), a stream name ("a:b") or a root: never relative to the folder.
    return name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
           name.contains(QLatin1Char(':'));
}

bool has_parent_step(const QString& name) { return path_steps(name).contains(QStringLiteral("..")); }

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

struct Entry {
    zip_uint64_t index;
    QString name;
    bool is_dir = false;
    bool is_link = false;
    QByteArray link_target;
    quint32 unix_mode = 0; // 0 when the archive does not say
};

constexpr zip_uint64_t kMaxLinkTarget = 4096; // PATH_MAX on Linux

bool read_whole_entry(zip_t* zip, zip_uint64_t index, zip_uint64_t size, QByteArray* out)
{
    std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(zip, index, 0));
    if (!f)
        return false;
    out->resize(qsizetype(size));
    return zip_fread(f.get(), out->data(), size) == zip_int64_t(size);
}

QString zip_error_text(zip_t* zip) { return QString::fromLocal8Bit(zip_strerror(zip)); }

bool write_entry(zip_t* zip, const Entry& e, const QString& path, QString* error)
{
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(zip, e.index, 0));
    if (!in) {
        *error = QStringLiteral("%1: %2").arg(e.name, zip_error_text(zip));
        return false;
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("%1: %2").arg(path, out.errorString());
        return false;
    }
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0) {
            *error = QStringLiteral("%1: %2").arg(e.name, QString::fromLocal8Bit(zip_file_strerror(in.get())));
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            *error = QStringLiteral("%1: %2").arg(path, out.errorString());
            return false;
        }
    }
    out.close();
    // The restarted program must stay executable where the archive says it is.
    if (e.unix_mode & 0111)
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                                        QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return true;
}

QString shell_quoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A path as Windows writes it, on whatever system the script is made.
QString windows_path(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return p;
}

// The Windows script. Each folder is a variable expanded inside quotes with delayed
// expansion off: there '&', '(', ')', '^', '!', ';', ',' and '=' are plain characters, and
// cmd does not expand a '%' of the substituted value again (Wine's cmd does). tasklist
// lists the old program while it runs, its id between spaces; the id is only digits.
// The test is an "if errorlevel" of its own: Wine's cmd runs "&&" after a failed pipe.
constexpr char WINDOWS_APPLY_SCRIPT[] =
    "@echo off\r\n"
    ":wait\r\n"
    "tasklist /FI \"PID eq %VARNELLE_PID%\" /NH 2>NUL | find \" %VARNELLE_PID% \" >NUL\r\n"
    "if not errorlevel 1 (ping -n 2 127.0.0.1 >NUL & goto wait)\r\n"
    "xcopy \"%VARNELLE_UPDATE_FILES%\\*\" \"%VARNELLE_PROGRAM_DIR%\\\" /E /Y /I >NUL\r\n"
    "if defined VARNELLE_PROGRAM start \"\" \"%VARNELLE_PROGRAM%\"\r\n"
    // The script lives in that folder: this removes it too.
    "rmdir /s /q \"%VARNELLE_UPDATE_DIR%\"\r\n";

constexpr bool is_ascii(const char* text)
{
    for (; *text; ++text) {
        if (static_cast<unsigned char>(*text) > 0x7F)
            return false;
    }
    return true;
}
static_assert(is_ascii(WINDOWS_APPLY_SCRIPT), "cmd reads the script in the console code page: ASCII only");

// A real folder, not a link, that no account but this one can enter or change.
bool is_owner_only_folder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return false;
#ifdef Q_OS_WIN
    // The temporary folder is the account's own (under its profile), closed to other
    // accounts; Qt does not read access lists by default, so there is nothing more to ask.
    return true;
#else
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
    return info.ownerId() == uint(::geteuid()) && !(info.permissions() & others);
#endif
}

} // namespace

std::unique_ptr<QTemporaryDir> make_private_folder(const QString& temp_dir, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    auto folder = std::make_unique<QTemporaryDir>(QDir(temp_dir).filePath(name_with_product("_update-XXXXXX")));
    if (!folder->isValid())
        return fail(QStringLiteral("không tạo được thư mục tạm trong %1: %2").arg(temp_dir, folder->errorString()));
    folder->setAutoRemove(false);
    if (!is_owner_only_folder(folder->path())) {
        const QString path = folder->path();
        return fail(folder->remove()
                        ? QStringLiteral("thư mục tạm %1 không phải của riêng tài khoản này").arg(path)
                        : QStringLiteral("thư mục tạm %1 không phải của riêng tài khoản này và không xoá được").arg(path));
    }
    return folder;
}

QString update_package_name() { return name_with_product("_update.zip"); }

QString update_extract_name() { return name_with_product("_update_extract"); }

QString update_script_name()
{
#ifdef Q_OS_WIN
    return name_with_product("_apply_update.bat");
#else
    return name_with_product("_apply_update.sh");
#endif
}

bool extract_package(const QString& zip_path, const QString& target_dir, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    zip_error_t ze;
    zip_error_init(&ze);
    std::unique_ptr<zip_t, ZipCloser> zip(xlsx::detail::open_zip_read_only(zip_path, &ze));
    const QString why = QString::fromLocal8Bit(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    if (!zip)
        return fail(QStringLiteral("gói cập nhật không phải file ZIP đọc được: %1").arg(why));

    // Every entry is judged before the first one is written.
    std::vector<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(zip.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return fail(zip_error_text(zip.get()));
        Entry e;
        e.index = zip_uint64_t(i);
        e.name = QString::fromUtf8(st.name);
        if (is_absolute_name(e.name) || has_parent_step(e.name))
            return fail(QStringLiteral("gói cập nhật chứa đường dẫn không an toàn: %1").arg(e.name));
        e.is_dir = e.name.endsWith(QLatin1Char('/')) || e.name.endsWith(QLatin1Char('\\'));
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip.get(), e.index, 0, &opsys, &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX) {
            e.unix_mode = attributes >> 16;
            e.is_link = (e.unix_mode & UNIX_TYPE_MASK) == UNIX_SYMLINK;
        }
        if (e.is_link) {
            // A link's target is a path; the size is the archive's word, so a forged one must
            // not decide how much memory is taken.
            if (st.size > kMaxLinkTarget)
                return fail(QStringLiteral("gói cập nhật chứa liên kết không hợp lệ: %1").arg(e.name));
            if (!read_whole_entry(zip.get(), e.index, st.size, &e.link_target))
                return fail(zip_error_text(zip.get()));
            // A link that only descends from its own folder stays inside, whatever other
            // links it passes through; anything else could lead out.
            const QString target = QString::fromUtf8(e.link_target);
            if (target.isEmpty() || is_absolute_name(target) || has_parent_step(target))
                return fail(QStringLiteral("gói cập nhật chứa liên kết trỏ ra ngoài: %1 -> %2").arg(e.name, target));
        }
        if (path_steps(e.name).isEmpty())
            continue;
        entries.push_back(std::move(e));
    }

    const QDir root(target_dir);
    if (!QDir().mkpath(target_dir))
        return fail(QStringLiteral("không tạo được thư mục %1").arg(target_dir));
    for (const Entry& e : entries) {
        const QString path = root.filePath(path_steps(e.name).join(QLatin1Char('/')));
        if (e.is_dir) {
            if (!QDir().mkpath(path))
                return fail(QStringLiteral("không tạo được thư mục %1").arg(path));
            continue;
        }
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return fail(QStringLiteral("không tạo được thư mục %1").arg(QFileInfo(path).absolutePath()));
        if (e.is_link) {
            std::error_code ec;
            std::filesystem::remove(std::filesystem::path(QFile::encodeName(path).toStdString()), ec);
            std::filesystem::create_symlink(std::filesystem::path(e.link_target.toStdString()),
                                            std::filesystem::path(QFile::encodeName(path).toStdString()), ec);
            if (ec)
                return fail(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(ec.message().c_str())));
            continue;
        }
        QString why;
        if (!write_entry(zip.get(), e, path, &why))
            return fail(why);
    }
    return true;
}

QByteArray windows_apply_script() { return QByteArray(WINDOWS_APPLY_SCRIPT); }

QProcessEnvironment windows_apply_environment(QProcessEnvironment environment, const QString& work_dir,
                                              const QString& exe_dir, const QString& exe_name, qint64 pid)
{
    environment.insert(QStringLiteral("VARNELLE_PID"), QString::number(pid));
    environment.insert(QStringLiteral("VARNELLE_UPDATE_DIR"), windows_path(work_dir));
    environment.insert(QStringLiteral("VARNELLE_UPDATE_FILES"),
                       windows_path(QDir(work_dir).filePath(update_extract_name())));
    environment.insert(QStringLiteral("VARNELLE_PROGRAM_DIR"), windows_path(exe_dir));
    // A program restarted by an earlier update has inherited the variable: a development
    // run must not start that one.
    if (exe_name.isEmpty())
        environment.remove(QStringLiteral("VARNELLE_PROGRAM"));
    else
        environment.insert(QStringLiteral("VARNELLE_PROGRAM"), windows_path(QDir(exe_dir).filePath(exe_name)));
    return environment;
}

QString unix_apply_script(const QString& work_dir, const QString& exe_dir, const QString& exe_name, qint64 pid)
{
    const QString extract_dir = QDir(work_dir).filePath(update_extract_name());
    const QStringList lines{
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.2; done").arg(pid),
        QStringLiteral("cp -R -f %1 %2").arg(shell_quoted(extract_dir + QStringLiteral("/.")),
                                             shell_quoted(exe_dir + QLatin1Char('/'))),
        exe_name.isEmpty() ? QString()
                           : QStringLiteral("%1 >/dev/null 2>&1 &")
                                 .arg(shell_quoted(QDir(exe_dir).filePath(exe_name))),
        // The script lives in that folder: this removes it too.
        QStringLiteral("rm -rf %1").arg(shell_quoted(work_dir)),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QProcessEnvironment without_bundle_variables(const QProcessEnvironment& environment)
{
    QProcessEnvironment clean = environment;
    for (const QString& name : environment.keys()) {
        const QString upper = name.toUpper();
        if (upper.startsWith(QLatin1String("_MEI")) || upper.startsWith(QLatin1String("_PYI")))
            clean.remove(name);
    }
    return clean;
}
