/*
 * Describes this device's apps to the site and reads back what other devices have. Going out,
 * entries exports each app, entry sums it up with a hash and a possible blocker, and reportBody
 * writes the list; reply then reads which bundles are wanted. Coming in, listings reads the other
 * devices' apps, toAdd picks and orders the ones to offer, and bundle passes the fetched answer to
 * AppOffers::bundle. Unusable elements are dropped without an error, while bundle throws.
 */
#include "core/messaging/DeviceApps.h"

#include "core/messaging/AppOffers.h"
#include "core/platform/PhoneSupport.h"
#include "core/store/StoreFiles.h"
#include "core/text/Unicode.h"

#include <QCryptographicHash>

namespace merrowby {

namespace {

QString hexSHA256(QByteArrayView bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The first `count` characters as a person counts them, so a cut never splits one.
QString firstCharacters(const QString& text, std::size_t count)
{
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    // The bounds include both ends of the text, so there is one more of them than characters, and
    // bounds[count] is where the first character to drop begins. With 130 characters and a count
    // of 120 the text ends at bounds[120].
    return bounds.size() - 1 > count ? text.left(bounds[count]) : text;
}

JSONValue optionalText(const std::optional<QString>& text)
{
    return text ? JSONValue(*text) : JSONValue();
}

QStringList texts(const JSONValue& list)
{
    QStringList kept;
    if (const JSONArray* items = list.arrayValue())
        for (const JSONValue& item : *items)
            if (const std::optional<QString> text = item.stringValue())
                kept << *text;
    return kept;
}

std::optional<DeviceApps::Listing> listing(const JSONValue& item)
{
    const std::optional<int64_t> id = item["id"].intValue();
    const std::optional<QString> appID = item["app_id"].stringValue();
    const std::optional<QString> name = item["name"].stringValue();
    if (!id || !appID || !name)
        return std::nullopt;
    DeviceApps::Listing read;
    read.id = *id;
    read.appID = *appID;
    read.name = *name;
    read.symbol = item["symbol"].stringValue();
    read.blocker = item["blocker"].stringValue();
    read.from = item["from"].stringValue().value_or(QStringLiteral("another device"));
    read.fromID = item["from_id"].stringValue();
    read.ready = item["ready"].boolValue().value_or(false);
    return read;
}

} // namespace

std::optional<DeviceApps::Entry> DeviceApps::entry(const JSONValue& app, const Bundles::Files& bundle, qint64 size)
{
    const std::optional<QString> id = app.objectValue() ? app["app"].stringValue() : std::nullopt;
    if (!id)
        return std::nullopt;
    Entry made;
    made.appID = *id;
    // Trimmed before the empty test, so a name of blanks alone falls back to the id as well.
    QString name = Unicode::trimmedWithLineBreaks(app["name"].stringValue().value_or(QString()));
    if (name.isEmpty())
        name = *id;
    made.name = firstCharacters(name, 120);
    if (const std::optional<QString> icon = app["icon"].stringValue())
        made.symbol = firstCharacters(*icon, 80);
    // Size is judged first, so an app that is both too big and blocked for another reason says
    // only "Too big to send". A bundle of exactly 5242880 bytes still passes.
    made.blocker = size > maxBundle ? std::optional<QString>(QString(tooBig)) : PhoneSupport::blocker(app);
    made.hash = hash(bundle);
    return made;
}

QString DeviceApps::hash(const Bundles::Files& bundle)
{
    // A QMap walks its keys in ascending order.
    QByteArray lines;
    for (auto it = bundle.cbegin(); it != bundle.cend(); ++it) {
        if (it.key() == u"manifest.json")
            continue;
        // For a bundle of manifest.json and app.json one line is hashed: "app.json", a space, 64
        // hex digits and a newline. The order and the separators are part of the result, so
        // changing either gives unchanged apps new hashes.
        lines += it.key().toUtf8() + ' ' + hexSHA256(it.value()).toLatin1() + '\n';
    }
    return hexSHA256(lines);
}

Result<Bundles::Files> DeviceApps::exportApp(const StoreFiles& store, const QString& id, const QDateTime& now)
{
    const std::optional<QByteArray> data = store.document(id);
    // Parsed only to find the files that belong to the app; the export gets the stored bytes
    // themselves, not a rewritten document.
    const std::optional<JSONValue> document = data ? JSONValue::parse(*data) : std::nullopt;
    if (!document)
        return failed(QStringLiteral("The card's files are missing"));
    // A script the document declares travels inline in the document itself.
    return Bundles::exportApp(*data, store.validationFiles(id, *document), store.icon(id), std::nullopt, now);
}

std::vector<DeviceApps::Entry> DeviceApps::entries(const StoreFiles& store, const QStringList& ids,
                                                   const QDateTime& now)
{
    std::vector<Entry> made;
    for (const QString& id : ids) {
        const Result<Bundles::Files> bundle = exportApp(store, id, now);
        if (!bundle || !bundle->contains(QStringLiteral("app.json")))
            continue;
        // The entry is made from the exported app.json, not from the store's copy, so it describes
        // what would be sent.
        const std::optional<JSONValue> document = JSONValue::parse(bundle->value(QStringLiteral("app.json")));
        if (!document)
            continue;
        const Result<QByteArray> single = Bundles::json(*bundle);
        // If the single-JSON form can't be made, size 0 is passed: the app is still reported, and
        // only PhoneSupport can then give it a blocker.
        if (std::optional<Entry> one = entry(*document, *bundle, single ? single->size() : 0))
            made.push_back(std::move(*one));
    }
    return made;
}

QByteArray DeviceApps::reportBody(const std::vector<Entry>& entries)
{
    JSONArray apps;
    for (std::size_t i = 0; i < entries.size() && i < std::size_t(maxApps); ++i) {
        const Entry& one = entries[i];
        apps.push_back(JSONValue{{"app_id", one.appID},
                                 {"name", one.name},
                                 {"symbol", optionalText(one.symbol)},
                                 {"blocker", optionalText(one.blocker)},
                                 {"hash", one.hash}});
    }
    return JSONValue{{"apps", JSONValue(std::move(apps))}}.encoded();
}

DeviceApps::Reply DeviceApps::reply(const QByteArray& answer)
{
    // An answer that doesn't parse becomes a default value, and both lists come out empty rather
    // than failing.
    const JSONValue read = JSONValue::parse(answer).value_or(JSONValue());
    return Reply{texts(read["needed"]), texts(read["added"])};
}

QByteArray DeviceApps::uploadBody(const QString& hash, const QString& bundle)
{
    return JSONValue{{"hash", hash}, {"bundle", bundle}}.encoded();
}

std::vector<DeviceApps::Listing> DeviceApps::listings(const QByteArray& answer)
{
    std::vector<Listing> read;
    const JSONValue value = JSONValue::parse(answer).value_or(JSONValue());
    if (const JSONArray* apps = value["apps"].arrayValue())
        for (const JSONValue& item : *apps)
            if (std::optional<Listing> one = listing(item))
                read.push_back(std::move(*one));
    return read;
}

// Given A with a blocker, then B, then A again without one, the result is B followed by A with its
// blocker: the first listing of an app decides. Within each of the two groups the incoming order
// holds.
std::vector<DeviceApps::Listing> DeviceApps::toAdd(const std::vector<Listing>& listings, const QSet<QString>& installed)
{
    std::vector<Listing> free;
    std::vector<Listing> blocked;
    QSet<QString> seen;
    for (const Listing& one : listings) {
        if (installed.contains(one.appID) || seen.contains(one.appID))
            continue;
        seen.insert(one.appID);
        (one.blocker ? blocked : free).push_back(one);
    }
    free.insert(free.end(), blocked.begin(), blocked.end());
    return free;
}

DeviceApps::Question DeviceApps::question(const Listing& listing, bool encrypted)
{
    Question asked;
    asked.title = QStringLiteral("Add ") + listing.name + QStringLiteral(" from ") + listing.from + u'?';
    asked.message = QStringLiteral("It's on ") + listing.from
                    + QStringLiteral(". You see what it can do before it's added. When it can sync, Sync to My "
                                     "Devices turns on here and on ")
                    + listing.from + QStringLiteral(", so they keep in step. ")
                    + (encrypted ? QStringLiteral("Synced values are end-to-end encrypted between your devices.")
                                 : QStringLiteral("Synced values pass through the Merrowby site, which can read them "
                                                  "until you turn on end-to-end encryption in Settings."));
    return asked;
}

Bundles::Contents DeviceApps::bundle(const QByteArray& answer, const Listing& listing,
                                     const std::optional<E2ESync::Keys>& keys, bool strict)
{
    // A listing is dressed as an offer so that both ways in share one set of checks. The fixed
    // device source makes fromAgent false, so strict is passed on in full and an answer marked as
    // an agent's is refused. The agent's id and note can stay empty, as AppOffers::bundle doesn't
    // read them.
    AppOffers::Offer offer;
    offer.id = listing.id;
    offer.appID = listing.appID;
    offer.name = listing.name;
    offer.from = listing.from;
    offer.fromID = listing.fromID;
    offer.source = QStringLiteral("device");
    return AppOffers::bundle(answer, offer, keys, strict);
}

} // namespace merrowby
