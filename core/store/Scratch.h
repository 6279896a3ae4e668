#pragma once

// Scratch apps: throwaways an agent installs under "scratch" until the user keeps them. The
// rules here say which scratch apps have gone unused long enough to be archived, which access a
// scratch app asks for that the user hasn't granted yet, and which entries an approval showed.
// The moves they lead to are the store's (touch, keep, archive, purge).

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

namespace merrowby {

class StoreFiles;

namespace Scratch {

// Seconds a scratch app may go unused before it is archived.
inline constexpr double idleLimit = 86400;

// The scratch apps last used more than idleLimit before `now`, in the store's listing order. An
// app whose last use can't be read counts as used now.
QStringList stale(const StoreFiles& store, const QDateTime& now);
// The declared permissions, then "connection:<name>" per needed connection, without those the
// user already holds; "script:" entries are always kept (a script is approved each time).
QStringList newAccess(const QStringList& declared, const QStringList& connections, const QSet<QString>& held);
// What an approval showed: for a scratch app the entries new in this agent session; for a new
// app everything it declares and needs; otherwise what is new against the previous approval.
QStringList shown(bool scratch, const QStringList& sessionNew, bool isNew, const QStringList& declared,
                  const QStringList& connections, const QStringList& newPermissions, const QStringList& newConnections);

} // namespace Scratch
} // namespace merrowby
