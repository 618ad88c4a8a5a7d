/*
 * Starts the program: prepares Qt, shows a small popup while it looks for an update, then builds
 * the main window and runs the event loop until the program quits. The steps depend on their
 * order, since some Qt settings must precede the application object while the icon, style and
 * widgets need it. One updater serves both the prompt at start-up and the window afterwards.
 */
#include "app/entry.h"

#include "actions/qt_prompts.h"
#include "app/qt_translation.h"
#include "app/startup_popup.h"
#include "app/tervalis_app.h"
#include "app/theme.h"
#include "core/console.h"
#include "core/settings_folder.h"
#include "core/system_config.h"
#include "update/check_update.h"
#include "update/product_updater.h"
#include "platform/shell.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStyle>
#include <QStyleFactory>

namespace {

void hide_resource_folders(Shell& shell)
{
    // Only an installation has "_internal" folders beside the executable.
    const QDir exe_dir(QCoreApplication::applicationDirPath());
    // Matched by ending, so a name such as "app_internal" is hidden as well as "_internal" itself.
    for (const QString& name : exe_dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (name.endsWith(QLatin1String("_internal")))
            shell.hide_folder(exe_dir.filePath(name));
}

} // namespace

void run_update_prompt(StartupPopup& popup, Updater& updater, Prompts& prompts)
{
    const std::optional<UpdateRecord> record = updater.check_update();
    if (!record)
        return;
    // Out of the way while the question is open; shown again below after a refusal or a failed
    // install, as start-up then goes on.
    popup.hide();
    const QString question =
        QStringLiteral("Có bản mới v%1 — tải và cài ngay?\n\n%2").arg(record->version, record->notes);
    if (prompts.question(nullptr, QStringLiteral("Có bản cập nhật mới"), question, Prompts::SafeAnswer::No)) {
        QString error;
        if (!apply_update(updater, *record, &error))
            prompts.critical(nullptr, QStringLiteral("Cập nhật thất bại"), error);
    }
    popup.show();
}

int run_entry(int argc, char** argv)
{
    // Console lines are written as UTF-8 bytes (core/console.cpp).
    prepare_qt_environment();
    // Qt takes this policy only before the application object exists. PassThrough keeps a 150%
    // screen at 1.5 instead of rounding the factor.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    if (!make_qt_dialogs_vietnamese())
        console_line(QStringLiteral("Không nạp được bản dịch tiếng Việt của Qt: các hộp thoại chuẩn sẽ hiện tiếng Anh."));
    Shell& shell = platform_shell();
    shell.set_app_identity(system_config::value("product_id", QStringLiteral("Kestrom.Varnelle")));
    hide_resource_folders(shell);

    const QIcon icon(QDir(resources_dir()).filePath(QStringLiteral("icon.ico")));
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The palette is read from the style in force, so Fusion has to be set first.
    QApplication::setPalette(QApplication::style()->standardPalette());
    app.setStyleSheet(application_style_sheet());

    StartupPopup popup;
    popup.show();
    popup.set_progress(0);
    popup.set_progress(60, QStringLiteral("Đang kiểm tra cập nhật..."));
    QtPrompts prompts;
    // One updater for the run: the base that answered at start-up is asked first later.
    ProductUpdater updater(UpdateServerSettings::from_system(), QString::fromLatin1(CURRENT_VERSION), shell);
    run_update_prompt(popup, updater, prompts);
    popup.set_progress(90, QStringLiteral("Đang tải giao diện..."));
    close_startup_popup(popup);

    // Only the updater is lent; the window finds the services left null by itself. Declared after
    // the updater, the window is destroyed before it, so its pointer stays good.
    AppServices services;
    services.updater = &updater;
    TervalisApp window(services);
    window.show();
    return app.exec();
}
