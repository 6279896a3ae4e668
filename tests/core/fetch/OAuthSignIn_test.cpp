#include "core/fetch/OAuthSignIn.h"
#include "core/network/HTTPSession.h"
#include "core/network/RedirectGuard.h"
#include "core/network/Relay.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/fetch/Peer.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

OAuth::Provider provider(const QString& authorize = QStringLiteral("https://auth.example/authorize"))
{
    OAuth::Provider p;
    p.key = "tracker";
    p.name = "Tracker";
    p.authorize = QUrl(authorize);
    p.token = QUrl("https://auth.example/token");
    p.clientID = "client";
    p.hosts = {"127.0.0.1"};
    p.redirect = "app";
    return p;
}

OAuth::Pending pending()
{
    int n = 0;
    return OAuth::begin(provider(), "app", [&] { return QString(++n == 1 ? "the-state" : "the-verifier"); });
}

TEST(OAuthSignIn, AuthorizeAddressKeepsForeignItemsAndAddsItsOwnInOrder)
{
    OAuth::Provider p = provider("https://auth.example/a?prompt=login&scope=x&client_id=y&=z#frag");
    p.scope = "read+write";
    int n = 0;
    auto random = [&] { return QString(++n == 1 ? "s" : "v"); };
    EXPECT_EQ(OAuth::begin(p, "app", random).url.toString(QUrl::FullyEncoded),
              "https://auth.example/a?prompt=login&response_type=code&client_id=client&redirect_uri=merrowby%3A%2F%2F"
              "oauth%2Fcallback&scope=read%2Bwrite&state=s&code_challenge="
                  + Relay::challenge("v") + "&code_challenge_method=S256#frag");
    p.params = {{"prompt", "consent"}, {"access_type", "offline"}};
    n = 0;
    const QString query = OAuth::begin(p, "app", random).url.query(QUrl::FullyEncoded);
    EXPECT_FALSE(query.startsWith("prompt=login"));
    EXPECT_TRUE(query.endsWith("code_challenge_method=S256&access_type=offline&prompt=consent")) << query.toStdString();
}

TEST(OAuthSignIn, CallbacksAreCheckedBeforeTheirCode)
{
    const OAuth::Pending sign = pending();
    struct Case {
        const char* callback;
        const char* result; // the code, or the failure's message
    };
    const QString mismatch = "The sign-in reply didn't match this sign-in, so it was ignored. Try again";
    const std::vector<Case> cases{
        {"merrowby://oauth/callback?code=abc&state=the-state", "abc"},
        {"MERROWBY://OAUTH/callback?state=the-state&code=abc", "abc"},
        {"merrowby://oauth/callback/?code=abc&state=the-state", "That wasn't a sign-in reply for Merrowby"},
        {"other://oauth/callback?code=abc&state=the-state", "That wasn't a sign-in reply for Merrowby"},
        {"merrowby://oauth/callback", "That wasn't a sign-in reply for Merrowby"},
        {"merrowby://oauth/callback?code=abc&state=the-statf&error=x", "The sign-in reply didn't match this sign-in, "
                                                                       "so it was ignored. Try again"},
        {"merrowby://oauth/callback?code=abc",
         "The sign-in reply didn't match this sign-in, so it was ignored. Try again"},
        {"merrowby://oauth/callback?state=the-state&error=access_denied&error_description=no",
         "Tracker sign-in was cancelled"},
        {"merrowby://oauth/callback?state=the-state&error=server_error&error_description=down",
         "Tracker said server_error: down"},
        {"merrowby://oauth/callback?state=the-state&code=", "Tracker didn't send a sign-in code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callback);
        QString got;
        try {
            got = OAuth::code(QUrl(c.callback), sign);
        } catch (const OAuth::Failure& failure) {
            got = failure.message;
            EXPECT_FALSE(failure.status);
        }
        EXPECT_EQ(got, QString(c.result));
    }

    EXPECT_EQ(OAuth::reply(QUrl("merrowby://oauth/callback"), OAuth::SessionError{true, ""}).kind,
              OAuth::Reply::Kind::callback);
    EXPECT_EQ(OAuth::reply(std::nullopt, std::nullopt).message, "Couldn't sign in: no reply");
    EXPECT_EQ(OAuth::reply(std::nullopt, OAuth::SessionError{true, "x"}).kind, OAuth::Reply::Kind::cancelled);
    EXPECT_EQ(OAuth::reply(std::nullopt, OAuth::SessionError{false, "No network"}).message,
              "Couldn't sign in: No network");
}

TEST(OAuthSignIn, CallbacksAreTakenOnlyWhilePending)
{
    OAuth::PendingSignIns waiting;
    const QUrl callback("merrowby://oauth/callback?code=abc&state=the-state");
    EXPECT_FALSE(waiting.take(callback));
    waiting.add(pending());
    EXPECT_FALSE(waiting.take(QUrl("merrowby://oauth/callback?code=abc&state=the-statf")));
    const std::optional<OAuth::Pending> taken = waiting.take(callback);
    ASSERT_TRUE(taken);
    EXPECT_EQ(OAuth::code(callback, *taken), "abc");
    EXPECT_FALSE(waiting.take(callback)); // a replayed callback finds nothing
    waiting.add(pending());
    waiting.cancel("app", "tracker");
    EXPECT_TRUE(waiting.isEmpty());
}

TEST(OAuthSignIn, TokenAnswersInJSONOrFormEncoding)
{
    const auto json = OAuth::parseToken(R"({"access_token":"at","expires_in":3600,"token_type":""})", "c", "old", 100);
    ASSERT_TRUE(json);
    EXPECT_EQ(*json, (OAuth::Token{"at", "old", 3700, "c", ""}));
    EXPECT_EQ(OAuth::parseToken(R"({"access_token":"at","expires_in":"3600"})", "c", std::nullopt, 100)->expiresAt,
              3700);
    EXPECT_FALSE(OAuth::parseToken(R"({"access_token":"at","expires_in":"soon"})", "c", std::nullopt, 0)->expiresAt);
    const auto form = OAuth::parseToken("access_token=a%2Bb+c&token_type=bearer&refresh_token=r", "c", "old", 0);
    ASSERT_TRUE(form);
    EXPECT_EQ(*form, (OAuth::Token{"a+b c", "r", std::nullopt, "c", "bearer"}));
    EXPECT_FALSE(OAuth::parseToken(R"({"access_token":""})", "c", std::nullopt, 0));
    EXPECT_EQ(OAuth::account("app", provider()),
              "app/tracker/" + QCryptographicHash::hash("client", QCryptographicHash::Sha256).toHex().left(8));
}

// Sign-ins, bearer fetches and refreshes against the local peer's authorisation server.
class SignInPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer = new Peer(); }
    static void TearDownTestSuite()
    {
        delete peer;
        peer = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(peer->ready());
        p = provider(peer->url("/authorize"));
        p.token = QUrl(peer->url("/token"));
        access->providers.insert(p.key, p);
        subject.log = EventLog{logs.path()};
        context = FetchContext{peer->session(), access, tokens, [this] { return clock; }};
    }

    // Runs the whole browser round: the authorize address answers with a redirect to the
    // callback, which the sign-in then finishes.
    void signIn()
    {
        const OAuth::Pending sign = OAuth::begin(p, "app", Relay::newVerifier);
        RedirectGuard stop([](const QUrl&) { return false; });
        HTTPRequest request;
        request.url = sign.url;
        const HTTPAnswer answer = TestLoop::run([&] { return context.session->send(request, stop); });
        const QUrl callback = QUrl::fromEncoded(answer.header("Location").value_or(QByteArray()));
        TestLoop::run([&] { return OAuth::finish(callback, sign, subject, context); });
    }
    JSONValue counts()
    {
        FetchContext plain{peer->session(), access, std::nullopt, {}};
        return TestLoop::run([&] {
                   return Fetch::run(JSONValue{{"fetch", peer->url("/counts")}}, Scope(), subject, {}, plain);
               })
            .value;
    }
    Fetch::Outcome api(bool raw = false)
    {
        const JSONValue declaration{{"fetch", peer->url("/api")}, {"auth", "oauth:tracker"}, {"raw", raw}};
        return TestLoop::run([&] { return Fetch::run(declaration, Scope(), subject, {}, context); });
    }

    static Peer* peer;
    QTemporaryDir logs;
    OAuth::Provider p;
    std::shared_ptr<TestAccess> access = std::make_shared<TestAccess>();
    Secrets tokens = Secrets::memory({{"app/tracker/oldclient", "{}"}, {"other/tracker/x", "{}"}});
    GrantSubject subject{QStringLiteral("app"), {}, {}, std::nullopt, Origin::user()};
    FetchContext context;
    double clock = 1000;
};

Peer* SignInPeer::peer = nullptr;

TEST_F(SignInPeer, SignsInWithTheProofKeyAndUsesTheToken)
{
    signIn();
    const std::optional<OAuth::Token> token = OAuth::token(tokens, "app", p);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->expiresAt, 4600);
    EXPECT_TRUE(token->refreshToken);
    // The old client id's token is gone; another app's stays.
    EXPECT_FALSE(tokens.exists("app/tracker/oldclient"));
    EXPECT_TRUE(tokens.exists("other/tracker/x"));
    EXPECT_EQ(api().value["ok"], JSONValue(true));

    // A revoked access token: one refresh and one more request.
    const int before = int(counts()["refresh"].numberValue().value_or(-1));
    TestLoop::run([&] {
        return Fetch::run(JSONValue{{"fetch", peer->url("/revoke")}}, Scope(), subject, {}, context);
    });
    EXPECT_EQ(api().value["ok"], JSONValue(true));
    EXPECT_EQ(counts()["refresh"], JSONValue(before + 1));
    // The refresh answer brought no refresh token: the old one is kept.
    EXPECT_EQ(OAuth::token(tokens, "app", p)->refreshToken, token->refreshToken);
    EXPECT_NE(OAuth::token(tokens, "app", p)->accessToken, token->accessToken);
}

TEST_F(SignInPeer, FetchesAtOnceShareOneRefresh)
{
    signIn();
    clock = 4570; // 30 seconds before the expiry
    const int before = int(counts()["refresh"].numberValue().value_or(-1));
    const JSONValue declaration{{"fetch", peer->url("/api")}, {"auth", "oauth:tracker"}};
    const auto both = TestLoop::run([&]() -> QCoro::Task<QList<JSONValue>> {
        QCoro::Task<Fetch::Outcome> a = Fetch::run(declaration, Scope(), subject, {}, context);
        QCoro::Task<Fetch::Outcome> b = Fetch::run(declaration, Scope(), subject, {}, context);
        const Fetch::Outcome first = co_await std::move(a);
        const Fetch::Outcome second = co_await std::move(b);
        co_return QList<JSONValue>{first.value, second.value};
    });
    EXPECT_EQ(both[0]["ok"], JSONValue(true));
    EXPECT_EQ(both[1]["ok"], JSONValue(true));
    EXPECT_EQ(counts()["refresh"], JSONValue(before + 1));
    EXPECT_EQ(OAuth::Refresher::shared().running(), 0);
}

TEST_F(SignInPeer, RefusedRefreshDropsTheTokenAndAsksForASignIn)
{
    OAuth::save(OAuth::Token{"stale", "refresh-unknown", 900, p.clientID, "Bearer"}, tokens, "app", p);
    const QString needed = "Sign in with Tracker on the 'app' card first";
    try {
        api();
        ADD_FAILURE() << "no refusal";
    } catch (const GrantDenied& denied) {
        EXPECT_EQ(denied.message, needed);
        EXPECT_EQ(denied.permission, "oauth:tracker");
    }
    EXPECT_FALSE(OAuth::signedIn(tokens, "app", p));
    const std::vector<JSONValue> events = subject.log->read(QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["type"], JSONValue("oauth.refresh_failed"));
    // The refused refresh token never shows in a message.
    EXPECT_FALSE(access->refusals.join(' ').contains("refresh-unknown"));

    // A token that can't be refreshed and hasn't expired is used as it is: a second 401 is just
    // a status, and the token never shows in the message.
    OAuth::save(OAuth::Token{"unknown-token", std::nullopt, std::nullopt, p.clientID, std::nullopt}, tokens, "app", p);
    try {
        api();
        ADD_FAILURE() << "no failure";
    } catch (const Fetch::Failure& failure) {
        EXPECT_EQ(failure.message.toStdString(), "HTTP 401 from 127.0.0.1");
        EXPECT_EQ(failure.code, ErrorCode::Unauthorised);
    }
    EXPECT_TRUE(OAuth::signedIn(tokens, "app", p));
    tokens.remove(OAuth::account("app", p));

    // Without any token, the same refusal; with an expired token and no refresh token, too.
    EXPECT_THROW(api(), GrantDenied);
    OAuth::save(OAuth::Token{"stale", std::nullopt, 999, p.clientID, std::nullopt}, tokens, "app", p);
    EXPECT_THROW(api(), GrantDenied);
    EXPECT_FALSE(OAuth::signedIn(tokens, "app", p));
}

TEST_F(SignInPeer, TokenEndpointsFollowNoRedirectAndHideWhatTheyWereSent)
{
    p.token = QUrl(peer->url("/token-moved"));
    const OAuth::Pending sign = OAuth::begin(p, "app", Relay::newVerifier);
    const QUrl callback("merrowby://oauth/callback?code=secret-code&state=" + sign.state);
    try {
        TestLoop::run([&] { return OAuth::finish(callback, sign, subject, context); });
        ADD_FAILURE() << "no failure";
    } catch (const OAuth::Failure& failure) {
        EXPECT_EQ(failure.message, "Tracker refused the sign-in: HTTP 307");
        EXPECT_EQ(failure.status, 307);
    }
    // An unknown code is refused and echoed back by the peer; the message masks it.
    p.token = QUrl(peer->url("/token"));
    OAuth::Pending again = OAuth::begin(p, "app", Relay::newVerifier);
    try {
        TestLoop::run([&] {
            return OAuth::finish(QUrl("merrowby://oauth/callback?code=secret-code&state=" + again.state), again,
                                 subject, context);
        });
        ADD_FAILURE() << "no failure";
    } catch (const OAuth::Failure& failure) {
        EXPECT_EQ(failure.message.toStdString(), "Tracker refused the sign-in: HTTP 400 (invalid_grant)");
    }
    EXPECT_FALSE(OAuth::signedIn(tokens, "app", p));
}

TEST(OAuthTokens, RemovalAndMissingSignIns)
{
    const JSONValue document{
        {"app", "app"},
        {"oauth", JSONValue{{"used", JSONValue{{"name", "U"},
                                               {"authorize", "https://a/x"},
                                               {"token", "https://a/t"},
                                               {"client_id", "c"},
                                               {"hosts", JSONValue::array({"a"})}}},
                            {"phone", JSONValue{{"authorize", "https://a/x"},
                                                {"token", "https://a/t"},
                                                {"client_id", "c"},
                                                {"hosts", JSONValue::array({"a"})}}},
                            {"unset", JSONValue{{"authorize", "https://a/x"},
                                                {"token", "https://a/t"},
                                                {"client_id", "$settings.cid"},
                                                {"hosts", JSONValue::array({"a"})}}},
                            {"idle", JSONValue{{"auth", "oauth:idle"}}}}},
        {"actions", JSONValue{{"go", JSONValue::array({JSONValue{{"fetch", "https://a/"}, {"auth", "oauth:used"}},
                                                       JSONValue{{"auth", "oauth:unset"}}})}}},
        {"sources", JSONValue{{"s", JSONValue{{"auth", "oauth:phone"}, {"platforms", JSONValue::array({"ios"})}}}}}};
    const Secrets tokens = Secrets::memory();
    EXPECT_EQ(OAuth::used(document, "macos"), (QSet<QString>{"used", "unset"}));
    EXPECT_EQ(OAuth::missing(document, {}, tokens, "macos"), (QStringList{"unset", "used"}));
    const OAuth::Provider used = OAuth::providers(document, {})["used"];
    OAuth::save(OAuth::Token{"at", std::nullopt, std::nullopt, "c", std::nullopt}, tokens, "app", used);
    EXPECT_EQ(OAuth::missing(document, {}, tokens, "macos"), (QStringList{"unset"}));

    for (const char* account : {"app/used/1", "app/other/2", "apple/used/3", "app/idle/4"})
        tokens.write(account, "{}");
    OAuth::removeAll(tokens, "app", QStringLiteral("used"), OAuth::account("app", used));
    EXPECT_TRUE(OAuth::signedIn(tokens, "app", used));
    EXPECT_FALSE(tokens.exists("app/used/1"));
    JSONValue renamed = document;
    renamed = renamed.merging({{"oauth", document["oauth"].merging({{"idle", JSONValue{{"auth", "x"}}}})}});
    OAuth::forgetChanged(tokens, document, renamed, "app");
    EXPECT_FALSE(tokens.exists("app/idle/4"));
    EXPECT_TRUE(tokens.exists("app/other/2"));
    OAuth::removeAll(tokens, "app");
    EXPECT_EQ(tokens.accounts(), (QStringList{"apple/used/3"}));

    // A stored text that is no token reads as none, though an item is there.
    tokens.write(OAuth::account("app", used), "not a token");
    EXPECT_FALSE(OAuth::token(tokens, "app", used));
    EXPECT_TRUE(OAuth::signedIn(tokens, "app", used));
}

} // namespace
} // namespace merrowby
