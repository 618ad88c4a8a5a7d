#pragma once
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What happens to a downloaded update package: its signature is checked, it is
// unpacked, and a script that outlives the program copies it over the program folder.

inline constexpr const char* UPDATE_PRODUCT_NAME = "Varnelle";

// Names in the temporary folder.
QString update_package_name();    // "Varnelle_update.zip"
QString update_extract_name();    // "Varnelle_update_extract"
QString update_script_name();     // the apply script of this platform

// True when `signature` (64 bytes, Ed25519, detached) signs the whole file at
// `package_path` under `public_key` (32 bytes). False with *error otherwise.
bool verify_package_signature(const QString& package_path, const QByteArray& signature,
                              const QByteArray& public_key, QString* error);

// Unpacks the ZIP archive into `target_dir` (created when missing). Every entry is
// looked at first: one with an absolute path, a ".." step, or a link that leads
// outside the folder refuses the whole package before anything is written.
bool extract_package(const QString& zip_path, const QString& target_dir, QString* error);

// The Windows script: wait, copy the unpacked files over the program folder, start the
// program (an empty line in a development run, `exe_name` empty), delete itself. Lines
// end with CR LF.
QString windows_apply_script(const QString& extract_dir, const QString& exe_dir, const QString& exe_name);

// The same for a POSIX shell: waits until process `pid` has ended instead of a pause.
QString unix_apply_script(const QString& extract_dir, const QString& exe_dir, const QString& exe_name, qint64 pid);

// The environment without the variables of an executable bundle (names starting with
// "_MEI" or "_PYI" in any letter case), which the restarted program must not inherit.
QProcessEnvironment without_bundle_variables(const QProcessEnvironment& environment);
