#pragma once

// The `media` reading and the six media steps of the Linux desktop, through the MPRIS players on
// the session bus. An app names two players: "Spotify" is the player under Spotify's own MPRIS
// name; "Music" is the desktop's music player, any other MPRIS player (the playerctld proxy,
// which only mirrors the others, is passed over). Where several stand for one, the one that plays
// is it, as Media::current picks among them. Players are asked one after another, each within its
// own time limit; one that fails to answer is a refusal, not a failure of the reading. The
// sentences name a player by its MPRIS Identity ("Rhythmbox isn't open on this computer").
// A step's after-state is read from the player it drove, and the time limit is `readTimeoutMs`.
// Seeking uses `SetPosition` with the track's id, else `Seek` by the difference. A player that
// isn't running isn't started: the step says it isn't open.

#include "core/json/JSONValue.h"
#include "core/platform/SystemControls.h"
#include "core/system/NowPlaying.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

class LinuxSystem;

namespace SystemMedia {

constexpr int readTimeoutMs = 5000;   // one player's answer to a reading
constexpr int stepTimeoutMs = 15000;  // a command to a player that is open
constexpr int opensTimeoutMs = 30000; // media.play and media.toggle
constexpr double settleSeconds = 0.3; // a player's time to take a command in before it is read again

// The player of Media::players() an MPRIS bus name stands for; none for names of no player.
std::optional<QString> appOf(const QString& busName);
// The bus names that stand for each player that runs, in name order, from the bus's names.
QHash<QString, QStringList> busNames(const QStringList& names);

// What asking the players gave, in the players' order.
struct Reading {
    std::vector<Media::Player> players;
    Media::Refusals refused;
    QStringList running;
    QHash<QString, QString> busNames;   // by player: the bus name that answered for it
    QHash<QString, QString> identities; // by player: that bus name's MPRIS Identity, empty when none
};

QCoro::Task<Reading> readPlayers(QDBusConnection bus, std::optional<QString> only);
QCoro::Task<JSONValue> read(QDBusConnection bus);
QCoro::Task<SystemControls::Change> step(QDBusConnection bus, QString step, JSONValue value);

// Fills the `media` word and the media steps of `system` from `bus`.
void add(LinuxSystem& system, QDBusConnection bus);

} // namespace SystemMedia
} // namespace merrowby
