/*
 * Finds the MPRIS players on a D-Bus connection, reads their state and sends them the media steps.
 * The bus's names are sorted into the two players of Media::players(), each candidate name is
 * asked in turn through its D-Bus properties, and the result is gathered in a Reading that both
 * the media reading and the steps start from. A step takes its target and that player's bus name
 * from the Reading, sends one command, waits a moment and asks the same bus name again for the
 * state afterwards. Nothing is kept between calls, so each reading or step begins by listing the
 * names afresh.
 */
#include "app/system/SystemMedia.h"

#include "app/system/LinuxSystem.h"
#include "core/async/BootClock.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace SystemMedia {

namespace {

// The closing dot matters: it keeps a name that merely begins with the same letters, or the bare
// root name itself, from passing as a player.
const QString prefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString spotify = QStringLiteral("spotify");
const QString proxy = QStringLiteral("playerctld");

// MPRIS counts time in microseconds.
constexpr double perSecond = 1e6;

// A map nested in a D-Bus answer can arrive still marshalled as a QDBusArgument, which toMap()
// would turn into an empty map. Values that hold no map come out empty, so a missing Metadata
// reads as no tags.
QVariantMap mapOf(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

// Takes off one variant layer at most; a value that isn't wrapped passes through.
QVariant unwrapped(const QVariant& value)
{
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

// Accepts a string or a list of strings, as artists come in lists: "A" and "B" give "A, B". Blank
// text counts as none, so callers never get an empty title or artist.
std::optional<QString> textOf(const QVariant& value)
{
    QString text;
    if (value.typeId() == QMetaType::QString)
        text = value.toString();
    else if (value.typeId() == QMetaType::QStringList)
        text = value.toStringList().join(QStringLiteral(", "));
    else
        return std::nullopt;
    text = text.trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Any numeric type will do, since players differ in the integer type they send. The type is
// checked as well as the conversion because toLongLong would also take the text "12" or a true.
// 215000000 becomes 215 before it goes through Media::seconds.
std::optional<double> microseconds(const QVariant& value)
{
    bool ok = false;
    const qlonglong count = value.toLongLong(&ok);
    if (!ok || value.typeId() == QMetaType::QString || value.typeId() == QMetaType::Bool)
        return std::nullopt;
    return Media::seconds(double(count) / perSecond);
}

// A player's state from its Player properties; the track's figures only while it isn't stopped.
Media::Player playerOf(const QString& app, const QVariantMap& properties, std::optional<QString>* trackID)
{
    Media::Player player;
    player.app = app;
    player.state = Media::state(properties.value(QStringLiteral("PlaybackStatus")).toString());
    // Returning here also leaves trackID unset, so a seek on a stopped player goes by difference.
    if (player.state == u"stopped")
        return player;
    const QVariantMap metadata = mapOf(properties.value(QStringLiteral("Metadata")));
    player.title = textOf(unwrapped(metadata.value(QStringLiteral("xesam:title"))));
    player.artist = textOf(unwrapped(metadata.value(QStringLiteral("xesam:artist"))));
    player.album = textOf(unwrapped(metadata.value(QStringLiteral("xesam:album"))));
    player.duration = microseconds(unwrapped(metadata.value(QStringLiteral("mpris:length"))));
    if (const std::optional<QString> art = textOf(unwrapped(metadata.value(QStringLiteral("mpris:artUrl"))));
        art && art->startsWith(QLatin1String("https://")))
        player.artwork = art;
    player.position = microseconds(properties.value(QStringLiteral("Position")));
    if (trackID) {
        const QVariant track = unwrapped(metadata.value(QStringLiteral("mpris:trackid")));
        // The track id is taken both as an object path and as a plain string, since not every
        // player sends the former.
        if (track.canConvert<QDBusObjectPath>() && !track.value<QDBusObjectPath>().path().isEmpty())
            *trackID = track.value<QDBusObjectPath>().path();
        else if (track.typeId() == QMetaType::QString)
            *trackID = track.toString();
    }
    return player;
}

// The two errors the bus gives when nobody owns a name, which is how a closed player is told from
// one that refuses.
bool gone(const QDBusMessage& answer)
{
    return answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
           || answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

QString why(const QDBusMessage& answer)
{
    return answer.errorMessage().isEmpty() ? answer.errorName() : answer.errorMessage();
}

// At most one of player and refusal is set. Neither being set means the player has closed.
struct Asked {
    std::optional<Media::Player> player;
    std::optional<ActionFailure> refusal;
    std::optional<QString> trackID;
    QString identity; // the player's own name, empty when it gives none
};

// The parameters are copies on purpose: the coroutine suspends at each call, and a reference could
// outlive what it refers to.
QCoro::Task<Asked> ask(QDBusConnection bus, QString app, QString name)
{
    Asked asked;
    // The player's own name, for the sentences that name it. A player that doesn't answer this
    // is a refusal at once, so one that holds still costs one time limit, not two.
    QDBusMessage identity = QDBusMessage::createMethodCall(
        name, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    identity.setArguments({rootInterface, QStringLiteral("Identity")});
    const QDBusMessage named = co_await bus.asyncCall(identity, readTimeoutMs);
    if (named.type() == QDBusMessage::ReplyMessage && !named.arguments().isEmpty()) {
        asked.identity = unwrapped(named.arguments().constFirst()).toString();
    } else if (gone(named)) {
        co_return asked;
    } else if (named.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
        // Only a timeout ends it here. Another error, say from a player without an Identity,
        // leaves the name empty and goes on to the properties.
        asked.refusal = Media::noAnswer(app, why(named));
        co_return asked;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(name, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("GetAll"));
    call.setArguments({playerInterface});
    const QDBusMessage answer = co_await bus.asyncCall(call, readTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
        asked.player = playerOf(app, mapOf(answer.arguments().constFirst()), &asked.trackID);
    } else if (!gone(answer)) {
        // A player that closed meanwhile is just not there; any other answer is its refusal.
        asked.refusal = Media::noAnswer(app, why(answer), asked.identity);
    }
    co_return asked;
}

// A failed call gives an empty list, so a bus that doesn't answer reads as one without players.
QCoro::Task<QStringList> names(QDBusConnection bus)
{
    const QDBusMessage answer = co_await bus.asyncCall(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames")),
        readTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        co_return QStringList();
    co_return answer.arguments().constFirst().toStringList();
}

// Empty for a step with no plain command. media.seek is among those, as it needs arguments and is
// built in step().
QString method(const QString& step)
{
    if (step == u"media.play")
        return QStringLiteral("Play");
    if (step == u"media.pause")
        return QStringLiteral("Pause");
    if (step == u"media.toggle")
        return QStringLiteral("PlayPause");
    if (step == u"media.next")
        return QStringLiteral("Next");
    if (step == u"media.previous")
        return QStringLiteral("Previous");
    return QString();
}

} // namespace

// "org.mpris.MediaPlayer2.someplayer.instance42" loses the prefix, then everything from the next
// dot, and leaves "someplayer".
std::optional<QString> appOf(const QString& busName)
{
    if (!busName.startsWith(prefix))
        return std::nullopt;
    // A second instance adds ".instance<pid>" to the name.
    const QString player = busName.mid(prefix.size()).section(u'.', 0, 0);
    if (player.isEmpty() || player == proxy)
        return std::nullopt;
    // Relies on the order of Media::players(): the general music player first, Spotify second.
    return player == spotify ? Media::players()[1] : Media::players()[0];
}

// Sorting makes the order in which a player's names are asked independent of the order the bus
// lists them in.
QHash<QString, QStringList> busNames(const QStringList& names)
{
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    QHash<QString, QStringList> found;
    for (const QString& name : sorted)
        if (const std::optional<QString> app = appOf(name))
            found[*app] << name;
    return found;
}

QCoro::Task<Reading> readPlayers(QDBusConnection bus, std::optional<QString> only)
{
    Reading reading;
    const QHash<QString, QStringList> candidates = busNames(co_await names(bus));
    for (const QString& app : Media::players()) {
        if (only && app != *only)
            continue;
        // One after another, never two at once. Of the bus names that stand for one player, the
        // one Media::current picks is the player: what plays beats what sits paused or stopped.
        std::vector<Media::Player> answered;
        // These two lists run parallel to answered: one index stands for the same player in all
        // three, so they must grow together.
        QStringList answeredNames;
        QStringList answeredIdentities;
        std::optional<ActionFailure> refusal;
        QString refusedName;
        for (const QString& name : candidates.value(app)) {
            const Asked asked = co_await ask(bus, app, name);
            if (asked.player) {
                answered.push_back(*asked.player);
                answeredNames << name;
                answeredIdentities << asked.identity;
            } else if (asked.refusal && !refusal) {
                // Only the first refusal is kept, and it counts only when none of the player's
                // names answered.
                refusal = asked.refusal;
                refusedName = name;
            }
        }
        if (const std::optional<Media::Player> player = Media::current(answered)) {
            // Media::current gives a player, not its index, so the index is found by comparing. Of
            // two equal states the earlier name wins.
            const auto chosen = std::find(answered.begin(), answered.end(), *player);
            reading.busNames.insert(app, answeredNames.at(qsizetype(chosen - answered.begin())));
            reading.identities.insert(app, answeredIdentities.at(qsizetype(chosen - answered.begin())));
            reading.players.push_back(*player);
        } else if (refusal) {
            // The name is kept even for a refusal, so a step can still send its command to that
            // player.
            reading.busNames.insert(app, refusedName);
            reading.refused.emplace(app, *refusal);
        }
        if (!answered.empty() || refusal)
            reading.running << app;
    }
    co_return reading;
}

QCoro::Task<JSONValue> read(QDBusConnection bus)
{
    const Reading reading = co_await readPlayers(bus, std::nullopt);
    // A refusal fails the reading only when no player answered at all, and then the first in the
    // players' order is thrown.
    if (reading.players.empty() && !reading.refused.empty())
        for (const QString& app : Media::players())
            if (const auto found = reading.refused.find(app); found != reading.refused.end())
                throw found->second;
    co_return Media::value(reading.players, reading.running, QDateTime::currentMSecsSinceEpoch() / 1000.0);
}

QCoro::Task<SystemControls::Change> step(QDBusConnection bus, QString step, JSONValue value)
{
    // When the step names its player, the other one isn't asked, which saves its time limits.
    const std::optional<QString> named = Media::named(step, value);
    const Reading reading = co_await readPlayers(bus, named);
    const QString target = Media::target(step, value, reading.players, reading.refused);
    std::optional<Media::Player> before;
    for (const Media::Player& player : reading.players)
        if (player.app == target && !before)
            before = player;

    QDBusMessage call;
    // Empty when the target isn't running. That is thrown further down, after the step and its
    // value have been checked, so a bad value is reported first.
    const QString name = reading.busNames.value(target);
    if (step == u"media.seek") {
        const std::optional<double> position = Media::seek(value, before && before->position ? *before->position : 0,
                                                           before ? before->duration : std::nullopt);
        if (!position)
            throw ActionFailure(
                QStringLiteral("media.seek takes seconds from the start (30), or { \"by\": -15 } to go back"));
        // Setting a position needs the track's id; without one the player is moved by the difference.
        std::optional<QString> trackID;
        // The Reading carries no track id, so the player is asked again just before the seek.
        if (!name.isEmpty())
            trackID = (co_await ask(bus, target, name)).trackID;
        if (trackID) {
            call = QDBusMessage::createMethodCall(name, path, playerInterface, QStringLiteral("SetPosition"));
            call.setArguments(
                {QVariant::fromValue(QDBusObjectPath(*trackID)), qlonglong(std::llround(*position * perSecond))});
        } else {
            // Going to 30 from 45 sends -15000000. An unknown position counts as 0.
            const double from = before && before->position ? *before->position : 0;
            call = QDBusMessage::createMethodCall(name, path, playerInterface, QStringLiteral("Seek"));
            call.setArguments({qlonglong(std::llround((*position - from) * perSecond))});
        }
    } else {
        const QString command = method(step);
        if (command.isEmpty())
            throw ActionFailure(QStringLiteral("Unknown media step '") + step + u'\'');
        call = QDBusMessage::createMethodCall(name, path, playerInterface, command);
    }
    // A player that isn't running can't be started from here: the desktop has no one music player.
    const QString identity = reading.identities.value(target);
    if (name.isEmpty())
        throw Media::notOpen(target, identity);
    const QDBusMessage answer =
        co_await bus.asyncCall(call, Media::opens().contains(step) ? opensTimeoutMs : stepTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage) {
        // The player may have closed between the reading and the command, which is reported as not
        // open rather than as a refusal.
        if (gone(answer))
            throw Media::notOpen(target, identity);
        throw Media::noAnswer(target, why(answer), identity);
    }
    // The player has already accepted the command, so a cancelled wait only shortens the pause and
    // the change is still reported.
    try {
        co_await BootClock::sleep(settleSeconds, CancelToken());
    } catch (const TaskCancelled&) {
    }
    // The player that took the command, not whichever of its fellows the next reading would pick.
    const Asked again = co_await ask(bus, target, name);
    // A player that doesn't answer now doesn't undo the step: the after-state then holds just its
    // name.
    const JSONValue after = again.player ? Media::summary(again.player) : JSONValue{{QStringLiteral("app"), target}};
    co_return SystemControls::Change(step, Media::summary(before), after);
}

void add(LinuxSystem& system, QDBusConnection bus)
{
    system.setReading(QStringLiteral("media"), [bus] { return read(bus); });
    // bus and kind are captured by value because the handlers run long after this loop has ended.
    for (const QString& kind : Media::steps())
        system.setOperation(kind, [bus, kind](JSONValue value) { return step(bus, kind, std::move(value)); });
}

} // namespace SystemMedia
} // namespace merrowby
