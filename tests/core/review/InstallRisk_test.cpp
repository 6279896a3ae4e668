/*
 * Checks how strongly an install or update must be confirmed, what the developer line says, and
 * what a version hash covers. The level depends on the document, on which permissions are new and
 * on whether the source is verified; each row of the table is run both ways.
 */
#include "core/json/JSONValue.h"
#include "core/review/InstallRisk.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// The parse result is dereferenced directly, so the text passed in must be valid JSON.
JSONValue doc(const char* json)
{
    return *JSONValue::parse(QByteArray(json));
}

using Level = InstallRisk::Level;

TEST(InstallRisk, LevelsOfFirstInstallsAndUpdates)
{
    struct Case {
        const char* name;
        const char* document;
        // No value means a first install, judged by the document's own permissions and scripts. A
        // list means an update, judged by the additions: an empty one gives None even when the app
        // already has "cli:ls" and a script.
        std::optional<QStringList> newOnly;
        Level unverified;
    };
    const QStringList net{"net:api.example.com"};
    // A new fixed host matters only together with code, either a script or a "script:" permission,
    // while an address taken from settings does not raise the level. A new "cli:" or "uses:"
    // permission is enough by itself.
    const Case cases[] = {
        {"first install with a cli permission", R"({"permissions":["cli:git status"]})", std::nullopt,
         Level::Acknowledge},
        {"first install with scripts only", R"({"permissions":[],"scripts":{"a":"echo"}})", std::nullopt,
         Level::Acknowledge},
        {"first install with empty scripts", R"({"permissions":["notify"],"scripts":{}})", std::nullopt, Level::None},
        {"first install, permissions not an array", R"({"permissions":"cli:git"})", std::nullopt, Level::None},
        {"first install, texts that are no permission", R"({"permissions":["cli", 7, "hello"]})", std::nullopt,
         Level::None},
        {"update adding a fixed host to an app with a script permission",
         R"({"permissions":["script:sync","net:api.example.com"]})", net, Level::Acknowledge},
        {"update adding a fixed host to an app with scripts", R"({"scripts":{"s":"x"}})", net, Level::Acknowledge},
        {"update adding a fixed host to an app that runs no code", R"({"permissions":["net:api.example.com"]})", net,
         Level::None},
        {"update adding a settings address to an app with scripts", R"({"scripts":{"s":"x"}})",
         QStringList{"net:$settings.url"}, Level::None},
        {"update adding a sign-in use to an app without code", R"({})", QStringList{"uses:gh"}, Level::Acknowledge},
        {"update adding a cli permission", R"({})", QStringList{"cli:ls"}, Level::Acknowledge},
        {"update with nothing new", R"({"permissions":["cli:ls"],"scripts":{"s":"x"}})", QStringList{}, Level::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InstallRisk::level(doc(c.document), c.newOnly, false), c.unverified);
        // A verified source turns the risky level into a warning only.
        EXPECT_EQ(InstallRisk::level(doc(c.document), c.newOnly, true),
                  c.unverified == Level::Acknowledge ? Level::Warn : Level::None);
    }
}

TEST(InstallRisk, DeveloperLineAndVersionHash)
{
    EXPECT_EQ(InstallRisk::developer(std::nullopt), "Unknown developer");
    EXPECT_EQ(InstallRisk::developer(QString("Acme")), "Verified Directory app, Acme");
    // A null QString still counts as a given name, so the line says verified with nothing after
    // the comma; only nullopt means unknown.
    EXPECT_EQ(InstallRisk::developer(QString()), "Verified Directory app, ");

    const JSONValue a = doc(R"({"name":"Tea","app":"tea","permissions":["notify"]})");
    const JSONValue b = doc(R"({"permissions":["notify"],"app":"tea","name":"Tea"})");
    const QString hash = InstallRisk::versionHash(a);
    EXPECT_EQ(hash, InstallRisk::versionHash(b)); // key order does not matter
    // The hash is taken over the whole document as compact JSON with sorted keys, so the name
    // counts here too.
    const QByteArray compact = R"({"app":"tea","name":"Tea","permissions":["notify"]})";
    EXPECT_EQ(hash, QString::fromLatin1(QCryptographicHash::hash(compact, QCryptographicHash::Sha256).toHex()));
}

} // namespace
} // namespace merrowby
