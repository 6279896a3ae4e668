// The kept-file transport of the relay client: a pass on one program puts a kept file on the
// fake relay and a pass on another brings it down; each member's request and its failures.

#include "app/relay/RelayClient.h"
#include "core/store/Bundles.h"
#include "core/store/KeptFiles.h"
#include "tests/app/relay/FakeRelay.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

class RelayFakeKept : public FakeRelayTest {
protected:
    // A file that can't be opened reads as empty, so a comparison with the expected bytes fails
    // instead of the test crashing.
    QByteArray read(const QString& path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // Keeps only the kept-file requests, in the order they came, so sign-in and other traffic
    // don't disturb counts or indexes.
    JSONArray requests()
    {
        JSONArray found;
        for (const JSONValue& entry : relay->log())
            if (entry["path"].stringValue().value_or(QString()).startsWith(QStringLiteral("devices/kept")))
                found.push_back(entry);
        return found;
    }
};

TEST_F(RelayFakeKept, AFileKeptOnOneProgramReachesAnother)
{
    signIn();
    // Declared before the laptop client that is given these keys, so they are destroyed after it.
    const Secrets laptopKeys = Secrets::memory();
    const std::unique_ptr<RelayClient> laptop = another(QStringLiteral("Laptop"), laptopKeys);
    signIn(*laptop);

    // Big enough for more than one chunk.
    QByteArray bytes;
    // Running numbers make the content differ from place to place, so chunks joined in the wrong
    // order or repeated would show in the final comparison. The size ends just past chunkSize +
    // 1000.
    for (int index = 0; bytes.size() < KeptSync::chunkSize + 1000; ++index)
        bytes += QByteArray::number(index) + ' ';
    const QString source = folder.filePath(QStringLiteral("photo.jpg"));
    {
        QFile out(source);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    const QString here = folder.filePath(QStringLiteral("desk-files"));
    const QString there = folder.filePath(QStringLiteral("laptop-files"));
    // The value stands for the file in both passes: the desk uploads what it refers to, and the
    // laptop has only this value to find the file by.
    const JSONValue value = KeptFiles::keep(source, here, true);

    const KeptSync::Pass up =
        TestLoop::wait(KeptSync::pass({value}, here, true, false, client().keptTransport()), 60000);
    EXPECT_TRUE(up.failures.isEmpty()) << up.failures.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(up.uploaded, 1);
    const JSONValue kept = relay->state()["kept"];
    ASSERT_EQ(kept.arrayValue()->size(), 1u);
    // A little over chunkSize + 1000 bytes makes one full chunk and a short second one, hence 2.
    EXPECT_EQ((*kept.arrayValue())[0]["count"].intValue(), 2);
    // Chunks go up as octet streams; the site sees only sealed bytes.
    for (const JSONValue& request : requests())
        if (request["method"].stringValue() == QStringLiteral("PUT")) {
            EXPECT_EQ(request["headers"]["content-type"].stringValue(), QStringLiteral("application/octet-stream"));
            EXPECT_EQ(request["headers"]["authorization"].stringValue(), QStringLiteral("Bearer ") + token());
        }

    // The two flags are the reverse of the first pass, and the folder starts without the file, so
    // the bytes can only come from the relay.
    const KeptSync::Pass down =
        TestLoop::wait(KeptSync::pass({value}, there, false, true, laptop->keptTransport()), 60000);
    EXPECT_TRUE(down.failures.isEmpty()) << down.failures.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(down.downloaded, 1);
    // The same value resolves against the laptop's own folder, so it isn't tied to the place where
    // the file was first kept.
    const std::optional<QString> arrived = KeptFiles::resolve(KeptFiles::path(value), there);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(read(*arrived), bytes);
}

TEST_F(RelayFakeKept, EachMemberIsOneRequestWhoseAnswerItPassesOrDrops)
{
    signIn();
    relay->clearLog();
    const KeptSync::Transport transport = client().keptTransport();
    const QString chunk = QStringLiteral("devices/kept/f_abcdefghijklmnopqrst/0?count=1");
    const QString file = QStringLiteral("devices/kept/f_abcdefghijklmnopqrst");

    // put and remove succeed whatever the body; get and post give the body unread.
    relay->fail(QStringLiteral("PUT"), QStringLiteral("devices/kept/*"), {{"status", 200}, {"body", "not json"}});
    // The answer isn't JSON, so this wait would throw if put tried to parse it.
    TestLoop::wait(transport.put(chunk, "sealed"), 30000);
    relay->fail(QStringLiteral("DELETE"), QStringLiteral("devices/kept/*"), {{"status", 204}});
    TestLoop::wait(transport.remove(file), 30000);
    relay->fail(QStringLiteral("GET"), QStringLiteral("devices/kept/*"), {{"status", 200}, {"body", "raw \x01 bytes"}});
    // The control byte must come through unchanged. The space after \x01 also ends the escape; a b
    // directly behind it would be read as another hex digit.
    EXPECT_EQ(TestLoop::wait(transport.get(file), 30000), QByteArray("raw \x01 bytes"));
    relay->fail(QStringLiteral("POST"), QStringLiteral("devices/kept/*"), {{"status", 200}, {"body", "{oops"}});
    // The broken JSON comes back as it is: making sense of the answer is left to the caller.
    EXPECT_EQ(TestLoop::wait(transport.post(QStringLiteral("devices/kept/check"), R"({"ids":[]})"), 30000),
              QByteArray("{oops"));

    const JSONArray log = requests();
    // Has to be fatal, since the loop below indexes the log by position and relies on the order of
    // the four calls.
    ASSERT_EQ(log.size(), 4u);
    const std::vector<std::pair<QString, QString>> expected = {
        {"PUT", "application/octet-stream"}, {"DELETE", {}}, {"GET", {}}, {"POST", "application/json"}};
    for (size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(log[index]["method"].stringValue(), expected[index].first);
        // A missing header counts as an empty string, which is how DELETE and GET are expected to
        // carry no content type.
        EXPECT_EQ(log[index]["headers"]["content-type"].stringValue().value_or(QString()), expected[index].second);
    }
    // The count travels in the query, which the relay logs apart from the path.
    EXPECT_EQ(log[0]["query"]["count"].stringValue(), QStringLiteral("1"));

    // A refusal reaches the pass as the request builder words it.
    relay->fail(QStringLiteral("GET"), QStringLiteral("devices/kept/*"), {{"status", 404}});
    EXPECT_THROW(TestLoop::wait(transport.get(file), 30000), Bundles::Failure);
}

TEST_F(RelayFakeKept, WithoutATokenOrAClientEveryMemberFailsAtOnce)
{
    // Taken once, without any sign-in, and kept for both rounds: in the first its client exists
    // but has no token, in the second restart has replaced that client.
    KeptSync::Transport transport = client().keptTransport();
    const QString file = QStringLiteral("devices/kept/f_abcdefghijklmnopqrst");
    for (int round = 0; round < 2; ++round) {
        // Generic because the members return tasks of different types. It turns the outcome into
        // text, so a call that wrongly succeeds shows up as "no failure" in the comparison.
        const auto fails = [](auto task) {
            try {
                TestLoop::wait(std::move(task), 30000);
            } catch (const Bundles::Failure& failure) {
                return failure.message;
            }
            return QStringLiteral("no failure");
        };
        EXPECT_EQ(fails(transport.put(file + QStringLiteral("/0?count=1"), "x")), RelayClient::notConnectedText);
        EXPECT_EQ(fails(transport.get(file)), RelayClient::notConnectedText);
        EXPECT_EQ(fails(transport.remove(file)), RelayClient::notConnectedText);
        EXPECT_EQ(fails(transport.post(QStringLiteral("devices/kept/check"), "{}")), RelayClient::notConnectedText);
        // Then the same for a transport that outlived its client.
        restart();
    }
    // Looks at the whole log, which this test never clears, so failing at once also means that no
    // request of any kind was sent.
    EXPECT_TRUE(relay->log().empty());
}

} // namespace
} // namespace merrowby
