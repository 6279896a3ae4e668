/*
 * Checks what stands in an app's place on screen: one of its cards, a notice about a fault, or a
 * screen opened on top. Each test fills an AppFace, wraps it in AppCardContent and reads
 * showing(), card(), context() or the drawn body(). card() picks the layout from the document and
 * the CardStacks, and context() then joins that card with the app's state and the handlers. Texts
 * and presses go through view::Inspector. The later tests cover key filtering, the cleaning of
 * foreign texts, the sync and close buttons and the height of a scrolling card.
 */
#include "core/async/Cancellation.h"
#include "core/shell/AppCardContent.h"
#include "core/shell/AppViews.h"
#include "core/shell/CardStacks.h"
#include "core/shell/SignInNotice.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

using TestJson::json;

// Each card of the default document serves a case: "main" has a title that repeats the app's name
// and a footer, "detail" takes a parameter, and "other" has a list that fills the height. The
// scope uses the C locale and UTC, so the machine's own settings don't enter.
AppFace face(const char* document = R"({"name": "Tea Timer", "cards": [
        {"id": "main", "layout": {"column": [{"text": "tea timer"}, {"text": "Steeping"}]}, "footer": {"text": "f"}},
        {"id": "detail", "params": {"cup": "text"}, "layout": {"text": "Cup {$params.cup}"}},
        {"id": "other", "layout": {"list": [], "height": "fill"}}]})")
{
    AppFace app;
    app.id = QStringLiteral("tea");
    app.valid = true;
    app.document = json(document);
    app.scope = Scope({}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    return app;
}

TEST(AppCardContentTest, TheFirstFaultThatHoldsTakesTheCardsPlace)
{
    using Showing = AppCardContent::Showing;
    // The faults are added one by one and none is cleared, so each check shows that the newest
    // outranks all those set before it. Read from the bottom, that is the order of precedence:
    // invalid, changed outside, script changed, setup, sign-in.
    AppFace app = face();
    EXPECT_EQ(AppCardContent::showing(app), Showing::Card);
    app.needsSignIn = true;
    EXPECT_EQ(AppCardContent::showing(app), Showing::SignInNeeded);
    app.needsSetup = true;
    EXPECT_EQ(AppCardContent::showing(app), Showing::SetupNeeded);
    app.changedFiles = true;
    EXPECT_EQ(AppCardContent::showing(app), Showing::ScriptChanged);
    app.changedOutside = true;
    EXPECT_EQ(AppCardContent::showing(app), Showing::ChangedOutside);
    app.valid = false;
    EXPECT_EQ(AppCardContent::showing(app), Showing::Invalid);
}

TEST(AppCardContentTest, NoticesSayWhatIsWrongAndTheirButtonsStartTheFix)
{
    AppFace app = face();
    app.valid = false;
    // Seven problems are given and the notice lists the first five.
    for (int i = 1; i <= 7; ++i)
        app.validationErrors.emplace_back(QStringLiteral("cards[%1]").arg(i), QStringLiteral("bad"),
                                          QStringLiteral("Problem %1.").arg(i));
    // The handlers add 1, 10 and 100, so the sum of 111 further down proves that each of the three
    // buttons reached its own handler exactly once.
    auto reviews = std::make_shared<int>(0);
    AppHandlers handlers;
    handlers.reviewOutsideChange = [reviews] { ++*reviews; };
    handlers.reviewScriptChange = [reviews] { *reviews += 10; };
    handlers.showSetup = [reviews] { *reviews += 100; };

    view::Inspector invalid(AppCardContent{app, handlers}.body());
    EXPECT_EQ(invalid.texts(), QStringList({"cards[1]: Problem 1.", "cards[2]: Problem 2.", "cards[3]: Problem 3.",
                                            "cards[4]: Problem 4.", "cards[5]: Problem 5."}));
    EXPECT_TRUE(invalid.buttons().empty());

    // The validation errors stay in the list; the valid flag alone decides whether they are shown.
    app.valid = true;
    app.changedOutside = true;
    view::Inspector outside(AppCardContent{app, handlers}.body());
    EXPECT_EQ(outside.texts(),
              QStringList({"Changed outside Merrowby", "It won't run until you approve it again.", "Review…"}));
    EXPECT_TRUE(outside.press(QStringLiteral("Review…")));

    // This has to be cleared first, since a change from outside outranks a changed script and its
    // notice would still show.
    app.changedOutside = false;
    app.changedFiles = true;
    app.changedFileNames = {QStringLiteral("a.sh"), QStringLiteral("b.py")};
    view::Inspector scripts(AppCardContent{app, handlers}.body());
    EXPECT_EQ(scripts.texts(), QStringList({"Script changed since you approved it", "a.sh, b.py",
                                            "It won't run until you look at it.", "Review…"}));
    EXPECT_TRUE(scripts.press(QStringLiteral("Review…")));

    app.changedFiles = false;
    app.needsSetup = true;
    view::Inspector setup(AppCardContent{app, handlers}.body());
    EXPECT_EQ(setup.texts(), QStringList({"Choose its settings to start.", "Set up…"}));
    EXPECT_TRUE(setup.press(QStringLiteral("Set up…")));
    EXPECT_EQ(*reviews, 111);

    // Without the library's operations the buttons are there and do nothing.
    view::Inspector idle(AppCardContent{app, {}}.body());
    EXPECT_TRUE(idle.press(QStringLiteral("Set up…")));
}

TEST(AppCardContentTest, ShowsTheStackedScreenWhileItsCardExistsWithABackAction)
{
    // A stack of the test's own, so the screen opened below doesn't stay behind in
    // CardStacks::shared() for other tests.
    CardStacks stacks;
    AppCardContent content{face(), {}, QStringLiteral("missing")};
    // A card id that names no card: the first card without params, its title stripped.
    AppCardContent::Card card = content.card(stacks);
    EXPECT_FALSE(card.screen);
    // "tea timer" matches the name "Tea Timer" apart from case, so that text goes and the column
    // keeps "Steeping" alone.
    EXPECT_EQ(card.layout, json(R"({"column": [{"text": "Steeping"}]})"));
    ASSERT_TRUE(card.footer);
    EXPECT_FALSE(card.toolbar);

    CardScreen screen{QUuid::createUuid(), QStringLiteral("detail"), JSONObject{{QStringLiteral("cup"), "green"}}};
    // The screen is filed under the app's id. It must equal the id that face() sets, or card()
    // would not find it.
    stacks.open(screen, QStringLiteral("tea"));
    card = content.card(stacks);
    ASSERT_TRUE(card.screen);
    // The layout comes back with its placeholder unfilled; the value "green" travels separately,
    // as "params" in the context's scope.
    EXPECT_EQ(card.layout, json(R"({"text": "Cup {$params.cup}"})"));
    EXPECT_EQ(content.context(card).scope.roots().value(QStringLiteral("params")),
              JSONValue(JSONObject{{QStringLiteral("cup"), "green"}}));

    // An example preview has no stack.
    AppCardContent preview = content;
    preview.app.hasStore = false;
    EXPECT_FALSE(preview.card(stacks).screen);

    // The document no longer has the screen's card: the card asked for shows.
    content.app.document = json(R"({"name": "Tea Timer", "cards": [{"id": "main", "layout": {"text": "x"}}]})");
    EXPECT_FALSE(content.card(stacks).screen);
}

TEST(AppCardContentTest, TheContextReachesTheAppOnlyThroughItsHandlers)
{
    AppFace app = face();
    app.errors.insert(QStringLiteral("brew"), QStringLiteral("It failed."));
    app.appFolder = QStringLiteral("/store/apps/tea");
    auto calls = std::make_shared<QStringList>();
    AppHandlers handlers;
    handlers.run = [calls](const QString& action, const JSONObject&) {
        calls->append(QStringLiteral("run ") + action);
    };
    handlers.openURL = [calls](const QUrl& url) { calls->append(url.toString()); };
    handlers.canRead = [](const QString& path) { return path == QLatin1String("/ok"); };
    // Returns an empty view because the test only asks whether the context was given a drag
    // source.
    handlers.dragSource = [](const DragPayload&, std::function<void()>) { return view::empty(); };

    AppCardContent content{app, handlers, std::nullopt, CardWidth::Wide, false, true, 30, true};
    // The card is taken once and handed to context() again further down. Each call to context()
    // reads the app and handlers afresh, which is why later changes to content.app take effect
    // without a new card.
    const AppCardContent::Card card = content.card(CardStacks::shared());
    CardContext context = content.context(card);
    EXPECT_EQ(context.width, CardWidth::Wide);
    EXPECT_EQ(context.errors.value(QStringLiteral("brew")), QStringLiteral("It failed."));
    EXPECT_TRUE(context.fillsHeight);
    EXPECT_FALSE(context.fillsTall); // the card's layout doesn't grow with the window
    EXPECT_EQ(context.toolbarTrailingInset, 30);
    EXPECT_EQ(context.viewStateKey, QStringLiteral("tea"));
    EXPECT_EQ(context.appFolder, QStringLiteral("/store/apps/tea"));
    EXPECT_TRUE(context.dragSource);
    EXPECT_TRUE(context.canRead(QStringLiteral("/ok")));
    EXPECT_FALSE(context.canRead(QStringLiteral("/no")));
    // Links in texts are not detected yet, because the app has no grants; the "open:url" grant
    // added below turns that on.
    EXPECT_FALSE(context.detectsLinks);
    context.onAction(QStringLiteral("brew"), {});
    context.onOpenURL(QUrl(QStringLiteral("https://example.com")));
    context.onSubmit(QStringLiteral("go")); // does nothing
    EXPECT_EQ(*calls, QStringList({"run brew", "https://example.com"}));

    content.app.grants = GrantRecord({QStringLiteral("open:url")}, 0);
    EXPECT_TRUE(content.context(card).detectsLinks);

    content.cardID = QStringLiteral("other");
    // The layout of "other" has a height of "fill", so this time the card grows with the window,
    // unlike "main" above.
    EXPECT_TRUE(content.context(content.card(CardStacks::shared())).fillsTall);

    // An example preview: no drags, cameras, folders or view state.
    content.app.hasStore = false;
    context = content.context(card);
    EXPECT_FALSE(context.dragSource);
    EXPECT_FALSE(context.appFolder);
    EXPECT_FALSE(context.viewStateKey);
}

// The shortcuts a tree attaches, as "modifier bits+key", in order.
QStringList shortcuts(const view::View& tree)
{
    QStringList out;
    // Named rather than temporary, so the tree stays alive while the loop follows the pointers
    // into it.
    const view::Inspector ins(tree);
    for (const view::mod::KeyboardShortcut* k : PartDrawing::modifiers<view::mod::KeyboardShortcut>(ins.root()))
        out << QString::number(k->modifiers) + u'+' + k->key;
    return out;
}

TEST(AppCardContentTest, TheCardsButtonKeysLeaveTheWindowItsCloseKeys)
{
    const AppFace app = face(R"({"name": "Keys", "cards": [{"id": "main", "layout": {"column": [
        {"button": "Close", "on": "a", "keys": "escape"},
        {"button": "Wipe", "on": "a", "keys": "mod+w"},
        {"button": "Keep", "on": "a", "keys": "mod+k"},
        {"button": "Later", "on": "a", "keys": "shift+escape"}]}}]})");
    const view::View card = AppCardContent{app, {}}.body();
    // Plain Escape and Ctrl+W lose their shortcut. Shift+Escape keeps its own, so it is the whole
    // combination that counts and not the key alone.
    EXPECT_EQ(shortcuts(card),
              QStringList({QString::number(view::KeyCtrl) + "+k", QString::number(view::KeyShift) + "+Escape"}));
    EXPECT_EQ(view::Inspector(card).buttons().size(), 4u) << "the buttons themselves stay";
}

// What the document, an app's status or a sign-in's answer wrote is drawn: a bidi override
// can't reorder the words around it and no control character acts.
TEST(AppCardContentTest, NoticesAndStatusesDrawTheAppsTextsPlain)
{
    const QString odd = QStringLiteral("a\u202Eb\u0007c\nd");
    // The override and the bell each become the replacement character, while the line break
    // becomes a space.
    const QString shown = QStringLiteral("a\uFFFDb\uFFFDc d");
    MenubarStatus status;
    status.label = odd;
    const StatusColours pill{view::Color::hue(view::Hue::Red), view::Color::white()};
    // The sign-in step reports the odd text as its problem as soon as the button is pressed. The
    // refresh redraws the notice with that report, which is then its last text.
    const auto signInProblem = [odd] {
        const SignInNeededView notice{{"gh"},
                                      json(R"({"oauth": {"gh": {"name": "Hub"}}})"),
                                      [odd](const QString&, SignInNeededView::Report report) { report(odd); }};
        view::Inspector ins(notice.body());
        ins.press("Sign in with Hub");
        ins.refresh();
        return ins.texts().last();
    };
    AppFace invalid = face();
    invalid.valid = false;
    invalid.validationErrors.emplace_back(odd, QStringLiteral("bad"), odd);
    AppFace signIn = face();
    signIn.needsSignIn = true;
    signIn.signInPrompt = odd;

    // The Inspector lives until the end of the full expression, long enough to copy out the text.
    // A tree without texts gives an empty string, which then fails the comparison.
    const auto first = [](const view::View& tree) { return view::Inspector(tree).texts().value(0); };
    const struct {
        const char* view;
        QString drawn, expected;
    } cases[] = {
        {"invalid document", first(AppCardContent{invalid, {}}.body()), shown + QStringLiteral(": ") + shown},
        {"sign-in prompt", first(AppCardContent{signIn, {}}.body()), shown},
        {"sign-in problem", signInProblem(), shown},
        {"status label", first(StatusLabel{status, std::nullopt}.body()), shown},
        {"status label on a pill", first(StatusLabel{status, pill}.body()), shown},
        {"status pill", first(StatusPill{status, view::Color::tint(), std::nullopt}.body()), shown},
        {"status pill with colours", first(StatusPill{status, view::Color::tint(), pill}.body()), shown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        EXPECT_EQ(c.drawn, c.expected);
    }
}

TEST(AppCardContentTest, AMissingSignInShowsTheNoticeGivenElseThePrompt)
{
    AppFace app = face();
    app.needsSignIn = true;
    app.signInPrompt = QStringLiteral("Sign in to Calendar first.");
    EXPECT_EQ(view::Inspector(AppCardContent{app, {}}.body()).texts(), QStringList({"Sign in to Calendar first."}));
    AppHandlers handlers;
    // The given notice replaces the prompt instead of joining it: the app still has its prompt,
    // yet "notice" is the one text drawn.
    handlers.signInNotice = [] { return view::text(QStringLiteral("notice")); };
    EXPECT_EQ(view::Inspector(AppCardContent{app, handlers}.body()).texts(), QStringList({"notice"}));
}

TEST(AppCardContentTest, SyncAndCloseButtons)
{
    auto changes = std::make_shared<std::vector<bool>>();
    // The button starts in the off state and so asks for true. This coroutine waits for nothing,
    // so the change is already recorded when press() returns.
    SyncButton sync{false, [changes](bool on) -> QCoro::Task<void> {
                        changes->push_back(on);
                        co_return;
                    }};
    view::Inspector syncing(sync.body());
    // Calling front() on an empty vector is undefined, so having no button becomes an empty
    // optional that the assertion below reports.
    const std::optional<view::ButtonInfo> face =
        syncing.buttons().empty() ? std::nullopt : std::optional(syncing.buttons().front());
    ASSERT_TRUE(face);
    EXPECT_EQ(face->help, QStringLiteral("Not syncing with your other devices. Click to turn on."));
    EXPECT_TRUE(syncing.press(QStringLiteral("Not syncing with your other devices")));
    EXPECT_EQ(*changes, std::vector<bool>{true});

    auto closed = std::make_shared<int>(0);
    view::Inspector hidden(CloseButton{false, [closed] { ++*closed; }}.body());
    // A hidden close button can't be pressed, so the count of 1 at the end comes from the shown
    // one.
    EXPECT_FALSE(hidden.press(QStringLiteral("Close Window")));
    view::Inspector shown(CloseButton{true, [closed] { ++*closed; }}.body());
    EXPECT_EQ(shown.buttons().front().help, QStringLiteral("Close Window (Esc)"));
    EXPECT_TRUE(shown.press(QStringLiteral("Close Window")));
    EXPECT_EQ(*closed, 1);
}

TEST(AppCardContentTest, TheSyncButtonTakesOnePressUntilTheChangeReturns)
{
    // The change is suspended halfway and finishes through the event loop, which needs an
    // application object.
    TestLoop::ensureApp();
    const Wakeup gate;
    auto calls = std::make_shared<int>(0);
    // The lambda holds a copy of the gate, and firing the test's own gate wakes it, so copies
    // share one state. A coroutine lambda's captures live in the closure and not in the
    // coroutine's frame: the closure that was called must still exist when the body resumes.
    SyncButton sync{true, [gate, calls](bool on) -> QCoro::Task<void> {
                        EXPECT_FALSE(on);
                        ++*calls;
                        co_await gate;
                    }};
    const QString label = QStringLiteral("Syncing with your other devices");
    view::Inspector button(sync.body());
    EXPECT_EQ(button.buttons().front().help, QStringLiteral("Syncing with your other devices. Click to stop."));
    EXPECT_TRUE(button.press(label));
    EXPECT_FALSE(button.press(label)); // disabled while the change runs
    gate.fire();
    // The view is redrawn on each turn, since the enabled state is read from the drawn button. The
    // button is looked up before it is used because a lookup may find none.
    EXPECT_TRUE(TestLoop::spinUntil([&] {
        button.refresh();
        return button.button(label) && button.button(label)->enabled;
    }));
    // The press that was refused started no second change.
    EXPECT_EQ(*calls, 1);
}

TEST(AppCardContentTest, BeforeItIsMeasuredTheScrollingCardIs120PointsTall)
{
    AppCardContent content{face(), {}};
    // Nothing lays the card out in this test, so no measured height is known when the body is
    // drawn.
    content.scrolls = true;
    view::Inspector drawn(content.body());
    const auto framed = view::findAll(drawn.root(), [](const view::Element& e) {
        const view::Modifier* m = e.modifier();
        // An element that is not a modifier gives null here, so the pointer is checked before the
        // variant is looked into.
        const auto* frame = m ? std::get_if<view::Frame>(m) : nullptr;
        return frame && frame->height == AppCardContent::unmeasuredHeight;
    });
    EXPECT_EQ(framed.size(), 1u);
}

} // namespace
} // namespace merrowby
