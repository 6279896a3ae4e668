#pragma once

// The platform-free half of now-playing media: the two players an app may name, one player's
// state as a reading saw it, the `media` source's value, the player a media step acts on, a seek
// argument turned into a position, and the sentences of these. Nothing here talks to a player;
// every input comes in as a parameter.

#include "core/async/ActionErrors.h"
#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace merrowby {

namespace Media {

// The players an app names, in the order every loop over them follows.
const QStringList& players();
// "playing", "paused", "stopped".
const QStringList& states();
// The steps that may act on a player no reading found (media.play and media.toggle).
const QStringList& opens();

// The players that failed to answer a reading, by name, each with the failure that stands for it.
using Refusals = std::map<QString, ActionFailure>;

// One player's state as one reading saw it.
struct Player {
    QString app;   // one of players()
    QString state; // one of states()
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<double> position; // seconds, one decimal
    std::optional<double> duration; // seconds, one decimal
    std::optional<QString> artwork; // an https address

    friend bool operator==(const Player&, const Player&) = default;
};

// A state word as a player gives it, in any letter case: one of states(); an unknown non-empty
// word is "playing", an empty one "stopped".
QString state(const QString& word);
// Seconds rounded to a tenth; none unless finite and not negative.
std::optional<double> seconds(double value);

// The player the source reports: the first playing, else the first paused with a title, else the
// first; none for no players.
std::optional<Player> current(const std::vector<Player>& players);
// The `media` source's value; `running` names the running players (the players' apps when none).
JSONValue value(const std::vector<Player>& players, const std::optional<QStringList>& running, double now);
// The position a media.seek value asks for, from the current position and duration; none when
// the value is no seek.
std::optional<double> seek(const JSONValue& value, double position, std::optional<double> duration);
// The player a step's value names ({"app": "spotify"} gives "Spotify"); none when it names none.
// A name of no player fails.
std::optional<QString> named(const QString& step, const JSONValue& value);
// The player a step acts on, from what it names, the players read and the refusals of those that
// failed to answer.
QString target(const QString& step, const JSONValue& value, const std::vector<Player>& players,
               const Refusals& refused);
// {"app", "state", "title"} of a player; null for none.
JSONValue summary(const std::optional<Player>& player);

// How the sentences name a player: by its own name (its MPRIS Identity, `identity`) when that is
// known, else "Spotify", or "Your media player" for Music.
QString spoken(const QString& app, const QString& identity);
// "<player> isn't open on this computer".
ActionFailure notOpen(const QString& app, const QString& identity = {});
// "<player> didn't answer: <at most 160 characters of why>".
ActionFailure noAnswer(const QString& app, const QString& why, const QString& identity = {});

} // namespace Media
} // namespace merrowby
