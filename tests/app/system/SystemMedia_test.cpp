// The media reading and steps against MPRIS players of python3-dbusmock
// (tests/scripts/mpris_player.py) on a bus of the test's own, cross-checked with playerctl: which
// bus names stand for Music and Spotify, what a reading shows, what each step changes, and the
// failures of players that aren't there or hold still.

#include "app/system/LinuxSystem.h"
#include "app/system/SystemMedia.h"
#include "core/async/ActionErrors.h"
#include "tests/app/MockService.h"
#include "tests/app/TestBus.h"
#include "tests/core/async/TestLoop.h"

#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

static void PrintTo(const JSONValue& value, std::ostream* out)
{
    *out << value.encoded().toStdString();
}

namespace {

using TestLoop::failureOf;

TEST(SystemMediaNames, BusNamesStandForTheTwoPlayers)
{
    const struct {
        const char* name;
        std::optional<QString> app;
    } cases[] = {
        {"org.mpris.MediaPlayer2.spotify", QString("Spotify")},
        {"org.mpris.MediaPlayer2.spotify.instance4242", QString("Spotify")},
        {"org.mpris.MediaPlayer2.vlc", QString("Music")},
        {"org.mpris.MediaPlayer2.mpv.instance7", QString("Music")},
        {"org.mpris.MediaPlayer2.spotifyd", QString("Music")},
        {"org.mpris.MediaPlayer2.playerctld", std::nullopt},
        {"org.mpris.MediaPlayer2.", std::nullopt},
        {"org.example.Player", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SystemMedia::appOf(c.name), c.app);
    }
    // Several music players all stand for Music, in name order; the proxy is never one.
    EXPECT_EQ(
        SystemMedia::busNames({"org.mpris.MediaPlayer2.vlc", "org.mpris.MediaPlayer2.playerctld", ":1.4",
                               "org.mpris.MediaPlayer2.rhythmbox", "org.mpris.MediaPlayer2.spotify"}),
        (QHash<QString, QStringList>{{"Music", {"org.mpris.MediaPlayer2.rhythmbox", "org.mpris.MediaPlayer2.vlc"}},
                                     {"Spotify", {"org.mpris.MediaPlayer2.spotify"}}}));
}

struct SystemMediaTest : ::testing::Test {
    void SetUp() override
    {
        TestLoop::ensureApp();
        ASSERT_TRUE(connection.isConnected()) << "the private bus didn't start";
    }
    void TearDown() override
    {
        players.clear();
        QDBusConnection::disconnectFromBus(connection.name());
    }

    // A player under org.mpris.MediaPlayer2.<suffix>, with the template's parameters.
    MockService& start(const QString& suffix, const QString& parameters = {})
    {
        QFile source(MERROWBY_SOURCE_DIR "/tests/scripts/mpris_player.py");
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        const QString file = folder.filePath("mpris_" + suffix + ".py");
        QFile copy(file);
        EXPECT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(
            source.readAll().replace("org.mpris.MediaPlayer2.standin", "org.mpris.MediaPlayer2." + suffix.toUtf8()));
        copy.close();
        players.push_back(std::make_unique<MockService>(bus.address));
        EXPECT_TRUE(players.back()->start(connection, "org.mpris.MediaPlayer2." + suffix, file, parameters))
            << "the player " << suffix.toStdString() << " didn't start";
        return *players.back();
    }
    // What playerctl says of a player: the cross-check of what the steps did.
    QString playerctl(const QString& player, const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
        process.setProcessEnvironment(env);
        process.start("/usr/bin/playerctl", QStringList{"-p", player} + arguments);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    // playerctl's position of a playing player runs on from the last it was told.
    double position(const QString& player) { return playerctl(player, {"position"}).toDouble(); }
    SystemControls::Change apply(const QString& step, const JSONValue& value)
    {
        return TestLoop::wait(system.apply(step, value));
    }
    JSONValue read() { return TestLoop::wait(system.read("media")); }

    TestBus bus;
    QDBusConnection connection = bus.connect(QStringLiteral("system-media-test-%1").arg(++count));
    QTemporaryDir folder;
    std::vector<std::unique_ptr<MockService>> players;
    LinuxSystem system = [this] {
        LinuxSystem made;
        SystemMedia::add(made, connection);
        return made;
    }();
    static inline int count = 0;
};

TEST_F(SystemMediaTest, TheReadingShowsThePlayingPlayer)
{
    const JSONValue none{{"app", JSONValue()},
                         {"state", "none"},
                         {"playing", false},
                         {"title", JSONValue()},
                         {"artist", JSONValue()},
                         {"album", JSONValue()},
                         {"artwork", JSONValue()},
                         {"position", JSONValue()},
                         {"duration", JSONValue()},
                         {"progress", JSONValue()},
                         {"started_at", JSONValue()},
                         {"ends_at", JSONValue()},
                         {"players", JSONValue(JSONArray())}};
    EXPECT_EQ(read(), none);

    start("vlc", R"({"PlaybackStatus": "Paused", "ArtUrl": "file:///tmp/cover.png"})");
    start("spotify",
          R"({"Title": "Song", "Position": 61234567, "Length": 200000000, "ArtUrl": "https://i.example/c"})");
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    const JSONValue reading = read();
    // Spotify plays, so it is the one shown, whatever the order of the players.
    EXPECT_EQ(reading["app"], "Spotify");
    EXPECT_EQ(reading["state"], "playing");
    EXPECT_EQ(reading["playing"], true);
    EXPECT_EQ(reading["title"], "Song");
    EXPECT_EQ(reading["artist"], "Generator");
    EXPECT_EQ(reading["album"], "Tests");
    EXPECT_EQ(reading["artwork"], "https://i.example/c");
    EXPECT_EQ(reading["position"], 61.2);
    EXPECT_EQ(reading["duration"], 200);
    EXPECT_EQ(reading["progress"], 0.306);
    EXPECT_NEAR(*reading["started_at"].numberValue(), now - 61.2, 2);
    EXPECT_NEAR(*reading["ends_at"].numberValue(), now + 200 - 61.2, 2);
    EXPECT_EQ(reading["players"], JSONValue::array({"Music", "Spotify"}));

    // Paused, the music player shows no start or end, and a cover that isn't https is none.
    players.back()->stop();
    const JSONValue paused = read();
    EXPECT_EQ(paused["app"], "Music");
    EXPECT_EQ(paused["state"], "paused");
    EXPECT_EQ(paused["artwork"], JSONValue());
    EXPECT_EQ(paused["progress"], 0.25);
    EXPECT_EQ(paused["started_at"], JSONValue());
    EXPECT_EQ(paused["players"], JSONValue::array({"Music"}));
}

TEST_F(SystemMediaTest, StepsDriveThePlayerAndReportItBeforeAndAfter)
{
    start("vlc");
    start("spotify", R"({"PlaybackStatus": "Paused", "Title": "Song"})");

    EXPECT_EQ(
        apply("media.pause", JSONValue(JSONObject())),
        (SystemControls::Change{"media.pause", JSONValue{{"app", "Music"}, {"state", "playing"}, {"title", "Tone"}},
                                JSONValue{{"app", "Music"}, {"state", "paused"}, {"title", "Tone"}}}));
    EXPECT_EQ(playerctl("vlc", {"status"}), "Paused");

    const SystemControls::Change toggled = apply("media.toggle", JSONValue{{"app", " spotify "}});
    EXPECT_EQ(toggled.after, (JSONValue{{"app", "Spotify"}, {"state", "playing"}, {"title", "Song"}}));
    EXPECT_FALSE(toggled.canUndo());
    EXPECT_EQ(playerctl("spotify", {"status"}), "Playing");

    EXPECT_EQ(apply("media.next", JSONValue()).after,
              (JSONValue{{"app", "Spotify"}, {"state", "playing"}, {"title", "Next"}}));
    EXPECT_EQ(playerctl("spotify", {"metadata", "title"}), "Next");

    // Seeking: from 30 s, back 15; past the end stops a second short; a text of seconds.
    const struct {
        JSONValue value;
        double position;
    } seeks[] = {{JSONValue{{"by", -15}}, 15}, {500, 119}, {"45", 45}, {JSONValue{{"by", -100}}, 0}};
    for (const auto& s : seeks) {
        SCOPED_TRACE(s.value.encoded().toStdString());
        apply("media.seek", s.value);
        EXPECT_NEAR(position("spotify"), s.position, 0.5);
    }
    EXPECT_EQ(failureOf(system.apply("media.seek", "soon")),
              "media.seek takes seconds from the start (30), or { \"by\": -15 } to go back");
}

// Of several music players on the desktop, the one that plays is Music: a paused one that sorts
// first neither hides it from the reading nor takes its commands.
TEST_F(SystemMediaTest, TheMusicPlayerIsTheOneThatPlays)
{
    start("rhythmbox", R"({"PlaybackStatus": "Paused", "Title": "Quiet"})");
    start("vlc", R"({"Title": "Loud"})");

    const JSONValue reading = read();
    EXPECT_EQ(reading["app"], "Music");
    EXPECT_EQ(reading["state"], "playing");
    EXPECT_EQ(reading["title"], "Loud");
    EXPECT_EQ(reading["players"], JSONValue::array({"Music"}));

    EXPECT_EQ(
        apply("media.pause", JSONValue{{"app", "Music"}}),
        (SystemControls::Change{"media.pause", JSONValue{{"app", "Music"}, {"state", "playing"}, {"title", "Loud"}},
                                JSONValue{{"app", "Music"}, {"state", "paused"}, {"title", "Loud"}}}));
    EXPECT_EQ(playerctl("vlc", {"status"}), "Paused");
    EXPECT_EQ(playerctl("rhythmbox", {"status"}), "Paused");
    EXPECT_EQ(playerctl("rhythmbox", {"metadata", "title"}), "Quiet");
}

TEST_F(SystemMediaTest, APlayerWithoutTrackIdsIsMovedByTheDifference)
{
    start("vlc", R"({"TrackId": ""})");
    apply("media.seek", 50);
    EXPECT_NEAR(position("vlc"), 50, 0.5);
    apply("media.seek", JSONValue{{"by", -20}});
    EXPECT_NEAR(position("vlc"), 30, 0.5);
}

TEST_F(SystemMediaTest, PlayersThatArentThereOrHoldStillAreNamed)
{
    EXPECT_EQ(failureOf(system.apply("media.next", JSONValue())),
              "Nothing is playing: open a music player or Spotify first");
    // No player can be started from here, and with none open there is no name to give it.
    EXPECT_EQ(failureOf(system.apply("media.play", JSONValue())), "Your media player isn't open on this computer");
    EXPECT_EQ(failureOf(system.apply("media.pause", JSONValue{{"app", "Winamp"}})),
              "media.pause works with \"Music\" or \"Spotify\", not \"Winamp\"");

    start("vlc");
    EXPECT_EQ(failureOf(system.apply("media.pause", JSONValue{{"app", "Spotify"}})),
              "Spotify isn't open on this computer");

    // A player that holds still is a refusal: alone, the reading fails with it within its limit;
    // beside one that answers, the reading shows the other.
    MockService& still = *players.back();
    still.pause(true);
    QElapsedTimer waited;
    waited.start();
    const QString refusal = failureOf(system.read("media"));
    // It doesn't say its name either.
    EXPECT_TRUE(refusal.startsWith("Your media player didn't answer: ")) << refusal.toStdString();
    EXPECT_LT(waited.elapsed(), 2 * SystemMedia::readTimeoutMs);
    start("spotify");
    const JSONValue reading = read();
    EXPECT_EQ(reading["app"], "Spotify");
    EXPECT_EQ(reading["players"], JSONValue::array({"Music", "Spotify"}));
    EXPECT_TRUE(failureOf(system.apply("media.pause", JSONValue{{"app", "music"}}))
                    .startsWith("Your media player didn't answer: "));
    still.pause(false);
}

// A player that answers gives its own name, its MPRIS Identity, to the sentences about it; the
// document still calls it Music.
TEST_F(SystemMediaTest, FailuresNameThePlayerByItsIdentity)
{
    start("rhythmbox", R"({"Identity": "Rhythmbox", "Broken": true})");
    const QString refusal = failureOf(system.read("media"));
    EXPECT_TRUE(refusal.startsWith("Rhythmbox didn't answer: ")) << refusal.toStdString();
    EXPECT_TRUE(
        failureOf(system.apply("media.next", JSONValue{{"app", "Music"}})).startsWith("Rhythmbox didn't answer: "));
}

TEST_F(SystemMediaTest, AStepThatFailsNamesThePlayerItDrove)
{
    start("vlc", R"({"Identity": "VLC media player", "Refuses": true})");
    EXPECT_EQ(read()["app"], "Music");
    const QString refused = failureOf(system.apply("media.pause", JSONValue()));
    EXPECT_EQ(refused, "VLC media player didn't answer: Not now");
}

// A real player: mpv with its MPRIS script, playing a tone the test makes, on the test's bus.
TEST_F(SystemMediaTest, ARealPlayerIsReadAndDriven)
{
    const QString clip = folder.filePath("tone.ogg");
    QProcess ffmpeg;
    ffmpeg.start("/usr/bin/ffmpeg", {"-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=30",
                                     "-metadata", "title=Tone", "-metadata", "artist=Generator", "-metadata",
                                     "album=Tests", "-ac", "1", "-b:a", "32k", "-y", clip});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();

    QProcess mpv;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
    env.insert("HOME", folder.path());
    mpv.setProcessEnvironment(env);
    mpv.start("/usr/bin/mpv", {"--no-config", "--script=/usr/lib/mpv-mpris/mpris.so", "--ao=null", "--vo=null",
                               "--no-terminal", "--loop-file=inf", clip});
    ASSERT_TRUE(mpv.waitForStarted(5000));
    const bool listed = TestLoop::spinUntil(
        [&] {
            return SystemMedia::busNames(connection.interface()->registeredServiceNames().value()).contains("Music");
        },
        10000);
    ASSERT_TRUE(listed) << "mpv didn't come onto the bus";
    const QString name =
        SystemMedia::busNames(connection.interface()->registeredServiceNames().value()).value("Music").value(0);
    const QString player = name.mid(QString("org.mpris.MediaPlayer2.").size());

    // The player comes onto the bus before it has opened the clip.
    JSONValue reading;
    TestLoop::spinUntil(
        [&] {
            reading = read();
            return reading["duration"].isNumber();
        },
        10000);
    EXPECT_EQ(reading["app"], "Music");
    EXPECT_EQ(reading["state"], "playing");
    EXPECT_EQ(reading["title"], "Tone");
    EXPECT_EQ(reading["artist"], "Generator");
    EXPECT_EQ(reading["album"], "Tests");
    EXPECT_NEAR(reading["duration"].numberValue().value_or(0), 30, 0.5);

    EXPECT_EQ(apply("media.pause", JSONValue()).after,
              (JSONValue{{"app", "Music"}, {"state", "paused"}, {"title", "Tone"}}));
    EXPECT_EQ(playerctl(player, {"status"}), "Paused");
    apply("media.seek", 12);
    EXPECT_NEAR(position(player), 12, 0.5);
    apply("media.seek", JSONValue{{"by", -5}});
    EXPECT_NEAR(position(player), 7, 0.5);
    EXPECT_EQ(apply("media.toggle", JSONValue()).after["state"], "playing");
    EXPECT_EQ(playerctl(player, {"status"}), "Playing");

    mpv.terminate();
    if (!mpv.waitForFinished(5000))
        mpv.kill();
    mpv.waitForFinished(3000);
}

} // namespace
} // namespace merrowby
