/*
 * Sorts an offered app document into one of five arrivals by comparing it with the installed
 * document and the grant record, and keeps the records that let an agent's update be taken back.
 * Nothing is held in memory between calls: updates() reads the records file and filters it, and
 * save() starts from that filtered map and rewrites the file. undoData() doesn't read that file.
 * It tests the record it is handed against the store's current versions, then puts the earlier
 * document through the approval and validity checks. Both arrival() and undoData() measure
 * approval in the same two ways, by a behaviour fingerprint and by the permissions already
 * granted.
 */
#include "core/agent/AgentCards.h"

#include "core/grants/Grants.h"
#include "core/review/AppDiff.h"
#include "core/validate/Validator.h"

#include <algorithm>
#include <vector>

namespace merrowby {

namespace AgentCards {

namespace {

// Reads leniently: a document whose "permissions" is missing or no array gives an empty list, and
// an element that isn't text is skipped. ["notify", 5, "camera"] gives "notify" and "camera". The
// order and any duplicates are kept.
QStringList permissionTexts(const JSONValue& document)
{
    QStringList texts;
    if (const JSONArray* list = document["permissions"].arrayValue())
        for (const JSONValue& element : *list)
            if (const std::optional<QString> text = element.stringValue())
                texts.append(*text);
    return texts;
}

// The newest version number is the one the record installed.
bool stillNewest(const StoreFiles& store, const Update& update)
{
    // Relies on versionNumbers giving the newest number last. With versions 1, 2, 3 a record that
    // installed 3 still holds; once a version 4 exists it doesn't, because undoing it would also
    // throw away version 4. An app with no stored versions fails too, and the empty test must come
    // first because back() on an empty vector is undefined.
    const std::vector<std::int64_t> numbers = store.versionNumbers(update.app);
    return !numbers.empty() && numbers.back() == update.installed;
}

double secondsSince(double at, const QDateTime& now)
{
    // Dividing as a double keeps the milliseconds: a `now` of 5500 ms and an `at` of 5 give 0.5,
    // not 0.
    return double(now.toMSecsSinceEpoch()) / 1000.0 - at;
}

// Reads one element of the records file. All five members must be there with the right type;
// otherwise the result is none, which makes updates() drop the whole list and not just this
// element.
std::optional<Update> record(const JSONValue& element)
{
    const std::optional<QString> app = element["app"].stringValue();
    const std::optional<QString> by = element["by"].stringValue();
    const std::optional<double> at = element["at"].numberValue();
    const std::optional<std::int64_t> previous = element["previous"].intValue();
    const std::optional<std::int64_t> installed = element["installed"].intValue();
    if (!app || !by || !at || !previous || !installed)
        return std::nullopt;
    return Update(*app, *by, *at, *previous, *installed);
}

} // namespace

// The stamp is compared as a whole in arrival(), so any change to its form would make the stamps
// already kept in grant records stop matching, and their apps' updates would come out as
// NotTheirs.
QString via(const AppOffers::Offer& offer)
{
    return QStringLiteral("agent:") + offer.agentID.value_or(offer.from);
}

// The prefix is matched with its case and nothing after it is checked, so "agent:" alone passes
// and "Agent:x" doesn't.
bool isAgent(const std::optional<QString>& via)
{
    return via && via->startsWith(QLatin1String("agent:"));
}

// The checks run in a fixed order and the first that applies decides. Whether the offer comes from
// the right agent is settled before its content is looked at, so a change from another sender is
// NotTheirs even when it would need no approval. LookOnly is reached only when every check before
// it has passed.
Arrival arrival(const AppOffers::Offer& offer, const JSONValue& offered, const std::optional<JSONValue>& installed,
                const std::optional<GrantRecord>& grants)
{
    if (!installed)
        return Arrival::New;
    // Comes before the sender is checked, so an identical document is Same whoever sent it.
    if (offered == *installed)
        return Arrival::Same;
    if (!offer.fromAgent())
        return Arrival::NotTheirs;
    // A missing grant record or a record without a stamp counts as another sender's, so an app
    // with no known origin can't be updated at once by an agent.
    if (!grants || !grants->via || *grants->via != via(offer))
        return Arrival::NotTheirs;
    // The offered list is held against what was granted, not against the list in the installed
    // document, so a permission that document names without a grant gives no cover here.
    if (!Grants::newPermissions(permissionTexts(offered), grants->granted).isEmpty())
        return Arrival::Review;
    const QString installedPrint = AppDiff::fingerprint(*installed);
    // The pinned fingerprint is the one kept with the approval. A grant record without one falls
    // back to the installed document's own, and then the later comparison of the installed
    // fingerprint with the pinned one can't fail.
    const QString pinned = grants->behaviour.value_or(installedPrint);
    // Both documents must match the pin. With a pin of P, an installed app at Q and an offer at P,
    // this test passes, but the next one still asks for a review.
    if (AppDiff::fingerprint(offered) != pinned)
        return Arrival::Review;
    // The installed app was changed by other means since the approval.
    if (installedPrint != pinned)
        return Arrival::Review;
    // Here the two documents differ, yet their fingerprints are equal and no new permission is
    // asked for, so the difference lies in something the fingerprint doesn't cover.
    return Arrival::LookOnly;
}

// The parameters share the members' names; inside each initializer's brackets the name means the
// parameter. `previous` and `installed` have the same type, so swapping them at a call compiles
// without complaint and would make an undo look for the wrong version.
Update::Update(QString app, QString by, double at, std::int64_t previous, std::int64_t installed)
    : app(std::move(app)),
      by(std::move(by)),
      at(at),
      previous(previous),
      installed(installed)
{}

// The limit itself is outside the window: a record made 86399.9 seconds ago can be undone, one
// made exactly 86400 seconds ago can't.
bool Update::undoable(const QDateTime& now) const
{
    return secondsSince(at, now) < undoWindow;
}

QString file(const StoreFiles& store)
{
    return store.root + QStringLiteral("/agent-updates.json");
}

// Works in two passes. The first reads every element and the second picks those still of use, so a
// damaged element at the end also discards the good ones before it. A file that is missing, isn't
// JSON or holds something other than an array gives an empty map, the same answer as having no
// records.
QMap<QString, Update> updates(const StoreFiles& store, const QDateTime& now)
{
    QMap<QString, Update> found;
    const std::optional<QByteArray> bytes = store.read(file(store));
    const std::optional<JSONValue> list = bytes ? JSONValue::parse(*bytes) : std::nullopt;
    const JSONArray* elements = list ? list->arrayValue() : nullptr;
    if (!elements)
        return found;
    std::vector<Update> records;
    for (const JSONValue& element : *elements) {
        std::optional<Update> read = record(element);
        // One damaged record makes the whole file unreadable: nothing is undone on a guess.
        if (!read)
            return found;
        records.push_back(std::move(*read));
    }
    // Stale records are only left out of the answer here; they leave the file at the next save().
    // Should the file hold two usable records for one app, the later one replaces the earlier, as
    // the map has one entry per key.
    for (Update& update : records)
        if (update.undoable(now) && stillNewest(store, update))
            found.insert(update.app, std::move(update));
    return found;
}

// Reads, changes and rewrites the whole file, so two overlapping calls would lose one of the
// changes. The given record replaces the app's old one and is stored as it is, without the age and
// newest-version checks; those are applied when updates() next reads it.
void save(const StoreFiles& store, const QString& app, const std::optional<Update>& update, const QDateTime& now)
{
    // Starting from updates() is what drops the stale records. It also means that an unreadable
    // file counts as empty: the rewrite then holds the new record alone, or nothing.
    QMap<QString, Update> kept = updates(store, now);
    if (update)
        kept.insert(app, *update);
    else
        kept.remove(app);
    // The five keys written below must stay the ones record() reads, with the same types. A
    // renamed key would make every saved record fail to read, and with it the whole list.
    JSONArray list;
    // QMap keeps its keys in ascending order.
    for (const Update& record : std::as_const(kept))
        list.push_back(JSONValue{{QStringLiteral("app"), record.app},
                                 {QStringLiteral("by"), record.by},
                                 {QStringLiteral("at"), record.at},
                                 {QStringLiteral("previous"), static_cast<long long>(record.previous)},
                                 {QStringLiteral("installed"), static_cast<long long>(record.installed)}});
    // Also written when no record is left: the file then holds an empty array and isn't deleted.
    store.write(JSONValue(std::move(list)).encoded(false), file(store));
}

// Only answers with the bytes to restore; it changes neither the store nor the records file. Each
// refusal is a plain none, so the caller can't tell an expired record from a version that would
// need approval.
std::optional<QByteArray> undoData(const StoreFiles& store, const Update& update,
                                   const std::optional<GrantRecord>& grants, const QDateTime& now)
{
    // Tested again although updates() filters by the same two rules: the record may have been read
    // a while ago, and since then the day may have run out or another version may have been
    // installed.
    if (!update.undoable(now) || !stillNewest(store, update))
        return std::nullopt;
    const std::optional<QByteArray> earlierData = store.versionData(update.app, update.previous);
    // The parsed form serves the checks below, while the raw bytes are kept to be returned. Bytes
    // that are missing or don't parse end the undo here.
    const std::optional<JSONValue> earlier = earlierData ? JSONValue::parse(*earlierData) : std::nullopt;
    if (!earlier)
        return std::nullopt;
    const std::optional<JSONValue> installed = store.installedVersion(update.app);
    if (!installed)
        return std::nullopt;
    // The same fallback as in arrival(): the fingerprint kept with the approval, else that of the
    // installed document. The earlier version has to match it, so if the user has since approved a
    // different behaviour, going back to the old one is refused.
    const QString approved = grants && grants->behaviour ? *grants->behaviour : AppDiff::fingerprint(*installed);
    if (AppDiff::fingerprint(*earlier) != approved)
        return std::nullopt;
    // Without a grant record the earlier version's permissions are held against an empty list, so
    // nothing counts as already granted.
    if (!Grants::newPermissions(permissionTexts(*earlier), grants ? grants->granted : QStringList()).isEmpty())
        return std::nullopt;
    // The stored document must name the app it is restored for. A missing "app", or one that isn't
    // text, gives an empty optional, which never equals a string and is refused as well.
    if ((*earlier)["app"].stringValue() != update.app)
        return std::nullopt;
    // Having been stored once isn't taken as proof of being valid: the bytes are checked again,
    // together with the files the store gives for this app and this earlier document.
    if (!Validator::check(*earlierData, store.validationFiles(update.app, *earlier)).ok)
        return std::nullopt;
    // The stored bytes are returned, not a new encoding of the parsed document, so member order
    // and spacing stay as they were.
    return earlierData;
}

} // namespace AgentCards
} // namespace merrowby
