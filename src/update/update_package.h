#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Where an update package goes once its manifest is trusted: a folder of the install's
// own, unpacked there, and a script that outlives the program copies it over the
// program folder.

inline constexpr const char* UPDATE_PRODUCT_NAME = "Varnelle";

// A folder made for one install inside `temp_dir` ("Varnelle_update-XXXXXX", created
// new, never one that was there), that only this account may enter: package, unpacked
// files and script stay there from download to copy, out of other accounts' reach. Not
// removed automatically: on failure the caller removes it, after a hand-over the script
// does. Null with *error when it cannot be made or is not private.
std::unique_ptr<QTemporaryDir> make_private_folder(const QString& temp_dir, QString* error);

// Names inside that folder.
QString update_package_name();    // "Varnelle_update.zip"
QString update_extract_name();    // "Varnelle_update_extract"
QString update_script_name();     // the apply script of this platform

// Unpacks the ZIP archive into `target_dir` (created when missing). Every entry is
// looked at first: one with an absolute path, a ".." step, or a link that leads
// outside the folder refuses the whole package before anything is written.
bool extract_package(const QString& zip_path, const QString& target_dir, QString* error);

// The Windows script, kept in the install's folder: wait until the old program has
// ended, copy the files unpacked there over the program folder, start the program (in
// an installed run), remove the install's folder with the script in it. Plain ASCII with
// CR LF lines that names no folder: cmd reads a batch file in the console code page,
// where a folder's name may have no form or another one, so the folders come from the
// environment (windows_apply_environment), which reaches cmd in UTF-16.
QByteArray windows_apply_script();

// `environment` with what the Windows script reads: the install's folder `work_dir`, the
// program folder `exe_dir`, the program to start (none in a development run, `exe_name`
// empty) and the process `pid` to wait for. Paths in native form.
QProcessEnvironment windows_apply_environment(QProcessEnvironment environment, const QString& work_dir,
                                              const QString& exe_dir, const QString& exe_name, qint64 pid);

// The same for a POSIX shell: waits until process `pid` has ended instead of a pause.
QString unix_apply_script(const QString& work_dir, const QString& exe_dir, const QString& exe_name, qint64 pid);

// The environment without the variables of an executable bundle (names starting with
// "_MEI" or "_PYI" in any letter case), which the restarted program must not inherit.
QProcessEnvironment without_bundle_variables(const QProcessEnvironment& environment);
