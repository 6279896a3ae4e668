/*
 * Turns the JSON values of system control steps into switch states, device names and volume
 * levels, and ties each step to the permission that allows it. It also covers finding a device by
 * what the user typed, with the message for when that fails. A finished change is then asked
 * whether it can be undone, with which value, and under what title.
 */
#include "core/platform/SystemControls.h"
#include "tests/core/catalogue/KindPins.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

namespace merrowby {

namespace {

// Text that doesn't parse becomes a default JSONValue instead of stopping the test, so a mistyped
// row shows only through the result it gives.
JSONValue json(const char* text)
{
    return JSONValue::parse(QByteArray(text)).value_or(JSONValue());
}

TEST(SystemControlsTest, EachControlStepHasOnePermission)
{
    // Goes round in a circle: the permission found for a step must in turn grant that step. A
    // control step added to only one side of that mapping fails here.
    for (const QString& step : SystemControls::steps()) {
        SCOPED_TRACE(step.toStdString());
        const std::optional<Permission> permission = SystemControls::permission(step);
        EXPECT_TRUE(permission);
        // EXPECT_TRUE lets the test go on after a failure, so this keeps an empty optional from
        // being dereferenced.
        if (permission) {
            EXPECT_TRUE(SystemControls::granted(*permission)->steps.contains(step));
        }
    }
    EXPECT_EQ(SystemControls::permission(QStringLiteral("notify")), std::nullopt);
    EXPECT_EQ(Media::steps(),
              (QStringList{"media.play", "media.pause", "media.toggle", "media.next", "media.previous", "media.seek"}))
        << KindPins::message;
}

TEST(SystemControlsTest, OnOffAndNames)
{
    // The second argument of onOff is the current state, which only "toggle" looks at: from true
    // it gives false, and the check after the loop goes the other way. Case is ignored but spaces
    // aren't trimmed, and the number 1 is no switch.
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

    // Names are trimmed, and one left blank counts as none. A bare number is taken as its text,
    // but inside an object an "id" of 3 is passed over for the name. A usable id wins over the
    // name.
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

TEST(SystemControlsTest, WhatEachPermissionAllows)
{
    EXPECT_EQ(SystemControls::watched(),
              (QStringList{"audio", "network", "power", "wifi", "bluetooth", "displays", "media"}));
    // The parsed permission is dereferenced at once, so the texts passed in must be ones that
    // parse.
    const auto granted = [](const char* text) { return SystemControls::granted(*Permission::parse(text)); };
    // A read permission gives a word to watch and no steps; the control ones below are checked for
    // their steps.
    EXPECT_EQ(granted("audio.read")->word, QStringLiteral("audio"));
    EXPECT_TRUE(granted("audio.read")->steps.isEmpty());
    EXPECT_EQ(granted("audio.control")->steps, (QStringList{"audio.volume.set", "audio.mute", "audio.input.mute",
                                                            "audio.output.set", "audio.input.set"}));
    EXPECT_EQ(granted("media.control")->steps, Media::steps());
    EXPECT_EQ(granted("notify"), std::nullopt);
}

TEST(SystemControlsTest, VolumeLevels)
{
    // Levels are rounded and held to 0 to 100. "by" is added to the current level: 5 with -10
    // would be -5 and becomes 0, and 5 with "15" gives 20. "nan" and "inf" are refused, though
    // common number parsers take them, so infinity doesn't end up as 100.
    const std::tuple<const char*, double, std::optional<double>> cases[] = {
        {"150", 50, 100.0},
        {"-3", 50, 0.0},
        {"49.5", 50, 50.0},
        {"\"40\"", 50, 40.0},
        {"\" 40\"", 50, std::nullopt},
        {R"({"by": -10})", 5, 0.0},
        {R"({"by": "15"})", 5, 20.0},
        {R"({"by": "up"})", 5, std::nullopt},
        {R"({"to": 3})", 5, std::nullopt},
        {"true", 5, std::nullopt},
        {"\"nan\"", 5, std::nullopt},
        {"\"inf\"", 5, std::nullopt},
    };
    for (const auto& [value, current, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(SystemControls::volume(json(value), current), expected);
    }
}

TEST(SystemControlsTest, PickingAndNotFinding)
{
    struct Item {
        QString id;
        QString name;
    };
    // Gives the id of the item found, or "-" for none, which no item here uses as its id.
    const auto pick = [](const QString& query, const std::vector<Item>& items) {
        const std::optional<Item> found = SystemControls::pick(
            query, items, [](const Item& i) { return i.id; }, [](const Item& i) { return i.name; });
        return found ? found->id : QStringLiteral("-");
    };
    // Names match in any case, but only if a single item fits: "Desk" and "DESK" together give
    // nothing instead of a guess. An exact id comes before a name, so in the third check the item
    // named "Hall" wins.
    EXPECT_EQ(pick("desk", {{"1", "Desk"}, {"2", "DESK"}}), "-");
    EXPECT_EQ(pick("desk", {{"1", "Desk"}, {"2", "Hall"}}), "1");
    EXPECT_EQ(pick("desk", {{"1", "desk"}, {"desk", "Hall"}}), "desk");
    EXPECT_EQ(pick("x", {}), "-");

    QStringList names;
    for (int i = 1; i <= 20; ++i)
        names << QString::number(i);
    // The message stays short whatever comes in: 60 of the query's 100 characters are kept, and 12
    // of the 20 names.
    const QString message = SystemControls::notFound("sound output", QString(100, u'a'), names).message;
    EXPECT_EQ(message, "No sound output called \"" + QString(60, u'a')
                           + "\" on this computer (\"1\", \"2\", \"3\", \"4\", "
                             "\"5\", \"6\", \"7\", \"8\", \"9\", \"10\", \"11\", \"12\")");
    EXPECT_EQ(SystemControls::notFound("Wi-Fi network", "Home", {}).message,
              "No Wi-Fi network called \"Home\" on this computer (none found)");
}

TEST(SystemControlsTest, ChangesTheirUndoAndTitles)
{
    using Change = SystemControls::Change;
    struct Case {
        Change change;
        bool canUndo;
        const char* undoValue;
        const char* title;
    };
    // A change can be undone if the earlier value is known, differs from the new one and the step
    // allows it; wifi.join and display.sleep don't, whatever their values. The undo value is the
    // earlier one, cut down to its id for a device object, or wrapped with the device if the
    // change names one. The desktop picture goes by its restore list instead, so equal values can
    // still be undone, but an empty list can't. Titles for mute and Wi-Fi power follow the new
    // value: true to false is "Unmute".
    const Case cases[] = {
        {{"audio.mute", false, true}, true, "false", "Mute"},
        {{"audio.mute", true, true}, false, "true", "Mute"},
        {{"audio.mute", true, false}, true, "true", "Unmute"},
        {{"audio.input.mute", false, true}, true, "false", "Microphone Mute"},
        // A previous setting that couldn't be read is null: undoing would guess it.
        {{"audio.volume.set", JSONValue(), 30}, false, "null", "Volume Change"},
        {{"audio.mute", JSONValue(), true}, false, "null", "Mute"},
        {{"audio.volume.set", 40, 30, QStringLiteral("sink-1")},
         true,
         R"({"device": "sink-1", "to": 40})",
         "Volume Change"},
        {{"audio.output.set", json(R"({"id": "a", "name": "A"})"), json(R"({"id": "b", "name": "B"})")},
         true,
         "\"a\"",
         "Sound Output Change"},
        {{"audio.input.set", JSONValue(), json(R"({"id": "b"})")}, false, "null", "Microphone Change"},
        {{"wifi.power", true, false}, true, "true", "Wi-Fi Off"},
        {{"wifi.power", false, true}, true, "false", "Wi-Fi On"},
        {{"wifi.join", "Home", "Cafe"}, false, "\"Home\"", "Last Change"},
        {{"wallpaper.set", "a", "a", std::nullopt, json("[]")}, false, R"({"restore": []})", "Desktop Picture Change"},
        {{"wallpaper.set", "a", "a", std::nullopt, json(R"(["/p.png"])")},
         true,
         R"({"restore": ["/p.png"]})",
         "Desktop Picture Change"},
        {{"display.sleep", "on", "asleep"}, false, "\"on\"", "Last Change"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change.step.toStdString() + " " + c.title);
        EXPECT_EQ(c.change.canUndo(), c.canUndo);
        EXPECT_EQ(c.change.undoValue(), json(c.undoValue));
        EXPECT_EQ(SystemControls::undoTitle(c.change), c.title);
    }
    EXPECT_EQ((Change{"x", 3, 7}.result()), json(R"({"before": 3, "after": 7})"));
    // The device is part of equality, so the same change on another device is a different one.
    EXPECT_NE((Change{"x", 3, 7}), (Change{"x", 3, 7, QStringLiteral("d")}));
}

} // namespace
} // namespace merrowby
