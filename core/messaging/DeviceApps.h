#pragma once

// The device library: each device tells the site which apps it has (a short entry per app with
// a hash of its bundle), uploads the bundles the site asks for, and lists the apps its other
// devices have so the user can add them here. The records, bodies and rules of that exchange;
// only `exportApp` and `entries` read the store, nothing here talks to the site.

#include "core/json/JSONValue.h"
#include "core/messaging/E2ESync.h"
#include "core/store/Bundles.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace merrowby {

class StoreFiles;

namespace DeviceApps {

// At most this many entries go into one report.
inline constexpr int maxApps = 100;
// An app whose single-JSON bundle is larger can't be sent to other devices.
inline constexpr qint64 maxBundle = 5242880;
inline constexpr QLatin1StringView tooBig{"Too big to send"};

// One of this device's apps as reported.
struct Entry {
    QString appID;
    QString name;                   // at most 120 characters
    std::optional<QString> symbol;  // at most 80 characters
    std::optional<QString> blocker; // why it can't be added on another device
    QString hash;

    friend bool operator==(const Entry&, const Entry&) = default;
};

// An app another device has and reports.
struct Listing {
    std::int64_t id = 0;
    QString appID;
    QString name;
    std::optional<QString> symbol;
    std::optional<QString> blocker;
    QString from; // "another device" when the site names none
    std::optional<QString> fromID;
    bool ready = false;

    friend bool operator==(const Listing&, const Listing&) = default;
};

// The site's reply to a report: the ids whose bundles it wants, and those another device added.
struct Reply {
    QStringList needed;
    QStringList added;

    friend bool operator==(const Reply&, const Reply&) = default;
};

// The entry of an app, given its document, bundle and single-JSON size; none for a document
// without a text "app".
std::optional<Entry> entry(const JSONValue& app, const Bundles::Files& bundle, qint64 size);
// The bundle's hash: SHA-256 over one line per entry but "manifest.json", sorted by path, of the
// path, a space and the entry's SHA-256 in hex. The same for an unchanged app at every export.
QString hash(const Bundles::Files& bundle);
// The installed app's bundle at `now`: its document, the carried files without the scripts the
// document holds inline, the icon. Refused with "The card's files are missing" when its document
// can't be read, and with the exporter's sentence.
Result<Bundles::Files> exportApp(const StoreFiles& store, const QString& id, const QDateTime& now);
// The entries of the apps, in order, leaving out those that can't be exported or read.
std::vector<Entry> entries(const StoreFiles& store, const QStringList& ids, const QDateTime& now);

// The report of the first maxApps entries.
QByteArray reportBody(const std::vector<Entry>& entries);
Reply reply(const QByteArray& answer);
QByteArray uploadBody(const QString& hash, const QString& bundle);
// The listings of the site's answer; unusable elements are skipped.
std::vector<Listing> listings(const QByteArray& answer);
// The listings to offer for adding: not installed here, the first listing of each app, those
// without a blocker first.
std::vector<Listing> toAdd(const std::vector<Listing>& listings, const QSet<QString>& installed);

struct Question {
    QString title;
    QString message;
};
// The question before an app from elsewhere is added.
Question question(const Listing& listing, bool encrypted);

// The site's answer for one listing, opened and checked exactly as an offered bundle is: the
// same sender, sealed when `strict`, the listed app. Throws what AppOffers::bundle throws.
Bundles::Contents bundle(const QByteArray& answer, const Listing& listing, const std::optional<E2ESync::Keys>& keys,
                         bool strict);

} // namespace DeviceApps
} // namespace merrowby
