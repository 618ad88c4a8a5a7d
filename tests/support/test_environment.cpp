// Linked into every test program, so that each one runs on its own as well as under
// CTest: without a display it draws offscreen, and it finds the built resource folder.
#include <QByteArray>
#include <QtGlobal>

namespace {
const bool g_environment_ready = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VARNELLE_RESOURCES"))
        qputenv("VARNELLE_RESOURCES", QByteArray(VARNELLE_TEST_RESOURCES));
    return true;
}();
} // namespace
