// Catching up: the events waiting after the cursor fetched in one request, each opened when
// sealed and handed to its inbox as a local post would arrive, the cursor and the delivered map
// kept after each one, so none is delivered twice or lost, whatever stops a pass.

#include "app/inbox/InboxEndpoint.h"
#include "app/relay/RelayClient.h"
#include "core/async/Cancellation.h"
#include "core/grants/EventLog.h"
#include "core/messaging/RelayRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <limits>

namespace merrowby {

namespace {

constexpr int mustWaitStatus = 409;

bool sealed(const Relay::Event& event)
{
    return QString::fromUtf8(event.payload).startsWith(QStringLiteral("enc1."));
}

} // namespace

QCoro::Task<void> RelayClient::requestCatchUp()
{
    if (!isConnected())
        co_return;
    if (catchingUp) {
        catchUpAgain = true;
        co_return;
    }
    catchingUp = true;
    catchUpAgain = false;
    const QPointer<RelayClient> alive(this);
    do {
        catchUpAgain = false;
        try {
            co_await catchUpEvents();
        } catch (const std::exception&) {
            // A pass reports its own failures; nothing else may end the merging.
        }
        if (!alive)
            co_return;
    } while (catchUpAgain);
    catchingUp = false;
}

QCoro::Task<void> RelayClient::catchUpEvents()
{
    const QString site = host();
    const std::int64_t started = generation;
    const QPointer<RelayClient> alive(this);
    // What a pass cut short kept goes into the stored cursor before anything is fetched.
    foldCursorJournal(site);
    QByteArray answer;
    try {
        answer = co_await relayRequest(QStringLiteral("devices/events?after=") + QString::number(cursor(site)),
                                       QStringLiteral("GET"), std::nullopt, QStringLiteral("application/json"), 20);
    } catch (const std::exception& error) {
        if (alive)
            reportProblem(error, true);
        co_return;
    }
    if (!alive || generation != started || host() != site)
        co_return;
    const std::vector<Relay::Event> events = Relay::events(answer);

    Relay::Delivered delivered = deliveredIDs(site);
    const QDateTime loaded = now();
    const E2ESync::Seen seenBefore = E2ESync::loadSeen(site, defaults(), loaded);
    E2ESync::Seen seen = seenBefore;

    const std::optional<E2ESync::Me>& me = e2e();
    const std::optional<E2ESync::Keys>& keys = e2eKeys();
    const bool encrypted = me && me->on ? true : (keys && keys->paired());
    std::optional<E2ESync::Keys> opening = keys;
    if (me && ((me->on && !me->paired) || (keys && keys->publicID != me->publicID)))
        opening.reset();

    const double clockNow = clock();
    QSet<std::int64_t> waiting;
    const Relay::Event* settling = nullptr;
    const Relay::Deliver deliver = [&](const Relay::Event& event) -> std::optional<int> {
        settling = &event;
        const QString via = event.from ? QStringLiteral("device") : QStringLiteral("relay");
        const QString held = event.appID + u'/' + event.inbox + u'#' + QString::number(event.sequence);
        // Without any identity or keys there is nothing to wait for: a sealed event is opened
        // (and dropped) at once.
        if ((me || keys) && E2ESync::mustWait(event, opening, gaveUpEpochs)) {
            if (const std::optional<std::int64_t> epoch = E2ESync::newerEpoch(event, opening))
                waiting.insert(*epoch);
            // A key that never comes must not hold the inbox for good: past the limit the
            // event is opened without it, and so dropped "unknown_epoch".
            const double since = heldSince.value(held, clockNow);
            heldSince.insert(held, since);
            if (clockNow - since < heldLimit)
                return mustWaitStatus;
        }
        heldSince.remove(held);
        Relay::Event ready = event;
        if (encrypted || sealed(event)) {
            const E2ESync::Opened opened =
                E2ESync::open(event, opening, seen, now(), encrypted,
                              acceptsOutside ? acceptsOutside(event.appID, event.inbox) : false);
            if (!opened.value) {
                logAppEvent(
                    QStringLiteral("device.undecryptable"), event.appID, event.inbox,
                    JSONValue{{QStringLiteral("reason"), opened.dropped},
                              {QStringLiteral("from_id"), event.fromID ? JSONValue(*event.fromID) : JSONValue()}},
                    via);
                return std::nullopt;
            }
            ready = *opened.value;
        }
        // Only a seal, opened with the keys the person's devices share, proves the sending
        // device is theirs; a plain event's sender is the relay's word alone.
        InboxDelivery delivery(event.from && sealed(event) ? Origin::device() : Origin::relay());
        delivery.app = ready.appID;
        delivery.inbox = ready.inbox;
        delivery.payload = ready.payload;
        delivery.sender = ready.from.value_or(site);
        delivery.device = ready.from;
        delivery.deviceID = ready.fromID;
        delivery.file = ready.file;
        delivery.queued = ready.queued;
        delivery.replay = ready.replay;
        delivery.fromApp = ready.fromApp;
        delivery.hops = int(ready.hops);
        const std::optional<Refusal> refusal = deliverEvent ? deliverEvent(delivery) : std::nullopt;
        if (refusal) {
            // Logged as from whom the delivery ran, which a plain event's named device isn't.
            logAppEvent(QStringLiteral("inbox.dropped"), event.appID, event.inbox,
                        JSONValue{{QStringLiteral("status"), JSONValue(refusal->status)},
                                  {QStringLiteral("reason"), refusal->reason}},
                        delivery.via.text());
            return refusal->status;
        }
        E2ESync::markSeen(seen, ready, now());
        return std::nullopt;
    };
    // Kept after each event that went through, as one line appended to the cursor's journal
    // (rewriting the settings file for each would cost more than the delivery): a pass cut short
    // delivers none of them again. The settings take the pass's result once, at its end.
    QFile journal(cursorJournal(site));
    const std::int64_t from = cursor(site);
    const Relay::Settled keep = [&](std::int64_t next, const Relay::Delivered&) {
        if (!settling)
            return;
        if (!journal.isOpen()) {
            if (!journal.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return;
            // The cursor the pass began from: a journal is folded only into that same cursor,
            // never into one a sign-in has reset since.
            journal.write("from " + QByteArray::number(qlonglong(from)) + '\n');
        }
        journal.write(QByteArray::number(qlonglong(next)) + ' ' + QByteArray::number(qlonglong(settling->sequence))
                      + ' ' + (settling->appID + u'/' + settling->inbox).toUtf8() + '\n');
        journal.flush();
    };
    const std::int64_t next = Relay::catchUp(events, from, delivered, deliver, keep);
    saveCursor(site, next, delivered);
    journal.close();
    QFile::remove(journal.fileName());
    if (seen != seenBefore)
        E2ESync::saveSeen(seen, site, defaults());
    setProblem(std::nullopt);
    // Counted in milliseconds: whole seconds would let a check 300.5 s old wait another cycle.
    if (filesCheckedAt.msecsTo(now()) > filesCheckAge * 1000)
        checkFiles();

    if (waiting.isEmpty())
        co_return;
    const bool maintained = co_await maintainKeysForWaiting();
    if (!alive || generation != started)
        co_return;
    if (maintained) {
        // Either the keys came, or their events are now opened without them: one more pass.
        for (const std::int64_t epoch : waiting)
            if (!e2eKeys() || !e2eKeys()->keyring.key(epoch))
                gaveUpEpochs.insert(epoch);
        catchUpAgain = true;
    }
}

QCoro::Task<bool> RelayClient::maintainKeysForWaiting()
{
    const std::optional<E2ESync::Me> me = e2e();
    const std::optional<E2ESync::Keys> keys = e2eKeys();
    if (!me || !keys || !keys->paired() || keys->publicID != me->publicID)
        co_return false;
    // Forced: the site's epoch taken as newer than any held, so the keys wrapped for this device
    // are picked up whatever the profile said; no rotation is asked for.
    E2ESync::Me forced = *me;
    forced.epoch = std::numeric_limits<std::int64_t>::max();
    forced.rotate = false;
    co_return co_await maintainKeys(std::move(forced), *keys);
}

QString RelayClient::cursorJournal(const QString& host) const
{
    return QFileInfo(m_services.settingsPath)
        .dir()
        .filePath(QStringLiteral("relay-delivered.") + host + QStringLiteral(".log"));
}

void RelayClient::foldCursorJournal(const QString& host)
{
    QFile journal(cursorJournal(host));
    if (!journal.open(QIODevice::ReadOnly))
        return;
    std::int64_t kept = cursor(host);
    Relay::Delivered delivered = deliveredIDs(host);
    QList<QByteArray> lines = journal.readAll().split('\n');
    journal.close();
    // A journal of a pass that began from another cursor (a sign-in reset it since) is dropped.
    if (lines.isEmpty() || lines.first() != "from " + QByteArray::number(qlonglong(kept))) {
        QFile::remove(journal.fileName());
        return;
    }
    lines.removeFirst();
    // Each line: the cursor after the event, its sequence, its route. A line cut short by the
    // end of the program is skipped.
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        bool cursorRead = false;
        bool sequenceRead = false;
        if (parts.size() < 3)
            continue;
        const std::int64_t next = parts[0].toLongLong(&cursorRead);
        const std::int64_t sequence = parts[1].toLongLong(&sequenceRead);
        const QString route = QString::fromUtf8(line.mid(parts[0].size() + parts[1].size() + 2));
        if (!cursorRead || !sequenceRead || route.isEmpty())
            continue;
        kept = std::max(kept, next);
        delivered.insert(route, std::max(delivered.value(route, sequence), sequence));
    }
    saveCursor(host, kept, delivered);
    QFile::remove(journal.fileName());
}

void RelayClient::logAppEvent(const QString& type, const QString& app, const QString& inbox, const JSONValue& data,
                              const QString& via)
{
    const std::optional<QString> folder = m_services.eventsFolder();
    if (!folder)
        return;
    EventLog(*folder).append(type, app, inbox, data, via, now());
}

} // namespace merrowby
