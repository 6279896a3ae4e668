// A card's live camera without a camera to show: the name a card gives finds its camera by the
// desktop's names, and what keeps the picture from running is the sentence drawn in its place,
// asked only while the picture's window is on screen. The picture itself, over the tests' own
// camera, is tested in tests/app/windows/CardCamera_test.cpp.

#include "ui/view/CameraItem_p.h"
#include "ui/view/LiveCameras.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMediaDevices>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 5000)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

TEST(LiveCameras, ACardsCameraNameFindsItsCamera)
{
    const QStringList names{"Builtin HD Camera", "Overhead Camera", "Monitor Display Camera", "builtin"};
    const struct {
        const char* name;
        int preferred;
        int found;
    } cases[] = {
        // The default camera, else the first.
        {"", 2, 2},
        {"front", 1, 1},
        {"BACK", 1, 1},
        {"", -1, 0},
        // The whole name in any case, before another's containing it; then containment.
        {"builtin", 0, 3},
        {"BUILTIN HD CAMERA", 2, 0},
        {"overhead", 0, 1},
        {"display camera", 0, 2},
        {"camera", 2, 0},
        {"Monitor", 0, 2},
        {"Webcam", 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::LiveCameras::pick(c.name, names, c.preferred), c.found);
    }
    // No cameras: none for any name.
    EXPECT_EQ(ui::LiveCameras::pick("", {}, -1), -1);
    EXPECT_EQ(ui::LiveCameras::pick("front", {}, -1), -1);
}

TEST(CameraItem, WhatKeepsThePictureFromRunningShowsInItsPlaceOnlyOnScreen)
{
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    int asked = 0;
    std::optional<QString> refusal;
    const auto cameraNamed = [&](const QString& name) {
        return view::camera({name,
                             [&]() {
                                 ++asked;
                                 return refusal;
                             }})
            .id("camera")
            .frame({.width = 240, .height = 160});
    };

    QQuickWindow window;
    window.resize(240, 160);
    ui::ViewHost host(window.contentItem());
    host.setView(cameraNamed(QString()));
    host.flush();
    auto* item = qobject_cast<ui::CameraItem*>(host.itemFor("camera"));
    ASSERT_NE(item, nullptr);
    // Not shown: nothing is asked and nothing is said.
    EXPECT_FALSE(item->onScreen());
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(item->problem().isEmpty());

    window.show();
    ASSERT_TRUE(waitFor([&] { return item->onScreen(); }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(item->problem(), "This computer has no camera");
    EXPECT_EQ(item->session(), nullptr);

    const struct {
        const char* name;
        std::optional<QString> refusal;
        const char* problem;
    } cases[] = {
        {"Studio", std::nullopt, "No camera called Studio"},
        {"front", std::nullopt, "No camera called front"},
        // A refusal comes first, before any camera is looked for.
        {"Studio", "Camera isn't allowed", "Camera isn't allowed"},
        {"", "Camera isn't allowed", "Camera isn't allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        refusal = c.refusal;
        // Each case starts from another name: the picture starts over on a new name only.
        host.setView(cameraNamed(QStringLiteral("elsewhere")));
        host.flush();
        host.setView(cameraNamed(c.name));
        host.flush();
        ASSERT_EQ(host.itemFor("camera"), item);
        EXPECT_EQ(item->problem(), c.problem);
    }

    // The same name again asks nothing more; hidden, it is off, and nothing is asked.
    const int before = asked;
    host.setView(cameraNamed(QString()));
    host.flush();
    EXPECT_EQ(asked, before);
    const QImage drawn = window.grabWindow();
    if (!qEnvironmentVariableIsEmpty("MERROWBY_PNG_DIR"))
        ui::writePng(drawn, QDir(qEnvironmentVariable("MERROWBY_PNG_DIR")).filePath("camera-refused.png"));
    // Black, with the sentence in white across its middle.
    EXPECT_EQ(drawn.pixelColor(4, 4), QColor(Qt::black));
    bool light = false;
    for (int x = 0; x < drawn.width(); ++x)
        for (int y = drawn.height() / 3; y < drawn.height() * 2 / 3; ++y)
            light = light || drawn.pixelColor(x, y).lightness() > 150;
    EXPECT_TRUE(light);

    window.hide();
    ASSERT_TRUE(waitFor([&] { return !item->onScreen(); }));
    EXPECT_EQ(asked, before);
}

} // namespace merrowby
