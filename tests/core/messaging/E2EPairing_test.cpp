/*
 * Runs the pairing of two devices, a desk that shows a code and a phone that joins with it,
 * against an in-memory site and a fake clock. show opens an exchange and gives the code; join
 * turns the typed code back into the secret, posts a request, waits for the reply, saves the keys
 * and then confirms. Meanwhile awaitRequest checks who asked, and answer writes the roster before
 * it replies. The site records its calls and can be told how to answer the next one, which is what
 * the tests of order and failure rest on.
 */
#include "core/messaging/E2EPairing.h"
#include "core/network/HTTPSession.h"
#include "core/sealing/PairingCodes.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/messaging/FailureText.h"
#include "tests/core/messaging/MemorySite.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>

namespace merrowby {
namespace {

using E2ESync::Keys;
using E2ESync::Me;
using E2ESync::PairRequest;
using E2ESync::Roster;
using E2ESync::RosterDevice;

const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
const QString desk = QStringLiteral("dev_desk22");
const QString phone = QStringLiteral("dev_phne23");
const QString tablet = QStringLiteral("dev_tab234");

// The keys are random at each call, so two calls share nothing. The fixture calls it once, for the
// desk, and the phone can only get these keys by pairing.
E2E::Keyring sharedKeyring()
{
    // Epoch 1 was followed more than 30 days ago by 2, so it is pruned; 2 and 3 stay.
    return E2E::Keyring({E2E::Epoch{1, E2E::b64(E2E::newKey().bytes()), now.addDays(-90)},
                         E2E::Epoch{2, E2E::b64(E2E::newKey().bytes()), now.addDays(-60)},
                         E2E::Epoch{3, E2E::b64(E2E::newKey().bytes()), now.addDays(-2)}});
}

Me meOf(const QString& id, const QString& name)
{
    Me me;
    me.publicID = id;
    me.name = name;
    return me;
}

// What the site answers to a read of devices/me. The ids under others are the ones a requester is
// checked against.
JSONValue profile(const QString& id, const QString& name, const QStringList& others)
{
    JSONArray list;
    for (const QString& other : others)
        list.push_back(
            JSONValue{{QStringLiteral("public_id"), other}, {QStringLiteral("name"), QStringLiteral("Other")}});
    return JSONValue{
        {QStringLiteral("device"), JSONValue{{QStringLiteral("public_id"), id}, {QStringLiteral("name"), name}}},
        {QStringLiteral("others"), JSONValue(std::move(list))}};
}

class E2EPairing : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestLoop::ensureApp();
        // The tablet counts as one of the account's devices, so a request it posts for the phone
        // fails as a mismatch and not as a stranger's.
        site.profiles.insert(desk, profile(desk, QStringLiteral("Desk"), {phone, tablet}));
        site.profiles.insert(phone, profile(phone, QStringLiteral("Phone"), {desk}));
        // The account's first roster, with the desk alone.
        const Roster first{1, {E2ESync::ownRosterDevice(deskMe, deskKeys.deviceKey, now.addDays(-60))}};
        // Version and blob have to be set together, since a roster opens only under the version it
        // was sealed with.
        site.rosterVersion = 1;
        site.rosterBlob = E2ESync::sealRoster(first, deskKeys.keyring);
    }

    // Opens with the site's own version number, so a blob stored under the wrong one throws here.
    Roster siteRoster() { return E2ESync::openRoster(site.rosterBlob, site.rosterVersion, deskKeys.keyring); }

    // The showing side: shows a code, hands it to `typed`, waits for the request and answers it.
    QCoro::Task<void> showAndAnswer(std::function<void(QString)> typed)
    {
        const E2ESync::Showing showing = co_await E2ESync::show(site.caller(desk), deskKeys);
        // Kept so that tests can look for the code in what was sent and logged.
        shownCode = showing.code();
        // Has to come before the wait below, which ends only once the joining side has used the
        // code.
        typed(shownCode);
        const PairRequest request =
            co_await E2ESync::awaitRequest(site.caller(desk), showing, time.wait(), time.clock());
        requested = request;
        co_await E2ESync::answer(site.caller(desk), showing, request, deskMe, deskKeys, now);
    }

    // Both sides, the joining one with the code as the user types it (`edit` of the shown one).
    Keys pairPhone(const std::function<QString(QString)>& edit = [](QString code) { return code; })
    {
        // The lambda takes what it needs as parameters because a coroutine keeps its parameters in
        // its frame, while captures live only as long as the lambda object.
        return TestLoop::wait(
            [](E2EPairing* self, std::function<QString(QString)> edit) -> QCoro::Task<Keys> {
                QString code;
                // A QCoro task starts at once and runs to its first real suspension. code is
                // therefore filled in before join's arguments are worked out, as long as the site
                // answers show without suspending.
                QCoro::Task<void> showing = self->showAndAnswer([&code](QString shown) { code = shown; });
                const Keys joined =
                    co_await E2ESync::join(self->site.caller(phone), self->phoneMe, self->phoneKeys, edit(code),
                                           self->time.wait(), now, self->saver(), self->time.clock());
                // Waits for the showing side too, so its failures reach the test and its reply is
                // finished before anything is checked.
                co_await std::move(showing);
                co_return joined;
            }(this, edit),
            10000);
    }

    // Fails as many times as failSaves says, counting down, and then records what it is given. A
    // failed save adds nothing to saved.
    E2ESync::SaveKeys saver()
    {
        return [this](const Keys& keys) {
            if (failSaves > 0) {
                --failSaves;
                throw Error(QStringLiteral("The keyring is locked"));
            }
            saved.append(keys);
        };
    }

    MemorySite site;
    // Waits go by this clock instead of real time, which lets a ten-minute deadline pass within a
    // test.
    FakeTime time;
    Me deskMe = meOf(desk, QStringLiteral("Desk"));
    Me phoneMe = meOf(phone, QStringLiteral("Phone"));
    Keys deskKeys = Keys::make(desk, std::nullopt, sharedKeyring());
    // The phone has a device key but no epoch yet, the state of a device that hasn't paired.
    Keys phoneKeys = Keys::make(phone, std::nullopt, {});
    std::optional<PairRequest> requested;
    QString shownCode;
    QList<Keys> saved;
    int failSaves = 0;
};

TEST_F(E2EPairing, BoxesOpenOnlyAsTheirKindUnderTheirExchange)
{
    const QByteArray secret = E2E::newPairingSecret().bytes().toByteArray();
    const QString id = E2E::pairID(secret);
    const E2E::Key key = E2E::pairKey(secret);
    // "x" is no usable key, which doesn't matter here: boxes carry it as text, and awaitRequest is
    // what checks it.
    const JSONValue request = PairRequest{phone, QStringLiteral("Phone"), QStringLiteral("x")}.value();
    const QString box = E2ESync::sealPairing(request, E2ESync::requestKind, id, key);
    // Boxes are sealed under epoch 0, which no epoch in these keyrings uses, as the joining device
    // has no shared key yet.
    EXPECT_EQ(E2E::epoch(box), 0);
    EXPECT_EQ(E2ESync::openPairing(box, E2ESync::requestKind, id, key), request);

    using Kind = E2E::Failure::Kind;
    // Gives the kind of failure, or nothing when the box opened, so a box that wrongly opens fails
    // the comparison.
    const auto failure = [&](QStringView text, QLatin1StringView kind, const QString& pairID, const E2E::Key& with) {
        try {
            E2ESync::openPairing(text, kind, pairID, with);
        } catch (const E2E::Failure& failure) {
            return std::optional<Kind>(failure.kind);
        }
        return std::optional<Kind>();
    };
    // The next three checks change the kind, the pair id and the key one at a time. Each change
    // alone must break the tag.
    EXPECT_EQ(failure(box, E2ESync::replyKind, id, key), Kind::BadTag);
    EXPECT_EQ(failure(box, E2ESync::requestKind, E2E::pairID(E2E::newPairingSecret().bytes()), key), Kind::BadTag);
    EXPECT_EQ(failure(box, E2ESync::requestKind, id, E2E::newKey()), Kind::BadTag);
    // Key and bound data are right and only the epoch is 1, so the refusal comes from the epoch
    // itself.
    const QString epochOne = E2E::seal(request.encoded(), key, 1, E2E::aad(E2ESync::requestKind, {id}));
    EXPECT_EQ(failure(epochOne, E2ESync::requestKind, id, key), Kind::UnknownEpoch);
    // Sealed correctly around text that isn't JSON: the tag holds and the content is refused.
    const QString notJSON = E2E::seal("not json", key, 0, E2E::aad(E2ESync::requestKind, {id}));
    EXPECT_EQ(failure(notJSON, E2ESync::requestKind, id, key), Kind::Malformed);
}

TEST_F(E2EPairing, TwoDevicesPairByCodeAndTheJoiningOneKeepsThePrunedKeyring)
{
    const Keys joined = pairPhone();

    EXPECT_EQ(joined.publicID, phone);
    EXPECT_EQ(joined.deviceKey, phoneKeys.deviceKey);
    // The keyring is pruned on its way to the phone and the desk's own stays whole: epoch 1 is
    // left out, so two of the desk's three arrive.
    EXPECT_EQ(joined.keyring, deskKeys.keyring.pruned(now));
    EXPECT_EQ(joined.keyring.epochs.size(), 2);
    // Saved once, and the same keys that join returned. The check has to stop the test here
    // because the next line reads the first entry.
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0], joined);
    ASSERT_TRUE(requested);
    EXPECT_EQ(*requested, (PairRequest{phone, QStringLiteral("Phone"), *phoneKeys.x25519()}));

    const Roster roster = siteRoster();
    EXPECT_EQ(roster.version, 2);
    ASSERT_EQ(roster.devices.size(), 2);
    EXPECT_EQ(roster.devices[0].publicID, desk);
    // The entry's key comes from the phone's request, its time from now, and its last field names
    // the desk that let it in.
    EXPECT_EQ(roster.devices[1], (RosterDevice{phone, QStringLiteral("Phone"), *phoneKeys.x25519(),
                                               QStringLiteral("2026-03-01T12:00:00Z"), desk}));

    // The joining device tells the site only after its keys are kept; the showing one writes the
    // roster before it replies, and reads the profile to check the requester.
    const QStringList phoneTrace = site.trace(phone);
    EXPECT_EQ(phoneTrace.last(), QStringLiteral("POST devices/e2e/paired"));
    EXPECT_TRUE(phoneTrace.first().endsWith(u"/request")) << phoneTrace.join(u", ").toStdString();
    const QStringList deskTrace = site.trace(desk);
    EXPECT_EQ(deskTrace.first(), QStringLiteral("POST devices/e2e/pairings"));
    EXPECT_TRUE(deskTrace.contains(QStringLiteral("GET devices/me")));
    const qsizetype put = deskTrace.indexOf(QStringLiteral("PUT devices/e2e/roster"));
    // Being present at all is enough for the order: the last call is the reply, so a PUT found
    // anywhere came before it.
    EXPECT_GE(put, 0);
    EXPECT_TRUE(deskTrace.last().endsWith(u"/reply"));
    // The site saw the pair id, never the code or the secret.
    const QByteArray secret = E2E::b64(E2E::secretFromCode(shownCode).bytes()).toUtf8();
    // Looks for the code as shown, the code without dashes and the secret as base64 in what either
    // device sent. Calls without a body count as empty.
    for (const MemorySite::Call& call : site.calls) {
        const QByteArray body = call.body ? call.body->encoded() : QByteArray();
        EXPECT_FALSE(body.contains(shownCode.toUtf8()) || body.contains(QString(shownCode).remove(u'-').toUtf8())
                     || body.contains(secret))
            << call.path.toStdString();
    }
}

TEST_F(E2EPairing, ACodeJoinsHoweverItIsTyped)
{
    // Capitals, spaces for dashes, the letter o typed for a zero with no dashes at all, and the
    // text of the QR code with a line break must all be read as the same code.
    const std::function<QString(QString)> forms[] = {
        [](QString code) { return code.toUpper(); },
        [](QString code) { return code.replace(u'-', u' '); },
        [](QString code) { return code.replace(u'0', u'o').remove(u'-'); },
        [](QString code) { return E2E::qrPrefix + code + u'\n'; },
    };
    for (const auto& form : forms) {
        // Drops the finished exchange, so only the new one is on the site.
        site.exchanges.clear();
        EXPECT_EQ(pairPhone(form).keyring, deskKeys.keyring.pruned(now));
    }
    // Pairing again replaced the entry each time: the list is as long as after the first.
    EXPECT_EQ(siteRoster().devices.size(), 2);
    // The first roster was version 1 and four pairings each wrote one more, which makes 5.
    EXPECT_EQ(siteRoster().version, 5);
}

TEST_F(E2EPairing, JoiningFailsWithTheSentenceOfWhatWentWrong)
{
    // Gives the failure's sentence, and nothing if the join goes through.
    const auto join = [&](const QString& code) {
        return failureText([&] {
            TestLoop::run(
                E2ESync::join(site.caller(phone), phoneMe, phoneKeys, code, time.wait(), now, saver(), time.clock()));
        });
    };
    EXPECT_EQ(join(QStringLiteral("abcd-efgh")),
              QStringLiteral("That isn't a pairing code: it's 8 groups of 4 letters and digits"));
    // The right length and grouping this time, but made of a letter that codes don't use.
    EXPECT_EQ(join(QStringLiteral("uuuu-uuuu-uuuu-uuuu-uuuu-uuuu-uuuu-uuuu")),
              QStringLiteral("That isn't a pairing code: it's 8 groups of 4 letters and digits"));
    // Both mistypings are caught on the device, before any request is posted.
    EXPECT_TRUE(site.calls.isEmpty());

    // A code nobody showed: the site has no such exchange.
    const QString stray = E2E::code(E2E::newPairingSecret().bytes());
    // A well-formed code with no exchange behind it gets a sentence about expiry, not the one
    // about typing.
    EXPECT_EQ(join(stray),
              QStringLiteral("That code has expired or isn't from one of your devices. Make a new one and try again."));

    // An exchange whose reply is damaged, or carries no keys.
    const QByteArray secret = E2E::newPairingSecret().bytes().toByteArray();
    const QString id = E2E::pairID(secret);
    const E2E::Key key = E2E::pairKey(secret);
    const QString couldntOpen = QStringLiteral(
        "The answer couldn't be opened with this code (was it changed on the way?). Pair again with a new code.");
    // In turn an empty keyring, a reply sealed as a request, a reply without its roster, and text
    // that is no sealed box. The user reads one sentence for all of them, since a new code is the
    // way out each time.
    const QString replies[] = {
        E2ESync::sealPairing(E2ESync::PairReply{E2E::Keyring(), Roster{2, {}}}.value(), E2ESync::replyKind, id, key),
        E2ESync::sealPairing(E2ESync::PairReply{deskKeys.keyring, Roster{2, {}}}.value(), E2ESync::requestKind, id,
                             key),
        E2ESync::sealPairing(JSONValue{{QStringLiteral("keyring"), deskKeys.keyring.value()}}, E2ESync::replyKind, id,
                             key),
        QStringLiteral("enc1.0.AAAA.BBBB"),
    };
    for (const QString& reply : replies) {
        // The fields are the request, the reply and the sender's id. Inserting under the same id
        // replaces the previous reply.
        site.exchanges.insert(id, MemorySite::Exchange{{}, reply, {}});
        EXPECT_EQ(join(E2E::code(secret)), couldntOpen);
    }
    // A reply is checked in full before anything is saved, so none of the bad ones left keys
    // behind.
    EXPECT_TRUE(saved.isEmpty());

    // The keys can't be kept: that failure, and the site isn't told the device is paired.
    site.calls.clear();
    site.exchanges.insert(
        id, MemorySite::Exchange{{},
                                 E2ESync::sealPairing(E2ESync::PairReply{deskKeys.keyring, Roster{2, {}}}.value(),
                                                      E2ESync::replyKind, id, key),
                                 {}});
    // The reply is good this time and only the saving fails. Confirming first would leave the site
    // counting a device as paired that has no keys.
    failSaves = 1;
    EXPECT_EQ(join(E2E::code(secret)), QStringLiteral("The keyring is locked"));
    EXPECT_FALSE(site.trace().contains(QStringLiteral("POST devices/e2e/paired")));

    // Kept, but the site refuses the confirmation: the keys stay kept and the refusal is shown.
    site.answerNext(QStringLiteral("POST"), QStringLiteral("devices/e2e/paired"), 401);
    EXPECT_EQ(join(E2E::code(secret)), QStringLiteral("The site no longer knows this device (removed on its Devices "
                                                      "page?). Connect again in Settings"));
    // The earlier failed save added nothing, so this one entry was saved in the run whose
    // confirmation was refused.
    EXPECT_EQ(saved.size(), 1);
}

TEST_F(E2EPairing, WaitingForABoxRidesOutFailedReadsAndStopsWhenTheExchangeIsGone)
{
    const QByteArray secret = E2E::newPairingSecret().bytes().toByteArray();
    const QString id = E2E::pairID(secret);
    const QString path = QStringLiteral("devices/e2e/pairings/") + id;
    const QString expired = QStringLiteral("The pairing code expired. Make a new one and try again.");
    // Reads as the desk waiting for a request, with the fake clock in place of real waiting.
    const auto await = [&] {
        return TestLoop::run(
            E2ESync::awaitBox(site.caller(desk), QStringLiteral("request"), id, time.wait(), time.clock()));
    };

    // A 500, a dropped connection and an empty box are waited out; the box comes on the fourth read.
    site.exchanges.insert(id, MemorySite::Exchange{});
    site.answerNext(QStringLiteral("GET"), path, 500);
    // Turns down calls for other paths and throws for this one, as a lost connection gives no
    // status to look at.
    site.overrides.append([&](const MemorySite::Call& call) -> std::optional<E2ESync::SiteAnswer> {
        if (call.path != path)
            return std::nullopt;
        throw TransportError(TransportError::Kind::connectionLost, QStringLiteral("lost"));
    });
    // The site has the exchange but nobody has posted yet, which an empty text stands for.
    site.answerNext(QStringLiteral("GET"), path, 200, R"({"request":"","from_id":"dev_phne23"})");
    // The sender's id is a number here. It comes out as unset and the box is still returned;
    // awaitRequest is where a missing sender is refused.
    site.answerNext(QStringLiteral("GET"), path, 200, R"({"request":"box-text","from_id":7})");
    const double started = *time.seconds;
    const E2ESync::PostedBox posted = await();
    EXPECT_EQ(posted.box, QStringLiteral("box-text"));
    EXPECT_EQ(posted.fromID, std::nullopt);
    // Four reads took four waits of 2 seconds, so there is a wait before the first read as well.
    EXPECT_EQ(*time.seconds - started, 8);

    // A 404 ends the wait at once.
    site.calls.clear();
    site.answerNext(QStringLiteral("GET"), path, 404);
    EXPECT_EQ(failureText(await), expired);
    // One call shows that the 404 wasn't retried as the 500 was.
    EXPECT_EQ(site.calls.size(), 1);

    // Nothing posted: the wait ends at its deadline, 600 seconds on, after a read every 2.
    site.calls.clear();
    EXPECT_EQ(failureText(await), expired);
    // With a wait before each read they fall at 2, 4 and so on up to 600 seconds, which makes 300.
    EXPECT_EQ(site.calls.size(), 300);

    // A cancelled wait ends with its own error.
    const E2ESync::Wait cancelled = [](double) -> QCoro::Task<void> {
        throw TaskCancelled();
        // Never reached, but it makes the lambda a coroutine, so the throw comes out of the
        // awaited task and not out of the call.
        co_return;
    };
    // The cancellation must keep its own message and not be turned into the sentence about an
    // expired code.
    EXPECT_EQ(failureText([&] {
                  TestLoop::run(
                      E2ESync::awaitBox(site.caller(desk), QStringLiteral("request"), id, cancelled, time.clock()));
              }),
              TaskCancelled().message);
}

TEST_F(E2EPairing, ARequestIsTakenOnlyFromTheSignedInDeviceThatSentIt)
{
    // Made directly and not with show, so the site knows nothing of it until a row puts its
    // exchange there.
    const E2ESync::Showing showing{E2E::newPairingSecret()};
    const QString id = showing.pairID();
    const QString x25519 = *phoneKeys.x25519();
    // The pair id and key are always the right ones here; rows that need another key or a missing
    // field seal their own box.
    const auto box = [&](const PairRequest& request, QLatin1StringView kind = E2ESync::requestKind) {
        return E2ESync::sealPairing(request.value(), kind, id, showing.pairKey());
    };
    const PairRequest good{phone, QStringLiteral("Phone"), x25519};
    const QString notOpened = QStringLiteral(
        "The request couldn't be opened with this code, so it wasn't from a device that saw it. Nothing was shared.");
    const QString mismatch = QStringLiteral("The request doesn't match the device that sent it. Nothing was shared.");
    // A sentence ending only: the id of the refused device goes in front of it.
    const QString stranger = QStringLiteral(" isn't one of your signed-in devices. Nothing was shared.");
    // The expected sentences follow how far a request gets. It must open with this code, then name
    // the device that posted it and hold a 32-byte key in unpadded base64url, and then belong to
    // the account. The tablet's row fails at the second step although the tablet is signed in,
    // because its request names the phone.
    const struct {
        const char* name;
        QString request;
        QString fromID;
        std::optional<QString> expected;
    } cases[] = {
        {"good", box(good), phone, std::nullopt},
        {"a reply's kind", box(good, E2ESync::replyKind), phone, notOpened},
        {"another code's key", E2ESync::sealPairing(good.value(), E2ESync::requestKind, id, E2E::newKey()), phone,
         notOpened},
        {"no name",
         E2ESync::sealPairing(JSONValue{{QStringLiteral("public_id"), phone}, {QStringLiteral("x25519"), x25519}},
                              E2ESync::requestKind, id, showing.pairKey()),
         phone, notOpened},
        {"posted by another device", box(good), tablet, mismatch},
        {"posted by nobody named", box(good), QString(), mismatch},
        {"a short key", box(PairRequest{phone, QStringLiteral("Phone"), E2E::b64(QByteArray(31, 'k'))}), phone,
         mismatch},
        {"a key that isn't base64url", box(PairRequest{phone, QStringLiteral("Phone"), x25519 + u'='}), phone,
         mismatch},
        {"not one of the account's devices",
         box(PairRequest{QStringLiteral("dev_zzz234"), QStringLiteral("Z"), x25519}), QStringLiteral("dev_zzz234"),
         QStringLiteral("dev_zzz234") + stranger},
    };
    for (const auto& each : cases) {
        // Replaces the exchange of the row before, as the rows share one pair id.
        site.exchanges.insert(id, MemorySite::Exchange{each.request, {}, each.fromID});
        const std::optional<QString> failure = failureText([&] {
            // The comparison matters for the good row alone; in the others the call throws before
            // there is anything to compare.
            EXPECT_EQ(TestLoop::run(E2ESync::awaitRequest(site.caller(desk), showing, time.wait(), time.clock())),
                      good);
        });
        EXPECT_EQ(failure, each.expected) << each.name;
    }

    // The profile can't be read: the requester can't be vouched for.
    site.exchanges.insert(id, MemorySite::Exchange{box(good), {}, phone});
    // The box and its sender are right, so only the failed profile read can be behind the refusal.
    site.answerNext(QStringLiteral("GET"), QStringLiteral("devices/me"), 500);
    EXPECT_EQ(failureText(
                  [&] { TestLoop::run(E2ESync::awaitRequest(site.caller(desk), showing, time.wait(), time.clock())); }),
              phone + stranger);
}

TEST_F(E2EPairing, TheRosterWriteMendsAMissingOwnEntryAndRetriesOneConflict)
{
    const RosterDevice joining{phone, QStringLiteral("Phone"), *phoneKeys.x25519(), E2ESync::timestamp(now), desk};
    // Adds the same entry each time, so later calls exercise replacing it and not only the first
    // insertion.
    const auto add = [&] {
        return TestLoop::run(E2ESync::addToRoster(site.caller(desk), joining, deskMe, deskKeys, now));
    };

    // No roster on the site yet (a turning-on whose roster write failed): the desk goes in first.
    site.rosterVersion = 0;
    site.rosterBlob.clear();
    Roster written = add();
    // The first roster written counts up from 0 to 1 and gains both entries at once, with the
    // desk's own in front.
    EXPECT_EQ(written.version, 1);
    ASSERT_EQ(written.devices.size(), 2);
    EXPECT_EQ(written.devices[0], E2ESync::ownRosterDevice(deskMe, deskKeys.deviceKey, now));
    EXPECT_EQ(written.devices[1], joining);
    EXPECT_EQ(siteRoster(), written);

    // Another device wrote in between once: fetched again and written under the new version.
    site.calls.clear();
    // The refused write leaves the site at version 1, so the second attempt reads 1 again and
    // writes 2.
    site.answerNext(QStringLiteral("PUT"), QStringLiteral("devices/e2e/roster"), 409);
    written = add();
    EXPECT_EQ(written.version, 2);
    EXPECT_EQ(site.trace(),
              (QStringList{QStringLiteral("GET devices/e2e/roster"), QStringLiteral("PUT devices/e2e/roster"),
                           QStringLiteral("GET devices/e2e/roster"), QStringLiteral("PUT devices/e2e/roster")}));
    // Still two, because the phone's entry from the first call was replaced and not added again.
    EXPECT_EQ(written.devices.size(), 2);

    // Twice: given up with a sentence.
    site.answerNext(QStringLiteral("PUT"), QStringLiteral("devices/e2e/roster"), 409);
    site.answerNext(QStringLiteral("PUT"), QStringLiteral("devices/e2e/roster"), 409);
    EXPECT_EQ(failureText(add), QStringLiteral("Your devices' keys changed while pairing. Try again."));
    // The two refused writes changed nothing, so the version is the one from the step before.
    EXPECT_EQ(site.rosterVersion, 2);

    // Another status goes through the status check.
    site.answerNext(QStringLiteral("PUT"), QStringLiteral("devices/e2e/roster"), 403, R"({"code":"not_paired"})");
    // Only 409 leads to another try. A 403 with the code not_paired ends at once with its own
    // sentence.
    EXPECT_EQ(failureText(add), E2ESync::Failure::notPaired().message);

    // A roster at the highest version reads back and is refused with the limit's sentence rather
    // than written over with a version no device could read.
    site.rosterVersion = E2ESync::maxRosterVersion;
    // Sealed under that same highest version, so that reading succeeds and the limit is what stops
    // the write.
    site.rosterBlob = E2ESync::sealRoster(Roster{E2ESync::maxRosterVersion, {}}, deskKeys.keyring);
    site.calls.clear();
    // Caught by hand because the check is on the failure's reason, and a call that returned
    // without throwing has to be reported too.
    try {
        add();
        ADD_FAILURE() << "wrote past the highest version";
    } catch (const E2ESync::Failure& failure) {
        EXPECT_EQ(failure.reason, QStringLiteral("version_limit")) << failure.message.toStdString();
    }
    // One read and no PUT: the limit is noticed before anything is sent.
    EXPECT_EQ(site.trace(), QStringList{QStringLiteral("GET devices/e2e/roster")});
}

TEST_F(E2EPairing, OnlyADeviceWithKeysShowsACode)
{
    EXPECT_EQ(failureText([&] { TestLoop::run(E2ESync::show(site.caller(phone), phoneKeys)); }),
              E2ESync::Failure::notPaired().message);
    // A device without epochs is turned down before the site hears of an exchange.
    EXPECT_TRUE(site.calls.isEmpty());
    const E2ESync::Showing showing = TestLoop::run(E2ESync::show(site.caller(desk), deskKeys));
    EXPECT_EQ(showing.secret.size(), E2E::secretBytes);
    EXPECT_EQ(showing.qr(), E2E::qrPrefix + showing.code());
    EXPECT_TRUE(site.exchanges.contains(showing.pairID()));
    ASSERT_EQ(site.calls.size(), 1);
    // The whole body is compared, so adding anything beside the pair id would fail here.
    EXPECT_EQ(site.calls[0].body, (JSONValue{{QStringLiteral("pair_id"), showing.pairID()}}));
}

// Qt takes a plain function as message handler and may call it from any thread, so the text sits
// outside the fixture and behind a lock.
std::mutex heardLock;
QString heard;

void hear(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::lock_guard<std::mutex> hold(heardLock);
    heard += message + u'\n';
}

TEST_F(E2EPairing, NoCodeSecretOrKeyReachesALogOrAFailure)
{
    // Turns on the categories that are off by default as well, so a leak in debug output would be
    // heard.
    QLoggingCategory::setFilterRules(QStringLiteral("*=true"));
    // The handler is put back before the first ASSERT below, as that could leave the test early
    // with this one still installed.
    const QtMessageHandler before = qInstallMessageHandler(hear);
    QStringList texts;
    // Leaves out attempts that didn't fail, which lets the count further down show that all of
    // them did.
    const auto keep = [&](const std::optional<QString>& text) {
        if (text)
            texts.append(*text);
    };

    // A pairing that goes through, then the ways one fails with the code in hand.
    pairPhone();
    const QByteArray secret = E2E::newPairingSecret().bytes().toByteArray();
    const QString code = E2E::code(secret);
    const QString id = E2E::pairID(secret);
    const E2E::Key key = E2E::pairKey(secret);
    const auto join = [&](const QString& typed) {
        keep(failureText([&] {
            TestLoop::run(
                E2ESync::join(site.caller(phone), phoneMe, phoneKeys, typed, time.wait(), now, saver(), time.clock()));
        }));
    };
    join(code);                                // nobody opened it
    // Thirty characters and a u are too few and hold a letter codes don't use, while most of the
    // real code is still in what was typed.
    join(code.left(30) + QStringLiteral("u")); // mistyped
    site.exchanges.insert(id, MemorySite::Exchange{{}, QStringLiteral("enc1.0.AAAA.BBBB"), {}});
    join(code); // a damaged reply
    site.exchanges.insert(
        id, MemorySite::Exchange{{},
                                 E2ESync::sealPairing(E2ESync::PairReply{deskKeys.keyring, Roster{2, {}}}.value(),
                                                      E2ESync::replyKind, id, key),
                                 {}});
    failSaves = 1;
    join(code); // the keys can't be kept
    // Built from the same secret, so its pair id is id and the exchange inserted next is the one
    // it reads.
    const E2ESync::Showing showing{E2E::Key(secret)};
    site.exchanges.insert(
        id,
        MemorySite::Exchange{E2ESync::sealPairing(PairRequest{phone, QStringLiteral("P"), *phoneKeys.x25519()}.value(),
                                                  E2ESync::requestKind, id, E2E::newKey()),
                             {},
                             phone});
    // The request was sealed with an unrelated key, so it can't be opened and the desk gives its
    // own failure text.
    keep(failureText(
        [&] { TestLoop::run(E2ESync::awaitRequest(site.caller(desk), showing, time.wait(), time.clock())); }));
    qInstallMessageHandler(before);
    QLoggingCategory::setFilterRules(QString());
    // Four joins and one waiting desk. A smaller count would mean that one of them went through
    // and left no text to search.
    ASSERT_EQ(texts.size(), 5);

    // The same secret in the forms it might be written in: the code with and without dashes and in
    // capitals, base64 and hex. The pairing key and both devices' own keys are looked for as well.
    QStringList secrets{code,
                        QString(code).remove(u'-'),
                        code.toUpper(),
                        shownCode,
                        QString(shownCode).remove(u'-'),
                        E2E::b64(secret),
                        QString::fromLatin1(secret.toHex()),
                        E2E::b64(key.bytes()),
                        QString::fromLatin1(key.bytes().toByteArray().toHex()),
                        deskKeys.deviceKey,
                        phoneKeys.deviceKey};
    // Takes in epoch 1 too, which the desk holds but doesn't pass on.
    for (const E2E::Epoch& epoch : deskKeys.keyring.epochs)
        secrets.append(epoch.key);
    // What was logged is searched as one more text beside the five failures.
    for (const QString& text : texts + QStringList{heard})
        for (const QString& secretText : secrets)
            EXPECT_FALSE(text.contains(secretText)) << text.toStdString();
}

} // namespace
} // namespace merrowby
