// Sends with a file and received files against the fake relay: plain and sealed uploads, the
// send record that points at them, the answers' edge cases, and downloads opened with their key.

#include "app/relay/RelayClient.h"
#include "core/messaging/RelayRecords.h"
#include "core/sealing/E2E.h"
#include "tests/app/relay/FakeRelay.h"

#include <QFile>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

// Sends files from the signed-in client to a second device, the phone, and checks both ends: the
// requests in the relay's log and the events the phone finds. The upload comes first and its
// answer gives the id that the send record points at, so a failed upload leaves no send. From an
// event the tests take the file reference and download it; when paired keys are stored,
// E2ESync::open has to unseal the event first, as it carries the file's name and key. SetUp leaves
// one recipient and an empty log.
class RelayFakeSends : public FakeRelayTest {
protected:
    void SetUp() override
    {
        FakeRelayTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so without
        // this check signIn would run on a fixture that isn't ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        signIn();
        phone = relay->addDevice(QStringLiteral("Phone"));
        relay->clearLog();
    }
    QString file(const QString& name, const QByteArray& bytes)
    {
        // The QFile closes, and so flushes, when it leaves scope at the return, before the client
        // opens the path.
        const QString path = folder.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }
    // Gives back the delivered count from the site's answer: 1 when the phone, the only other
    // device, gets the message.
    std::int64_t send(const QString& path, std::optional<QString> to = std::nullopt)
    {
        return TestLoop::wait(client().sendFile(QStringLiteral("notes"), QStringLiteral("inbox"),
                                                JSONValue{{"text", "hi"}}, path, QStringLiteral("New note"), to),
                              30000);
    }
    // Takes the text of any standard exception without checking its type, as sends fail with
    // several.
    QString failure(const QString& path)
    {
        try {
            send(path);
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("no failure");
    }
    // The events the phone finds waiting.
    std::vector<Relay::Event> phoneEvents()
    {
        // Asks with the phone's own token and not through the client, so these are the events as
        // the site hands them to the recipient, still sealed if they were sent so.
        return Relay::events(
            relay->request("GET", QStringLiteral("devices/events?after=0"), *phone["token"].stringValue()).body);
    }
    // Paired keys of one epoch for the device id, stored for the site as the client reads them.
    E2ESync::Keys pairKeys(const QString& id, const E2E::Keyring& keyring, const Secrets& keyringStore)
    {
        const E2ESync::Keys keys = E2ESync::Keys::make(id, std::nullopt, keyring);
        E2ESync::save(keys, keyringStore, host());
        return keys;
    }

    // The second device as addDevice returned it; the tests read its token and its
    // device.public_id.
    JSONValue phone;
};

TEST_F(RelayFakeSends, APlainFileGoesUpUnderItsNameAndTypeThenTheRecordNamesIt)
{
    const QByteArray pdf("%PDF-1.4 a small report");
    EXPECT_EQ(send(file(QStringLiteral("report.pdf"), pdf)), 1);

    const JSONArray uploads = requests(QStringLiteral("devices/files"));
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["query"]["name"].stringValue(), QStringLiteral("report.pdf"));
    EXPECT_EQ(uploads[0]["query"]["app_id"].stringValue(), QStringLiteral("notes"));
    EXPECT_EQ(uploads[0]["headers"]["content-type"].stringValue(), QStringLiteral("application/pdf"));
    EXPECT_EQ(uploads[0]["body"].stringValue(), QString::fromLatin1(pdf));
    const JSONArray sends = requests(QStringLiteral("devices/send"));
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0]["headers"]["content-type"].stringValue(), QStringLiteral("application/json"));

    const std::vector<Relay::Event> events = phoneEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].appID, QStringLiteral("notes"));
    EXPECT_EQ(events[0].alert, QStringLiteral("New note"));
    EXPECT_EQ(JSONValue::parse(events[0].payload), JSONValue({{"text", "hi"}}));
    // Asserted, not just expected, because the lines below dereference the optional.
    ASSERT_TRUE(events[0].file);
    EXPECT_EQ(events[0].file->name, QStringLiteral("report.pdf"));
    EXPECT_EQ(events[0].file->type, QStringLiteral("application/pdf"));

    // The receiving side downloads it as it was sent.
    EXPECT_EQ(TestLoop::wait(client().downloadFile(DeviceFiles::downloadPath(*events[0].file), *events[0].file), 30000),
              pdf);
}

TEST_F(RelayFakeSends, NamesAndAppIdsReachTheSiteExactlyAsTheyAre)
{
    // Query values are percent-encoded, so a name can't add or split query members.
    struct Case {
        QString name;
        QString sentAs;
        QString type;
    };
    // The type follows the file's extension, not its bytes, and an unknown or missing extension
    // gives application/octet-stream. In the last case the 134 characters are cut to the first
    // 120, which loses ".txt" from the name sent, yet the type is still text/plain because it
    // comes from the full name.
    const std::vector<Case> cases = {
        {"a&b=c.txt", "a&b=c.txt", "text/plain"},
        {"one + two #3.txt", "one + two #3.txt", "text/plain"},
        {"Grüße ü.png", "Grüße ü.png", "image/png"},
        {"noextension", "noextension", "application/octet-stream"},
        {"odd.qqqqzz", "odd.qqqqzz", "application/octet-stream"},
        {QString(130, u'x') + ".txt", QString(120, u'x'), "text/plain"},
    };
    for (const Case& test : cases) {
        relay->clearLog();
        send(file(test.name, "bytes"));
        const JSONArray uploads = requests(QStringLiteral("devices/files"));
        ASSERT_EQ(uploads.size(), 1u) << test.name.toStdString();
        EXPECT_EQ(uploads[0]["query"]["name"].stringValue(), test.sentAs) << test.name.toStdString();
        // Just name and app_id. Unencoded, "a&b=c.txt" would arrive as name=a plus a third member,
        // b=c.txt.
        EXPECT_EQ(uploads[0]["query"].objectValue()->size(), 2) << test.name.toStdString();
        EXPECT_EQ(uploads[0]["headers"]["content-type"].stringValue(), test.type) << test.name.toStdString();
    }
}

TEST_F(RelayFakeSends, AnswersThatDontSayWhatTheyShould)
{
    const QString path = file(QStringLiteral("a.txt"), "bytes");
    // An upload answer without a text id: nothing is sent.
    relay->fail(QStringLiteral("POST"), QStringLiteral("devices/files"),
                {{"status", 200}, {"json", JSONValue{{"id", 42}}}});
    // The id 42 is a number, and only a text id counts, so the send stops after the upload.
    EXPECT_EQ(failure(path), QStringLiteral("The site didn't take the file"));
    EXPECT_TRUE(requests(QStringLiteral("devices/send")).empty());
    relay->fail(QStringLiteral("POST"), QStringLiteral("devices/files"), {{"status", 200}, {"malformed", true}});
    EXPECT_TRUE(failure(path).startsWith(QStringLiteral("The site's answer isn't JSON")))
        << failure(path).toStdString();

    // A send answer without a whole "delivered" counts nobody.
    for (const JSONValue& answer :
         {JSONValue(JSONObject()), JSONValue{{"delivered", 2.5}}, JSONValue{{"delivered", "2"}}}) {
        // The upload before it goes through normally. Neither a missing count, 2.5 nor the text
        // "2" is a whole number, and each gives 0 instead of a failure, since the site did accept
        // the send.
        relay->fail(QStringLiteral("POST"), QStringLiteral("devices/send"), {{"status", 200}, {"json", answer}});
        EXPECT_EQ(send(path), 0) << answer.encoded().toStdString();
    }
    // A refused send keeps the site's sentence; the uploaded file stays there.
    relay->fail(QStringLiteral("POST"), QStringLiteral("devices/send"),
                {{"status", 429}, {"json", JSONValue{{"message", "Too many messages. Try again in a minute."}}}});
    EXPECT_EQ(failure(path), QStringLiteral("Too many messages. Try again in a minute."));
    // An unreadable file sends nothing.
    relay->clearLog();
    // The wording of a read error isn't fixed, so only the fact of failing is checked. The empty
    // log shows that the file is read before the first request.
    EXPECT_NE(failure(folder.filePath(QStringLiteral("missing.txt"))), QStringLiteral("no failure"));
    EXPECT_TRUE(relay->log().empty());
}

TEST_F(RelayFakeSends, AFileOver10MBIsRefusedBeforeAnythingIsSent)
{
    // 10 * 1024 * 1024 is 10485760, so this file is one byte past it.
    EXPECT_EQ(failure(file(QStringLiteral("big.bin"), QByteArray(10485761, 'x'))),
              QStringLiteral("The file is over 10 MB"));
    EXPECT_TRUE(relay->log().empty());
}

TEST_F(RelayFakeSends, WhenTheAccountSealsAnUnpairedDeviceSendsNothing)
{
    // Changes only the site's side; the client still holds the identity it read before.
    relay->setProfile({{"e2e", JSONValue{{"on", true}, {"paired", false}}}});
    // The identity read at sign-in is over a minute old, so the send reads it again.
    now = now.addSecs(61);
    EXPECT_EQ(failure(file(QStringLiteral("a.txt"), "bytes")), E2ESync::Failure::notPaired().message);
    // Without keys the client doesn't fall back to sending in the clear: neither the file nor the
    // record leaves.
    EXPECT_TRUE(requests(QStringLiteral("devices/files")).empty());
    EXPECT_TRUE(requests(QStringLiteral("devices/send")).empty());
}

TEST_F(RelayFakeSends, PairedKeysSealTheFileAndTheRecordEvenWithEncryptionOff)
{
    const QDateTime at = QDateTime::currentDateTimeUtc();
    E2E::Keyring keyring;
    // The result of adding is assigned back, and next(at) makes the epoch it adds. The keyring
    // must be complete before both devices' keys are made from it.
    keyring = keyring.adding(keyring.next(at));
    // Both devices get the same keyring, each under its own id, and that is what lets the phone
    // open what this client seals. The profile isn't set to encrypt here, so the stored keys alone
    // cause the sealing.
    pairKeys(*client().deviceID(), keyring, secrets);
    const E2ESync::Keys phoneKeys =
        E2ESync::Keys::make(*phone["device"]["public_id"].stringValue(), std::nullopt, keyring);

    const QByteArray pdf("%PDF-1.4 private");
    EXPECT_EQ(send(file(QStringLiteral("report.pdf"), pdf)), 1);

    const JSONArray uploads = requests(QStringLiteral("devices/files"));
    ASSERT_EQ(uploads.size(), 1u);
    // The site sees only a neutral name and type; the real ones travel inside the sealed record.
    EXPECT_EQ(uploads[0]["query"]["name"].stringValue(), QStringLiteral("file"));
    EXPECT_EQ(uploads[0]["headers"]["content-type"].stringValue(), QStringLiteral("application/octet-stream"));
    const JSONArray sends = requests(QStringLiteral("devices/send"));
    ASSERT_EQ(sends.size(), 1u);
    const QString record = sends[0]["body"].stringValue().value_or(QString());
    EXPECT_FALSE(record.contains(QStringLiteral("report.pdf"))) << "the name travels sealed";
    EXPECT_FALSE(record.contains(QStringLiteral("New note"))) << "the alert travels sealed";

    // The phone opens the event and, with the key it carries, the file.
    const std::vector<Relay::Event> events = phoneEvents();
    ASSERT_EQ(events.size(), 1u);
    // The phone's keys were never stored: they are handed straight to open, with the time the
    // epoch was made at.
    const E2ESync::Opened opened = E2ESync::open(events[0], phoneKeys, {}, at, true, false);
    ASSERT_TRUE(opened.value) << opened.dropped.toStdString();
    ASSERT_TRUE(opened.value->file);
    EXPECT_EQ(opened.value->file->name, QStringLiteral("report.pdf"));
    // The file has a key of its own, carried in the sealed event, and downloadFile needs it to
    // open the bytes.
    EXPECT_TRUE(opened.value->file->key);
    const DeviceFiles::File received = *opened.value->file;
    EXPECT_EQ(TestLoop::wait(client().downloadFile(DeviceFiles::downloadPath(received), received), 30000), pdf);

    // Bytes altered on the site fail to open.
    const E2ESync::FileSeal other = E2ESync::sealFile("other bytes", QStringLiteral("x"), QStringLiteral("text/plain"));
    const HTTPAnswer upload = relay->request("POST", QStringLiteral("devices/files?app_id=notes&name=file"),
                                             *phone["token"].stringValue(), other.sealed);
    DeviceFiles::File swapped = received;
    swapped.id = *JSONValue::parse(upload.body)->operator[]("id").stringValue();
    EXPECT_THROW(TestLoop::wait(client().downloadFile(DeviceFiles::downloadPath(swapped), swapped), 30000),
                 E2E::Failure);
}

} // namespace
} // namespace merrowby
