/*
 * Checks what an app may do before the shared system service acts for it. A word is first turned
 * into the permission it needs, and a failed permission check throws before the service is called.
 * Steps and undos both go through the service's apply, which hands back a Change; that one object
 * feeds the log entry, and an earlier one drives the undo. Sources follow a shorter path of
 * checks, one reading and an optional selection, and log nothing.
 */
#include "core/system/SystemSteps.h"

#include "core/async/ActionErrors.h"
#include "core/expr/Bindings.h"
#include "core/grants/Grants.h"

namespace merrowby {

namespace SystemControls {

namespace {

ActionFailure notASource()
{
    return ActionFailure(QStringLiteral("A system source reads one of ") + sources().join(QStringLiteral(", ")));
}

} // namespace

std::optional<SystemAccess> systemAccess(const QString& word)
{
    if (word.startsWith(QLatin1String("bluetooth")))
        return SystemAccess::Bluetooth;
    return std::nullopt;
}

// The parameters are taken by value because the coroutine keeps using them after it suspends, when
// references into the caller might no longer be valid.
QCoro::Task<JSONValue> runStep(QString word, JSONValue value, GrantSubject app, std::shared_ptr<SystemService> system)
{
    const std::optional<Permission> needed = permission(word);
    if (!needed)
        throw unknownStep(word);
    Grants::check(app, *needed);
    // No declarations in conditions around a suspension: GCC 12 mis-builds them in coroutines.
    const std::optional<SystemAccess> access = systemAccess(word);
    // An app without a systemAllows callback counts as not yet allowed, so it is asked too. The
    // outcome of asking isn't used here: checkSystem below decides, and it also runs when nothing
    // had to be asked.
    if (access && (!app.systemAllows || !app.systemAllows(*access)))
        co_await system->ask(*access);
    if (access)
        Grants::checkSystem(app, *access);
    // An app's desktop picture is read afresh: a "restore" list comes only from the change the
    // program kept (undo), never from an app, which could name any file through it.
    if (word == QLatin1String("wallpaper.set")) {
        const Wallpaper::Request request = Wallpaper::request(value);
        value = request.value(request.image);
    }
    Change change = co_await system->apply(word, std::move(value));
    // Null on both sides means there is nothing to record, so the step ends without a log entry or
    // a call to changed. One side that isn't null is enough to go on.
    if (change.before.isNull() && change.after.isNull())
        co_return JSONValue{{QStringLiteral("before"), JSONValue()}, {QStringLiteral("after"), JSONValue()}};
    log(change, app, false);
    // Taken before the next line moves the change away.
    const JSONValue result = change.result();
    co_await system->changed(std::move(change));
    co_return result;
}

QCoro::Task<JSONValue> runSource(JSONValue source, GrantSubject app, std::shared_ptr<SystemService> system)
{
    // A missing "system" member, one that isn't a string and an unlisted word all end in the same
    // failure.
    const JSONValue* member = source.member(QStringLiteral("system"));
    const std::optional<QString> word = member ? member->stringValue() : std::nullopt;
    if (!word || !sources().contains(*word))
        throw notASource();
    // Being listed in sources() isn't enough: a word with no read permission must also be in
    // open(), or it is refused.
    if (const std::optional<Permission> needed = readPermission(*word))
        Grants::check(app, *needed);
    else if (!open().contains(*word))
        throw notASource();
    if (word->startsWith(QLatin1String("bluetooth"))
        && (!app.systemAllows || !app.systemAllows(SystemAccess::Bluetooth)))
        throw Grants::deny(app, QStringLiteral("system:") + SystemAccesses::rawValue(SystemAccess::Bluetooth),
                           SystemAccesses::deniedText(SystemAccess::Bluetooth));
    const JSONValue value = co_await system->read(*word);
    const JSONValue* select = source.member(QStringLiteral("select"));
    // A "select" that isn't a string counts as none, and the whole reading is returned.
    const std::optional<QString> path = select ? select->stringValue() : std::nullopt;
    co_return path ? Bindings::select(*path, value) : value;
}

void log(const Change& change, const GrantSubject& app, bool undo, const QDateTime& now)
{
    if (!app.log)
        return;
    JSONValue data{{QStringLiteral("step"), change.step},
                   {QStringLiteral("before"), change.before},
                   {QStringLiteral("after"), change.after}};
    // The "undo" member is present only in entries for an undo; it is left out, not false, in the
    // others.
    if (undo)
        data = JSONValue{{QStringLiteral("step"), change.step},
                         {QStringLiteral("before"), change.before},
                         {QStringLiteral("after"), change.after},
                         {QStringLiteral("undo"), true}};
    app.log->append(QStringLiteral("system.changed"), app.app, change.step, data, Origin::textOf(app.via), now);
}

QCoro::Task<Change> undo(Change change, GrantSubject app, std::shared_ptr<SystemService> system)
{
    // The permission is looked up and checked again, against the app passed in now, so having been
    // allowed to make the change doesn't by itself allow undoing it.
    const std::optional<Permission> needed = permission(change.step);
    if (!change.canUndo() || !needed)
        throw ActionFailure(QStringLiteral("That change can't be undone"));
    Grants::check(app, *needed);
    Change undone = co_await system->apply(change.step, change.undoValue());
    log(undone, app, true);
    co_return undone;
}

} // namespace SystemControls
} // namespace merrowby
