#pragma once

// The one Qt application of a benchmark that draws offscreen: made on first use, with the
// software renderer and the program's fonts, as merrowby-card draws.

#include "ui/view/Fonts.h"
#include "ui/view/Offscreen.h"

#include <QGuiApplication>
#include <QQuickWindow>

namespace merrowby {

namespace OffscreenApplication {

inline QGuiApplication& get()
{
    static int argc = 1;
    static char name[] = "merrowby-bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        ui::useSoftwareRendering();
        auto* a = new QGuiApplication(argc, argv);
        ui::installFonts();
        return a;
    }();
    return *app;
}

// Runs the event loop until the window, exposed, has drawn a frame since this call.
inline void untilDrawn(QQuickWindow* window)
{
    bool drawn = false;
    const QMetaObject::Connection seen =
        QObject::connect(window, &QQuickWindow::frameSwapped, [&drawn] { drawn = true; });
    while (!(drawn && window->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(seen);
}

} // namespace OffscreenApplication
} // namespace merrowby
