#pragma once

// The one Qt application of a benchmark that draws offscreen: made on first use, with the
// software renderer and the program's fonts, as merrowby-card draws.

#include "ui/view/Fonts.h"
#include "ui/view/Offscreen.h"

#include <QGuiApplication>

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

} // namespace OffscreenApplication
} // namespace merrowby
