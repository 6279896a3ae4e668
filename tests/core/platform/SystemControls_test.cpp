#include "core/platform/SystemControls.h"

#include <gtest/gtest.h>

#include <optional>

namespace merrowby {

namespace {

JSONValue json(const char* text)
{
    return JSONValue::parse(QByteArray(text)).value_or(JSONValue());
}

TEST(SystemControlsTest, EachControlStepHasOnePermission)
{
    for (const QString& step : SystemControls::steps()) {
        SCOPED_TRACE(step.toStdString());
        const std::optional<Permission> permission = SystemControls::permission(step);
        EXPECT_TRUE(permission);
        if (permission) {
            EXPECT_TRUE(SystemControls::granted(*permission)->steps.contains(step));
        }
    }
    EXPECT_EQ(SystemControls::permission(QStringLiteral("notify")), std::nullopt);
    EXPECT_EQ(Media::steps(),
              (QStringList{"media.play", "media.pause", "media.toggle", "media.next", "media.previous", "media.seek"}));
}

TEST(SystemControlsTest, OnOffAndNames)
{
    const std::pair<const char*, std::optional<bool>> switches[] = {
        {"true", true},
        {"false", false},
        {"\"ON\"", true},
        {"\"True\"", true},
        {"\"off\"", false},
        {"\"Toggle\"", false},
        {"\"mute\"", std::nullopt},
        {"1", std::nullopt},
        {"\" on\"", std::nullopt},
    };
    for (const auto& [value, expected] : switches) {
        SCOPED_TRACE(value);
        EXPECT_EQ(SystemControls::onOff(json(value), true), expected);
    }
    EXPECT_EQ(SystemControls::onOff(json("\"toggle\""), false), true);

    const std::pair<const char*, std::optional<QString>> names[] = {
        {"\" Speakers\\n\"", QStringLiteral("Speakers")},
        {"12", QStringLiteral("12")},
        {R"({"id": " BuiltIn ", "name": "Speakers"})", QStringLiteral("BuiltIn")},
        {R"({"id": 3, "name": "Speakers"})", QStringLiteral("Speakers")},
        {R"({"name": "  "})", std::nullopt},
        {"\"\"", std::nullopt},
        {"[\"a\"]", std::nullopt},
        {"true", std::nullopt},
    };
    for (const auto& [value, expected] : names) {
        SCOPED_TRACE(value);
        EXPECT_EQ(SystemControls::name(json(value)), expected);
    }
}

} // namespace
} // namespace merrowby
