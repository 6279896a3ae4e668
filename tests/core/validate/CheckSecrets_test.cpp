/*
 * Checks how SecretChecker finds tokens pasted into text and how it judges references to stored
 * connections, either by setting or by fixed name. Each test prepares a CheckContext, since the
 * declared setting types and kinds decide whether a "$settings" reference is valid, then calls the
 * checker with a path and compares the errors added under that path. The prefixes and connection
 * kinds come from Catalogue, and the order of its prefixes matters when a text holds several
 * tokens.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckSecrets_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;

QString secretMessage(const char* prefix)
{
    return QStringLiteral("This looks like a secret ('") + QString::fromUtf8(prefix)
           + QStringLiteral("…'). Secrets never go in the app: use \"auth\": \"<connection>\" for fetch, or \"env\": { "
                            "\"KEY\": \"connection:<name>\" } for cli/script");
}

// A finding needs a known prefix followed directly by at least eight letters or digits.
TEST(CheckSecretsTest, SecretScan)
{
    struct Case {
        const char* text;
        const char* prefix; // the prefix named, or null for no finding
    };
    const Case cases[] = {
        {"sk_live_abcd1234", "sk_live_"},
        {"sk_live_abc1234", nullptr}, // seven after the prefix
        {"key=sk_live_abcdefg-hijk", nullptr},
        // Only the first occurrence of a prefix counts.
        {"sk_live_ab then sk_live_abcdefghij", nullptr},
        // Two tokens: the prefix earlier in the catalogue is named, not the earlier in the text.
        {"ghp_abcdefghij and sk_live_abcdefghij", "sk_live_"},
        {"SK_LIVE_abcdefghij", nullptr},
        {"xoxb-12345678", "xoxb-"},
        {"id AKIAABCDEFGH", "AKIA"},
        // Letters and digits of any script, counted per user-perceived character.
        {"ghp_\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", "ghp_"},
        {"ghp_e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", nullptr},
        {"ghp_\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667", "ghp_"},
        {"no secret here", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CheckContext context;
        SecretChecker(context).checkSecret(QString::fromUtf8(c.text), QStringLiteral("p"));
        std::vector<Expected> expected;
        // A null prefix leaves the list empty, so the comparison then demands that there are no
        // errors at all.
        if (c.prefix)
            expected.push_back({"p", "secret_in_app", secretMessage(c.prefix)});
        EXPECT_EQ(lines(context.errors), lines(expected));
    }
}

TEST(CheckSecretsTest, EveryPrefixIsFoundAndNeverShownWithWhatFollows)
{
    // Loops over the catalogue itself, so a prefix added there is covered without a change here.
    for (const QString& prefix : Catalogue::secretPrefixes()) {
        SCOPED_TRACE(prefix.toStdString());
        CheckContext context;
        // The tail is exactly eight characters, the shortest that counts, and "Zq8" is unlikely to
        // occur in the message by itself, so finding it there would mean the token had leaked.
        SecretChecker(context).checkSecret(prefix + QStringLiteral("Zq8Zq8Zq"), QStringLiteral("p"));
        EXPECT_EQ(context.errors.size(), 1u);
        // EXPECT_EQ doesn't stop the test, so this guards errors[0] against an empty list and lets
        // the remaining prefixes run.
        if (context.errors.size() != 1u)
            continue;
        EXPECT_FALSE(context.errors[0].message.contains(QStringLiteral("Zq8")));
    }
}

// Follows the main message only when the app has no connection setting to suggest. It ends in a
// colon because the fixed-name example comes next: "stripe" for auth, "connection:stripe" for env.
const QString addApi = QStringLiteral(" Add \"settings\": { \"api\": { \"type\": \"connection\", \"label\": \"API "
                                      "key\" } }, or use a fixed name: ");
// Applies to auth alone: the same setting without a kind is accepted when the reference is
// prefixed with "connection:".
const QString missingKind = QStringLiteral("The connection setting 'api' feeds this fetch's auth, so give it a "
                                           "\"kind\": bearer (Authorization: Bearer), basic (user:password), "
                                           "api_key (X-API-Key) or headers");

// A reference must be exactly "$settings." plus the name of a setting of type connection. A pipe,
// a longer path, another type or a binding that doesn't parse all end in
// invalid_connection_setting.
TEST(CheckSecretsTest, ConnectionSettings)
{
    struct Case {
        const char* name;
        QMap<QString, QString> settings; // name to type
        bool withKind;                   // "api" has a "kind"
        const char* reference;
        // "connection:" stands for a use in env and an empty text for a use in auth. It is put
        // before the reference in messages and suggestions.
        const char* prefix;
        std::vector<Expected> expected;
    };
    const QMap<QString, QString> api{{"api", "connection"}};
    const QMap<QString, QString> textApi{{"api", "text"}};
    // QMap keeps its keys sorted, so "alpha" becomes the example in the message and the first
    // suggestion although "zeta" is written first. "x" is a url setting and isn't suggested.
    const QMap<QString, QString> two{{"zeta", "connection"}, {"alpha", "connection"}, {"x", "url"}};
    const QStringList connectionKinds = Catalogue::connectionKinds();
    const std::vector<Case> cases = {
        {"env without kind", api, false, "$settings.api", "connection:", {}},
        {"auth without kind", api, false, "$settings.api", "", {{"p", "missing_kind", missingKind, connectionKinds}}},
        {"auth with kind", api, true, "$settings.api", "", {}},
        {"text setting",
         textApi,
         false,
         "$settings.api",
         "",
         {{"p", "invalid_connection_setting",
           "'$settings.api' must name a connection setting, like \"$settings.api\"." + addApi + "\"stripe\"",
           QStringList{}}}},
        {"pipe",
         api,
         true,
         "$settings.api | upper",
         "",
         {{"p", "invalid_connection_setting",
           "'$settings.api | upper' must name a connection setting, like \"$settings.api\".",
           QStringList{"$settings.api"}}}},
        {"no connection setting",
         {},
         false,
         "$key",
         "",
         {{"p", "invalid_connection_setting",
           "'$key' must name a connection setting, like \"$settings.api\"." + addApi + "\"stripe\"", QStringList{}}}},
        {"no connection setting in env",
         {},
         false,
         "$key",
         "connection:",
         {{"p", "invalid_connection_setting",
           "'connection:$key' must name a connection setting, like \"connection:$settings.api\"." + addApi
               + "\"connection:stripe\"",
           QStringList{}}}},
        {"two connection settings",
         two,
         false,
         "$settings.x",
         "connection:",
         {{"p", "invalid_connection_setting",
           "'connection:$settings.x' must name a connection setting, like \"connection:$settings.alpha\".",
           QStringList{"connection:$settings.alpha", "connection:$settings.zeta"}}}},
        {"longer path",
         api,
         true,
         "$settings.api.key",
         "",
         {{"p", "invalid_connection_setting",
           "'$settings.api.key' must name a connection setting, like \"$settings.api\".",
           QStringList{"$settings.api"}}}},
        {"does not parse",
         api,
         true,
         "$settings.api | ",
         "",
         {{"p", "invalid_connection_setting",
           "'$settings.api | ' must name a connection setting, like \"$settings.api\".",
           QStringList{"$settings.api"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckContext context;
        context.declared.settingTypes = c.settings;
        // Only the presence of a kind is recorded, by setting name; which kind it is plays no part
        // here.
        if (c.withKind)
            context.declared.settingKinds.insert(QStringLiteral("api"));
        // The reference goes in without its prefix and the message joins them again: "$key" with
        // "connection:" is reported as 'connection:$key'.
        SecretChecker(context).checkConnectionSetting(QString::fromUtf8(c.reference), QStringLiteral("p"),
                                                      QString::fromUtf8(c.prefix));
        EXPECT_EQ(lines(context.errors), lines(c.expected));
    }
}

TEST(CheckSecretsTest, ConnectionNames)
{
    for (const char* name : {"stripe", "github-work", "a1"}) {
        CheckContext context;
        SecretChecker(context).checkConnectionName(QString::fromUtf8(name), QStringLiteral("p"));
        EXPECT_TRUE(context.errors.empty()) << name;
    }
    // One name for each way to fail: capitals, an underscore, a leading hyphen and no characters
    // at all.
    for (const char* name : {"GitHub", "git_hub", "-x", ""}) {
        SCOPED_TRACE(name);
        CheckContext context;
        SecretChecker(context).checkConnectionName(QString::fromUtf8(name), QStringLiteral("p"));
        EXPECT_EQ(lines(context.errors),
                  lines(std::vector<Expected>{{"p", "invalid_name",
                                               "Connection name '" + QString::fromUtf8(name)
                                                   + "' must be kebab-case, e.g. \"stripe\" or \"github-work\""}}));
    }
}

TEST(CheckSecretsTest, AgentPanelsUseNoConnections)
{
    // The third argument turns on the rules for show_ui cards, where connections are refused even
    // when the reference itself is right.
    CheckContext context(JSONValue(), {}, true);
    // Type and kind are both declared, which is enough for "$settings.api" to pass in an ordinary
    // app, so the error at "a" can only come from the show_ui rule.
    context.declared.settingTypes.insert(QStringLiteral("api"), QStringLiteral("connection"));
    context.declared.settingKinds.insert(QStringLiteral("api"));
    // One checker serves all three calls and the errors pile up in the shared context in call
    // order. "Stripe" gets two of them, as a badly formed name doesn't end the check before the
    // show_ui rule.
    SecretChecker secrets(context);
    secrets.checkConnectionSetting(QStringLiteral("$settings.api"), QStringLiteral("a"), QString());
    secrets.checkConnectionName(QStringLiteral("stripe"), QStringLiteral("b"));
    secrets.checkConnectionName(QStringLiteral("Stripe"), QStringLiteral("c"));
    const QString refused = QStringLiteral("show_ui cards can't use Connections");
    EXPECT_EQ(
        lines(context.errors),
        lines(std::vector<Expected>{
            {"a", "not_in_show_ui", refused},
            {"b", "not_in_show_ui", refused},
            {"c", "invalid_name", "Connection name 'Stripe' must be kebab-case, e.g. \"stripe\" or \"github-work\""},
            {"c", "not_in_show_ui", refused}}));
}

} // namespace
} // namespace merrowby
