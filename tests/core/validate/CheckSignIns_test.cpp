/*
 * Checks the sign-in providers of the "oauth" section and the secret scan that their values go
 * through. The first tests lay changes over one valid provider, validate the whole document and
 * compare the findings under "oauth". Later ones call DocumentChecker, SignInChecker or
 * SecretChecker directly and read what these leave in the CheckContext: errors, warnings, needs,
 * declared hosts and used sign-ins. The uses have to be recorded before checkSignIns runs, because
 * it warns about a sign-in that is not among them.
 */
#include "core/network/OAuth.h"
#include "core/validate/CheckSecrets_p.h"
#include "core/validate/CheckSignIns_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"
#include "tests/core/validate/WholeDocument.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using ValidatorTestSupport::expectIssues;
using ValidatorTestSupport::parsed;
using WholeDocument::E;
using WholeDocument::W;

// A provider with every required key, valid; cases lay their members over it.
const char* const provider = R"({"name": "Linear", "authorize": "https://linear.app/oauth/authorize",
                                 "token": "https://api.linear.app/oauth/token", "client_id": "abc123",
                                 "hosts": ["api.linear.app"]})";

// The documents built from the provider contain no fetch, so this warning closes the expected list
// of each case in the Providers test.
const QString unusedLinear = QStringLiteral(
    "Nothing uses sign-in 'linear'. Add \"auth\": \"oauth:linear\" to a fetch, or remove it: people would sign in "
    "for nothing");
// Shared by a blank id, a binding inside an id and a reference that doesn't lead to a text
// setting. An id that looks like a secret gets a message of its own.
const QString clientIDMessage = QStringLiteral(
    "'client_id' is the provider's public client id written out, or \"$settings.<key>\" of a text setting");

// The findings under "oauth" of a document whose sign-in "linear" is the provider with `members`
// laid over it (null members are removed), with the document's other members `extra`.
std::vector<std::string> signInFindings(const char* members, const char* extra = "{}")
{
    // A fresh copy per call, so changes made for one case can't leak into the next.
    JSONObject linear = *parsed(provider).objectValue();
    // Kept in a named variable because the loop walks the object through a pointer; a temporary
    // inside the range expression could be gone before the first step.
    const JSONValue changes = parsed(members);
    for (const JSONObject::Member& member : *changes.objectValue()) {
        // A null stands for "leave this key out": {"hosts": null} produces the finding that
        // 'hosts' is missing, not one about a wrong type.
        if (member.value.isNull())
            linear.remove(member.key);
        else
            linear.insert(member.key, member.value);
    }
    // The hosts it sends its token to are declared, as the approval asks.
    const JSONValue document = WholeDocument::app(extra).merging(
        JSONObject{{"oauth", JSONValue(JSONObject{{"linear", JSONValue(linear)}})},
                   {"permissions", JSONValue::array({JSONValue("net:api.linear.app")})}});
    return WholeDocument::findings(document, {"oauth"});
}

// Covers one provider's keys, each with values that break its rule, and a few just inside the
// limit.
TEST(CheckSignInsTest, Providers)
{
    // The members are a QByteArray because one case is built at run time. A plain pointer to that
    // text would outlive the temporary it points into.
    struct Case {
        QByteArray members;
        std::vector<std::string> expected;
    };
    // Begins with the closing quote, so that a case can put the key in front: "'authorize" +
    // invalidURL.
    const QString invalidURL = QStringLiteral(
        "' must be an https:// URL with a host and no user name, e.g. \"https://auth.example.com/oauth/authorize\"");
    const QString url501 = QStringLiteral("https://linear.app/") + QString(501 - 19, u'a');
    // Cutting to 500 characters and adding the three of "{x}" gives 503, the length in the
    // expected message. The one value breaks two rules, the limit and the ban on bindings, and
    // both must be reported.
    const QString longURL = QStringLiteral(R"({"authorize": "%1{x}"})").arg(url501.left(500));
    // Checks go on after a mistake, so one provider can draw several findings. Seven hosts break
    // the limit of five, yet entries 4 to 6 are still judged one by one, and the repeated hosts
    // draw nothing. An id made of "sk_live_" and eight characters is refused as a secret; with
    // seven it passes. In the token URL, 'client_id' is reported and the 'state' after it is not.
    // Params come out in name order: audience, prompt, state.
    const Case cases[] = {
        {"{}", {W("oauth.linear", "unused_sign_in", unusedLinear)}},
        {R"({"client_secret": "x", "secret": "y", "scopes": "a", "hosts": null})",
         {E("oauth.linear.client_secret", "secret_in_app",
            "Merrowby signs in with PKCE and never holds a client secret. Use a provider that accepts a public client "
            "(PKCE without a secret), such as Linear or Google; providers that need a secret for the token exchange "
            "(GitHub OAuth apps, Notion, Slack) aren't supported yet"),
          E("oauth.linear.scopes", "unknown_key", "Unknown key 'scopes' in a sign-in provider. Did you mean 'scope'?",
            OAuth::providerKeys()),
          E("oauth.linear.secret", "unknown_key", "Unknown key 'secret' in a sign-in provider.", OAuth::providerKeys()),
          E("oauth.linear.hosts", "missing_key", "Sign-in 'linear' needs 'hosts'"),
          W("oauth.linear", "unused_sign_in", unusedLinear)}},
        {R"({"name": "  ", "scope": 3, "redirect": "web"})",
         {E("oauth.linear.name", "invalid_value",
            "'name' is what people read (\"Sign in with Linear\"): it can't be empty"),
          E("oauth.linear.scope", "wrong_type", "Expected text, found number 3"),
          E("oauth.linear.redirect", "invalid_value", "'web' is not allowed here.", QStringList{"relay", "app"}),
          W("oauth.linear", "unused_sign_in", unusedLinear)}},
        {R"({"name": "Sign in with Linear, the tool!!", "redirect": "relay"})",
         {E("oauth.linear.name", "too_long", "Text is 31 characters; the limit is 30"),
          W("oauth.linear", "unused_sign_in", unusedLinear)}},
        {R"({"authorize": "http://linear.app/oauth", "token": "https://me:pw@linear.app/token"})",
         {E("oauth.linear.authorize", "invalid_url", "'authorize" + invalidURL),
          E("oauth.linear.token", "invalid_url", "'token" + invalidURL),
          W("oauth.linear", "unused_sign_in", unusedLinear)}},
        {R"({"authorize": "https://linear.app/{x}/authorize", "token": "https://linear.app/t?client_id=a&state=b"})",
         {E("oauth.linear.authorize", "dynamic_host", "'authorize' must be written out in full, with no bindings"),
          E("oauth.linear.token", "reserved_param",
            "Merrowby sets 'client_id' itself: take it out of the URL (scope goes in \"scope\")"),
          W("oauth.linear", "unused_sign_in", unusedLinear)}},
        {longURL.toUtf8(),
         {E("oauth.linear.authorize", "too_long", "Text is 503 characters; the limit is 500"),
          E("oauth.linear.authorize", "dynamic_host", "'authorize' must be written out in full, with no bindings"),
          W("oauth.linear", "unused_sign_in", unusedLinear)}},
        {R"({"client_id": "   "})",
         {E("oauth.linear.client_id", "invalid_client_id", clientIDMessage),
          W("oauth.linear", "unused_sign_in", unusedLinear)}},
        {R"({"client_id": "sk_live_abcd1234"})",
         {E("oauth.linear.client_id", "secret_in_app",
            "This looks like a secret ('sk_live_…'). Secrets never go in the app: use \"auth\": \"<connection>\" for "
            "fetch, or \"env\": { \"KEY\": \"connection:<name>\" } for cli/script"),
          W("oauth.linear", "unused_sign_in", unusedLinear)}},
        {R"({"client_id": "sk_live_abcd123"})", {W("oauth.linear", "unused_sign_in", unusedLinear)}},
        {R"({"hosts": []})",
         {E("oauth.linear.hosts", "invalid_value",
            "'hosts' lists the 1–5 hosts its token is sent to, e.g. [\"api.example.com\"]"),
          W("oauth.linear", "unused_sign_in", unusedLinear)}},
        {R"({"hosts": ["api.linear.app", "API.linear.app", "api.linear.app", "api.linear.app", "localhost", "https://x.io/p", 3]})",
         {E("oauth.linear.hosts", "invalid_value",
            "'hosts' lists the 1–5 hosts its token is sent to, e.g. [\"api.example.com\"]"),
          E("oauth.linear.hosts[4]", "invalid_url",
            "'localhost' is not a host name. Write a host like api.example.com (no scheme or path)"),
          E("oauth.linear.hosts[5]", "invalid_url",
            "'https://x.io/p' is not a host name. Write a host like api.example.com (no scheme or path)"),
          E("oauth.linear.hosts[6]", "wrong_type", "Expected text, found number 3"),
          W("oauth.linear", "unused_sign_in", unusedLinear)}},
        {R"({"hosts": "api.linear.app", "params": {"state": "x", "prompt": "$p", "audience": "xoxb-12345678"}})",
         {E("oauth.linear.hosts", "wrong_type", "Expected an array, found string 'api.linear.app'"),
          E("oauth.linear.params.audience", "secret_in_app",
            "This looks like a secret ('xoxb-…'). Secrets never go in the app: use \"auth\": \"<connection>\" for "
            "fetch, or \"env\": { \"KEY\": \"connection:<name>\" } for cli/script"),
          E("oauth.linear.params.prompt", "invalid_value", "'params' values are written out, with no bindings"),
          E("oauth.linear.params.state", "reserved_param", "Merrowby sets 'state' itself"),
          W("oauth.linear", "unused_sign_in", unusedLinear)}},
        {R"({"params": []})",
         {E("oauth.linear.params", "wrong_type", "Expected an object, found an array"),
          W("oauth.linear", "unused_sign_in", unusedLinear)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members.constData());
        // Compares the whole list in order, warning included.
        EXPECT_EQ(signInFindings(c.members.constData()), c.expected);
    }
}

// Covers a client id taken from a setting, which must be a text setting and a required one.
TEST(CheckSignInsTest, ClientIDFromSettings)
{
    // One setting for each outcome: an optional text, a required text and a number. The required
    // text is the one that may hold a client id.
    const char* const settings = R"({"settings": {"cid": {"type": "text", "label": "Client"},
                                                  "req": {"type": "text", "label": "Client", "required": true},
                                                  "n": {"type": "number", "label": "N"}}})";
    // The allowed values offered for a bad reference. Both text settings appear, required or not,
    // and the number doesn't. They come with the ids that start with '$'; "id-{x}" gets the same
    // message without them.
    const QStringList textSettings{"$settings.cid", "$settings.req"};
    struct Case {
        const char* members;
        std::vector<std::string> expected;
    };
    // "$settings.cid" names a setting of the right type, so its message says what that setting
    // lacks instead of listing others. "$settings.a.b" goes one level too deep, and "$cid" leaves
    // out the section.
    const Case cases[] = {
        {R"({"client_id": "$settings.req"})", {}},
        {R"({"client_id": "$settings.cid"})",
         {E("oauth.linear.client_id", "invalid_client_id",
            "Setting 'cid' holds the sign-in's client id, so it must be \"required\": true (setup then asks for it "
            "before the card offers Sign in)")}},
        {R"({"client_id": "$settings.n"})",
         {E("oauth.linear.client_id", "invalid_client_id", clientIDMessage, textSettings)}},
        {R"({"client_id": "$settings.a.b"})",
         {E("oauth.linear.client_id", "invalid_client_id", clientIDMessage, textSettings)}},
        {R"({"client_id": "$cid"})", {E("oauth.linear.client_id", "invalid_client_id", clientIDMessage, textSettings)}},
        {R"({"client_id": "id-{x}"})", {E("oauth.linear.client_id", "invalid_client_id", clientIDMessage)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        std::vector<std::string> found = signInFindings(c.members, settings);
        // Drops whatever stands last, so this relies on the warning being present and coming after
        // the errors, as it does in the Providers cases.
        found.pop_back(); // the unused-sign-in warning
        EXPECT_EQ(found, c.expected);
    }
}

// Covers the section as a whole: its shape, the number and names of its providers, and the network
// hosts it makes the app need.
TEST(CheckSignInsTest, SectionShapeAndNeeds)
{
    // An empty section is an error and not the same as having none.
    EXPECT_EQ(
        WholeDocument::findings(R"({"oauth": {}})", {"oauth"}),
        std::vector<std::string>{E("oauth", "invalid_value", "'oauth' needs at least one provider, or leave it out")});
    EXPECT_EQ(WholeDocument::findings(R"({"oauth": []})", {"oauth"}),
              std::vector<std::string>{E("oauth", "wrong_type", "Expected an object, found an array")});

    // Four providers are one more than an app may have. Between them they also have bad names and
    // values of the wrong type.
    const std::vector<std::string> four =
        WholeDocument::findings(R"({"oauth": {"a": 1, "b-c": [], "Linear": {}, "d--e": {}}})", {"oauth"});
    // The count is reported first, then the providers in name order, where the capital L sorts
    // before the lower-case names.
    const std::vector<std::string> expected{
        E("oauth", "too_many", "An app can sign in to at most 3 providers"),
        E("oauth.Linear", "invalid_name",
          "Sign-in 'Linear' must be kebab-case, e.g. \"linear\" or \"google-calendar\""),
    };
    // Guards the next line, which takes the first two elements and would run past the end of a
    // shorter list.
    ASSERT_GE(four.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(four.begin(), four.begin() + 2), expected);
    // The remaining findings are looked up anywhere in the list, so this test doesn't depend on
    // how many more the incomplete providers produce. Going over the limit doesn't stop the single
    // providers from being checked.
    EXPECT_NE(std::find(four.begin(), four.end(), E("oauth.a", "wrong_type", "Expected an object, found number 1")),
              four.end());
    // The doubled hyphen is what breaks the name here, since "b-c" has the accepted form.
    EXPECT_NE(std::find(four.begin(), four.end(),
                        E("oauth.d--e", "invalid_name",
                          "Sign-in 'd--e' must be kebab-case, e.g. \"linear\" or \"google-calendar\"")),
              four.end());
    // Lower-case letters alone have the right shape, so it must be the length that gets this name
    // refused. The value 1 is wrong as well, but the name is reported first.
    const QString long41 = QString(41, u'a');
    EXPECT_EQ(WholeDocument::findings(("{\"oauth\": {\"" + long41 + "\": 1}}").toUtf8().constData(), {"oauth"}).front(),
              E("oauth." + long41, "invalid_name",
                "Sign-in '" + long41 + "' must be kebab-case, e.g. \"linear\" or \"google-calendar\""));

    // The token host and every valid host become needs, lower-cased; the authorize page none.
    CheckContext context(WholeDocument::app(R"({"oauth": {"linear": {"name": "Linear",
        "authorize": "https://auth.linear.app/oauth/authorize", "token": "https://API.Linear.app/oauth/token",
        "client_id": "abc", "hosts": ["Uploads.Linear.app"]}}})"));
    // Runs the whole check on a context that the test keeps, since needs and declared hosts are
    // read from it afterwards and are not findings.
    DocumentChecker(context).check();
    std::vector<std::pair<QString, QString>> needs;
    // Each need is turned into the text of the permission it asks for and paired with the path
    // that caused it.
    for (const CheckContext::Need& need : context.needs)
        needs.emplace_back(Permissions::suggestion(need.need), need.path);
    EXPECT_EQ(needs, (std::vector<std::pair<QString, QString>>{{"net:api.linear.app", "oauth.linear.token"},
                                                               {"net:uploads.linear.app", "oauth.linear.hosts[0]"}}));
    // Holds the provider's "hosts" in lower case. The token's host, api.linear.app, became a need
    // above but is not added to this list.
    EXPECT_EQ(context.declared.oauthHosts.value("linear"), QStringList{"uploads.linear.app"});
}

// Covers the other side, where something like a fetch names a sign-in, and how that use affects
// the unused warning.
TEST(CheckSignInsTest, Uses)
{
    // The document can stay empty because the test fills in the declared sign-ins itself on the
    // next line.
    CheckContext context(parsed("{}"));
    context.declared.oauthHosts = {{"linear", {"api.linear.app"}}, {"google-calendar", {}}};
    SignInChecker checker(context);
    // A known name is returned to the caller and recorded as used.
    EXPECT_EQ(checker.checkSignInUse("linear", "f.auth"), QString("linear"));
    // An unknown name yields nothing, and the next line shows that it isn't recorded either;
    // otherwise a misspelling would count as a use.
    EXPECT_EQ(checker.checkSignInUse("linaer", "g.auth"), std::nullopt);
    EXPECT_EQ(context.usedOAuth, std::set<QString>{"linear"});
    // The allowed values are written as "auth" expects them, with the "oauth:" prefix, and are
    // sorted by name.
    expectIssues(context.errors,
                 {Issue("g.auth", "unknown_sign_in", "Sign-in 'linaer' isn't in \"oauth\". Did you mean 'linear'?",
                        QStringList{"oauth:google-calendar", "oauth:linear"})},
                 "unknown");

    // In show_ui mode even a declared sign-in is refused, so the mode counts before the name does.
    CheckContext showUI(parsed("{}"), {}, true);
    showUI.declared.oauthHosts = {{"linear", {}}};
    EXPECT_EQ(SignInChecker(showUI).checkSignInUse("linear", "f.auth"), std::nullopt);
    expectIssues(showUI.errors, {Issue("f.auth", "not_in_show_ui", "show_ui cards can't use sign-ins")}, "show_ui");
    // Uses the same context again, so its errors now hold the refusal from above as well; that is
    // why the next line looks at the last one.
    SignInChecker(showUI).checkSignIns(parsed(R"({"linear": {}})"));
    EXPECT_EQ(showUI.errors.back(), Issue("oauth", "not_in_show_ui", "show_ui cards can't sign in to anything"));

    // A used sign-in has no unused warning.
    CheckContext used(WholeDocument::app(R"({"oauth": {"linear": {}}})"));
    // Marks the use by hand, in place of a fetch that names the sign-in, and before checkSignIns
    // looks for it.
    used.usedOAuth.insert("linear");
    SignInChecker(used).checkSignIns(used.document["oauth"]);
    // Looks at warnings alone, because the empty provider still has errors for the keys it lacks.
    EXPECT_TRUE(used.warnings.empty());
}

// Covers how a text is recognised as a secret: a known prefix followed by enough characters.
TEST(CheckSignInsTest, SecretScan)
{
    // No prefix means that the text must pass without an error.
    struct Case {
        const char* text;
        std::optional<const char*> prefix;
    };
    // Eight characters after the prefix are enough and seven are not: "ghp_abcd1234" is caught,
    // "ghp_abcd123" isn't. In "ghp_abcdefg-hijklmnop" the count reaches seven before the hyphen
    // ends it. Upper and lower case matter in the prefix, so "GHP_" passes, and accented letters
    // count towards the length.
    const Case cases[] = {
        {"ghp_abcd1234", "ghp_"},
        {"ghp_abcd123", std::nullopt},
        {"ghp_abcdefg-hijklmnop", std::nullopt},                // the count stops at the hyphen
        {"ghp_x then ghp_abcdefghij", std::nullopt},            // only the first occurrence counts
        {"see xoxb-abcdefgh and sk_live_abcdefgh", "sk_live_"}, // the catalogue's order decides
        {"GHP_abcdefghij", std::nullopt},
        {"ghp_ééééééé́é", "ghp_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new context per case, so the error count below belongs to this text alone.
        CheckContext context(parsed("{}"));
        SecretChecker(context).checkSecret(QString::fromUtf8(c.text), "t");
        if (!c.prefix) {
            EXPECT_TRUE(context.errors.empty());
            continue;
        }
        // Stops the test before errors[0] is read from an empty list.
        ASSERT_EQ(context.errors.size(), 1u);
        // Compares the start of the message, since the advice after it is the same for each
        // prefix. The message shows the prefix and an ellipsis, so the rest of the secret isn't
        // repeated in it.
        EXPECT_TRUE(context.errors[0].message.startsWith(QStringLiteral("This looks like a secret ('")
                                                         + QString::fromUtf8(*c.prefix) + QStringLiteral("…')")));
    }
}

} // namespace
} // namespace merrowby
