#include "app/launch/LaunchDisplay_p.h"

#include <QGuiApplication>

namespace merrowby::LaunchDisplay {

// qGuiApp is a plain cast of the application object, so it is never null while there is one.
bool drawsWindows()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

bool hasDisplay()
{
    return drawsWindows() && QGuiApplication::platformName() != QStringLiteral("offscreen")
           && QGuiApplication::platformName() != QStringLiteral("minimal");
}

} // namespace merrowby::LaunchDisplay
