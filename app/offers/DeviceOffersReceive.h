#pragma once

// The receiving side of apps offered through the relay: an offer from another of the user's
// devices is asked about, fetched, opened and installed through the install flow, and the
// sender is told how it went; an agent's look-only update of an app it made is applied at once,
// logged, told to the user and can be undone for a day. An agent id comes from the site and is
// not proven: an update applies without a question only when it stays within what the user
// approved for that same agent.
//
// Main thread only. The relay client hands offers over one at a time and puts off those that
// come back Later until the program restarts.
//
//   const DeviceOffers::Received result = co_await DeviceOffers::receiveOffer(program, relay, offer);

#include "core/messaging/AppOffers.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QStringList>

#include <functional>

namespace merrowby {

class RelayClient;
class RunningApp;
class StoreFiles;
struct Program;

namespace DeviceOffers {

// Settled: answered, or nothing more to do with it. Later: nothing answered; the offer stays
// pending. NotHandled (an agent's update only): to be asked about like any offer.
enum class Received { Settled, Later, NotHandled };

// The question's buttons, in order.
inline const QStringList offerButtons = {QStringLiteral("Add\u2026"), QStringLiteral("Not Now"),
                                         QStringLiteral("Don't Add")};

// The clock of the records and events (tests move it).
inline std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };

// Tells the user of an agent's update applied without a question (a desktop notice at launch;
// none: nothing is shown).
inline std::function<void(QString app, QString title, QString body)> notify;

QCoro::Task<Received> receiveOffer(Program& program, RelayClient& relay, AppOffers::Offer offer);
QCoro::Task<Received> receiveAgentUpdate(Program& program, RelayClient& relay, AppOffers::Offer offer);
// The card menu's undo of an agent's update; every failure is told in an alert.
QCoro::Task<void> undoAgentUpdate(Program& program, RunningApp& app);

// The library's list of undoable agent updates, as its records, from the store.
QMap<QString, JSONValue> agentUpdates(const StoreFiles& store, const QDateTime& now);

} // namespace DeviceOffers
} // namespace merrowby
