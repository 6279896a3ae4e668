// The entry of ui_tests: the renderer needs a QGuiApplication, and draws offscreen with the
// software scene graph so no display or GPU is needed. The fonts are installed first, as every
// host does, so cards get the card font.

#include "ui/view/Fonts.h"
#include "ui/view/Offscreen.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace merrowby;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::useSoftwareRendering();
    QGuiApplication app(argc, argv);
    ui::installFonts(); // before any card asks for the card font
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
