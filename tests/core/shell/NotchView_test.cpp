// What the notch panel draws for each mode, read from the view tree, and the black outline's
// corners.

#include "core/shell/NotchView.h"
#include "core/shell/StatusColours.h"
#include "core/view/Inspect.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// The scope is fixed (n is 3, C locale, UTC, the epoch), so a template such as "{$n} left" gives
// "3 left" on every machine. The face is marked valid by hand because no loader runs here.
AppFace faceOf(const QString& id, const char* document)
{
    AppFace face;
    face.id = id;
    face.document = TestJson::json(document);
    face.scope = Scope({{"n", 3}}, QLocale::c(), QTimeZone::utc(), QDateTime::fromSecsSinceEpoch(0));
    face.valid = true;
    return face;
}

// The name is "App " plus the id. Tests rely on that form, both as text they expect to see and as
// the name by which they press a button.
NotchModel::App app(const char* id)
{
    return {QString::fromUtf8(id), QStringLiteral("App ") + QString::fromUtf8(id), 1};
}

TEST(NotchViewTest, CompactWidthFollowsTheLabelAndTheNotch)
{
    struct Case {
        const char* name;
        const char* document; // none: no app chosen
        bool real;
        double width;
        bool shows;
    };
    // No case sets a notch rectangle, so 190 is the width a fresh model leads to. Something to
    // show beside the notch adds 168, for 358 in all. With nothing to show, a real notch keeps its
    // own 190 and a made-up one shrinks to 0 and disappears. A label of spaces counts as nothing.
    const Case cases[] = {
        {"no app, made-up notch", nullptr, false, 0, false},
        {"no app, real notch", nullptr, true, 190, true},
        {"no compact label, made-up notch", R"({"views": {"notch": {"card": "c"}}})", false, 0, false},
        {"no compact label, real notch", R"({"views": {"notch": {"card": "c"}}})", true, 190, true},
        {"text only", R"({"views": {"notch": {"label": "{$n} left"}}})", false, 190 + 168, true},
        {"icon only", R"({"views": {"notch": {"icon": "timer"}}})", false, 190 + 168, true},
        {"an empty label and no icon", R"({"views": {"notch": {"label": "  "}}})", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotchModel model;
        model.real = c.real;
        // A null document leaves the model without apps, so those cases have no app whose face
        // could be asked for.
        if (c.document)
            model.apps = {app("tea")};
        NotchView view{model, {}, {}};
        const char* document = c.document;
        view.faces.face = [document](const QString& id) { return std::optional<AppFace>(faceOf(id, document)); };
        EXPECT_EQ(view.compactWidth(), c.width);
        EXPECT_EQ(view.shapeVisible(), c.shows);
        EXPECT_FALSE(view.hasShadow());
    }

    // The label's text with its tone, beside the notch.
    NotchModel model;
    // Here the tree itself is read, not only the width: the label must arrive with its placeholder
    // already filled in, and the icon as a symbol, not as text.
    model.apps = {app("tea")};
    NotchView view{model, {}, {}};
    view.faces.face = [](const QString& id) {
        return std::optional<AppFace>(faceOf(id, R"({"views": {"notch": {"icon": "timer", "label": "{$n} left"}}})"));
    };
    view::Inspector inspector(view.body());
    EXPECT_EQ(inspector.texts(), QStringList{"3 left"});
    EXPECT_EQ(inspector.symbols(), QStringList{"timer"});
}

TEST(NotchViewTest, TheExpandedRowSplitsTheAppsAroundTheNotch)
{
    struct Case {
        std::vector<NotchModel::App> apps;
        QStringList texts; // the one app's name shows on the right
        size_t buttons;
    };
    // The model has no selection, yet the card is that of "a": the first app stands in for a
    // missing choice. A name is spelled out only when there is a single app; with two or more, the
    // buttons alone stand for them.
    const Case cases[] = {
        {{app("a")}, {"App a", "card of a"}, 1},
        {{app("a"), app("b")}, {"card of a"}, 2},
        {{app("a"), app("b"), app("c")}, {"card of a"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apps.size());
        NotchModel model;
        model.apps = c.apps;
        model.mode = NotchModel::Mode::Expanded;
        // Declared inside the loop, so each case starts with an empty list and the comparison
        // below proves that one press chose exactly one app.
        QStringList chosen;
        NotchView view{model, {}, {}};
        view.faces.card = [](const QString& id) { return view::text(QStringLiteral("card of ") + id); };
        view.actions.choose = [&chosen](const QString& id) { chosen.append(id); };
        // The callbacks have to be set before body() is called, since the inspector works on the
        // tree which that call returns.
        view::Inspector inspector(view.body());
        EXPECT_EQ(inspector.texts(), c.texts);
        EXPECT_EQ(inspector.buttons().size(), c.buttons);
        // The left group holds half, rounded up: the last app's button is on the right.
        const view::Element* last = inspector.find(QStringLiteral("notch.app.") + c.apps.back().id);
        ASSERT_NE(last, nullptr);
        ASSERT_TRUE(inspector.press(c.apps.back().name));
        EXPECT_EQ(chosen, QStringList{c.apps.back().id});
        EXPECT_TRUE(view.hasShadow());
        EXPECT_EQ(view.bottomRadius(), 26);
    }
}

TEST(NotchViewTest, AnAlertRowOpensAndItsCloseButtonShowsOnlyWhileHovered)
{
    NotchModel model;
    model.mode = NotchModel::Mode::Alert;
    struct Case {
        const char* title;
        const char* body;
        QStringList texts;
    };
    // An alert without a title is headed by the name of the app that posted it, and an empty body
    // adds no line of its own.
    const Case cases[] = {
        {"Tea is ready", "Steeped", {"Tea is ready", "Steeped"}},
        {"", "Steeped", {"App tea", "Steeped"}},
        {"Tea is ready", "", {"Tea is ready"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        model.alert = NotchModel::Shown{
            NotchAlert::make(c.title, c.body, QStringLiteral("cup"), QStringLiteral("good"), 6, std::nullopt, {}),
            app("tea")};
        int opened = 0, dismissed = 0;
        NotchView view{model, {}, {}};
        view.actions.openAlert = [&opened](const NotchModel::Shown&) { ++opened; };
        view.actions.dismissAlert = [&dismissed] { ++dismissed; };
        view::Inspector plain(view.body());
        EXPECT_EQ(plain.texts(), c.texts);
        EXPECT_EQ(plain.find(QStringLiteral("notch.dismiss")), nullptr);
        // The row is pressed by its visible texts joined with a space, "Tea is ready Steeped" in
        // the first case, so the row's name has to follow the same fallbacks as its texts.
        ASSERT_TRUE(plain.press(c.texts.join(u' ')));
        EXPECT_EQ(opened, 1);

        // The hover flag is read while the body is built, so the change needs a new tree; the
        // plain inspector still holds the one without the button.
        view.alertHovered = true;
        view::Inspector hovered(view.body());
        ASSERT_NE(hovered.find(QStringLiteral("notch.dismiss")), nullptr);
        ASSERT_TRUE(hovered.press(QStringLiteral("Dismiss")));
        EXPECT_EQ(dismissed, 1);
        EXPECT_EQ(view.bottomRadius(), 22);
    }
}

// Every app button takes the same room; the unchosen apps' icons are drawn at 0.9 of the size
// inside it, at half opacity.
TEST(NotchViewTest, UnchosenAppIconsAreSmallerInTheSameRoom)
{
    // With "a" selected, "b" is the unchosen one. Both get the same icon, so a difference in width
    // can come only from the selection.
    NotchModel model;
    model.apps = {app("a"), app("b")};
    model.selected = QStringLiteral("a");
    model.mode = NotchModel::Mode::Expanded;
    NotchView view{model, {}, {}};
    view.faces.face = [](const QString& id) { return std::optional<AppFace>(faceOf(id, R"({"icon": "cup"})")); };
    view::Inspector inspector(view.body());
    // The widths of the frames under the button, outermost first.
    const auto widths = [&](const char* id) {
        std::vector<double> found;
        const view::Element* button = inspector.find(QStringLiteral("notch.app.") + QString::fromUtf8(id));
        // A missing button gives an empty list, which stops the test at the size checks below
        // instead of dereferencing null here.
        if (!button)
            return found;
        // The filter lets through only frames that have a width, which the dereference in the loop
        // body depends on; a frame that sets just a height would have none.
        for (const view::Element* e : view::findAll(*button, [](const view::Element& e) {
                 const view::Modifier* m = e.modifier();
                 return m && std::holds_alternative<view::Frame>(*m) && std::get<view::Frame>(*m).width;
             }))
            found.push_back(*std::get<view::Frame>(*e->modifier()).width);
        return found;
    };
    const std::vector<double> chosen = widths("a"), other = widths("b");
    ASSERT_GE(chosen.size(), 2u);
    ASSERT_GE(other.size(), 2u);
    // The first width is the room and the second the icon inside it: 18 and 18 for the chosen app,
    // 18 and 16.2 for the other. Equal outer widths keep the row from shifting when the choice
    // changes.
    EXPECT_EQ(chosen.front(), 18);
    EXPECT_EQ(other.front(), 18);
    EXPECT_EQ(chosen[1], 18);
    EXPECT_DOUBLE_EQ(other[1], 18 * 0.9);
}

// The symbol's circle is the tone's gradient, downward from a lighter top to the tone itself;
// an alert without a tone takes the app's default accent.
TEST(NotchViewTest, AnAlertsSymbolSitsOnTheGradientOfItsColour)
{
    struct Case {
        const char* tone;
        view::Color colour;
    };
    // The second colour is looked up by the id "tea", so it has to match the app that the alert
    // below is posted for.
    const Case cases[] = {
        {"good", *toneColour(QStringLiteral("good"))},
        {"", AppLook::defaultAccent(QStringLiteral("tea"))},
    };
    const view::Environment env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tone);
        NotchModel model;
        model.mode = NotchModel::Mode::Alert;
        // An empty string in the table stands for no tone, and is turned into nullopt so that the
        // alert really carries none.
        const QString tone = QString::fromUtf8(c.tone);
        model.alert = NotchModel::Shown{NotchAlert::make(QStringLiteral("Ready"), {}, QStringLiteral("cup"),
                                                         tone.isEmpty() ? std::nullopt : std::optional<QString>(tone),
                                                         6, std::nullopt, {}),
                                        app("tea")};
        NotchView view{model, {}, {}};
        view::Inspector inspector(view.body());
        const std::vector<const view::Element*> drawings =
            view::findAll(inspector.root(), [](const view::Element& e) { return e.kind() == view::Kind::Drawing; });
        // The symbol's disc must be the only drawing in the alert, since the checks below take the
        // first one found.
        ASSERT_EQ(drawings.size(), 1u);
        // Drawn into 36 by 36, a corner radius of 18 is half the side, which makes the square a
        // full circle.
        const std::vector<view::Mark> marks = drawings.front()->as<view::Drawing>()->draw(36, 36, 0);
        ASSERT_EQ(marks.size(), 1u);
        const view::Mark& disc = marks.front();
        EXPECT_EQ(disc.width, 36);
        EXPECT_EQ(disc.cornerRadius, 18);
        EXPECT_EQ(disc.paint.kind, view::Paint::Kind::Linear);
        EXPECT_TRUE(disc.paint.downward);
        ASSERT_EQ(disc.paint.colors.size(), 2u);
        // Colours are compared after resolving both in the same environment. The lower end must
        // equal the tone exactly, while the upper end need only be brighter, so the amount of
        // lightening can change without breaking this test.
        EXPECT_EQ(disc.paint.colors.back().resolve(env), c.colour.resolve(env));
        EXPECT_GT(view::relativeLuminance(disc.paint.colors.front().resolve(env)),
                  view::relativeLuminance(c.colour.resolve(env)));
    }
}

TEST(NotchShapeTest, BottomCornersNeverPassHalfTheRoomBelowOrBetweenTheFlares)
{
    // The flare is 6 and the wanted bottom radius 26. The radius is cut to half the height below
    // the flare and half the width between the two flares, whichever is less, and never goes below
    // zero: a 10 by 4 rectangle would give -1 both ways and gets 0.
    const NotchShape shape{6, 26};
    EXPECT_EQ(shape.bottomRadius({0, 0, 460, 300}), 26);
    EXPECT_EQ(shape.bottomRadius({0, 0, 460, 30}), 12); // (30 - 6) / 2
    EXPECT_EQ(shape.bottomRadius({0, 0, 40, 300}), 14); // (40 - 12) / 2
    EXPECT_EQ(shape.bottomRadius({0, 0, 10, 4}), 0);
    const std::vector<NotchShape::Segment> path = shape.path({0, 0, 100, 50});
    ASSERT_EQ(path.size(), 8u);
    // The top edge spans the whole width; the flares curve in by `top`.
    EXPECT_EQ(path.front().to, (Point{0, 0}));
    EXPECT_EQ(path[1].to, (Point{6, 6}));
    EXPECT_EQ(path[1].control, (Point{6, 0}));
    // At 100 by 50 the radius is cut to (50 - 6) / 2 = 22, so the bottom left corner ends 22 to
    // the right of the side, which itself stands 6 in from the edge.
    EXPECT_EQ(path[3].to, (Point{6 + 22, 50}));
    EXPECT_EQ(path.back().to, (Point{100, 0}));
}

} // namespace
} // namespace merrowby
