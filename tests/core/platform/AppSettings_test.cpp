#include "core/platform/AppSettings.h"

#include <gtest/gtest.h>

#include <optional>

namespace merrowby {

namespace {

JSONValue parse(const char* text)
{
    auto value = JSONValue::parse(QByteArray(text));
    EXPECT_TRUE(value) << text;
    return value.value_or(JSONValue());
}

TEST(AppSettingsTest, UserPickedSettingsAndNetKeys)
{
    const JSONValue document = parse(R"({
        "permissions": ["net:$settings.api", "net:example.com", 3, "notify"],
        "settings": {"api": {"type": "url"}, "home": {"type": "url"}, "dir": {"type": "folder"},
                     "name": {"type": "text"}, "s": {"type": "storage"}, "f": {"type": "file"},
                     "c": {"type": "connection"}, "bare": {}}})");
    EXPECT_EQ(AppSettings::netSettingKeys(document), QSet<QString>{QStringLiteral("api")});
    for (const char* key : {"api", "dir", "s", "f", "c"})
        EXPECT_TRUE(AppSettings::isUserPicked(QString::fromUtf8(key), document)) << key;
    for (const char* key : {"home", "name", "bare", "undeclared"})
        EXPECT_FALSE(AppSettings::isUserPicked(QString::fromUtf8(key), document)) << key;
}

TEST(AppSettingsTest, KeptAcrossUpdate)
{
    const JSONObject saved{{QStringLiteral("dir"), QStringLiteral("/home/u/notes")},
                           {QStringLiteral("name"), QStringLiteral("Ann")},
                           {QStringLiteral("api"), QStringLiteral("https://a.example")},
                           {QStringLiteral("gone"), 1}};
    const JSONValue next = parse(R"({"permissions": ["net:$settings.api"],
        "settings": {"dir": {"type": "folder"}, "name": {"type": "text"}, "api": {"type": "url"}}})");
    struct Case {
        const char* old; // nullptr: a first install
        QStringList kept;
    };
    const Case cases[] = {
        {R"({"permissions": ["net:$settings.api"], "settings": {"dir": {"type": "folder"},
            "api": {"type": "url"}}})",
         {"dir", "name", "api", "gone"}},
        // The folder was a text before; the web address wasn't used by a network permission.
        {R"({"settings": {"dir": {"type": "text"}, "api": {"type": "url"}}})", {"name", "gone"}},
        {R"({"settings": {}})", {"name", "gone"}},
        {nullptr, {"name", "gone"}},
    };
    for (const Case& c : cases) {
        const std::optional<JSONValue> old = c.old ? std::optional<JSONValue>(parse(c.old)) : std::nullopt;
        EXPECT_EQ(AppSettings::keptAcrossUpdate(saved, old, next).keys(), c.kept) << (c.old ? c.old : "first install");
    }

    // A new document that declares no settings keeps everything.
    for (const char* bare : {"{}", R"({"settings": {}})", R"({"settings": 3})", "[1]"})
        EXPECT_EQ(AppSettings::keptAcrossUpdate(saved, std::nullopt, parse(bare)), saved) << bare;
}

} // namespace
} // namespace merrowby
