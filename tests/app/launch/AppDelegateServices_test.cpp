// The running program's composition, read where the program uses it: the services the library
// hands every running app, each running app's source services, the card views' services of the
// windows, and what the program's services are given of its windows. Every member is bound; one the desktop lacks on
// the day answers as an absent service does. A member added to one of these records fails to compile here until it is
// named (a structured binding names every member), so none can be left unbound unseen.

#include "app/capturewindows/AreaPicker.h"
#include "app/launch/AppDelegate.h"
#include "app/runtime/RunningApp.h"
#include "app/runtime/SourceLoop.h"
#include "app/windows/AppCardHost.h"
#include "core/async/ActionErrors.h"
#include "core/services/AuthService.h"
#include "core/store/FileOps.h"
#include "core/store/MCPConfig.h"
#include "tests/app/TestGui.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

template <typename Signature>
bool bound(const std::function<Signature>& member)
{
    return bool(member);
}
template <typename Service>
bool bound(const std::shared_ptr<Service>& member)
{
    return bool(member);
}
template <typename Value>
bool bound(const std::optional<Value>& member)
{
    return member.has_value();
}
template <typename Service>
bool bound(Service* member)
{
    return member != nullptr;
}

#define EXPECT_BOUND(member) EXPECT_TRUE(bound(member)) << #member " is unbound"

class AppDelegateServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestLoop::ensureApp();
        ASSERT_TRUE(folder.isValid());
        root = folder.filePath(QStringLiteral("Merrowby"));
        QDir().mkpath(root);
        QFile config(root + QStringLiteral("/config.json"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(MCPConfig(0, QString(64, u'a')).encoded());
    }

    StoreFiles store() const { return StoreFiles(root, Integrity::memory()); }
    Library::Defaults defaults() const
    {
        return {folder.filePath(QStringLiteral("Merrowby.conf")), folder.filePath(QStringLiteral("Pellinor.conf")),
                folder.filePath(QStringLiteral("Pellinor"))};
    }

    QTemporaryDir folder;
    QString root;
};

TEST_F(AppDelegateServicesTest, EveryServiceOfTheRunningProgramIsBound)
{
    AppDelegate delegate(store(), defaults());
    delegate.launch();

    // What every running app is given, as the library holds it after the launch.
    const RuntimeServices& runtime = delegate.library().runtime();
    const auto& [session, system, clipboard, picked, filePicker, sandbox, sandboxChooser, secrets, signInTokens,
                 deviceID, notifications, confirm, alert, ask, question, share, relay, devices, devicesChanged, openURL,
                 popOut, startOrStop, awake, auth, feedback, notch, personal, screen, location, capture, intelligence,
                 stateSync, makeSources, makeTimers, errorSeconds] = runtime;
    EXPECT_BOUND(session);
    EXPECT_BOUND(system);
    EXPECT_BOUND(clipboard);
    EXPECT_BOUND(picked);
    EXPECT_BOUND(filePicker);
    EXPECT_BOUND(sandbox);
    EXPECT_BOUND(sandboxChooser);
    EXPECT_BOUND(secrets);
    EXPECT_BOUND(signInTokens);
    // This device's id comes from the relay's link (stateSync.deviceID below); the value stands in
    // only where no link is given.
    EXPECT_FALSE(deviceID.has_value());
    EXPECT_BOUND(notifications);
    EXPECT_BOUND(confirm);
    EXPECT_BOUND(alert);
    EXPECT_BOUND(ask);
    EXPECT_BOUND(question);
    EXPECT_BOUND(share);
    EXPECT_BOUND(relay);
    EXPECT_BOUND(devices);
    EXPECT_BOUND(devicesChanged);
    EXPECT_BOUND(openURL);
    EXPECT_BOUND(popOut);
    EXPECT_BOUND(startOrStop);
    EXPECT_BOUND(awake);
    EXPECT_BOUND(auth);
    EXPECT_BOUND(feedback);
    EXPECT_BOUND(notch);
    EXPECT_BOUND(personal);
    EXPECT_BOUND(screen);
    EXPECT_BOUND(location);
    EXPECT_BOUND(capture);
    EXPECT_BOUND(intelligence);
    const auto& [syncApp, syncConnected, syncSealed, syncDeviceID, syncSend, syncFiles] = stateSync;
    EXPECT_BOUND(syncApp);
    EXPECT_BOUND(syncConnected);
    EXPECT_BOUND(syncSealed);
    EXPECT_BOUND(syncDeviceID);
    EXPECT_BOUND(syncSend);
    EXPECT_BOUND(syncFiles);
    EXPECT_BOUND(makeSources);
    EXPECT_BOUND(makeTimers);
    EXPECT_GT(errorSeconds, 0);

    // The source services one run of a running app gets, every kind's service bound.
    const JSONValue document = *JSONValue::parse(QByteArray(R"({"schema": "merrowby/v0", "app": "inbox",
        "settings": {"inbox": {"type": "folder"}},
        "sources": {"files": {"folder": "$settings.inbox"}}})"));
    RunningApp app(document, ValidationResult{}, JSONObject(), store(), runtime);
    const SourceServices sources = sourceServices(app);
    const auto& [fetch, command, systemReading, folderValue, events, reminders, clipboardRules] = sources;
    EXPECT_BOUND(fetch);
    EXPECT_BOUND(command);
    EXPECT_BOUND(systemReading);
    EXPECT_BOUND(folderValue);
    EXPECT_BOUND(events);
    EXPECT_BOUND(reminders);
    EXPECT_TRUE(clipboardRules.complete());

    // What the card views of every surface are given.
    const AppCardServices& cards = delegate.windows().cards;
    const auto& [showSetup, reviewOutsideChange, reviewScriptChange, signInNotice, shortcutButtons, cameraPreview,
                 isPoppedOut, screenRecordingSince, micRecordingSince, recordingsChanged, setSync, setTrusted,
                 setBlocked, undoAgentUpdate, offerToOtherDevices, submitToDirectory, exportApp, showSource,
                 relayConnected, directory, shortcutsMenu] = cards;
    EXPECT_BOUND(showSetup);
    EXPECT_BOUND(reviewOutsideChange);
    EXPECT_BOUND(reviewScriptChange);
    EXPECT_BOUND(signInNotice);
    EXPECT_BOUND(shortcutButtons);
    EXPECT_BOUND(cameraPreview);
    EXPECT_BOUND(isPoppedOut);
    EXPECT_BOUND(screenRecordingSince);
    EXPECT_BOUND(micRecordingSince);
    EXPECT_BOUND(recordingsChanged);
    EXPECT_BOUND(setSync);
    EXPECT_BOUND(setTrusted);
    EXPECT_BOUND(setBlocked);
    EXPECT_BOUND(undoAgentUpdate);
    EXPECT_BOUND(offerToOtherDevices);
    EXPECT_BOUND(submitToDirectory);
    EXPECT_BOUND(exportApp);
    EXPECT_BOUND(showSource);
    EXPECT_BOUND(relayConnected);
    EXPECT_BOUND(directory);
    EXPECT_BOUND(shortcutsMenu);
    // No recording runs for the app.
    EXPECT_EQ(micRecordingSince(QStringLiteral("inbox")), std::nullopt);
    EXPECT_EQ(screenRecordingSince(QStringLiteral("inbox")), std::nullopt);

    // What the program's services are given of its windows.
    const Program& program = delegate.program();
    EXPECT_BOUND(program.confirmation);
    EXPECT_BOUND(program.handBack);
    EXPECT_BOUND(program.showPanel);
}

// An app's screen service picks its regions on the desktop's area picker, which Escape leaves
// without a capture.
TEST_F(AppDelegateServicesTest, AScreenServicesRegionIsPickedOnTheAreaPicker)
{
    AppDelegate delegate(store(), defaults());
    delegate.launch();
    const std::shared_ptr<CaptureService> screen =
        delegate.library().runtime().screen(QStringLiteral("inbox"), folder.filePath(QStringLiteral("recordings")));
    QCoro::Task<QString> capture =
        screen->captureScreen(QStringLiteral("region"), folder.filePath(QStringLiteral("shots")));
    ASSERT_TRUE(TestLoop::spinUntil([] { return AreaPicker::showing() != nullptr; })) << "no picker opened";
    QTest::keyClick(AreaPicker::showing(), Qt::Key_Escape);
    try {
        (void)TestLoop::wait(std::move(capture), 10000);
        ADD_FAILURE() << "a region was captured";
    } catch (const CapabilityFailure& failure) {
        EXPECT_EQ(failure.message, QStringLiteral("Cancelled"));
    }
}

// Without a display nobody can answer: a run that asks first is declined, an ask step fails with
// its own sentence, and so does the check that it's the device's owner, which can't ask.
TEST_F(AppDelegateServicesTest, WithoutADisplayNobodyIsAsked)
{
    if (TestGui::elsewhereWithoutDisplay())
        return;
    AppDelegate delegate(store(), defaults());
    delegate.launch();
    const RuntimeServices& runtime = delegate.library().runtime();
    EXPECT_FALSE(TestLoop::wait(runtime.confirm(QStringLiteral("Delete everything?"))));
    try {
        (void)TestLoop::wait(runtime.question(QStringLiteral("Tea"), AskRequest{}, CancelToken()));
        ADD_FAILURE() << "the question was answered";
    } catch (const ActionFailure& failure) {
        EXPECT_EQ(failure.message, QStringLiteral("Questions can't be asked here"));
    }
    try {
        (void)TestLoop::wait(runtime.share(ShareItem{.text = QStringLiteral("Tea")}));
        ADD_FAILURE() << "the share was made";
    } catch (const ActionFailure& failure) {
        EXPECT_EQ(failure.message, QStringLiteral("Sharing isn't available here"));
    }
    try {
        (void)TestLoop::wait(runtime.auth(QStringLiteral("door"), QStringLiteral("Door"))->confirm("Unlock?"));
        ADD_FAILURE() << "the owner was confirmed";
    } catch (const ActionFailure& failure) {
        EXPECT_EQ(failure.message, QStringLiteral("The fingerprint or password check can only ask while Merrowby is "
                                                  "open on a screen, so this action can't run now"));
    }
}

} // namespace
} // namespace merrowby
