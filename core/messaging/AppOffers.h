#pragma once

// Apps offered between the user's devices, and apps an agent connected to the user's account
// sends from outside. The site keeps each offer until the receiving device answers it; the user
// sees what it is, who sent it and whether it came sealed, and only then is the bundle fetched,
// opened and checked here, installed by the caller and the outcome told to the site. Nothing
// here does input or output: the relay client sends and fetches, the Apps window asks.

#include "core/catalogue/Issue.h"
#include "core/json/JSONValue.h"
#include "core/messaging/E2ESync.h"
#include "core/store/Bundles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace merrowby {

namespace AppOffers {

// One pending offer as the site lists it.
struct Offer {
    std::int64_t id = 0;
    QString appID;
    QString name;
    QString from = QStringLiteral("another device");
    std::optional<QString> fromID;             // the sending device's id
    QString source = QStringLiteral("device"); // "agent" or "device"
    std::optional<QString> agentID;
    std::optional<QString> note; // the agent's note, at most 500 characters

    bool fromAgent() const { return source == QLatin1String("agent"); }
    friend bool operator==(const Offer&, const Offer&) = default;
};

// How the receiving device answered an offer.
enum class Answer { Installed, Updated, Declined, Invalid };
QString rawValue(Answer answer);
// Exactly "installed", "updated", "declined" or "invalid"; none for anything else.
std::optional<Answer> answer(const QString& raw);

// A title and a message for a question or a notice.
struct Texts {
    QString title;
    QString message;
    friend bool operator==(const Texts&, const Texts&) = default;
};

// Offers read leniently: an element that isn't a valid offer is skipped.
std::optional<Offer> offer(const JSONValue& element);
// The site's list ({"offers": [...]}) in its order; anything unusable gives an empty list.
std::vector<Offer> offers(const QByteArray& bytes);

// {"app_id", "bundle", "hash", "name"}, compact with sorted keys; `bundle` is the bundle text
// (sealed or plain) and `hash` the SHA-256 of the single-JSON bundle's bytes.
QByteArray offerBody(const QString& app, const QString& name, const QString& bundle, const QString& hash);
// {"status"} and, with issues, "issues": the first 20 as {"path" (200), "message" (500)}.
QByteArray answerBody(Answer answer, const std::vector<Issue>& issues);

// The names of the account's other devices: the string `name` of each object in `others`.
QStringList others(const JSONValue& devices);
// "your other devices", one name, "a and b", or "your N other devices".
QString names(const QStringList& names);
// The question asked before offering an app to the other devices.
Texts question(const QString& app, const QStringList& others, bool syncs, bool encrypted);
// The question asked when an offer arrives; `encrypted` plays no part for an agent's offer. A
// device's offer that came in the clear says its sender isn't verified.
Texts received(const Offer& offer, bool encrypted);
// The approval sheet's line for an agent's offer.
QString madeBy(const Offer& offer);

// The site's answer for one offer, checked against the listed offer, opened under the keys
// (sealed text required when `strict`, except from an agent) and read as a bundle holding the
// offered app. Throws Bundles::Failure when the answer is unusable, changed since it was listed
// or holds another app, E2ESync::Failure when the sealing rules or the keys forbid opening it.
Bundles::Contents bundle(const QByteArray& answer, const Offer& offer, const std::optional<E2ESync::Keys>& keys,
                         bool strict);

} // namespace AppOffers
} // namespace merrowby
