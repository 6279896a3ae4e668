/*
 * Checks the image.compose step by sending whole steps through StepChecker and comparing the
 * reported errors with a table. The cases cover the picture itself, the three kinds of background
 * with the keys that go with each, and the look and size options. Every case gets its own context
 * holding a single asset, so cases can't affect each other and may be reordered freely.
 */
#include "core/validate/CheckImageCompose_p.h"
#include "core/validate/CheckSteps_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;

// One step and the errors it must produce; an empty list means the step is accepted.
struct Case {
    const char* step;
    // Paths begin with "s", the path handed to checkStep, followed by the step's key, as in
    // s.image.compose.padding.
    std::vector<Expected> expected;
};

// Allowed values expected with an unknown hue, in the order the checker gives them. A hue added to
// the checker has to be added here at the same place.
const QStringList hues{"red",  "orange", "yellow", "green", "mint",  "teal", "cyan",
                       "blue", "indigo", "purple", "pink",  "brown", "gray"};
// Kept in one place because two messages embed it: the one for a missing "image" and the one for a
// step value that is not an object.
const QString example =
    "{ \"image\": \"$shot.path\", \"background\": { \"gradient\": [\"purple\", \"orange\"] }, \"padding\": \"l\" }";

// Each case composes at "s" in an app that carries assets/beach.jpg; no case needs a permission.
TEST(CheckImageComposeTest, PictureBackgroundAndLook)
{
    // Bindings are let through where a value can't be known yet: "$now" passes as a whole
    // gradient, an angle or a shadow. A gradient written out is still counted, so five entries are
    // out of range even when one is a binding. For max_px both ends are inclusive: 512 and 8192
    // pass, 511 and 8193 do not, and 1024.5 fails as not whole. "big" gets invalid_value and not
    // wrong_type, because text is a legal form there when it is a binding.
    const std::vector<Case> cases{
        {R"({"image.compose": {"image": "$now", "background": {"gradient": ["purple", "orange"]}, "padding": "l"},
             "as": "card"})",
         {}},
        {R"({"image.compose": {"image": "$now", "background": {"image": "assets/beach.jpg", "blur": 0.3},
             "padding": "xl", "corners": "none", "shadow": true, "aspect": "16:9", "format": "jpg", "max_px": 512}})",
         {}},
        {R"({"image.compose": {"image": "assets/beach.jpg"}})",
         {{"s.image.compose.image", "invalid_value",
           "image.compose takes a picture a step may read: a capture, a photo, a dropped, picked or received file, "
           "usually a binding like \"$shot.path\". An assets/ file can be the background",
           QStringList{"$shot.path", "$picked.path"}}}},
        {R"({"image.compose": {"size": 1}})",
         {{"s.image.compose.size", "unknown_key", "Unknown key 'size' in image.compose.",
           QStringList{"image", "background", "padding", "corners", "shadow", "aspect", "format", "max_px"}},
          {"s.image.compose.image", "missing_key", "image.compose needs 'image', e.g. " + example}}},
        {R"({"image.compose": []})", {{"s.image.compose", "wrong_type", "Expected " + example + ", found an array"}}},
        // Two kinds of background: one conflict, and both values still checked.
        {R"({"image.compose": {"image": "$now", "background": {"hue": "violet", "gradient": ["red"]}}})",
         {{"s.image.compose.background", "conflict",
           "A background is one of 'hue', 'gradient' or 'image', not hue and gradient"},
          {"s.image.compose.background.hue", "invalid_value", "'violet' is not allowed here.", hues},
          {"s.image.compose.background.gradient", "out_of_range",
           "A gradient is 2 to 4 hues, e.g. [\"purple\", \"orange\"]"}}},
        {R"({"image.compose": {"image": "$now", "background": {"gradient": ["red", "blue", "pink", "mint", "$now"]}}})",
         {{"s.image.compose.background.gradient", "out_of_range",
           "A gradient is 2 to 4 hues, e.g. [\"purple\", \"orange\"]"}}},
        {R"({"image.compose": {"image": "$now", "background": {"gradient": "$now", "angle": "$now"}}})", {}},
        {R"({"image.compose": {"image": "$now", "background": {"hue": "blue", "angle": 135}}})",
         {{"s.image.compose.background.angle", "not_for_this_kind", "'angle' turns a gradient: add \"gradient\""}}},
        {R"({"image.compose": {"image": "$now", "background": {"gradient": ["red", "blue"], "blur": 0.3}}})",
         {{"s.image.compose.background.blur", "not_for_this_kind",
           "'blur' softens a background picture: add \"image\""}}},
        {R"({"image.compose": {"image": "$now", "background": {"image": "assets/beach.jpg", "blur": 1.5}}})",
         {{"s.image.compose.background.blur", "out_of_range", "blur is 0 (sharp) to 1 (very soft)"}}},
        {R"({"image.compose": {"image": "$now", "background": {"image": "assets/sea.jpg"}}})", {}},
        {R"({"image.compose": {"image": "$now", "background": "blue"}})",
         {{"s.image.compose.background", "wrong_type",
           "Expected { \"hue\": \"blue\" }, { \"gradient\": [\"purple\", \"orange\"], \"angle\": 135 } or { "
           "\"image\": \"assets/beach.jpg\", \"blur\": 0.3 }, found string 'blue'"}}},
        {R"({"image.compose": {"image": "$now", "corners": "xl", "aspect": "3:2", "format": "jpeg", "shadow": "yes"}})",
         {{"s.image.compose.corners", "invalid_value", "'xl' is not allowed here. Did you mean 'l'?",
           QStringList{"none", "s", "m", "l"}},
          {"s.image.compose.aspect", "invalid_value", "'3:2' is not allowed here. Did you mean '1:1'?",
           QStringList{"auto", "1:1", "4:3", "16:9", "9:16"}},
          {"s.image.compose.format", "invalid_value", "'jpeg' is not allowed here. Did you mean 'jpg'?",
           QStringList{"png", "jpg"}},
          {"s.image.compose.shadow", "wrong_type", "Expected true or false, found string 'yes'"}}},
        {R"({"image.compose": {"image": "$now", "shadow": "$now", "max_px": 8192}})", {}},
        {R"({"image.compose": {"image": "$now", "max_px": 511}})",
         {{"s.image.compose.max_px", "out_of_range", "511 is too small; the minimum is 512"}}},
        {R"({"image.compose": {"image": "$now", "max_px": 8193}})",
         {{"s.image.compose.max_px", "out_of_range", "8193 is too large; the maximum is 8192"}}},
        {R"({"image.compose": {"image": "$now", "max_px": 1024.5}})",
         {{"s.image.compose.max_px", "wrong_type", "Expected a whole number, found 1024.5"}}},
        {R"({"image.compose": {"image": "$now", "max_px": "big"}})",
         {{"s.image.compose.max_px", "invalid_value", "'max_px' is a number or a binding"}}},
    };
    for (const Case& c : cases) {
        // Adds the step's JSON to any failure, since all cases share the same assertion lines.
        SCOPED_TRACE(c.step);
        // The context carries only assets/beach.jpg, and its bytes are the text "jpg", not a real
        // picture, so these cases rest on the path and not on image data.
        CheckContext context(JSONValue(), {{QStringLiteral("assets/beach.jpg"), QByteArray("jpg")}});
        // Goes in through the general step entry point, so the cases also cover the way from a
        // step's key to the image.compose checks.
        StepChecker(context).checkStep(parsed(c.step), QStringLiteral("s"), {});
        // Only errors are compared. The row with assets/sea.jpg, which the context doesn't carry,
        // therefore shows that it is no error and says nothing about warnings.
        EXPECT_EQ(lines(context.errors), lines(c.expected));
        // Holds for refused steps as well as accepted ones: composing must not record a need for
        // any permission.
        EXPECT_TRUE(context.needs.empty());
    }
}

} // namespace
} // namespace merrowby
