/*
 * Checks AppOffers, which carries an app from one device or agent to another: reading the listed
 * offers, writing the request bodies, wording the questions, and opening the bundle the site hands
 * over. The helpers at the top agree on one sender, app id and hash, so a sealed bundle, the
 * site's answer and the offer fit together by default. A test then changes one of them and expects
 * the matching refusal. Expected texts are compared whole, so rewording a message means changing
 * it here as well.
 */
#include "core/messaging/AppOffers.h"
#include "core/messaging/E2EBundles.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

const QDateTime made = QDateTime::fromSecsSinceEpoch(1772357400, Qt::UTC);
// This id is the sealing device, the offer's sender and the answer's "from_id"; sealed bundles
// open only while these agree.
const QString sender = QStringLiteral("dev_abcdef");
// It isn't computed from the document. The tests need the same value at sealing and at opening,
// and a different one fails with bad_tag.
const QString hash = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Every call holds the same key bytes in the same epoch, whatever the id. That is how a second
// device can open what the sender sealed.
E2ESync::Keys pairedKeys(const QString& id)
{
    return E2ESync::Keys::make(id, std::nullopt, E2E::Keyring({E2E::Epoch{1, E2E::b64(QByteArray(32, '\x01')), made}}));
}

// The note and agent id stay unset; a test that needs a note sets it on its own copy.
AppOffers::Offer timerOffer(const QString& source = QStringLiteral("device"))
{
    AppOffers::Offer offer;
    offer.id = 7;
    offer.appID = QStringLiteral("timer");
    offer.name = QStringLiteral("Timer");
    offer.from = QStringLiteral("Studio Mac");
    offer.fromID = sender;
    offer.source = source;
    return offer;
}

const QByteArray timerDocument = R"({"app":"timer","name":"Timer","cards":[{"id":"main","layout":{"text":"hi"}}]})";

// The site's answer for one offer: the listed members and the bundle text.
QByteArray siteAnswer(const QString& bundle, const JSONObject& overrides = {})
{
    // The defaults go in first, so an override with the same key replaces its value. An override
    // can set a member to null but can't take it out.
    JSONObject answer{{QStringLiteral("bundle"), bundle},
                      {QStringLiteral("from_id"), sender},
                      {QStringLiteral("source"), QStringLiteral("device")},
                      {QStringLiteral("hash"), hash}};
    for (const JSONObject::Member& member : overrides)
        answer.insert(member.key, member.value);
    return JSONValue(answer).encoded();
}

QString sealedTimer(const QByteArray& document = timerDocument)
{
    // The bundle is tied to the sender's keys, the app id and the hash, so changing the hash in
    // the site's answer later makes opening fail.
    return E2ESync::sealBundle(document, pairedKeys(sender), QStringLiteral("timer"), hash);
}

TEST(AppOffersRead, ListedOffersAreReadLenientlyAndBadOnesSkipped)
{
    const QString note600(600, u'n');
    // Two of the six entries survive. A string id, a fractional id, a missing "app_id" and an
    // entry that is no object each drop that entry alone, not the list.
    const QByteArray list = R"({"offers": [
        {"id": "7", "app_id": "a", "name": "A"},
        {"id": 1, "app_id": "b", "name": "B", "source": "Agent"},
        {"id": 2, "app_id": "c", "name": "C", "source": "agent", "agent_id": "ag_1", "from": 5, "note": ")"
                            + note600.toUtf8() + R"("},
        {"id": 3.5, "app_id": "d", "name": "D"},
        {"id": 4, "name": "E"},
        "not an offer"]})";
    const std::vector<AppOffers::Offer> read = AppOffers::offers(list);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].appID, QStringLiteral("b"));
    // "Agent" with a capital isn't the word "agent", so the offer falls back to a device's.
    EXPECT_EQ(read[0].source, QStringLiteral("device"));
    EXPECT_FALSE(read[0].fromAgent());
    // A "from" that is no string is replaced by a general name instead of dropping the offer.
    EXPECT_EQ(read[1].from, QStringLiteral("another device"));
    EXPECT_TRUE(read[1].fromAgent());
    EXPECT_EQ(read[1].agentID, QStringLiteral("ag_1"));
    EXPECT_EQ(read[1].note->size(), 500);
    EXPECT_EQ(read[1].fromID, std::nullopt);

    // A note is cut by the characters a person counts: an accented letter of two code points
    // is one character and is never split.
    const QString accented = QString::fromUtf8("e\u0301").repeated(600);
    const std::vector<AppOffers::Offer> noted = AppOffers::offers(JSONValue{
        {QStringLiteral("offers"),
         JSONArray{JSONValue{{QStringLiteral("id"), 9},
                             {QStringLiteral("app_id"), QStringLiteral("n")},
                             {QStringLiteral("name"), QStringLiteral("N")},
                             {QStringLiteral("note"), accented}}}}}.encoded());
    ASSERT_EQ(noted.size(), 1u);
    // Each accented letter takes two UTF-16 units, so the limit of 500 characters keeps 1000 units
    // of the 1200.
    EXPECT_EQ(noted[0].note, accented.left(1000));

    // Text that is no JSON, a wrong type and a missing member all read as no offers, without a
    // throw.
    for (const char* unusable : {"not json", R"({"offers": {}})", "[]", "{}"})
        EXPECT_TRUE(AppOffers::offers(unusable).empty()) << unusable;
}

TEST(AppOffersRead, AnswersReadOnlyTheirFourWords)
{
    // Each answer must survive the trip to its word and back, since that word is what the body
    // carries.
    for (const AppOffers::Answer answer : {AppOffers::Answer::Installed, AppOffers::Answer::Updated,
                                           AppOffers::Answer::Declined, AppOffers::Answer::Invalid})
        EXPECT_EQ(AppOffers::answer(AppOffers::rawValue(answer)), answer);
    EXPECT_EQ(AppOffers::answer(QStringLiteral("Installed")), std::nullopt);
    EXPECT_EQ(AppOffers::answer(QString()), std::nullopt);
}

TEST(AppOffersBodies, OfferAndAnswerBodiesAreCompactSortedAndBounded)
{
    // The members come out sorted by key, not in argument order, and the slash in the app id isn't
    // escaped.
    EXPECT_EQ(AppOffers::offerBody("a/b", "A", "enc1.x", "h"),
              QByteArray(R"({"app_id":"a/b","bundle":"enc1.x","hash":"h","name":"A"})"));

    // With no issues, the "issues" member is left out rather than sent as an empty list.
    EXPECT_EQ(AppOffers::answerBody(AppOffers::Answer::Declined, {}), QByteArray(R"({"status":"declined"})"));
    std::vector<Issue> issues;
    // Every limit is overshot: 25 issues against 20, paths of more than 250 characters against
    // 200, and messages of 600 emoji against 500.
    for (int i = 0; i < 25; ++i)
        issues.emplace_back(QString(250, u'p') + QString::number(i), QStringLiteral("code"),
                            QString::fromUcs4(U"\U0001F600").repeated(600));
    const JSONValue body = json(AppOffers::answerBody(AppOffers::Answer::Invalid, issues));
    EXPECT_EQ(body["status"], JSONValue("invalid"));
    ASSERT_EQ(body["issues"].arrayValue()->size(), 20u);
    const JSONValue first = (*body["issues"].arrayValue())[0];
    // The issue's code is not sent, only its message and path.
    EXPECT_EQ(first.objectValue()->keys(), (QStringList{"message", "path"}));
    EXPECT_EQ(first["path"].stringValue()->size(), 200);
    // Cut by scalars: an emoji is never split into half a surrogate pair.
    EXPECT_EQ(first["message"].stringValue()->toUcs4().size(), 500);
}

TEST(AppOffersTexts, DeviceNamesAndTheOfferingQuestion)
{
    // Names are spelled out for one or two devices; from three the text gives their count, and
    // with none it stays general.
    EXPECT_EQ(AppOffers::names({}), QStringLiteral("your other devices"));
    EXPECT_EQ(AppOffers::names({"Studio Mac"}), QStringLiteral("Studio Mac"));
    EXPECT_EQ(AppOffers::names({"A", "B"}), QStringLiteral("A and B"));
    EXPECT_EQ(AppOffers::names({"A", "B", "C"}), QStringLiteral("your 3 other devices"));

    // An entry that is no object, or whose name is no string, is skipped, and the names left keep
    // their order.
    EXPECT_EQ(AppOffers::others(json(R"({"others": [{"name": "A"}, {"name": 3}, "B", {"name": "C"}]})")),
              (QStringList{"A", "C"}));
    EXPECT_TRUE(AppOffers::others(json(R"({"others": {}})")).isEmpty());

    // The first flag adds the sentences on staying in sync, the second tells whether encryption is
    // on. Here sync is off, so the message says nothing of synced values.
    const AppOffers::Texts one = AppOffers::question("Timer", {"Studio Mac"}, false, true);
    EXPECT_EQ(one.title, QStringLiteral("Also add Timer to Studio Mac?"));
    EXPECT_EQ(one.message,
              QStringLiteral("It's sent there, and asks before it's added. It goes end-to-end encrypted."));
    const AppOffers::Texts several = AppOffers::question("Timer", {"A", "B"}, true, false);
    EXPECT_EQ(several.message,
              QStringLiteral("It's sent to each, and asks there before it's added. It stays in sync between them: "
                             "Sync to My Devices turns on here and wherever you add it. Synced values pass through "
                             "the Merrowby site, which can read them until you turn on end-to-end encryption in "
                             "Settings."));
}

TEST(AppOffersTexts, ArrivedOffersSayWhoSentThemAndHow)
{
    // The flag tells whether the offer came sealed. It decides both the sentence on synced values
    // and, when false, the closing warning that the sender isn't verified.
    const AppOffers::Texts device = AppOffers::received(timerOffer(), true);
    EXPECT_EQ(device.title, QStringLiteral("Add Timer from Studio Mac?"));
    EXPECT_EQ(device.message,
              QStringLiteral("You added it on Studio Mac and sent it here, end-to-end encrypted. You see what it can "
                             "do before it's added. When it can sync, Sync to My Devices turns on, so it keeps in step "
                             "with Studio Mac. Synced values are end-to-end encrypted between your devices."));

    EXPECT_EQ(AppOffers::received(timerOffer(), false).message,
              QStringLiteral("You added it on Studio Mac and sent it here. You see what it can do before it's added. "
                             "When it can sync, Sync to My Devices turns on, so it keeps in step with Studio Mac. "
                             "Synced values pass through the Merrowby site, which can read them until you turn on "
                             "end-to-end encryption in Settings. It came without end-to-end encryption, so it isn't "
                             "verified that Studio Mac sent it."));

    // An agent's offer is worded differently: the title leaves out the sender, the note is quoted,
    // and no sentence promises syncing.
    AppOffers::Offer agent = timerOffer(QStringLiteral("agent"));
    agent.from = QStringLiteral("Helper");
    agent.note = QStringLiteral("Try it");
    // Whatever the flag says, an agent's offer never came sealed.
    for (const bool encrypted : {true, false}) {
        const AppOffers::Texts texts = AppOffers::received(agent, encrypted);
        EXPECT_EQ(texts.title, QStringLiteral("Add Timer?"));
        EXPECT_EQ(texts.message,
                  QStringLiteral("Helper, an agent you connected to your Merrowby account, made this card and sent it "
                                 "from outside, not end-to-end encrypted. It says: \u201CTry it\u201D. You see what it "
                                 "can do before it's added."));
    }
    EXPECT_EQ(AppOffers::madeBy(agent),
              QStringLiteral("Made by Helper (agent connection) \u00B7 sent from outside, not end-to-end encrypted"));
}

TEST(AppOffersBundle, SealedAndPlainBundlesOpenUnderTheirRules)
{
    // The receiving id differs from the sealing one, so this opens the bundle as another device
    // holding the same key would.
    const std::optional<E2ESync::Keys> mine = pairedKeys(QStringLiteral("dev_mmmmmm"));
    const Bundles::Contents sealed = AppOffers::bundle(siteAnswer(sealedTimer()), timerOffer(), mine, true);
    EXPECT_EQ(sealed.app["name"], JSONValue("Timer"));

    // A plain bundle from an agent opens where the account seals; from a device it doesn't.
    const QByteArray plain = siteAnswer(QString::fromUtf8(timerDocument), {{QStringLiteral("source"), "agent"}});
    EXPECT_EQ(AppOffers::bundle(plain, timerOffer(QStringLiteral("agent")), mine, true).app["app"], JSONValue("timer"));
    // Without the strict flag and without keys, a device's plain bundle opens. The same answer
    // with keys and the strict flag is refused as not_encrypted in the next test.
    EXPECT_EQ(
        AppOffers::bundle(siteAnswer(QString::fromUtf8(timerDocument)), timerOffer(), std::nullopt, false).app["app"],
        JSONValue("timer"));
}

// Every refusal of an offered bundle, in the order the checks run: a changed sender or source
// is told before anything about keys.
TEST(AppOffersBundle, UnusableChangedOrTamperedAnswersAreRefused)
{
    const std::optional<E2ESync::Keys> mine = pairedKeys(QStringLiteral("dev_mmmmmm"));
    const QString sealed = sealedTimer();
    QString tampered = sealed;
    // The replacement always differs from the character it replaces: an A becomes B, anything else
    // becomes A. The length stays the same, so the bundle still gets as far as the tag check and
    // fails with bad_tag.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == u'A' ? u'B' : u'A';
    // This document differs from the offer in its app id and name, so with the strict flag off it
    // gets past the encryption rule and is refused for being another app.
    const QString otherApp = QString::fromUtf8(R"({"app":"other","name":"Other","cards":[]})");

    struct Case {
        const char* name;
        QByteArray answer;
        std::optional<E2ESync::Keys> keys;
        bool strict;
        QString message;
        std::optional<QString> code; // none: a bundle refusal
    };
    // The rows for another sender and another source carry a sealed bundle and no keys. If keys
    // were checked first, they would give not_paired like the row after them, so their messages
    // prove the order. A null hash is refused as malformed, while a wrong hash of the right length
    // gets as far as opening and gives bad_tag.
    const std::vector<Case> cases = {
        {"not json", "nope", mine, true, "The site didn't send it", {}},
        {"no bundle", R"({"from_id":"dev_abcdef"})", mine, true, "The site didn't send it", {}},
        {"another sender",
         siteAnswer(sealed, {{QStringLiteral("from_id"), "dev_zzzzzz"}}),
         std::nullopt,
         true,
         "Timer was sent again from another device since. It's asked about again next time.",
         {}},
        {"another source",
         siteAnswer(sealed, {{QStringLiteral("source"), "agent"}}),
         std::nullopt,
         true,
         "Timer was sent again by someone else since. It's asked about again next time.",
         {}},
        {"sealed without keys", siteAnswer(sealed), std::nullopt, true, E2ESync::Failure::notPaired().message,
         QStringLiteral("not_paired")},
        {"sealed without hash", siteAnswer(sealed, {{QStringLiteral("hash"), JSONValue()}}), mine, true,
         "The site didn't say which device sent this. Send it again from there.", QStringLiteral("malformed")},
        {"tampered", siteAnswer(tampered), mine, true,
         "This couldn't be opened with your devices' key (bad_tag), so it wasn't added. Send it again from your "
         "device.",
         QStringLiteral("bad_tag")},
        {"another hash", siteAnswer(sealed, {{QStringLiteral("hash"), QString(64, u'f')}}), mine, true,
         "This couldn't be opened with your devices' key (bad_tag), so it wasn't added. Send it again from your "
         "device.",
         QStringLiteral("bad_tag")},
        {"plain from a device", siteAnswer(QString::fromUtf8(timerDocument)), mine, true,
         "This wasn't sent end-to-end encrypted, so it can't be trusted to come from your device. Send it again "
         "from there.",
         QStringLiteral("not_encrypted")},
        {"another app",
         siteAnswer(otherApp),
         std::nullopt,
         false,
         "What was sent isn't the Timer that was offered",
         {}},
    };
    for (const Case& c : cases) {
        try {
            (void)AppOffers::bundle(c.answer, timerOffer(), c.keys, c.strict);
            // This records a failure without throwing, so the remaining rows still run.
            ADD_FAILURE() << c.name << ": opened";
        } catch (const E2ESync::Failure& failure) {
            EXPECT_EQ(failure.message, c.message) << c.name;
            // A row without a code fails here, because an E2ESync failure with a reason can't
            // equal an empty code. The type of the exception is thus checked along with its
            // message.
            EXPECT_EQ(failure.reason, c.code) << c.name;
        } catch (const Bundles::Failure& failure) {
            EXPECT_EQ(failure.message, c.message) << c.name;
            EXPECT_FALSE(c.code) << c.name << ": a bundle refusal";
        }
    }

    // An answer without a sender skips the sender's check.
    JSONObject noSender = *json(siteAnswer(QString::fromUtf8(timerDocument))).objectValue();
    // The member is removed by hand because siteAnswer can only replace it, and a null or
    // different sender would be another case. The bundle is plain and the strict flag off, so no
    // key is needed to open it.
    noSender.remove(QStringLiteral("from_id"));
    EXPECT_NO_THROW((void)AppOffers::bundle(JSONValue(noSender).encoded(), timerOffer(), std::nullopt, false));
}

} // namespace
} // namespace merrowby
