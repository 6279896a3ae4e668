// The entry of app_tests: the one application of the run (tests/app/TestGui.h), made before the
// first test and ended after the last, so the tests run in one process in any order as well as
// one a process.

#include "tests/app/TestGui.h"
#include "ui/view/Fonts.h"
#include "ui/view/Offscreen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <memory>

using namespace merrowby;

namespace {

// The tests turn the event loop with processEvents, which leaves what was deleted later for a
// loop that never runs; the program's loop deletes it on its next turn. Each test's leftovers
// (windows its objects gave up, still on the screen) go once it has ended, before the next
// starts.
class EndOfTurn final : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QCoreApplication> application;
    if (qEnvironmentVariableIsSet(TestGui::noDisplayMarker)) {
        // As the program runs where there is no display.
        application = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        // As the program makes it on a display; offscreen, where no test needs the display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        ui::useSoftwareRendering();
        application = std::make_unique<QApplication>(argc, argv);
        QGuiApplication::setQuitOnLastWindowClosed(false);
        ui::installFonts();
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndOfTurn);
    const int status = RUN_ALL_TESTS();
    // Windows a test left for deletion go first, while the application still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    application.reset();
    return status;
}
