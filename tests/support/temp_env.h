#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>

// Points APPDATA, HOME, TMPDIR and XDG_DOWNLOAD_DIR at a fresh temporary folder for its
// lifetime, so a test touches nothing real. Restores the old values afterwards.
class TempEnv {
public:
    TempEnv();
    ~TempEnv();
    QString root() const { return dir_.path(); }
    QString path(const QString& relative) const { return dir_.filePath(relative); }
    QString appdata() const { return path(QStringLiteral("appdata")); }
    QString downloads() const { return path(QStringLiteral("Downloads")); }

private:
    void set(const char* name, const QString& value);
    QTemporaryDir dir_;
    std::map<QByteArray, std::pair<bool, QByteArray>> saved_;
};

// Writes an xlsx workbook with Debian's openpyxl (a workbook "written by another
// program"). `script` is Python that gets `wb` (a new Workbook) and `path`; the file is
// saved after it runs. Gives false (and the error in *error) when python fails.
bool write_with_openpyxl(const QString& path, const QString& script, QString* error = nullptr);
