#pragma once

// How an app that an agent sends as an offer is received, the short-lived record of every
// update an agent made to an installed app, and what undoing such an update restores. An
// offer's agent id is the site's word, not proven: an update applies at once only when it changes
// nothing the user must approve, stays with the agent the app was approved through, and can be
// undone for a day.
//
// The records live in the store root's "agent-updates.json": at most one per app (only an
// app's latest agent update can be undone), sorted by app id, read leniently and rewritten
// whole at each save. Main thread; the file is replaced atomically.

#include "core/grants/GrantRecord.h"
#include "core/json/JSONValue.h"
#include "core/messaging/AppOffers.h"
#include "core/store/StoreFiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace merrowby {

namespace AgentCards {

// A record can be undone while less than this many seconds have passed since it was made.
inline constexpr double undoWindow = 86400;

// What an offered document is to the installed app.
enum class Arrival {
    New,       // no document of that app is installed
    Same,      // it equals the installed one
    LookOnly,  // it changes nothing that needs approval, for the agent the app was approved through
    Review,    // the change needs the user's review
    NotTheirs, // not from an agent, or the app wasn't approved through this agent
};

// "agent:" and the offer's agent id, or its `from` without one: the grant stamp of its install.
QString via(const AppOffers::Offer& offer);
// Whether the stamp is present and begins with "agent:".
bool isAgent(const std::optional<QString>& via);

Arrival arrival(const AppOffers::Offer& offer, const JSONValue& offered, const std::optional<JSONValue>& installed,
                const std::optional<GrantRecord>& grants);

// One agent update of one app.
struct Update {
    QString app;
    QString by;                 // who made it (the offer's `from`)
    double at = 0;              // seconds since 1970, whole
    std::int64_t previous = 0;  // the app's newest version number before (0 when none)
    std::int64_t installed = 0; // the version number the update installed

    Update() = default;
    Update(QString app, QString by, double at, std::int64_t previous, std::int64_t installed);

    bool undoable(const QDateTime& now) const;
    friend bool operator==(const Update&, const Update&) = default;
};

// "agent-updates.json" in the store's root folder.
QString file(const StoreFiles& store);
// The records still undoable now whose app's newest version is the one they installed, by app.
QMap<QString, Update> updates(const StoreFiles& store, const QDateTime& now);
// Stores the app's record (none removes it) and rewrites the file without stale records. A
// failed write is not reported: the old file stays.
void save(const StoreFiles& store, const QString& app, const std::optional<Update>& update, const QDateTime& now);
// The bytes of the version before the update, exactly as stored, while the update can be
// undone and restoring it needs no new approval and gives a valid document; else none.
std::optional<QByteArray> undoData(const StoreFiles& store, const Update& update,
                                   const std::optional<GrantRecord>& grants, const QDateTime& now);

} // namespace AgentCards
} // namespace merrowby
