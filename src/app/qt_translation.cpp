#include "app/qt_translation.h"

#include <QCoreApplication>
#include <QTranslator>

bool make_qt_dialogs_vietnamese()
{
#ifndef Q_OS_WIN
    // A desktop's own file dialog (GTK, portals) would speak the desktop's language.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
#endif
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral(":/translations/qtbase_vi.qm"))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
