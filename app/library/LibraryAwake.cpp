/*
 * Sorts the saved keep-awake sessions into finished and still running ones, using the current
 * time. Finished ones are forgotten and logged straight away. The others are checked against the
 * app's state and grants, then passed to a coroutine that asks for the hold and settles the
 * outcome later, so the outcomes may be logged in another order than the sessions were saved.
 */
#include "app/library/LibraryAwake.h"

#include "app/library/Library.h"
#include "core/grants/Grants.h"

#include <QPointer>

#include <algorithm>

namespace merrowby {

LibraryAwake::LibraryAwake(Library& library) : m_library(library) {}

void LibraryAwake::resumeAwakeSessions(const std::vector<AwakeSession>& saved)
{
    LibraryServices& services = m_library.services();
    const auto forget = [&services](const QString& app) {
        if (services.forgetAwake)
            services.forgetAwake(app);
    };
    std::vector<AwakeSession> running;
    for (const AwakeSessions::Resume& due : AwakeSessions::resuming(saved, QDateTime::currentDateTimeUtc()))
        running.push_back(due.session);
    for (const AwakeSession& session : saved) {
        // Sessions are matched by app id alone: when an app has two saved sessions and one is
        // still running, neither is dropped here, so the running one isn't forgotten along with
        // the other.
        const bool goesOn = std::any_of(running.begin(), running.end(),
                                        [&](const AwakeSession& other) { return other.app == session.app; });
        if (goesOn)
            continue;
        forget(session.app);
        m_library.appendEvent(QStringLiteral("awake.dropped"), session.app, QStringLiteral("ended"), JSONValue(),
                              QStringLiteral("launch"));
    }
    for (const AwakeSession& session : running) {
        RunningApp* app = m_library.app(session.app);
        // The null test comes first because the later ones use the app. `holdAwake` is tested here
        // since `resumeAwake` calls it without looking.
        bool allowed =
            app && app->actions().canRun() && !m_library.disabled().contains(app->id()) && services.holdAwake;
        if (allowed) {
            // A refusal arrives as an exception; catching it inside the loop lets the remaining
            // sessions have their turn.
            try {
                Grants::check(app->environment().subject(Origin::resume()), Permission(Permission::Kind::PowerControl));
            } catch (const std::exception&) {
                allowed = false;
            }
        }
        if (allowed) {
            resumeAwake(session);
        } else {
            forget(session.app);
            m_library.appendEvent(QStringLiteral("awake.dropped"), session.app, QStringLiteral("not allowed"),
                                  JSONValue(), QStringLiteral("launch"));
        }
    }
}

// Takes the session by value: the caller's list is gone by the time a suspended call goes on.
QCoro::Task<void> LibraryAwake::resumeAwake(AwakeSession session)
{
    // Not waited for by the launch: the log and the saved list tell the outcome once it is known.
    const QPointer<Library> self(&m_library);
    // Three outcomes: true is logged as resumed, false or an exception is dropped, and no value
    // leaves both the log and the saved session alone.
    std::optional<bool> held;
    try {
        held = co_await m_library.services().holdAwake(session);
    } catch (const std::exception&) {
        held = false;
    }
    // `m_library` is a plain reference, so nothing touches it after the wait until `self` shows
    // the library still exists.
    if (!self || !held)
        co_return;
    if (*held) {
        m_library.appendEvent(QStringLiteral("awake.resumed"), session.app, std::nullopt, JSONValue(),
                              QStringLiteral("launch"));
        co_return;
    }
    if (m_library.services().forgetAwake)
        m_library.services().forgetAwake(session.app);
    m_library.appendEvent(QStringLiteral("awake.dropped"), session.app, QStringLiteral("not allowed"), JSONValue(),
                          QStringLiteral("launch"));
}

} // namespace merrowby
