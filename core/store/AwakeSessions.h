#pragma once

// The record of apps' keep-awake holds, kept in the store's "awake.json" so that a hold is taken
// up again, for the time left, after the program restarts. Pure operations on the list; the
// holds themselves are the desktop's.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace merrowby {

// One hold of one app.
struct AwakeSession {
    QString app;
    QString name;                // the name the hold was made under
    bool display = false;        // the display stays awake too
    std::optional<double> until; // seconds since 1970; none: until released
    friend bool operator==(const AwakeSession&, const AwakeSession&) = default;
};

namespace AwakeSessions {

constexpr double maxResumeMinutes = 1440;

// A saved session still due after a launch, with the minutes it has left (none: no end).
struct Resume {
    AwakeSession session;
    std::optional<double> minutes;
    friend bool operator==(const Resume&, const Resume&) = default;
};

// The list with the app's session replaced by a new one at its end.
std::vector<AwakeSession> starting(const std::vector<AwakeSession>& sessions, const QString& app, const QString& name,
                                   bool display, std::optional<double> minutes, const QDateTime& now);
// The list without the app's sessions, in their order.
std::vector<AwakeSession> forgetting(const std::vector<AwakeSession>& sessions, const QString& app);
// The sessions whose end is still ahead, with their minutes left (at most maxResumeMinutes).
std::vector<Resume> resuming(const std::vector<AwakeSession>& sessions, const QDateTime& now);

// The bytes of "awake.json": {"sessions": [...], "version": 1}, sorted by app id, pretty.
QByteArray encode(std::vector<AwakeSession> sessions);
// The sessions of those bytes, skipping records that don't read; never fails.
std::vector<AwakeSession> decode(const QByteArray& bytes);

} // namespace AwakeSessions
} // namespace merrowby
