// No key, secret or sealed value reaches a log line, the activity log or a failure's text while
// keys are made, stored and read, values sealed and events opened or dropped.

#include "core/grants/EventLog.h"
#include "core/messaging/E2ESync.h"

#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

namespace merrowby {
namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1772357400, Qt::UTC);

// Qt calls the message handler on whichever thread logs, so appending to the shared text needs the
// lock.
std::mutex heardLock;
QString heard;

void hear(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // Messages of every type are kept, each on its own line, and none are passed on to the usual
    // output.
    std::lock_guard<std::mutex> hold(heardLock);
    heard += message + u'\n';
}

// Every form a secret could be written in: its bytes in base64url, base64 and hex.
QStringList forms(const QByteArray& bytes)
{
    // The search minds case and toHex writes lower case, so the upper-case form is listed as well.
    return {E2E::b64(bytes), QString::fromLatin1(bytes.toBase64()), QString::fromLatin1(bytes.toHex()),
            QString::fromLatin1(bytes.toHex().toUpper())};
}

TEST(E2ESecretsTest, NoKeyOrSealedValueReachesALogOrAFailure)
{
    // The steps run in order: listen to Qt's log, make and store keys, seal and open a message and
    // a file, log two drops, provoke four failures, then search all the collected text for each
    // secret. The handler must be in place before the first key is made.
    QTemporaryDir dir;
    const EventLog events(dir.filePath("events"));
    // Turns on categories that are silent by default, so a secret in a debug line would be heard
    // too.
    QLoggingCategory::setFilterRules(QStringLiteral("*=true"));
    const QtMessageHandler before = qInstallMessageHandler(hear);
    QStringList texts; // what failures said

    const Secrets store = Secrets::memory();
    const E2ESync::Keys fresh = E2ESync::deviceKeys(store, "site.example", "dev_7k2m9q");
    E2E::Keyring keyring;
    // adding returns a new keyring and leaves the old one as it was, so the result is assigned
    // back.
    keyring = keyring.adding(keyring.next(now));
    E2ESync::Keys keys = fresh;
    keys.keyring = keyring;
    E2ESync::save(keys, store, "site.example");
    // Reading back what was just saved brings the stored form into the test, and these are the
    // keys that open the event below.
    const E2ESync::Keys read = E2ESync::deviceKeys(store, "site.example", "dev_7k2m9q");
    // A second device with the same keyring: its messages open on the first one because both hold
    // the same epoch.
    const E2ESync::Keys sender = E2ESync::Keys::make("dev_abcdef", std::nullopt, keyring);

    const QString secretValue = QStringLiteral("the-sealed-value-7781");
    const E2ESync::FileSeal file = E2ESync::sealFile(QByteArray("file body"), "f.txt", "text/plain");
    const E2ESync::SealedFile entry = file.entry("01KJMBQDE0FILEFILEFILEFILE");
    const QString msgID = E2ESync::newMsgID(now);
    const QByteArray record = E2ESync::sendBody(sender, "com.a", "in", JSONValue(secretValue), QStringLiteral("x"),
                                                entry, std::nullopt, msgID, std::nullopt, 0, now);
    Relay::Event event;
    event.appID = "com.a";
    event.inbox = "in";
    event.fromID = "dev_abcdef";
    event.msgID = msgID;
    // The record's body member is the sealed envelope, and that alone is the payload the receiving
    // device opens.
    event.payload = JSONValue::parse(record)->member("body")->stringValue()->toUtf8();
    const E2ESync::Opened opened = E2ESync::open(event, read, {}, now, true, false);
    ASSERT_TRUE(opened.value);
    EXPECT_EQ(E2ESync::openFile(file.sealed, *opened.value->file), QByteArray("file body"));

    // Drops as the relay client logs them: the reason and the sender's id.
    Relay::Event tampered = event;
    // Flips the lowest bit of one character near the end, so the envelope no longer opens.
    tampered.payload[tampered.payload.size() - 10] ^= 1;
    Relay::Event foreign = event;
    // The sender's id is part of the associated data, so an untouched envelope doesn't open under
    // another id.
    foreign.fromID = "dev_222222";
    for (const Relay::Event& bad : {tampered, foreign}) {
        const E2ESync::Opened dropped = E2ESync::open(bad, read, {}, now, true, false);
        events.append("device.undecryptable", bad.appID, std::nullopt,
                      JSONValue{{"reason", dropped.dropped}, {"from", *bad.fromID}}, std::nullopt, now);
    }
    // Gathers what each failure says. A call that doesn't throw fails the test, because its text
    // would go unsearched.
    const auto failing = [&](const std::function<void()>& run) {
        try {
            run();
            ADD_FAILURE() << "no failure";
        } catch (const std::exception& failure) {
            texts.append(QString::fromUtf8(failure.what()));
        }
    };
    // Four refusals: keys without an epoch, a bar in the app id, a file opened with a wrong
    // 32-byte key, and a store whose entry can't be read. The last must throw and not count as an
    // empty store, which would bring new device keys.
    failing([&] { E2ESync::sendBody(fresh, "com.a", "in", JSONValue(secretValue), {}, {}, {}, msgID, {}, 0, now); });
    failing([&] { E2ESync::sendBody(keys, "com.a|b", "in", JSONValue(secretValue), {}, {}, {}, msgID, {}, 0, now); });
    failing([&] { E2ESync::openFile(file.sealed, DeviceFiles::File{"i", "n", "t", 1, QByteArray(32, 'w')}); });
    Secrets locked = store;
    locked.lookup = [](const QString&) { return Secrets::KeychainValue{Secrets::KeychainValue::Kind::unreadable, {}}; };
    failing([&] { E2ESync::deviceKeys(locked, "site.example", "dev_7k2m9q"); });
    // The handler goes back before the log files are read, so text from the search itself isn't
    // collected.
    qInstallMessageHandler(before);
    QLoggingCategory::setFilterRules(QString());

    QString logged;
    QDirIterator files(events.directory, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile day(files.next());
        ASSERT_TRUE(day.open(QIODevice::ReadOnly));
        logged += QString::fromUtf8(day.readAll());
    }
    // Without this check an empty log would pass the search below for nothing.
    EXPECT_TRUE(logged.contains("device.undecryptable")) << "the drops were logged";
    const QString everything = heard + logged + texts.join(u'\n');

    QStringList secrets{secretValue, read.deviceKey};
    // Keys are kept as base64url text, so they are decoded to bytes first and then written out in
    // each form. The body subkey is searched for too, since it would open messages without the
    // epoch key.
    secrets += forms(*E2E::unb64(read.deviceKey));
    secrets += forms(*E2E::unb64(keyring.epochs[0].key));
    secrets += forms(E2E::subkey(*keyring.key(keyring.epochs[0].epoch), E2E::Purpose::Body).bytes().toByteArray());
    secrets += forms(*E2E::unb64(entry.key));
    // The message on a mismatch shows six characters at most, so a failing test doesn't write out
    // a whole key.
    for (const QString& secret : secrets)
        EXPECT_FALSE(everything.contains(secret))
            << "a secret was written out: " << secret.left(6).toStdString() << "…";
}

} // namespace
} // namespace merrowby
