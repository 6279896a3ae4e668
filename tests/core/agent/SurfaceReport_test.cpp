/*
 * Feeds small JSON documents to SurfaceReport and compares the sentences it gives for each place
 * an app can appear with exact expected text, so rewording a sentence there means changing it here
 * too. Two ways in are used: report, which gives a JSON value with "surfaces" and "suggestions",
 * and check, which gives the same two parts as lists that are read by index. The devices line
 * depends on the installed DeviceSync as well as on the document, so the test that installs one
 * takes it out again.
 */
#include "core/agent/SurfaceReport.h"
#include "core/platform/DeviceSync.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Compared whole, and in this order with noSends, against the suggestions for a bare document, so
// both texts must match to the letter.
const QString noLabel = QStringLiteral(
    "Add views.menubar.label, a short status (under 24 characters), with label_tone and label_icon if the state "
    "changes, so the user can keep the app in the tray and the Dock.");
const QString noSends = QStringLiteral(
    "If this app's values or log should follow the user to their other devices, send each change to one of its "
    "inbox sources and apply it in on_receive (get_guide, Devices). If it holds sensitive data, set \"sync\": "
    "\"never\". If it's a local tool for this computer only, ignore this.");

// Gives the same two inboxes whatever document it gets, so a devices line that names them can't
// have come from the document's own steps.
class SendsTo : public DeviceSync {
public:
    QStringList sendsTo(const JSONValue&) const override { return {"inbox-a", "inbox-b"}; }
};

TEST(SurfaceReportTest, ADocumentWithoutViewsOrCards)
{
    // The whole report is compared, so an extra key fails too: there is no "notch" line, as the
    // document has no views.notch. Without cards, the lines name the card 'none'.
    EXPECT_EQ(SurfaceReport::report(json(R"({"app": "bare"})")),
              json(R"({
        "surfaces": {
            "menu": "card 'none'",
            "dashboard": "card 'none' in full",
            "status": "none: without views.menubar.label the app can't show in the tray or the Dock's status area",
            "pop_out": "default: card 'none' at default width",
            "iphone": "card 'none', every button runs",
            "devices": "none: no send step, so copies on the user's other devices share nothing"
        }})")
                  .merging({{"suggestions", JSONValue::array({noLabel, noSends})}}));
}

TEST(SurfaceReportTest, LinesOfEachPlace)
{
    struct Case {
        const char* document;
        const char* surface;
        const char* line; // nullptr: the place is left out
    };
    // Several rows pin down edge cases. A label_tone of null still counts as a tone, and a number
    // counts as a label. A pin of "yes" isn't true, so "on top" is missing. In the nested sends, c
    // is left out because that step names another app, yet the send inside its "then" still gives
    // a. The result reads a, b although b comes first in the document, and y isn't expected, its
    // action being a bare list without "steps".
    const Case cases[] = {
        {R"({"views": {"menubar": {"in_menu": "row", "card": "m"}}})", "menu", "row that opens card 'm'"},
        {R"({"views": {"menubar": {"in_menu": "list"}}, "cards": [{"id": "c"}]})", "menu", "card 'c'"},
        {R"({"views": {"menubar": {"label": "$n"}}})", "status",
         "label set (no label_tone): can show in the tray and the Dock"},
        {R"({"views": {"menubar": {"label": 3, "label_tone": null}}})", "status",
         "label set (with a tone): can show in the tray and the Dock"},
        {R"({"views": {"floating": {"pin": true, "width": "wide"}}, "cards": [{"id": "c"}]})", "pop_out",
         "card 'c', wide width, on top"},
        {R"({"views": {"floating": {"card": "f", "pin": "yes"}}})", "pop_out", "card 'f', default width"},
        {R"({"views": {"floating": {"tabs": [{"card": "a"}, {"card": "b"}]}}})", "pop_out", "tabs a, b, default width"},
        {R"({"views": {"notch": {"icon": "star", "label": "$n"}}, "cards": [{"id": "c"}]})", "notch",
         "card 'c' on hover, icon and label beside the notch"},
        {R"({"views": {"notch": {"card": "n"}}})", "notch", "card 'n' on hover"},
        {R"({"views": {}})", "notch", nullptr},
        {R"({"sync": "never"})", "devices", "off: \"sync\": \"never\""},
        // Sends to the app's own inboxes, nested ones too; a send to another app isn't one.
        {R"({"actions": {"a": {"steps": [{"send": {"b": 1}}, {"if": true, "then": [
            {"send": {"a": 1, "c": 2}, "app": "other", "then": [{"send": {"a": 3}}]}]}]}, "z": [{"send": {"y": 1}}]}})",
         "devices", "sends to inbox a, b once the user turns on Sync to My Devices"},
        {R"({"settings": {"d": {"type": "folder"}}})", "iphone",
         "preview only: setting 'd' (folder) can't be set up on iPhone yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        // Kept in a local because the pointer taken from it below must stay valid until the
        // comparison.
        const JSONValue surfaces = SurfaceReport::report(json(c.document))["surfaces"];
        // A null pointer means the key is absent, which is how a place left out is told from one
        // with a wrong line. When a line was expected but is absent, an empty JSONValue is
        // compared instead, so the row fails without reading through null.
        const JSONValue* line = surfaces.member(QString::fromLatin1(c.surface));
        if (!c.line)
            EXPECT_EQ(line, nullptr);
        else
            EXPECT_EQ(line ? *line : JSONValue(), JSONValue(c.line));
    }
}

TEST(SurfaceReportTest, PhoneSuggestions)
{
    // A source blocks the phone: its advice, and no devices suggestion.
    const SurfaceReport::Check blocked = SurfaceReport::check(json(R"({"sources": {"s": {"cli": "ls"}},
        "views": {"menubar": {"label": "x"}}})"));
    // Stops the test on a wrong count, since the next check indexes the list. The label is set, so
    // the label suggestion is absent as well.
    ASSERT_EQ(blocked.suggestions.size(), 1);
    EXPECT_EQ(blocked.suggestions[0],
              "On the iPhone this app is a preview only (source 's' doesn't run on iPhone). A cli or script source, or "
              "an inbox fed by agent hooks, runs only on the computer. If the user wants the app on the iPhone too, "
              "use a fetch source where an HTTP API exists, or give the source \"platforms\": [\"macos\"] and have the "
              "computer send its result to an inbox the phone reads (get_guide, Devices). If it's meant for the "
              "computer only, say so in its description.");

    // A phone card whose toolbar runs a Mac-only action; the same action from a Mac-only part is not listed.
    const JSONValue document = json(R"({"sync": "never", "views": {"menubar": {"label": "x"}},
        "cards": [{"id": "main", "toolbar": [{"on": "shoot"}, {"on": "add"}],
                   "layout": {"column": [{"button": "Run", "on": "run", "platforms": ["macos"]}, {"button": "Run", "on": "zip"}]}}],
        "actions": {"shoot": {"steps": [{"screen.capture": {}}]}, "run": {"steps": [{"cli": "x"}]},
                    "zip": {"steps": [{"script": "z"}]}, "add": {"steps": []}}})");
    // shoot is reached from the toolbar and zip from a layout button. run is left out because its
    // button is for macOS only, and add because it has no steps that need a computer.
    EXPECT_EQ(SurfaceReport::macOnlyActions("main", document), QStringList({"shoot", "zip"}));
    // No card has this id, which gives an empty list.
    EXPECT_TRUE(SurfaceReport::macOnlyActions("other", document).isEmpty());
    const SurfaceReport::Check check = SurfaceReport::check(document);
    // Index 4 relies on the order of the list. The name is compared along with the line, so a
    // surface put in ahead of this one shows up as a failure.
    EXPECT_EQ(check.surfaces[4],
              std::make_pair(QStringLiteral("iphone"), QStringLiteral("card 'main', Needs a computer: shoot, zip")));
    // "sync": "never" and the label rule out the other two suggestions.
    ASSERT_EQ(check.suggestions.size(), 1);
    EXPECT_TRUE(check.suggestions[0].startsWith("On the iPhone, shoot, zip show \"Needs a computer\". To make them "
                                                "work there, give the phone its own card (views.phone) whose buttons "
                                                "send to an inbox, let the computer copy's on_receive"));
}

TEST(SurfaceReportTest, DevicesReadTheInstalledSends)
{
    DeviceSync::install(std::make_shared<SendsTo>());
    const JSONValue report = SurfaceReport::report(json(R"({"views": {"menubar": {"label": "x"}}})"));
    // Taken out as soon as the report is made; left in, it would go on answering for documents in
    // tests that run later.
    DeviceSync::install(nullptr);
    EXPECT_EQ(report["surfaces"]["devices"],
              JSONValue("sends to inbox inbox-a, inbox-b once the user turns on Sync to My Devices"));
    // The installed sends also count for the suggestions: this document has no send step, yet the
    // advice to add one is absent.
    EXPECT_EQ(report["suggestions"], json("[]"));
}

} // namespace
} // namespace merrowby
