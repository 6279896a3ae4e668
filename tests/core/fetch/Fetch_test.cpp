/*
 * Runs fetch declarations against a local HTTPS peer and checks the values, failures and requests
 * that result. Each test goes through the fixture's fetch or failure helper, which builds a
 * context from a session and the test's own access object, so connections and hosts a test adds
 * there decide what its later fetches may do. Tests of redirects and certificates also use
 * RedirectGuard and HTTPSession directly. The last two tests need no peer: they check the guard's
 * decisions and the wording of errors.
 */
#include "core/fetch/Fetch.h"
#include "core/network/HTTPSession.h"
#include "core/network/RedirectGuard.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/fetch/Peer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

// The peer is started once and shared by the whole suite, while the access object is made anew for
// each test, because gtest builds a new fixture every time. Permissions and connections added in
// one test therefore don't reach the next.
class FetchPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer = new Peer(); }
    static void TearDownTestSuite()
    {
        delete peer;
        peer = nullptr;
    }
    // A fatal failure in SetUp keeps the test's body from running, so a peer that isn't ready
    // gives one clear message instead of a row of connection errors.
    void SetUp() override { ASSERT_TRUE(peer->ready()) << "the local HTTPS peer didn't start"; }

    Fetch::Outcome fetch(const JSONValue& declaration, std::optional<QString> etag = std::nullopt,
                         std::shared_ptr<HTTPSession> session = nullptr)
    {
        // Without a session of its own a call uses the peer's, whose certificate checks succeed
        // against the peer. Passing another one is how a test gets a TLS error.
        FetchContext context{session ? session : peer->session(), access, std::nullopt, {}};
        return TestLoop::run([&] { return Fetch::run(declaration, Scope(), subject, etag, context); });
    }
    // Turns the outcome into a text that can be compared. A refused grant gets the prefix "denied:
    // ", which tells it from a fetch that was tried and failed. Other exceptions pass through and
    // fail the test.
    QString failure(const JSONValue& declaration, std::shared_ptr<HTTPSession> session = nullptr)
    {
        try {
            fetch(declaration, std::nullopt, session);
        } catch (const Fetch::Failure& error) {
            return error.message;
        } catch (const GrantDenied& error) {
            return QStringLiteral("denied: ") + error.message;
        }
        return QStringLiteral("no failure");
    }

    static Peer* peer;
    std::shared_ptr<TestAccess> access = std::make_shared<TestAccess>();
    GrantSubject subject{QStringLiteral("app"), {}, {}, std::nullopt, std::nullopt};
};

Peer* FetchPeer::peer = nullptr;

TEST_F(FetchPeer, AnswersAreParsedSelectedAndRevalidatedByETag)
{
    const Fetch::Outcome first = fetch({{"fetch", peer->url("/json")}});
    EXPECT_EQ(first.value["name"], JSONValue("peer"));
    // The quotes belong to the entity tag, and the tag goes back unchanged in the fetch below that
    // expects "not modified".
    EXPECT_EQ(first.etag, QStringLiteral("\"v1\""));
    EXPECT_EQ(fetch({{"fetch", peer->url("/json")}, {"select", "items.1"}}).value, JSONValue(2));
    EXPECT_TRUE(fetch({{"fetch", peer->url("/json")}}, first.etag).isNotModified());
    // Without an entity tag a 304 is just another status.
    EXPECT_EQ(failure({{"fetch", peer->url("/status/304")}}), QStringLiteral("HTTP 304 from 127.0.0.1"));
    EXPECT_EQ(fetch({{"fetch", peer->url("/text")}, {"parse", "text"}}).value, JSONValue("hello"));
}

TEST_F(FetchPeer, RequestCarriesMethodHeadersAndBodyAsDeclared)
{
    // The header's value is also the connection's secret, so a peer that echoes its headers would
    // hand the secret back. The masking check at the end of this test depends on that.
    access->connections.insert(
        "svc", ConnectionKey{{{"X-Key", "conn-secret"}}, QPair<QString, QString>("k", "qv"), "conn-secret"});
    struct Case {
        const char* name;
        JSONValue declaration;
        const char* method;
        QString contentType; // "-" for none
        QString body;
    };
    const QString echo = peer->url("/echo");
    // A content type is added only for a body given as JSON, and only if the declaration has none.
    // The object {"a": 1} goes out as compact JSON with application/json, while a string goes out
    // as it stands without a type. The method keeps its case.
    const std::vector<Case> cases{
        {"lower-case method, body on GET",
         {{"fetch", echo}, {"method", "post"}, {"body", "plain"}},
         "post",
         "-",
         "plain"},
        {"object body",
         {{"fetch", echo}, {"method", "PUT"}, {"body", JSONValue{{"a", 1}}}},
         "PUT",
         "application/json",
         "{\"a\":1}"},
        {"user content type kept",
         {{"fetch", echo},
          {"method", "POST"},
          {"headers", JSONValue{{"content-type", "text/x-mine"}}},
          {"body", JSONValue::array({1})}},
         "POST",
         "text/x-mine",
         "[1]"},
        {"string body has no type", {{"fetch", echo}, {"method", "POST"}, {"body", "a=b"}}, "POST", "-", "a=b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JSONValue seen = fetch(c.declaration).value;
        EXPECT_EQ(seen["method"], JSONValue(c.method));
        // The peer's answer lists header names in lower case. A header that wasn't sent reads as
        // null, which is what "-" stands for in the table.
        EXPECT_EQ(seen["headers"]["content-type"], c.contentType == u"-" ? JSONValue() : JSONValue(c.contentType));
        EXPECT_EQ(seen["body"], JSONValue(c.body));
    }

    // The connection's header wins over the document's, its query item follows the URL's own,
    // and its secret never comes back.
    const JSONValue seen =
        fetch({{"fetch", peer->url("/echo?a=1")}, {"auth", "svc"}, {"headers", JSONValue{{"X-Key", "mine"}}}}).value;
    // Four bullets replace the secret in the echoed value. They also show which header won, since
    // the document's "mine" is no secret and would have come back readable.
    EXPECT_EQ(seen["headers"]["x-key"], JSONValue(QString::fromUtf8("\u2022\u2022\u2022\u2022")));
    EXPECT_EQ(seen["query"], JSONValue("a=1&k=qv"));
}

TEST_F(FetchPeer, KeysTravelOnlyEncryptedOrToTheLocalNetwork)
{
    access->connections.insert("svc", ConnectionKey{{{"X-Key", "conn-secret"}}, std::nullopt, "conn-secret"});
    // The host needs a permission first, or the second fetch would be denied for that and say
    // nothing about the key.
    access->hosts.insert("printer.local");
    // Plain http to the loopback address is not the local network; nothing is sent.
    EXPECT_EQ(failure({{"fetch", "http://127.0.0.1:1/"}, {"auth", "svc"}}),
              "denied: A key is sent only over https, or over http to a host of the local network, not to "
              "http://127.0.0.1:1/");
    // To a local host the request goes out (and finds nothing listening here).
    EXPECT_EQ(failure({{"fetch", "http://printer.local:1/"}, {"auth", "svc"}, {"timeout", 1}}).startsWith("denied"),
              false);
}

TEST_F(FetchPeer, BodiesPastTheCapAreNotKept)
{
    // The cap is 2 * 1024 * 1024 = 2097152 bytes. A body of exactly that size is kept, and one
    // byte more is replaced by this text without making the fetch fail.
    const QString over = QStringLiteral("(body over 2 MB, not kept)");
    const JSONValue exact = fetch({{"fetch", peer->url("/size/2097152")}}).value;
    // A value that isn't a string counts as empty here, so it fails the size check instead of
    // dereferencing an empty optional.
    EXPECT_EQ(exact.stringValue().value_or(QString()).size(), 2097150);
    EXPECT_EQ(fetch({{"fetch", peer->url("/size/2097153")}}).value, JSONValue(over));
    const JSONValue raw = fetch({{"fetch", peer->url("/size/2097153")}, {"raw", true}}).value;
    EXPECT_EQ(raw["status"], JSONValue(200));
    EXPECT_EQ(raw["body"], JSONValue(over));
}

TEST_F(FetchPeer, FailuresAreWordedAndRawModeReportsThem)
{
    // Nothing listens on port 1.
    const QString nowhere = QStringLiteral("https://127.0.0.1:1/");

    // A null session means the peer's own, through the default in the fetch helper.
    struct Case {
        const char* name;
        JSONValue declaration;
        QString message;
        std::shared_ptr<HTTPSession> session;
    };
    // Seventeen redirects are one past the limit; the redirect test below follows sixteen. A
    // redirect whose target isn't a valid address is not followed, so its 302 is reported like any
    // other status. A header with a line break is refused before sending, as it could otherwise
    // add a header of its own.
    const std::vector<Case> cases{
        {"status", {{"fetch", peer->url("/status/500")}}, "HTTP 500 from 127.0.0.1", nullptr},
        {"refused connection", {{"fetch", nowhere}}, "Couldn't connect", nullptr},
        {"slow body", {{"fetch", peer->url("/slow?seconds=3")}, {"timeout", 1}}, "Timed out", nullptr},
        {"untrusted certificate", {{"fetch", peer->url("/json")}}, "TLS error", std::make_shared<HTTPSession>()},
        {"redirect loop", {{"fetch", peer->url("/loop")}}, "Too many redirects", nullptr},
        {"seventeen redirects", {{"fetch", peer->url("/chain?n=17")}}, "Too many redirects", nullptr},
        {"redirect to no address",
         {{"fetch", peer->url("/redirect?to=http%3A%2F%2F%5B%3A%3A1")}},
         "HTTP 302 from 127.0.0.1",
         nullptr},
        {"no address", {{"method", "GET"}}, "denied: The address to fetch is empty", nullptr},
        {"line break in a header",
         {{"fetch", peer->url("/echo")}, {"headers", JSONValue{{"X-A", "a\r\nX-Injected: 1"}}}},
         "The header X-A holds a line break, so the request wasn't sent",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure(c.declaration, c.session), c.message);
    }

    // A length announced far past what comes is not taken at its word.
    HTTPRequest liar;
    // Sent through the session itself, since a fetch would turn the TransportError into a worded
    // failure.
    liar.url = QUrl(peer->url("/liar"));
    RedirectGuard none([](const QUrl&) { return false; });
    const std::shared_ptr<HTTPSession> session = peer->session();
    EXPECT_THROW(TestLoop::run([&] { return session->send(liar, none); }), TransportError);

    // In raw mode a 500 is an answer, not a failure, and select is left out: the body still has
    // its own "status" field, which selecting "x" would have lost.
    const JSONValue answer = fetch({{"fetch", peer->url("/status/500")}, {"raw", true}, {"select", "x"}}).value;
    EXPECT_EQ(answer["status"], JSONValue(500));
    EXPECT_EQ(answer["body"]["status"], JSONValue(500));
    EXPECT_TRUE(answer["ms"].isNumber());
    const JSONValue lost = fetch({{"fetch", nowhere}, {"raw", true}}).value;
    // Status 0 marks a request that got no answer at all; the reason is then in "error" and the
    // body is null.
    EXPECT_EQ(lost["status"], JSONValue(0));
    EXPECT_EQ(lost["body"], JSONValue());
    EXPECT_EQ(lost["error"], JSONValue("Couldn't connect"));
}

// An extra trust file named by SSL_CERT_FILE, as OpenSSL's own programs take it, is trusted by
// the sessions made while it is set, beside the system's authorities; a name that holds no
// certificate, or none at all, leaves a session trusting only those.
TEST_F(FetchPeer, SessionsTrustTheAuthoritiesOfTheCertificateFileTheEnvironmentNames)
{
    QTemporaryDir folder;
    const QString caFile = folder.filePath(QStringLiteral("extra.pem"));
    const QString notPEM = folder.filePath(QStringLiteral("not.pem"));
    // Each file is closed at the end of its round, so its bytes are written out before a session
    // reads it. A failed ASSERT returns here before the environment has been changed.
    for (const auto& [path, bytes] : {std::pair{caFile, peer->authority()}, std::pair{notPEM, QByteArray("nothing")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    struct Case {
        const char* name;
        std::optional<QString> certFile;
        bool trusted;
    };
    const std::vector<Case> cases{
        {"the peer's authority", caFile, true},
        {"a file without certificates", notPEM, false},
        {"a file that isn't there", folder.filePath(QStringLiteral("gone.pem")), false},
        {"no variable", std::nullopt, false},
    };
    // The variable belongs to the whole process, so its value is kept and put back for the tests
    // that run later.
    const QByteArray before = qgetenv("SSL_CERT_FILE");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.certFile)
            qputenv("SSL_CERT_FILE", c.certFile->toLocal8Bit());
        else
            qunsetenv("SSL_CERT_FILE");
        // Made inside the loop, after the variable is set, because a session takes its authorities
        // from the environment at the time it is made. One session shared by all rows would keep
        // the first row's trust.
        HTTPSession session;
        RedirectGuard guard([](const QUrl&) { return false; });
        HTTPRequest request;
        request.url = QUrl(peer->url(QStringLiteral("/json")));
        // Stays empty when send throws, and an empty optional is not equal to 200, so an untrusted
        // peer compares as false.
        std::optional<int> status;
        try {
            status = TestLoop::run([&] { return session.send(request, guard); }).status;
        } catch (const TransportError& error) {
            // Only a TLS error shows missing trust; a refused connection or a timeout would also
            // leave the status empty.
            EXPECT_EQ(error.kind, TransportError::Kind::tls) << qPrintable(error.message);
        }
        EXPECT_EQ(status == 200, c.trusted);
    }
    // A null value means the variable was not set, so it is removed again instead of being left
    // behind empty.
    if (before.isNull())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", before);
}

TEST_F(FetchPeer, RedirectsFollowOnlyWhereTheAppAndItsKeyMayGo)
{
    access->connections.insert("svc", ConnectionKey{{{"X-Key", "conn-secret"}}, std::nullopt, "conn-secret"});
    // The target is percent-encoded so that a "?" or "&" in it stays part of the "to" item instead
    // of ending it.
    auto via = [&](const QString& target) {
        return peer->url("/redirect?to=") + QString::fromLatin1(QUrl::toPercentEncoding(target));
    };
    // Both addresses lead to the same peer. One differs from the usual origin by its port, the
    // other by the name of its host, which is enough to make it another origin.
    const QString otherPort = peer->url("/json", true);
    const QString otherHost = peer->url("/json", false, QStringLiteral("localhost"));
    const QString refused = QStringLiteral(
        "127.0.0.1 redirected to %1, which this fetch may not follow (another host, or one the app has no net: "
        "permission for)");

    // Sixteen redirects are the most that are followed.
    EXPECT_EQ(fetch({{"fetch", peer->url("/chain?n=16")}}).value["a"], JSONValue(1));
    // Same origin, with or without a key.
    EXPECT_EQ(fetch({{"fetch", via(peer->url("/json"))}, {"auth", "svc"}}).value["a"], JSONValue(1));
    // Another port: followed without a key, refused with one.
    EXPECT_EQ(fetch({{"fetch", via(otherPort)}}).value["a"], JSONValue(1));
    // The message names only the target's host, so for another port it is the same host that
    // redirected.
    EXPECT_EQ(failure({{"fetch", via(otherPort)}, {"auth", "svc"}}), refused.arg("127.0.0.1"));
    // A host the app has no permission for: refused, and the refusal is the check's.
    EXPECT_EQ(failure({{"fetch", via(otherHost)}}), refused.arg("localhost"));
    EXPECT_TRUE(access->refusals.contains(QStringLiteral("No net: permission covers localhost")));
    // The order matters: the refusals above need localhost to be without permission, and the
    // fetches below need it granted.
    access->hosts.insert("localhost");
    EXPECT_EQ(fetch({{"fetch", via(otherHost)}}).value["a"], JSONValue(1));
    // The permission is not enough once a key goes along, because the key stays with the origin it
    // was sent to.
    EXPECT_EQ(failure({{"fetch", via(otherHost)}, {"auth", "svc"}}), refused.arg("localhost"));
    // Raw mode turns the refusal into its failure object.
    EXPECT_EQ(fetch({{"fetch", via(otherHost)}, {"auth", "svc"}, {"raw", true}}).value["error"],
              JSONValue(refused.arg("localhost")));
}

// decide records each address it is asked about, as followed or as refused. The caller can read
// both afterwards, for example to name the refused host in a message.
TEST(RedirectGuard, KeepsWhatItFollowedAndWhatItRefused)
{
    RedirectGuard never([](const QUrl&) { return false; });
    EXPECT_FALSE(never.decide(QUrl("https://a/x")));
    EXPECT_EQ(never.refused(), QUrl("https://a/x"));
    EXPECT_TRUE(never.followed().isEmpty());

    RedirectGuard same = RedirectGuard::sameOrigin(QUrl("https://a.example/start"));
    // QUrl lower-cases the scheme and the host, so spelling them in capitals doesn't make another
    // origin.
    EXPECT_TRUE(same.decide(QUrl("https://A.example/one")));
    EXPECT_TRUE(same.decide(QUrl("HTTPS://a.example/two")));
    EXPECT_EQ(same.followed(), (QList<QUrl>{QUrl("https://A.example/one"), QUrl("HTTPS://a.example/two")}));
    EXPECT_FALSE(same.refused());

    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    for (const Case& c : std::vector<Case>{{"https://h/x", "https://h:8443/x", false},
                                           {"https://h/x", "http://h/x", false},
                                           {"https://h/x", "https://h:443/x", false},
                                           {"https://h:1/x", "https://h:1/y?q", true},
                                           {"https://h/x", "https://g/x", false}}) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(RedirectGuard::sameOrigin(QUrl(c.a), QUrl(c.b)), c.same);
    }

    const QUrl requested("https://h/x");
    EXPECT_FALSE(RedirectGuard::missed(requested, std::nullopt, {}));
    EXPECT_FALSE(RedirectGuard::missed(requested, QUrl("https://H/other"), {}));
    EXPECT_TRUE(RedirectGuard::missed(requested, QUrl("https://g/x"), {}));
    EXPECT_FALSE(RedirectGuard::missed(requested, QUrl("https://g/x"), {QUrl("https://g/y")}));
}

TEST(FetchMessage, NamesEachKindOfFailure)
{
    using K = TransportError::Kind;
    struct Case {
        K kind;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{K::timedOut, "Timed out"},
                                           {K::hostNotFound, "Host not found"},
                                           {K::cannotConnect, "Couldn't connect"},
                                           {K::offline, "Offline"},
                                           {K::connectionLost, "Connection lost"},
                                           {K::tls, "TLS error"},
                                           {K::other, "Something else."}}) {
        SCOPED_TRACE(c.text);
        // Every error carries the same text, but only the kind "other" shows it; the rest have
        // fixed words that ignore it.
        EXPECT_EQ(Fetch::message(TransportError(c.kind, QStringLiteral("Something else."))), QString(c.text));
    }
    EXPECT_EQ(Fetch::message(Fetch::Failure(QStringLiteral("HTTP 404 from h"))), QStringLiteral("HTTP 404 from h"));
    // An exception of any other standard kind is worded by its own what().
    EXPECT_EQ(Fetch::message(std::runtime_error("disk full")), QStringLiteral("disk full"));
}

} // namespace
} // namespace merrowby
