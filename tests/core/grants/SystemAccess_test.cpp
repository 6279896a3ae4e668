#include "core/grants/Grants.h"
#include "core/grants/SystemAccess.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace merrowby {

namespace {

using TestJson::json;
using Accesses = std::vector<SystemAccess>;

TEST(SystemAccessTest, EightAccessesWithStableNamesAndTexts)
{
    ASSERT_EQ(SystemAccesses::allCases().size(), 8u);
    QStringList raws;
    for (SystemAccess access : SystemAccesses::allCases()) {
        raws << SystemAccesses::rawValue(access);
        EXPECT_EQ(SystemAccesses::fromRaw(SystemAccesses::rawValue(access)), access);
        EXPECT_FALSE(SystemAccesses::title(access).isEmpty());
        EXPECT_FALSE(SystemAccesses::why(access).isEmpty());
        EXPECT_FALSE(SystemAccesses::deniedText(access).endsWith(u'.'));
        EXPECT_TRUE(SystemAccesses::allowedNow(access)); // this system gates none of them
    }
    EXPECT_EQ(raws, (QStringList{"screen_recording", "notifications", "microphone", "location", "bluetooth", "camera",
                                 "calendars", "reminders"}));
    EXPECT_EQ(SystemAccesses::fromRaw("Camera"), std::nullopt);
    EXPECT_EQ(SystemAccesses::title(SystemAccess::ScreenRecording), "Screen Recording");

    // A refusal names the access by its raw value and gives its denied text.
    GrantSubject app("demo", {}, {}, std::nullopt, std::nullopt);
    app.systemAllows = [](SystemAccess) { return false; };
    try {
        Grants::checkSystem(app, SystemAccess::Camera);
        ADD_FAILURE() << "allowed";
    } catch (const GrantDenied& denied) {
        EXPECT_EQ(denied.permission, "system:camera");
        EXPECT_EQ(denied.reason(),
                  "Your computer hasn't allowed Merrowby to use the camera. Open Merrowby's Settings › System "
                  "Access and allow Camera");
    }

    EXPECT_EQ(SystemAccesses::cameraStatus(), AccessStatus::Allowed);
    EXPECT_TRUE(TestLoop::run([] { return SystemAccesses::requestCamera(); }));
    EXPECT_FALSE(SystemAccesses::needsManualAdd(false, false));
    EXPECT_TRUE(SystemAccesses::needsManualAdd(true, false));
    EXPECT_FALSE(SystemAccesses::needsManualAdd(true, true));
}

TEST(SystemAccessTest, WhatPermissionsNeed)
{
    EXPECT_EQ(SystemAccesses::needed(QStringList{"notify", "camera", "notify", "wifi.read", "speech.transcribe"}),
              (Accesses{SystemAccess::Notifications, SystemAccess::Location, SystemAccess::Camera}));
    EXPECT_EQ(SystemAccesses::needed(QStringList{"screen.record.remote"}), Accesses{});
    EXPECT_EQ(SystemAccesses::needed(QStringList{"reminders.write", "windows.read", "bluetooth.control"}),
              (Accesses{SystemAccess::ScreenRecording, SystemAccess::Bluetooth, SystemAccess::Reminders}));
}

TEST(SystemAccessTest, ADocumentNeedsTheCameraOnlyWhereACameraActionRunsHere)
{
    const char* phoneOnly = R"({"app": "a", "permissions": ["camera", "notify"],
        "actions": {"snap": {"runs_on": ["ios"], "steps": [{"camera.take": {}}]}}})";
    const char* nested = R"({"app": "a", "permissions": ["camera", "notify"],
        "actions": {"snap": {"steps": [{"if": "$on", "then": [], "else": [{"camera.take": {}}]}]}}})";
    const char* none = R"({"app": "a", "permissions": ["camera"], "actions": {"a": {"steps": [{"set": {"x": 1}}]}}})";
    EXPECT_EQ(SystemAccesses::needed(json(phoneOnly)), Accesses{SystemAccess::Notifications});
    EXPECT_EQ(SystemAccesses::needed(json(nested)), (Accesses{SystemAccess::Notifications, SystemAccess::Camera}));
    EXPECT_EQ(SystemAccesses::needed(json(none)), Accesses{});
    EXPECT_EQ(SystemAccesses::needed(json(R"({"permissions": "notify"})")), Accesses{});
}

} // namespace
} // namespace merrowby
