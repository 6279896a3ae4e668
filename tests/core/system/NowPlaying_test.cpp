// The platform-free rules of now-playing media: the value a reading gives, the position a seek
// asks for, and the player a step acts on.

#include "core/system/NowPlaying.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace merrowby {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of JSONValue and outside the unnamed one below. A failed comparison then shows the value as JSON
// text.
static void PrintTo(const JSONValue& value, std::ostream* out)
{
    *out << value.encoded().toStdString();
}

namespace {

// The defaults put a player at 30 of 120, a quarter of the track, so a case names a position and
// length only when it needs others.
Media::Player player(const char* app, const char* state, std::optional<QString> title = QString("Song"),
                     std::optional<double> position = 30, std::optional<double> duration = 120)
{
    return Media::Player{app, state, title, std::nullopt, std::nullopt, position, duration, std::nullopt};
}

using TestLoop::failureOf;

TEST(NowPlaying, ProgressAndTimesFollowTheCurrentPlayer)
{
    // Each case is read at time 1000. A track playing at 30 of 120 began at 1000 - 30 = 970 and
    // ends at 970 + 120 = 1090. A position of 130 in 120 holds progress at 1 and gives no times. A
    // length of 0 gives no progress either, as there is nothing to divide by.
    const struct {
        const char* name;
        std::vector<Media::Player> players;
        JSONValue app, progress, startedAt, endsAt;
    } cases[] = {
        {"playing at 30 of 120", {player("Music", "playing")}, "Music", 0.25, 970, 1090},
        {"paused: no times", {player("Music", "paused")}, "Music", 0.25, {}, {}},
        {"past its end", {player("Music", "playing", QString("x"), 130, 120)}, "Music", 1, {}, {}},
        {"no position", {player("Music", "playing", QString("x"), std::nullopt, 120)}, "Music", {}, {}, {}},
        {"no length", {player("Music", "playing", QString("x"), 30, 0)}, "Music", {}, {}, {}},
        {"a playing one wins over the first",
         {player("Music", "paused"), player("Spotify", "playing")},
         "Spotify",
         0.25,
         970,
         1090},
        {"a paused one needs a title to win",
         {player("Music", "stopped", std::nullopt), player("Spotify", "paused", std::nullopt)},
         "Music",
         0.25,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JSONValue value = Media::value(c.players, std::nullopt, 1000);
        EXPECT_EQ(value["app"], c.app);
        EXPECT_EQ(value["progress"], c.progress);
        EXPECT_EQ(value["started_at"], c.startedAt);
        EXPECT_EQ(value["ends_at"], c.endsAt);
    }
    EXPECT_EQ(Media::value({}, QStringList{"Music"}, 0)["state"], "none");
    EXPECT_EQ(Media::value({}, QStringList{"Music"}, 0)["players"], JSONValue::array({"Music"}));
    // One decimal is kept, and a time that is negative or not a number counts as absent.
    EXPECT_EQ(Media::seconds(12.34), 12.3);
    EXPECT_EQ(Media::seconds(-1), std::nullopt);
    EXPECT_EQ(Media::seconds(NAN), std::nullopt);
    for (const auto& [word, state] : {std::pair{"PAUSED", "paused"}, {"Buffering", "playing"}, {"", "stopped"}})
        EXPECT_EQ(Media::state(word), state);
}

TEST(NowPlaying, SeeksAreHeldToTheTrack)
{
    // A bare number or numeric text is an absolute position; "by" is added to the current one and
    // wins over "to", so 10 + 5 = 15. The result is held between 0 and one second before the end:
    // 500 in a track of 120 gives 119, and a track of 0.5 gives 0, not -0.5. Without a length
    // there is no upper limit.
    const struct {
        JSONValue value;
        double position;
        std::optional<double> duration;
        std::optional<double> wanted;
    } cases[] = {
        {JSONValue{{"by", -15}}, 10, 120, 0},
        {500, 10, 120, 119},
        {30, 10, 0.5, 0},
        {"45", 10, std::nullopt, 45},
        {JSONValue{{"to", "x"}}, 10, 120, std::nullopt},
        {true, 10, 120, std::nullopt},
        {JSONValue{{"by", 5}, {"to", 60}}, 10, 120, 15},
        {JSONValue{{"to", "60"}}, 10, 120, 60},
        {JSONValue{{"by", "inf"}}, 10, 120, std::nullopt},
        {1e300, 10, std::nullopt, 1e300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.encoded().toStdString());
        EXPECT_EQ(Media::seek(c.value, c.position, c.duration), c.wanted);
    }
}

TEST(NowPlaying, TheTargetIsNamedPlayingOrRefused)
{
    // The name is matched without case or outer spaces and comes back in its fixed spelling. An
    // empty or non-text "app" names no player and is no failure, unlike an unknown name.
    EXPECT_EQ(Media::named("media.play", JSONValue{{"app", "  music "}}), QString("Music"));
    EXPECT_EQ(Media::named("media.play", JSONValue{{"app", ""}}), std::nullopt);
    EXPECT_EQ(Media::named("media.play", JSONValue{{"app", 3}}), std::nullopt);
    EXPECT_EQ(failureOf([] {
                  Media::named("media.pause", JSONValue{{"app", "Winamp"}});
              }),
              "media.pause works with \"Music\" or \"Spotify\", not \"Winamp\"");

    const std::vector<Media::Player> music{player("Music", "playing")};
    const Media::Refusals none;
    const Media::Refusals refused{{"Spotify", Media::noAnswer("Spotify", "Timeout")}};
    // With no name given, the open player is taken, and a toggle with none open falls back to
    // Music. A play step may name a player that isn't open.
    EXPECT_EQ(Media::target("media.next", JSONValue(), music, none), "Music");
    EXPECT_EQ(Media::target("media.toggle", JSONValue(), {}, none), "Music");
    EXPECT_EQ(Media::target("media.play", JSONValue{{"app", "Spotify"}}, music, none), "Spotify");
    // A player's refusal is reported ahead of "isn't open", and it also stops an unnamed play step
    // from falling back to Music.
    const struct {
        const char* step;
        JSONValue value;
        std::vector<Media::Player> players;
        Media::Refusals refused;
        QString failure;
    } failures[] = {
        {"media.next", JSONValue(), {}, none, "Nothing is playing: open a music player or Spotify first"},
        {"media.pause", JSONValue{{"app", "Spotify"}}, music, none, "Spotify isn't open on this computer"},
        {"media.pause", JSONValue{{"app", "Spotify"}}, music, refused, "Spotify didn't answer: Timeout"},
        {"media.play", JSONValue(), {}, refused, "Spotify didn't answer: Timeout"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.failure.toStdString());
        EXPECT_EQ(failureOf([&] { Media::target(f.step, f.value, f.players, f.refused); }), f.failure);
    }
    // The reason is cut to 160 characters, so a long error can't flood the message.
    EXPECT_EQ(Media::noAnswer("Music", QString(200, u'x'), "Rhythmbox").message.size(),
              QString("Rhythmbox didn't answer: ").size() + 160);
    // A player is named by its own name when it gave one; Music without one is the media player.
    EXPECT_EQ(Media::notOpen("Music", " Rhythmbox ").message, "Rhythmbox isn't open on this computer");
    EXPECT_EQ(Media::notOpen("Music").message, "Your media player isn't open on this computer");
    EXPECT_EQ(Media::notOpen("Spotify", "  ").message, "Spotify isn't open on this computer");
    EXPECT_EQ(Media::spoken("Music", QString(50, u'r')), QString(40, u'r'));
    {
        // A named player is never swapped for another one that happens to be playing.
        const std::vector<Media::Player> spotify{player("Spotify", "playing")};
        EXPECT_EQ(failureOf([&] {
                      Media::target("media.next", JSONValue{{"app", "Music"}}, spotify, none);
                  }),
                  "Your media player isn't open on this computer");
    }
    EXPECT_EQ(Media::summary(std::nullopt), JSONValue());
}

} // namespace
} // namespace merrowby
