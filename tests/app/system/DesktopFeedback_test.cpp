// The desktop's feedback. FeedbackDesktop runs under tests/scripts/watch-session.sh (ctest
// feedback_desktop, which fails when it skips there): sounds play into its PulseAudio server's
// null output, speech goes through a speech-dispatcher started for the test with espeak-ng.

#include "app/system/DesktopFeedback.h"
#include "tests/core/async/TestLoop.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace merrowby {

namespace {

#define REQUIRE_SESSION()                                                                                              \
    do {                                                                                                               \
        if (!qEnvironmentVariableIsSet("MERROWBY_WATCH_TEST"))                                                         \
            GTEST_SKIP() << "needs the services of tests/scripts/watch-session.sh";                                    \
    } while (false)

constexpr int patience = 20000; // a first speech starts speech-dispatcher and its voice

// The sound server's streams playing now, one line each.
QStringList playingStreams()
{
    QProcess pactl;
    pactl.start("pactl", {"list", "short", "sink-inputs"});
    if (!pactl.waitForFinished(5000))
        return {};
    return QString::fromUtf8(pactl.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(FeedbackTables, EachSoundHasAThemeSoundAndRatesMapOntoSpeechDispatchers)
{
    for (const QString& sound : Feedback::sounds()) {
        SCOPED_TRACE(qPrintable(sound));
        EXPECT_TRUE(DesktopFeedback::themeSound(sound));
    }
    EXPECT_EQ(DesktopFeedback::themeSound("done"), "complete");
    EXPECT_EQ(DesktopFeedback::themeSound("error"), "dialog-error");
    EXPECT_FALSE(DesktopFeedback::themeSound("Done"));
    EXPECT_EQ(DesktopFeedback::speechRate(1), 0);
    EXPECT_EQ(DesktopFeedback::speechRate(2), 100);
    EXPECT_EQ(DesktopFeedback::speechRate(0.5), -100);
    EXPECT_EQ(DesktopFeedback::speechRate(1.5), 58);
    EXPECT_EQ(DesktopFeedback::speechRate(9), 100);
}

TEST(FeedbackDesktop, ThemeSoundsPlayOnTheSoundServer)
{
    REQUIRE_SESSION();
    DesktopFeedback feedback;
    std::vector<std::pair<QString, bool>> ended;
    feedback.soundEnded = [&](const QString& sound, bool played) { ended.emplace_back(sound, played); };
    bool streamSeen = false;
    TestLoop::run(feedback.playSound("done"));
    ASSERT_TRUE(TestLoop::spinUntil(
        [&] {
            streamSeen = streamSeen || !playingStreams().isEmpty();
            return !ended.empty();
        },
        patience));
    EXPECT_EQ(ended, (std::vector<std::pair<QString, bool>>{{"done", true}}));
    EXPECT_TRUE(streamSeen) << "no stream reached the sound server";

    // A name the theme table lacks plays nothing and tells nothing.
    TestLoop::run(feedback.playSound("Done"));
    TestLoop::run(feedback.playSound("pop"));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return ended.size() == 2; }, patience));
    EXPECT_EQ(ended.back(), (std::pair<QString, bool>{"pop", true}));
    // A haptic is nothing on a desktop, and no failure.
    TestLoop::run(feedback.haptic("success"));
}

TEST(FeedbackDesktop, ANewSpeechCutsTheFirstOffAndTheEndIsToldOnce)
{
    REQUIRE_SESSION();
    DesktopFeedback feedback;
    int finished = 0;
    feedback.onFinish = [&] { ++finished; };
    TestLoop::run(feedback.speak({"Tea is ready", std::nullopt, 1}));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return finished == 1; }, patience)) << "speech-dispatcher said nothing";

    TestLoop::run(feedback.speak({QString("This sentence is long enough to be cut off. ").repeated(6), "en-GB", 2}));
    TestLoop::run(feedback.speak({"Second", "xx-unknown", 0.5}));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return finished == 2; }, patience));
    TestLoop::spinUntil([] { return false; }, 1000);
    EXPECT_EQ(finished, 2);
}

// A speech-dispatcher that takes connections and never answers: speaking returns all the same,
// before the socket goes away (which it does by itself after a while, so a call that waits on it
// ends too).
TEST(FeedbackSpeech, SpeakingReturnsAtOnceWhenSpeechDispatcherDoesntAnswer)
{
    TestLoop::ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = dir.filePath("speechd.sock").toUtf8();
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(server, 8), 0);
    std::mutex lock;
    std::condition_variable changed;
    bool spoken = false;
    std::atomic<bool> gaveUp{false};
    std::thread silent([&] {
        std::unique_lock<std::mutex> held(lock);
        if (!changed.wait_for(held, std::chrono::seconds(5), [&] { return spoken; }))
            gaveUp = true;
        ::close(server); // waiting connections are reset
    });
    const QByteArray before = qgetenv("SPEECHD_ADDRESS");
    qputenv("SPEECHD_ADDRESS", "unix_socket:" + path);
    {
        DesktopFeedback feedback;
        TestLoop::run(feedback.speak({"Tea is ready", std::nullopt, 1}));
        TestLoop::run(feedback.speak({"Second", "en-GB", 1}));
        EXPECT_FALSE(gaveUp.load()) << "speaking waited for speech-dispatcher";
        {
            const std::lock_guard<std::mutex> held(lock);
            spoken = true;
        }
        changed.notify_one();
        silent.join();
    }
    if (before.isNull())
        qunsetenv("SPEECHD_ADDRESS");
    else
        qputenv("SPEECHD_ADDRESS", before);
}

} // namespace merrowby
