/*
 * Checks how image parts name their pictures, what a click on a picture does, and how the selected
 * one is matched. Besides reporting findings, the checker collects facts in the CheckContext: the
 * remote hosts used, whether an image is bound at run time, and which actions are handed the
 * image. The tests read those facts directly, and the last one runs a whole document to show the
 * collected hosts being compared with the declared permissions.
 */
#include "core/validate/CheckImageSources_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"
#include "tests/core/validate/WholeDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;

const QString remoteInApp =
    QStringLiteral("Images are local files, or https URLs on a host the app declares as net:<host>");
// In a show_ui card even an https URL gets this refusal, and no host is recorded for it.
const QString remoteInShowUI =
    QStringLiteral("show_ui cards can't load remote images (the URL could leak what's typed). Use a local file");

TEST(CheckImageSourcesTest, Sources)
{
    struct Case {
        const char* value;
        bool showUI;
        std::vector<Expected> errors;
        std::vector<std::string> hosts = {}; // "host @ path"
        bool bound = false;
    };
    const Case cases[] = {
        {R"("https://Img.Example.com/a.png")", false, {}, {"img.example.com @ i"}},
        {R"("https://Img.Example.com/a.png")", true, {{"i", "remote_image", remoteInShowUI}}},
        {R"("HTTPS://img.example.com/a.png")", false, {}, {"img.example.com @ i"}},
        {R"("https://$host/a.png")", false, {}, {}, true},
        {R"("$photo")", false, {}, {}, true},
        {R"("$photo")", true, {}},
        {R"("http://img.example.com/a.png")", false, {{"i", "remote_image", remoteInApp, QStringList{"https://"}}}},
        {R"("file:///tmp/a.png")", false, {{"i", "remote_image", remoteInApp, QStringList{"https://"}}}},
        // A host picked at run time is never refused.
        {R"("{$base}://x/a.png")", false, {}},
        {R"("Assets/a.png")", false, {}},
        {R"(["a"])", false, {{"i", "wrong_type", "Expected text or a binding, found an array"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CheckContext context(JSONValue(), {}, c.showUI);
        // "$photo" and "{$base}" in the table refer to these two state values.
        context.declared.stateTypes = {{"photo", "text"}, {"base", "text"}};
        ImageSourceChecker(context).checkImageSource(parsed(c.value), QStringLiteral("i"), {});
        EXPECT_EQ(lines(context.errors), lines(c.errors));
        std::vector<std::string> hosts;
        // Each recorded host is joined with its path into one string, so a failure prints both and
        // the whole list is compared in order.
        for (const CheckContext::ImageHost& host : context.imageHosts)
            hosts.push_back((host.host + " @ " + host.path).toStdString());
        EXPECT_EQ(hosts, c.hosts);
        EXPECT_EQ(context.hasBoundImage, c.bound);
    }

    // A carried picture goes to the assets check; a capital A does not.
    CheckContext context(JSONValue(), {{"assets/a.png", "png"}});
    // The three calls share one context and differ in path, so the path tells which source caused
    // which finding.
    ImageSourceChecker(context).checkImageSource(JSONValue("assets/b.png"), QStringLiteral("i"), {});
    ImageSourceChecker(context).checkImageSource(JSONValue("assets/a.txt"), QStringLiteral("j"), {});
    ImageSourceChecker(context).checkImageSource(JSONValue("Assets/b.png"), QStringLiteral("k"), {});
    // assets/a.txt is an error for its kind of file and gets no missing_asset warning on top,
    // although it isn't carried either.
    EXPECT_EQ(ValidatorTestSupport::placesAndCodes(context.errors),
              (ValidatorTestSupport::PlacesAndCodes{{"j", "invalid_value"}}));
    // A picture that is merely absent is a warning, so it doesn't count among the errors.
    EXPECT_EQ(ValidatorTestSupport::placesAndCodes(context.warnings),
              (ValidatorTestSupport::PlacesAndCodes{{"i", "missing_asset"}}));
}

// An image may run an action or open larger on a click, but not both. "preview": false next to
// "on_select" is no conflict, since only a true value claims the click.
TEST(CheckImageSourcesTest, ClicksAndSelectedMatches)
{
    const QString both =
        QStringLiteral("A click runs 'on_select' or shows the picture larger ('preview'), not both. Drop one");
    struct Case {
        const char* part;
        bool showUI;
        std::vector<Expected> errors;
        bool handsImage = false; // the action gets the image
    };
    // The conflict doesn't stop the other checks: a valid "on_select" still hands over the image,
    // and an invalid one is reported beside the conflict. In a show_ui card the action is refused
    // and nothing is handed over.
    const Case clicks[] = {
        {R"({"on_select": "open", "preview": false})", false, {}, true},
        {R"({"preview": true})", false, {}},
        {R"({"on_select": "open", "preview": true})", false, {{"p.preview", "conflict", both}}, true},
        {R"({"on_select": 1, "preview": true})",
         false,
         {{"p.on_select", "wrong_type", "Expected text, found number 1"}, {"p.preview", "conflict", both}}},
        {R"({"on_select": "nope"})",
         false,
         {{"p.on_select", "unknown_action", "Action 'nope' does not exist. Did you mean 'open'?",
           QStringList{"open"}}}},
        {R"({"on_select": "open", "preview": true})",
         true,
         {{"p.on_select", "not_in_show_ui", "show_ui cards have no actions"}, {"p.preview", "conflict", both}}},
    };
    for (const Case& c : clicks) {
        SCOPED_TRACE(c.part);
        CheckContext context(JSONValue(), {}, c.showUI);
        context.declared.actionNames = QStringList{"open"};
        // The parsed result is dereferenced at once, so each part in the clicks table has to be a
        // JSON object.
        ImageSourceChecker(context).checkPictureClick(*parsed(c.part).objectValue(), QStringLiteral("p"), "image");
        EXPECT_EQ(lines(context.errors), lines(c.errors));
        // Looks up "open" in every case, including the one that names "nope", and expects an empty
        // set wherever the image was not handed over.
        EXPECT_EQ(context.implicitArgs.value("open"), c.handsImage ? std::set<QString>{"image"} : std::set<QString>{});
    }

    const QString matchWords = QStringLiteral("A selected match like { \"value\": \"$item.id\", \"is\": \"$picked\" }");
    // "selected" is a plain value or an object with both "value" and "is". Each missing key is
    // reported separately, so {} gives two findings, and literal numbers are as good as bindings.
    const Case selected[] = {
        {R"(true)", false, {}},
        {R"({"value": "$item.id", "is": "$now"})", false, {}},
        {R"({"value": "$item.id"})", false, {{"s.is", "missing_key", matchWords + " needs 'is'"}}},
        {R"({})",
         false,
         {{"s.value", "missing_key", matchWords + " needs 'value'"},
          {"s.is", "missing_key", matchWords + " needs 'is'"}}},
        {R"({"value": 1, "is": 2, "equals": 3})",
         false,
         {{"s.equals", "unknown_key", "Unknown key 'equals' in a selected match.", QStringList{"value", "is"}}}},
        {R"(["a"])", false, {{"s", "wrong_type", "Expected text or a binding, found an array"}}},
    };
    // Makes $item available, as it would be in a list's template; the cases that compare
    // "$item.id" depend on it.
    BindingContext rows;
    rows.inTemplate = true;
    for (const Case& c : selected) {
        SCOPED_TRACE(c.part);
        CheckContext context;
        ImageSourceChecker(context).checkSelected(parsed(c.part), QStringLiteral("s"), rows);
        EXPECT_EQ(lines(context.errors), lines(c.errors));
    }
}

// The hosts pictures name meet the declared permissions at the end of the document check.
TEST(CheckImageSourcesTest, HostsMeetThePermissions)
{
    using WholeDocument::W;
    // Only the first picture's host is declared, so one finding is expected, on column[1]. Its
    // allowed value is the complete permission entry, ready to be added.
    const std::vector<std::string> found = WholeDocument::findings(
        R"({"permissions": ["net:img.example.com"],
            "cards": [{"id": "main", "layout": {"column": [{"image": "https://img.example.com/a.png"},
                                                          {"image": "https://other.example.com/b.png"}]}}]})",
        {"cards", "permissions"});
    EXPECT_EQ(found, (std::vector<std::string>{W("cards[0].layout.column[1].image", "undeclared_image_host",
                                                 "This image won't load: add 'net:other.example.com' to "
                                                 "\"permissions\"",
                                                 QStringList{"net:other.example.com"})}));
}

} // namespace
} // namespace merrowby
