/*
 * Checks pictures, galleries, avatars, messages and players through PartChecker. The local run()
 * declares a little state and one action, checks a part, compares its errors and returns the
 * context. The tests then read what the walk gathered besides errors: bound images, args supplied
 * by a click, the presence of a message and the permissions needed.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckMediaParts_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;

// The unnamed namespace matters here: CheckLayout_test.cpp has a different struct of the same
// name, and with external linkage the two would clash in one program.
struct Case {
    const char* part;
    std::vector<Expected> errors;
    bool showUI = false;
};

// The context after the part, for what the walk gathers besides findings.
CheckContext run(const Case& c)
{
    CheckContext context(JSONValue(), {}, c.showUI);
    // Has to come before the check, because the parts refer to these names. 'open' is declared
    // without args, which is why an explicit "x" for it is reported as unknown.
    context.declared.stateTypes = {{"pics", "list"}, {"picked", "text"}};
    context.declared.actionNames = QStringList{"open"};
    PartChecker(context).checkPart(parsed(c.part), QStringLiteral("p"), 0, {});
    // A mismatch doesn't end the helper, so the caller still gets a context to look at.
    EXPECT_EQ(lines(context.errors), lines(c.errors));
    return context;
}

TEST(CheckMediaPartsTest, PicturesAndAvatars)
{
    // Two of the three gallery entries are refused, http and ftp, and each gives its own finding
    // at p.gallery with no index, hence the identical pair. A gallery's "limit" starts at 1,
    // unlike a row's, which may be 0. A picture's "height" takes no binding, so "$h" is treated as
    // a misspelt size.
    const Case cases[] = {
        {R"({"image": "assets/a.png", "height": "m", "width": "l", "fit": "fill", "shape": "circle", "alt": "A",
             "on_select": "open"})",
         {}},
        {R"({"image": "a.png", "height": "$h", "preview": 1})",
         {{"p.height", "invalid_value", "'$h' is not allowed here. Did you mean 'xs'?", Catalogue::sizes()},
          {"p.preview", "wrong_type", "Expected true or false, found number 1"}}},
        {R"({"gallery": ["assets/a.png", "http://x.com/b.png", "ftp://y/c.png"], "limit": 0})",
         {{"p.gallery", "remote_image",
           "Images are local files, or https URLs on a host the app declares as net:<host>", QStringList{"https://"}},
          {"p.gallery", "remote_image",
           "Images are local files, or https URLs on a host the app declares as net:<host>", QStringList{"https://"}},
          {"p.limit", "out_of_range", "0 is too small; the minimum is 1"}}},
        {R"({"gallery": "$pics", "thumb": "$item.thumb", "selected": {"value": "$item.id", "is": "$picked"},
             "on_select": "open", "preview": true})",
         {{"p.preview", "conflict",
           "A click runs 'on_select' or shows the picture larger ('preview'), not both. Drop one"}}},
        {R"({"avatar": "assets/me.png", "size": "s", "hue": "teal", "status": "good"})", {}},
        {R"({"avatar": null})",
         {{"p.name", "missing_key",
           "An avatar with no image needs 'name': its initials are what it shows, e.g. \"name\": \"$item.name\""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        run(c);
    }
    // The gallery's images come from state here, and that sets the flag.
    const CheckContext bound = run({R"({"gallery": "$pics"})", {}});
    EXPECT_TRUE(bound.hasBoundImage);
    // A click on a picture supplies "image" to its action, and the context records this under the
    // action's name.
    const CheckContext clicked = run({R"({"image": "assets/a.png", "on_select": "open"})", {}});
    EXPECT_EQ(clicked.implicitArgs.value("open"), std::set<QString>{"image"});
}

TEST(CheckMediaPartsTest, MessagesAndNotes)
{
    // Leaves the path empty; title and on get theirs below, before the table copies them.
    const auto noteOnly = [](const char* key) {
        return Expected{"", "not_for_this_kind",
                        QStringLiteral("'%1' is for a note: add \"style\": \"note\"").arg(key)};
    };
    Expected title = noteOnly("title");
    title.path = "p.title";
    Expected on = noteOnly("on");
    on.path = "p.on";
    // A null message passes when "media" is there to show, and is a type error without it. "on"
    // belongs to a note, and "args" in turn needs that "on". In show_ui a note's "on" is refused
    // even though the action is declared.
    const Case cases[] = {
        {R"({"message": "Hi", "from": "me", "name": "Ann", "avatar": "assets/a.png", "time": "9:00", "status": "read",
             "tone": "good", "markdown": true, "lines": 40})",
         {}},
        {R"({"message": null, "media": "assets/a.png"})", {}},
        {R"({"message": null})", {{"p.message", "wrong_type", "Expected text or a binding, found null null"}}},
        {R"({"message": "Hi", "title": "T", "on": "open"})", {title, on}},
        {R"({"message": "Hi", "style": "note", "title": "T", "hue": "red", "on": "open"})", {}},
        {R"({"message": "Hi", "style": "note", "args": {"x": 1}})",
         {{"p.args", "not_for_this_kind", "'args' goes with the note's 'on': the action a click on it runs"}}},
        {R"({"message": "Hi", "style": "note", "on": "open", "args": {"x": 1}})",
         {{"p.args.x", "unknown_arg", "Action 'open' has no arg 'x'. Declare it in the action's \"args\".",
           QStringList{}}}},
        {R"({"message": "Hi", "style": "note", "on": "open"})",
         {{"p.on", "not_in_show_ui", "show_ui cards have no actions"}},
         true},
        {R"({"message": "Hi", "markdown": "yes", "style": "card"})",
         {{"p.markdown", "wrong_type", "Expected true or false, found string 'yes'"},
          {"p.style", "invalid_value", "'card' is not allowed here.", Catalogue::messageStyles()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // Holds for the rows with errors too: a message that fails its checks still counts as one.
        EXPECT_TRUE(run(c).hasMessage);
    }
}

TEST(CheckMediaPartsTest, Players)
{
    const QString cameraOnly = QStringLiteral("shape is for a live camera player (\"player\": \"camera\"); a file "
                                              "plays in a rounded rectangle. Remove shape here");
    // The name after the colon picks a device but doesn't change the permission: the need below is
    // for the camera as such.
    const CheckContext camera = run({R"({"player": "camera: Desk Cam", "shape": "circle", "height": "l"})", {}});
    // Guards the reads of needs[0] below.
    ASSERT_EQ(camera.needs.size(), 1u);
    EXPECT_EQ(camera.needs[0].path, "p.player");
    EXPECT_EQ(camera.needs[0].need, PermissionNeed::exact(Permission(Permission::Kind::Camera)));
    // The same kind of player in a show_ui card records no permission need.
    EXPECT_TRUE(run({R"({"player": "camera"})", {}, true}).needs.empty());
    // A file player needs no camera permission, and any "shape" on it is refused, even a valid one
    // like 'circle'.
    EXPECT_TRUE(run({R"({"player": "assets/clip.mp4", "shape": "circle"})", {{"p.shape", "camera_only", cameraOnly}}})
                    .needs.empty());
    // On a camera the "shape" is allowed, so here it's the value that is refused.
    run({R"({"player": "camera", "shape": "square"})",
         {{"p.shape", "invalid_value", "'square' is not allowed here.", Catalogue::imageShapes()}}});
}

} // namespace
} // namespace merrowby
