/*
 * Turns the site's JSON about offered apps into Offer records, writes the sentences and bodies
 * that go with them, and checks a fetched bundle against the offer the user saw. The usual path
 * runs from offers to received, on to bundle, and ends with answerBody, which reports the outcome.
 * Reading a list is lenient and drops what it can't use, while bundle throws at the first
 * mismatch. Offer::source ties the steps together: it picks the wording in received and decides in
 * bundle whether a seal can be demanded.
 */
#include "core/messaging/AppOffers.h"

#include "core/messaging/E2EBundles.h"
#include "core/text/Unicode.h"

namespace merrowby {

namespace AppOffers {

namespace {

const QString agentSource = QStringLiteral("agent");
const QString deviceSource = QStringLiteral("device");

// The first `count` Unicode scalars of the text.
QString firstScalars(const QString& text, qsizetype count)
{
    // Counted in scalars, not QChars, so a cut never falls inside a surrogate pair: a character
    // stored as two QChars is one entry here and stays whole or goes whole.
    const QList<uint> scalars = text.toUcs4();
    if (scalars.size() <= count)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()), count);
}

QString syncedValues(bool encrypted)
{
    return encrypted ? QStringLiteral("Synced values are end-to-end encrypted between your devices.")
                     : QStringLiteral("Synced values pass through the Merrowby site, which can read them until you "
                                      "turn on end-to-end encryption in Settings.");
}

} // namespace

QString rawValue(Answer answer)
{
    switch (answer) {
    case Answer::Installed:
        return QStringLiteral("installed");
    case Answer::Updated:
        return QStringLiteral("updated");
    case Answer::Declined:
        return QStringLiteral("declined");
    case Answer::Invalid:
        return QStringLiteral("invalid");
    }
    // Reached only by a value that is none of the enumerators; with no default case, the compiler
    // can point out an enumerator added without its word.
    return {};
}

std::optional<Answer> answer(const QString& raw)
{
    // Searches through rawValue, so the words are written down once. An enumerator added to Answer
    // must join this list too, or its own word would read back as none.
    for (const Answer answer : {Answer::Installed, Answer::Updated, Answer::Declined, Answer::Invalid})
        if (raw == rawValue(answer))
            return answer;
    return std::nullopt;
}

std::optional<Offer> offer(const JSONValue& element)
{
    if (!element.isObject())
        return std::nullopt;
    const std::optional<std::int64_t> id = element["id"].intValue();
    const std::optional<QString> appID = element["app_id"].stringValue();
    const std::optional<QString> name = element["name"].stringValue();
    if (!id || !appID || !name)
        return std::nullopt;
    Offer read;
    read.id = *id;
    read.appID = *appID;
    read.name = *name;
    read.from = element["from"].stringValue().value_or(QStringLiteral("another device"));
    read.fromID = element["from_id"].stringValue();
    // Only the exact word "agent" makes an agent's offer. A missing or unknown source reads as a
    // device, the stricter side, because bundle then demands a seal when strict is set.
    read.source = element["source"].stringValue() == agentSource ? agentSource : deviceSource;
    read.agentID = element["agent_id"].stringValue();
    if (const std::optional<QString> note = element["note"].stringValue())
        read.note = Unicode::firstGraphemes(*note, 500);
    return read;
}

std::vector<Offer> offers(const QByteArray& bytes)
{
    std::vector<Offer> found;
    const std::optional<JSONValue> list = JSONValue::parse(bytes);
    const JSONArray* elements = list ? (*list)["offers"].arrayValue() : nullptr;
    if (!elements)
        return found;
    for (const JSONValue& element : *elements)
        if (std::optional<Offer> read = offer(element))
            found.push_back(std::move(*read));
    return found;
}

QByteArray offerBody(const QString& app, const QString& name, const QString& bundle, const QString& hash)
{
    return JSONValue{{QStringLiteral("app_id"), app},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("bundle"), bundle},
                     {QStringLiteral("hash"), hash}}
        .encoded(false);
}

QByteArray answerBody(Answer answer, const std::vector<Issue>& issues)
{
    JSONObject body{{QStringLiteral("status"), rawValue(answer)}};
    // Without issues the key is left out altogether rather than sent as an empty array. With 25
    // issues the first 20 go, in their order.
    if (!issues.empty()) {
        JSONArray sent;
        for (std::size_t i = 0; i < issues.size() && i < 20; ++i)
            sent.push_back(JSONValue{{QStringLiteral("path"), firstScalars(issues[i].path, 200)},
                                     {QStringLiteral("message"), firstScalars(issues[i].message, 500)}});
        body.insert(QStringLiteral("issues"), JSONValue(std::move(sent)));
    }
    return JSONValue(std::move(body)).encoded(false);
}

QStringList others(const JSONValue& devices)
{
    QStringList found;
    if (const JSONArray* list = devices["others"].arrayValue())
        for (const JSONValue& device : *list)
            if (const std::optional<QString> name = device.isObject() ? device["name"].stringValue() : std::nullopt)
                found.append(*name);
    return found;
}

QString names(const QStringList& names)
{
    // Three names give "your 3 other devices"; with none the wording stays general, so the title
    // in question still reads as a sentence.
    switch (names.size()) {
    case 0:
        return QStringLiteral("your other devices");
    case 1:
        return names[0];
    case 2:
        return names[0] + QStringLiteral(" and ") + names[1];
    default:
        return QStringLiteral("your ") + QString::number(names.size()) + QStringLiteral(" other devices");
    }
}

Texts question(const QString& app, const QStringList& others, bool syncs, bool encrypted)
{
    Texts texts;
    texts.title = QStringLiteral("Also add ") + app + QStringLiteral(" to ") + names(others) + u'?';
    texts.message = others.size() == 1 ? QStringLiteral("It's sent there, and asks before it's added.")
                                       : QStringLiteral("It's sent to each, and asks there before it's added.");
    if (encrypted)
        texts.message += QStringLiteral(" It goes end-to-end encrypted.");
    if (syncs)
        texts.message += QStringLiteral(" It stays in sync between them: Sync to My Devices turns on here and "
                                        "wherever you add it. ")
                         + syncedValues(encrypted);
    return texts;
}

Texts received(const Offer& offer, bool encrypted)
{
    Texts texts;
    // An agent's offer is settled in this branch and returns early, so encrypted is never looked
    // at: the text says outright that it came unsealed.
    if (offer.fromAgent()) {
        texts.title = QStringLiteral("Add ") + offer.name + u'?';
        texts.message =
            offer.from
            + QStringLiteral(", an agent you connected to your Merrowby account, made this card and sent it "
                             "from outside, not end-to-end encrypted.");
        if (offer.note)
            texts.message += QStringLiteral(" It says: \u201C") + *offer.note + QStringLiteral("\u201D.");
        texts.message += QStringLiteral(" You see what it can do before it's added.");
        return texts;
    }
    texts.title = QStringLiteral("Add ") + offer.name + QStringLiteral(" from ") + offer.from + u'?';
    texts.message = QStringLiteral("You added it on ") + offer.from + QStringLiteral(" and sent it here")
                    + (encrypted ? QStringLiteral(", end-to-end encrypted") : QString())
                    + QStringLiteral(". You see what it can do before it's added. When it can sync, Sync to My "
                                     "Devices turns on, so it keeps in step with ")
                    + offer.from + QStringLiteral(". ") + syncedValues(encrypted);
    // Only a seal proves which device sent it; a plain offer carries the site's word alone.
    if (!encrypted)
        texts.message += QStringLiteral(" It came without end-to-end encryption, so it isn't verified that ")
                         + offer.from + QStringLiteral(" sent it.");
    return texts;
}

QString madeBy(const Offer& offer)
{
    return QStringLiteral("Made by ") + offer.from
           + QStringLiteral(" (agent connection) \u00B7 sent from outside, not end-to-end encrypted");
}

// The order of the checks matters: sender and source are compared before anything is opened, and
// the app id comes last because it can be read only from the opened contents.
Bundles::Contents bundle(const QByteArray& answer, const Offer& offer, const std::optional<E2ESync::Keys>& keys,
                         bool strict)
{
    const std::optional<JSONValue> read = JSONValue::parse(answer);
    const std::optional<QString> text = read ? (*read)["bundle"].stringValue() : std::nullopt;
    if (!text)
        throw Bundles::Failure(QStringLiteral("The site didn't send it"));
    const std::optional<QString> fromID = (*read)["from_id"].stringValue();
    // The offer may have been replaced on the site between listing and fetching. The ids are
    // compared only when both the answer and the listing carry one.
    if (fromID && offer.fromID && *fromID != *offer.fromID)
        throw Bundles::Failure(offer.name
                               + QStringLiteral(" was sent again from another device since. It's asked about again "
                                                "next time."));
    // A missing source counts as a device here as it does in offer, so an answer without one still
    // matches a device's listing.
    const QString source = (*read)["source"].stringValue().value_or(deviceSource);
    if (source != offer.source)
        throw Bundles::Failure(offer.name
                               + QStringLiteral(" was sent again by someone else since. It's asked about again next "
                                                "time."));
    // An agent sends from outside the user's devices and can't seal; a device must when the
    // account seals.
    const bool sealed = strict && !offer.fromAgent();
    // The app id and sender passed in are those of the listed offer, not the answer's own claims,
    // so opening is tied to what the user was shown.
    const QByteArray bytes =
        E2ESync::openBundle(*text, keys, sealed, offer.appID, offer.fromID, (*read)["hash"].stringValue());
    Result<Bundles::Contents> contents = Bundles::read(bytes);
    if (!contents)
        throw Bundles::Failure(contents.error());
    // The bundle's own document has the last word on which app it is; a missing "app" compares
    // unequal to any id and is refused as well.
    if (contents->app["app"].stringValue() != offer.appID)
        throw Bundles::Failure(QStringLiteral("What was sent isn't the ") + offer.name
                               + QStringLiteral(" that was offered"));
    return std::move(*contents);
}

} // namespace AppOffers
} // namespace merrowby
