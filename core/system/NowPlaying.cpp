/*
 * Turns what was read from media players into the JSON an app sees, seek positions, the target of
 * a media step and failure sentences. state() and seconds() bring raw words and times into the
 * form a Player holds. current() picks one player out of a list, and value() and target() both go
 * through it, so a step that names no player acts on the one the source reports. Apart from fixed
 * word lists nothing is kept between calls, and failures leave as a thrown or returned
 * ActionFailure.
 */
#include "core/system/NowPlaying.h"

#include "core/text/NumberText.h"
#include "core/text/Unicode.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace Media {

namespace {

// The scale is the number of steps in one unit: 12.34 at scale 10 becomes 123.4, then 123, then
// 12.3.
double roundedTo(double value, double scale)
{
    return std::round(value * scale) / scale;
}

JSONValue text(const std::optional<QString>& value)
{
    return value ? JSONValue(*value) : JSONValue();
}

JSONValue number(const std::optional<double>& value)
{
    return value ? JSONValue(*value) : JSONValue();
}

// A number, or a text read wholly as one.
std::optional<double> figure(const JSONValue& value)
{
    if (const std::optional<double> number = value.numberValue())
        return number;
    if (const std::optional<QString> text = value.stringValue())
        return NumberText::readWhole(text->trimmed());
    return std::nullopt;
}

} // namespace

// The order carries meaning: the front entry is what an opening step falls back to and what
// spoken() calls "Your media player", and target() goes through refusals in this order.
const QStringList& players()
{
    static const QStringList names{QStringLiteral("Music"), QStringLiteral("Spotify")};
    return names;
}

const QStringList& states()
{
    static const QStringList words{QStringLiteral("playing"), QStringLiteral("paused"), QStringLiteral("stopped")};
    return words;
}

const QStringList& opens()
{
    static const QStringList steps{QStringLiteral("media.play"), QStringLiteral("media.toggle")};
    return steps;
}

QString state(const QString& word)
{
    // Trimming comes first, so a word of blanks alone ends up empty and gives "stopped" rather
    // than "playing".
    const QString lower = Unicode::toLower(word.trimmed());
    if (states().contains(lower))
        return lower;
    return lower.isEmpty() ? QStringLiteral("stopped") : QStringLiteral("playing");
}

std::optional<double> seconds(double value)
{
    // NaN is not below zero, so the finite test is what keeps it out.
    if (!std::isfinite(value) || value < 0)
        return std::nullopt;
    return roundedTo(value, 10);
}

std::optional<Player> current(const std::vector<Player>& list)
{
    for (const Player& player : list)
        if (player.state == u"playing")
            return player;
    // A paused player without a title is passed over here, yet it can still be the answer below
    // when it heads the list.
    for (const Player& player : list)
        if (player.state == u"paused" && player.title)
            return player;
    if (list.empty())
        return std::nullopt;
    return list.front();
}

JSONValue value(const std::vector<Player>& list, const std::optional<QStringList>& running, double now)
{
    JSONArray names;
    // A list that is present but empty stays an empty array; only an absent one falls back to the
    // apps of the players read.
    if (running)
        for (const QString& name : *running)
            names.push_back(name);
    else
        for (const Player& player : list)
            names.push_back(player.app);
    const std::optional<Player> player = current(list);
    // Both results carry the same keys, so an app can read them without testing for presence;
    // "none" appears only here and is not one of states().
    if (!player)
        return JSONValue{{QStringLiteral("app"), JSONValue()},
                         {QStringLiteral("state"), QStringLiteral("none")},
                         {QStringLiteral("playing"), false},
                         {QStringLiteral("title"), JSONValue()},
                         {QStringLiteral("artist"), JSONValue()},
                         {QStringLiteral("album"), JSONValue()},
                         {QStringLiteral("artwork"), JSONValue()},
                         {QStringLiteral("position"), JSONValue()},
                         {QStringLiteral("duration"), JSONValue()},
                         {QStringLiteral("progress"), JSONValue()},
                         {QStringLiteral("started_at"), JSONValue()},
                         {QStringLiteral("ends_at"), JSONValue()},
                         {QStringLiteral("players"), JSONValue(std::move(names))}};
    const bool playing = player->state == u"playing";
    JSONValue progress;
    // Position 45 of 180 gives 0.25. A position past the end is held at 1, and a zero duration
    // leaves null instead of dividing by it.
    if (player->position && player->duration && *player->duration > 0)
        progress = roundedTo(std::min(1.0, *player->position / *player->duration), 1000);
    JSONValue startedAt;
    JSONValue endsAt;
    // With now at 1000, position 30 and duration 200, the start is 970 and the end 1170. Paused
    // players and positions past the end get null for both, since no end can be foretold.
    if (playing && player->position && player->duration && *player->position <= *player->duration) {
        startedAt = std::round(now - *player->position);
        endsAt = std::round(now + *player->duration - *player->position);
    }
    return JSONValue{{QStringLiteral("app"), player->app},
                     {QStringLiteral("state"), player->state},
                     {QStringLiteral("playing"), playing},
                     {QStringLiteral("title"), text(player->title)},
                     {QStringLiteral("artist"), text(player->artist)},
                     {QStringLiteral("album"), text(player->album)},
                     {QStringLiteral("artwork"), text(player->artwork)},
                     {QStringLiteral("position"), number(player->position)},
                     {QStringLiteral("duration"), number(player->duration)},
                     {QStringLiteral("progress"), progress},
                     {QStringLiteral("started_at"), startedAt},
                     {QStringLiteral("ends_at"), endsAt},
                     {QStringLiteral("players"), JSONValue(std::move(names))}};
}

std::optional<double> seek(const JSONValue& value, double position, std::optional<double> duration)
{
    std::optional<double> wanted;
    if (value.isNumber())
        wanted = value.numberValue();
    else if (value.isString())
        wanted = figure(value);
    else if (value.isObject()) {
        // "by" wins over "to" when both are present, and a "by" that can't be read refuses the
        // whole value instead of trying "to".
        if (const JSONValue* by = value.member(QStringLiteral("by"))) {
            const std::optional<double> offset = figure(*by);
            if (!offset || !std::isfinite(*offset))
                return std::nullopt;
            wanted = position + *offset;
        } else if (const JSONValue* to = value.member(QStringLiteral("to")))
            wanted = figure(*to);
    }
    // Checked again after the addition, because the sum may be infinite even when the offset is
    // finite.
    if (!wanted || !std::isfinite(*wanted))
        return std::nullopt;
    // The furthest position is one second before the end: duration 200 allows 199, and a duration
    // under a second allows only 0. Without a duration there is no upper limit.
    const double upper = duration ? std::max(0.0, *duration - 1) : INFINITY;
    return std::min(std::max(*wanted, 0.0), upper);
}

std::optional<QString> named(const QString& step, const JSONValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const std::optional<QString> app = value[QStringLiteral("app")].stringValue();
    if (!app)
        return std::nullopt;
    const QString wanted = app->trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    // Letter case is ignored, but the spelling of players() is returned, which target() relies on
    // when it compares with player.app exactly.
    for (const QString& name : players())
        if (Unicode::toLower(name) == Unicode::toLower(wanted))
            return name;
    QStringList quoted;
    for (const QString& name : players())
        quoted << u'"' + name + u'"';
    throw ActionFailure(step + QStringLiteral(" works with ") + quoted.join(QStringLiteral(" or "))
                        + QStringLiteral(", not \"") + wanted.left(40) + u'"');
}

QString target(const QString& step, const JSONValue& value, const std::vector<Player>& list, const Refusals& refused)
{
    if (const std::optional<QString> name = named(step, value)) {
        // A named player that was read is used whatever its state; current() has no say once a
        // name is given.
        for (const Player& player : list)
            if (player.app == *name)
                return *name;
        // For a named player an opening step comes before the refusal check, so media.play goes
        // ahead even if that player failed to answer.
        if (opens().contains(step))
            return *name;
        if (const auto found = refused.find(*name); found != refused.end())
            throw found->second;
        throw notOpen(*name);
    }
    if (const std::optional<Player> player = current(list))
        return player->app;
    // No player was read, so a recorded failure explains more than "Nothing is playing". Here it
    // comes before the opening fallback, the reverse of the named case; with two refusals, the one
    // for the earlier name in players() is thrown.
    for (const QString& name : players())
        if (const auto found = refused.find(name); found != refused.end())
            throw found->second;
    if (opens().contains(step))
        return players().front();
    // The desktop has no player called Music: the sentence names what to open here.
    throw ActionFailure(QStringLiteral("Nothing is playing: open a music player or Spotify first"));
}

JSONValue summary(const std::optional<Player>& player)
{
    if (!player)
        return JSONValue();
    return JSONValue{{QStringLiteral("app"), player->app},
                     {QStringLiteral("state"), player->state},
                     {QStringLiteral("title"), text(player->title)}};
}

QString spoken(const QString& app, const QString& identity)
{
    // A name any program on the bus may give itself: kept short.
    const QString own = identity.trimmed().left(40);
    if (!own.isEmpty())
        return own;
    return app == players().front() ? QStringLiteral("Your media player") : app;
}

ActionFailure notOpen(const QString& app, const QString& identity)
{
    return ActionFailure(spoken(app, identity) + QStringLiteral(" isn't open on this computer"));
}

ActionFailure noAnswer(const QString& app, const QString& why, const QString& identity)
{
    // Only the reason is cut to 160 characters; the name and the fixed words come on top.
    return ActionFailure(spoken(app, identity) + QStringLiteral(" didn't answer: ") + why.left(160));
}

} // namespace Media
} // namespace merrowby
