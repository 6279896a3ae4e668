/*
 * Checks how a site answer's status and JSON become a Failure, and what the HTTP caller really
 * puts on the wire. The table test goes through checked(), which calls checkStatus with no
 * network. The fixture tests build a caller with httpAPI, run it on the test loop through call()
 * and aim it at Site, a loopback server whose canned answers are queued before the call and whose
 * kept request bytes are read after it. refusal() turns a thrown Failure into a value, so a test
 * can compare it or see that none came.
 */
#include "core/messaging/E2ESite.h"
#include "core/network/HTTPSession.h"
#include "tests/core/async/TestLoop.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace merrowby {
namespace {

using E2ESync::Failure;

// A null json stands for an answer without JSON and becomes a default JSONValue. Nothing thrown
// gives nullopt, which is how the table spells "accepted".
std::optional<Failure> checked(int status, const char* json)
{
    try {
        E2ESync::checkStatus(status, json ? JSONValue::parse(QByteArray(json)).value() : JSONValue());
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

TEST(E2ESiteStatus, TurnsTheSitesRefusalsIntoOneSentenceAndAWord)
{
    // Shared by both 401 rows: the site's own "expired token" and "token" are replaced by this
    // sentence and "unauthorized".
    const QString unauthorized = QStringLiteral(
        "The site no longer knows this device (removed on its Devices page?). Connect again in Settings");
    // A 2xx passes even with a message in its JSON (299), while 199 and 0 fail. A 403 with
    // not_paired gives the fixed notPaired() failure, built without the site's text; another code
    // keeps the site's text and code. Message and code fall back separately: 409 with a code alone
    // gets "The site said HTTP 409" but keeps epoch_changed, and 404 with message 5 and code true
    // gets the status sentence and no reason, since neither is a string.
    const struct {
        int status;
        const char* json;
        std::optional<Failure> expected;
    } cases[] = {
        {200, nullptr, std::nullopt},
        {204, nullptr, std::nullopt},
        {299, R"({"message":"odd"})", std::nullopt},
        {403, R"({"code":"not_paired","message":"Pair first, says the site"})", Failure::notPaired()},
        {403, R"({"code":"plan","message":"Your plan has no devices"})",
         Failure(QStringLiteral("Your plan has no devices"), QStringLiteral("plan"))},
        {401, R"({"message":"expired token","code":"token"})", Failure(unauthorized, QStringLiteral("unauthorized"))},
        {401, nullptr, Failure(unauthorized, QStringLiteral("unauthorized"))},
        {409, R"({"code":"epoch_changed"})",
         Failure(QStringLiteral("The site said HTTP 409"), QStringLiteral("epoch_changed"))},
        {409, R"({"code":"epoch_changed","message":"Another device made epoch 4"})",
         Failure(QStringLiteral("Another device made epoch 4"), QStringLiteral("epoch_changed"))},
        {500, nullptr, Failure(QStringLiteral("The site said HTTP 500"), std::nullopt)},
        {404, R"({"message":5,"code":true})", Failure(QStringLiteral("The site said HTTP 404"), std::nullopt)},
        {0, nullptr, Failure(QStringLiteral("The site said HTTP 0"), std::nullopt)},
        {199, nullptr, Failure(QStringLiteral("The site said HTTP 199"), std::nullopt)},
    };
    // The status and JSON tell the rows apart when one fails. A null json is swapped for an empty
    // string because a null char pointer must not be streamed.
    for (const auto& each : cases)
        EXPECT_EQ(checked(each.status, each.json), each.expected) << each.status << " " << (each.json ? each.json : "");
}

// A loopback HTTP server that keeps each request's bytes and answers each with the next canned
// answer (the last one repeats).
class Site {
public:
    Site()
    {
        // Qt's sockets need an application and its event dispatcher, so this comes before
        // listening.
        TestLoop::ensureApp();
        // With no port named the system picks a free one, so suites running side by side don't
        // collide; base() reads it back.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One newConnection signal can cover several waiting connections, so they are drained
            // in a loop.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // A request may arrive in pieces over several readyRead signals. The handler's
                // copy of the pointer keeps the pieces together for as long as the connection
                // lives.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    // The blank line that ends the headers isn't here yet; the next readyRead
                    // tries again with more bytes.
                    if (end < 0)
                        return;
                    // Stays 0 without a Content-Length header, so a GET is complete at its blank
                    // line. The name is compared in lower case because header names ignore case;
                    // its 15 characters are cut off, and trimming drops the carriage return that
                    // splitting at the newline leaves.
                    qsizetype length = 0;
                    for (const QByteArray& line : buffer->left(end).split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    // The 4 is the blank line's own bytes: headers ending at 100 with a body of 2
                    // need 106 bytes before the request counts as whole.
                    if (buffer->size() < end + 4 + length)
                        return;
                    // Kept before the answer is written, so a test whose call has returned finds
                    // its request here.
                    requests.append(*buffer);
                    // With nothing queued the answer is an empty 204, which suits tests that look
                    // at the request alone.
                    const QByteArray answer = answers.isEmpty()    ? QByteArray("HTTP/1.1 204 No Content\r\n\r\n")
                                              : answers.size() > 1 ? answers.takeFirst()
                                                                   : answers.first();
                    socket->write(answer);
                    // Closes after the pending bytes are written. The next request then needs a
                    // new connection, so a buffer holds one request.
                    socket->disconnectFromHost();
                });
                // The sockets belong to the server and would otherwise pile up until it is
                // destroyed.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl base(const char* scheme = "http") const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(QLatin1String(scheme)).arg(m_server.serverPort()));
    }

    // The length is counted in bytes from the body, so large or odd bodies stay well framed. The
    // reason phrase is a filler; the tests read the number.
    static QByteArray answer(int status, const QByteArray& body, const QByteArray& type = "application/json")
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type
               + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    // Raw bytes, headers and body together, in the order the requests were completed.
    QList<QByteArray> requests;
    QList<QByteArray> answers;

private:
    // Declared last so that it is destroyed first: its handlers use the two lists above, which
    // must outlive it.
    QTcpServer m_server;
};

class E2ESiteCaller : public ::testing::Test {
protected:
    E2ESync::SiteAnswer call(const E2ESync::SiteCaller& caller, const QString& path, const QString& method,
                             std::optional<JSONValue> body = std::nullopt)
    {
        // The lambda may hold references because run comes back with the finished answer, while
        // the arguments are still alive.
        return TestLoop::run([&] { return caller(path, method, body); });
    }

    // Gives nullopt when the call returned an answer, whatever its status: the caller hands back a
    // 409 or 500 without throwing.
    std::optional<Failure> refusal(const E2ESync::SiteCaller& caller, const QString& path)
    {
        try {
            call(caller, path, QStringLiteral("GET"));
        } catch (const Failure& failure) {
            return failure;
        }
        return std::nullopt;
    }

    std::shared_ptr<HTTPSession> session = std::make_shared<HTTPSession>();
    Site site;
};

TEST_F(E2ESiteCaller, SendsTheTokenMethodAndSortedBodyAndHandsBackEveryStatus)
{
    site.answers = {Site::answer(409, R"({"code":"epoch_changed"})")};
    const auto caller = E2ESync::httpAPI(session, site.base(), QStringLiteral("tok-123"));
    const E2ESync::SiteAnswer answer =
        call(caller, QStringLiteral("devices/e2e/keys"), QStringLiteral("POST"),
             JSONValue{{QStringLiteral("roster_version"), 2}, {QStringLiteral("epoch"), 3}});
    // A refusal is an ordinary answer at this level; turning it into a Failure is left to
    // checkStatus.
    EXPECT_EQ(answer.status, 409);
    EXPECT_EQ(answer.json["code"].stringValue(), QStringLiteral("epoch_changed"));
    ASSERT_EQ(site.requests.size(), 1);
    const QByteArray request = site.requests[0];
    EXPECT_TRUE(request.startsWith("POST /devices/e2e/keys HTTP/1.1\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("Authorization: Bearer tok-123\r\n"));
    EXPECT_TRUE(request.contains("Accept: application/json\r\n"));
    EXPECT_TRUE(request.contains("Content-Type: application/json\r\n"));
    // The body was given with roster_version first and goes out with epoch first and no spaces, so
    // its bytes don't depend on the order in which a caller lists the members.
    EXPECT_TRUE(request.endsWith("\r\n\r\n{\"epoch\":3,\"roster_version\":2}")) << request.toStdString();
}

TEST_F(E2ESiteCaller, SendsNoBodyWithoutOneAndTwoBytesForTheEmptyObject)
{
    const auto caller = E2ESync::httpAPI(session, site.base(), QStringLiteral("t"));
    const E2ESync::SiteAnswer none = call(caller, QStringLiteral("devices/e2e/roster"), QStringLiteral("GET"));
    EXPECT_EQ(none.status, 204);
    EXPECT_TRUE(none.json.isNull());
    EXPECT_NO_THROW(E2ESync::checkStatus(none));
    // An empty object is still a body, unlike nullopt above: it is sent as {} with a Content-Type.
    call(caller, QStringLiteral("devices/e2e/paired"), QStringLiteral("POST"), JSONValue(JSONObject()));
    ASSERT_EQ(site.requests.size(), 2);
    // Lower-cased first, so the header would be found however it was spelled.
    EXPECT_FALSE(site.requests[0].toLower().contains("content-type"));
    EXPECT_TRUE(site.requests[0].endsWith("\r\n\r\n"));
    EXPECT_TRUE(site.requests[1].contains("Content-Type: application/json\r\n"));
    EXPECT_TRUE(site.requests[1].endsWith("\r\n\r\n{}"));
}

TEST_F(E2ESiteCaller, AnAnswerThatIsntJSONIsNullNotAFailure)
{
    site.answers = {Site::answer(500, "<html><body>Oops</body></html>", "text/html")};
    const auto caller = E2ESync::httpAPI(session, site.base(), QStringLiteral("t"));
    const E2ESync::SiteAnswer answer = call(caller, QStringLiteral("devices/me"), QStringLiteral("GET"));
    EXPECT_EQ(answer.status, 500);
    EXPECT_TRUE(answer.json.isNull());
    // Null JSON leads to the status sentence, so an HTML error page is reported by its status and
    // not as a parse error.
    EXPECT_EQ(checked(answer.status, nullptr), Failure(QStringLiteral("The site said HTTP 500"), std::nullopt));
}

TEST_F(E2ESiteCaller, AnAnswerPastTheCapFailsWithASentenceAndOneAtItIsRead)
{
    // {"blob":"xx..."} of exactly the cap, then one byte more.
    const auto document = [](qint64 size) {
        // The opening is 9 bytes and the closing 2, so a size of 20 gets 9 fillers. The same 11
        // bytes are subtracted from the cap below to get the blob's length.
        const QByteArray open = R"({"blob":")";
        return open + QByteArray(size - open.size() - 2, 'x') + "\"}";
    };
    // Order matters: the first call takes the answer of exactly the cap, the second the one a byte
    // longer.
    site.answers = {Site::answer(200, document(E2ESync::siteAnswerLimit)),
                    Site::answer(200, document(E2ESync::siteAnswerLimit + 1))};
    const auto caller = E2ESync::httpAPI(session, site.base(), QStringLiteral("t"));
    const E2ESync::SiteAnswer whole = call(caller, QStringLiteral("devices/e2e/roster"), QStringLiteral("GET"));
    EXPECT_EQ(whole.json["blob"].stringValue().value_or(QString()).size(), E2ESync::siteAnswerLimit - 11);
    // Read as no JSON, a roster this long would pass for an empty one.
    const std::optional<Failure> over = refusal(caller, QStringLiteral("devices/e2e/roster"));
    ASSERT_TRUE(over);
    EXPECT_EQ(over->message, QStringLiteral("The Merrowby site's answer was longer than 4 MB, so it wasn't read"));
    EXPECT_EQ(over->reason, QStringLiteral("answer_too_long"));
}

TEST_F(E2ESiteCaller, SendsNothingWithoutABaseATokenOrASecureAddress)
{
    const QUrl base = site.base();
    const Failure notConnected = E2ESync::notConnected();
    EXPECT_EQ(notConnected.message, QStringLiteral("This device isn't connected to the Merrowby site"));
    EXPECT_EQ(refusal(E2ESync::httpAPI(session, std::nullopt, QStringLiteral("t")), QStringLiteral("devices/me")),
              notConnected);
    EXPECT_EQ(refusal(E2ESync::httpAPI(session, base, std::nullopt), QStringLiteral("devices/me")), notConnected);
    // An empty token counts as no token; it must not go out as a bare Bearer header.
    EXPECT_EQ(refusal(E2ESync::httpAPI(session, base, QString()), QStringLiteral("devices/me")), notConnected);
    // A path that names another origin would carry the token there.
    const auto caller = E2ESync::httpAPI(session, base, QStringLiteral("t"));
    // One path keeps the scheme but changes the host, one changes both, and the last keeps scheme
    // and host but names port 1: the port is part of the origin too.
    for (const char* path : {"//example.com/devices/me", "https://example.com/devices/me", "http://127.0.0.1:1/x"})
        EXPECT_EQ(refusal(caller, QString::fromLatin1(path)), notConnected) << path;
    // Plain http reaches the loopback only; anywhere else the token would travel in the clear.
    const std::optional<Failure> insecure =
        refusal(E2ESync::httpAPI(session, QUrl(QStringLiteral("http://example.com/")), QStringLiteral("tok-secret")),
                QStringLiteral("devices/me"));
    ASSERT_TRUE(insecure);
    EXPECT_EQ(insecure->reason, QStringLiteral("insecure_site"));
    // A distinctive token makes this search mean something; "t" would match ordinary words.
    EXPECT_FALSE(insecure->message.contains(QStringLiteral("tok-secret")));
    // Covers the refusals above that were aimed at this server: they came before a request was
    // sent.
    EXPECT_TRUE(site.requests.isEmpty());
}

} // namespace
} // namespace merrowby
