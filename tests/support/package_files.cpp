#include "support/package_files.h"

#include <QFile>
#include <QProcess>

#include <zip.h>

bool write_package(const QString& path, const std::vector<PackageMember>& members, QString* error)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        if (error)
            *error = QStringLiteral("zip_open failed (%1)").arg(code);
        return false;
    }
    for (const PackageMember& m : members) {
        zip_source_t* source = zip_source_buffer(archive, m.data.data(), m.data.size(), 0);
        const zip_int64_t index = source ? zip_file_add(archive, m.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (source)
                zip_source_free(source);
            if (error)
                *error = QString::fromUtf8(zip_strerror(archive));
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), m.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        if (m.unix_mode)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, m.unix_mode << 16);
    }
    if (zip_close(archive) != 0) {
        if (error)
            *error = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return false;
    }
    return true;
}

namespace {
zip_t* open_read(const QString& path)
{
    int code = 0;
    return zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
}
} // namespace

std::optional<QByteArray> read_member(const QString& path, const QString& name)
{
    zip_t* archive = open_read(path);
    if (!archive)
        return std::nullopt;
    std::optional<QByteArray> result;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, name.toUtf8().constData(), 0, &st) == 0) {
        if (zip_file_t* file = zip_fopen_index(archive, st.index, 0)) {
            QByteArray data(qsizetype(st.size), '\0');
            if (zip_fread(file, data.data(), st.size) == zip_int64_t(st.size))
                result = data;
            zip_fclose(file);
        }
    }
    zip_discard(archive);
    return result;
}

int member_method(const QString& path, const QString& name)
{
    zip_t* archive = open_read(path);
    if (!archive)
        return -1;
    zip_stat_t st;
    zip_stat_init(&st);
    const int method = zip_stat(archive, name.toUtf8().constData(), 0, &st) == 0 ? int(st.comp_method) : -1;
    zip_discard(archive);
    return method;
}

QStringList member_names(const QString& path)
{
    QStringList names;
    zip_t* archive = open_read(path);
    if (!archive)
        return names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        names << QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
    zip_discard(archive);
    return names;
}

std::optional<QByteArray> run_python(const QString& program, const QStringList& args, QString* error)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), program} + args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(p.readAllStandardError());
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}
