#pragma once

// The tests' own GStreamer cameras (tests/app/capture/testcamera): the camera entries of
// tests/CMakeLists.txt put them on GST_PLUGIN_PATH inside the session of
// tests/scripts/watch-session.sh, whose display the camera windows open on. A run without them,
// a whole test program run by hand in that session say, skips the camera tests and says where
// they run.

#include "tests/app/TestGui.h"

#include <QString>

namespace merrowby::TestCameras {

inline bool given()
{
    return TestGui::onDesktop("MERROWBY_WATCH_TEST")
           && qEnvironmentVariable("GST_PLUGIN_PATH").contains(QLatin1String("testcamera"));
}

inline constexpr char needed[] = "needs the tests' cameras: ctest's camera_desktop, card_camera_desktop and "
                                 "capture_steps_desktop give them on GST_PLUGIN_PATH in tests/scripts/watch-session.sh "
                                 "with QT_QPA_PLATFORM=xcb";

} // namespace merrowby::TestCameras
