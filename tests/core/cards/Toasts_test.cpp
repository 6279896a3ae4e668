/*
 * Follows toast notes from the JSON value they are made from to the card that draws them: their
 * text and length of stay, who is told of a change, and what pressing Undo does. Waits takes the
 * place of real timers, so a test ends a note's time by the index of the wait it started.
 * ToastOverlay reads its Toasts when body() is called, and an Inspector keeps working on the
 * drawing it was given, which is how the tests press buttons that are out of date. The card test
 * works on Toasts::shared(), which other tests can see too, and so cleans up after itself.
 */
#include "core/cards/CardView.h"
#include "core/cards/ToastOverlay_p.h"
#include "core/cards/Toasts.h"
#include "core/view/Inspect.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/cards/CardTesting.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <system_error>

namespace merrowby {

namespace {

using TestJson::json;

// The waits the toasts started, ended by hand; a dropped handle is a stopped wait.
struct Waits {
    struct Pending {
        double seconds;
        std::function<void()> done;
        std::weak_ptr<void> handle;
    };
    std::vector<Pending> started;

    // The function holds a pointer to this object, so the Waits must outlive the Toasts using it;
    // declaring it first, as the tests do, gives that order.
    Toasts::Wait wait()
    {
        return [this](double seconds, std::function<void()> done) -> std::shared_ptr<void> {
            auto handle = std::make_shared<int>(0);
            started.push_back({seconds, std::move(done), handle});
            return handle;
        };
    }
    // Ends the wait as its timer would, unless it was stopped.
    void end(size_t index)
    {
        // The handle expires when its last owner lets go, so ending a replaced note's wait does
        // nothing here. An index that was not started throws from at().
        if (!started.at(index).handle.expired())
            started.at(index).done();
    }
};

// Going through from() gives the note an id of its own and cuts its text; undo and args are then
// set directly, past the checks that from() makes on JSON.
ToastNote note(const QString& text, std::optional<QString> undo = std::nullopt, JSONObject args = {})
{
    ToastNote made = ToastNote::from(JSONValue(text));
    made.undo = std::move(undo);
    made.args = std::move(args);
    return made;
}

} // namespace

TEST(ToastNoteTest, TheNoteIsMadeFromTheStepsValue)
{
    // Three emoji and two joiners make 8 UTF-16 units, so the 130 repeats are 1040 units long and
    // a cut after 120 characters must leave 960.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character
    QString familyText;
    for (int index = 0; index < 130; ++index)
        familyText += family;
    // A value with neither a usable text nor a usable undo becomes the text itself: {"undo": 3,
    // "args": [1]} is shown whole, as compact JSON with sorted keys. With a valid undo a null text
    // is just empty, and args that aren't an object are dropped.
    const struct {
        const char* value;
        QString text;
        std::optional<QString> undo;
        JSONObject args;
    } cases[] = {
        {R"("Saved")", "Saved", std::nullopt, {}},
        {R"({"text": "Deleted", "undo": "restore", "args": {"id": 4}})", "Deleted", "restore", {{"id", 4}}},
        {R"({"text": null, "undo": "restore"})", "", "restore", {}},
        {R"({"text": 12})", "12", std::nullopt, {}},
        {R"(42)", "42", std::nullopt, {}},
        {R"([1, "a"])", R"([1,"a"])", std::nullopt, {}},
        {R"({"undo": 3, "args": [1]})", R"({"args":[1],"undo":3})", std::nullopt, {}},
        {R"({"text": "x", "undo": "restore", "args": "id"})", "x", "restore", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const ToastNote made = ToastNote::from(json(c.value));
        EXPECT_EQ(made.text, c.text);
        EXPECT_EQ(made.undo, c.undo);
        EXPECT_EQ(made.args, c.args);
        EXPECT_FALSE(made.id.isNull());
    }
    EXPECT_NE(ToastNote::from(json(R"("a")")).id, ToastNote::from(json(R"("a")")).id);

    // Cut to 120 characters as the person sees them, never inside one.
    EXPECT_EQ(ToastNote::from(JSONValue(QString(200, u'x'))).text, QString(120, u'x'));
    EXPECT_EQ(ToastNote::from(JSONValue(familyText)).text, familyText.left(120 * family.size()));
    EXPECT_EQ(ToastNote::from(JSONValue(QString(120, u'y'))).text, QString(120, u'y'));

    EXPECT_EQ(note("a", QStringLiteral("restore")).seconds(), 6);
    EXPECT_EQ(note("a").seconds(), 3);
}

TEST(ToastsTest, ANoteStaysItsTimeUnlessReplaced)
{
    Waits waits;
    Toasts toasts(waits.wait());
    int told = 0;
    const Subscription watching = toasts.subscribe([&told] { ++told; });

    const ToastNote first = note("Deleted", QStringLiteral("restore"));
    toasts.show(first, "notes");
    ASSERT_EQ(waits.started.size(), 1u);
    EXPECT_EQ(waits.started[0].seconds, 6);
    EXPECT_EQ(toasts.shown().value("notes"), first);
    EXPECT_EQ(told, 1);

    // A second note of the app replaces the first at once; the first one's time ending changes nothing.
    const ToastNote second = note("Saved");
    toasts.show(second, "notes");
    EXPECT_EQ(waits.started[1].seconds, 3);
    EXPECT_EQ(toasts.shown().value("notes"), second);
    EXPECT_EQ(told, 2);
    // Calling done directly goes round the handle check in end(), so it is Toasts itself that must
    // notice the wait belongs to a note no longer shown.
    waits.started[0].done(); // as a wait that fired before it was stopped
    EXPECT_EQ(toasts.shown().value("notes"), second);
    EXPECT_EQ(told, 2);

    // Notes of other apps come and go on their own.
    const ToastNote other = note("Sent");
    toasts.show(other, "mail");
    waits.end(1);
    EXPECT_FALSE(toasts.shown().contains("notes"));
    EXPECT_EQ(toasts.shown().value("mail"), other);
    EXPECT_EQ(told, 4);

    // A wrong id, or an app without a note, changes nothing and tells nobody.
    toasts.dismiss(first.id, "mail");
    toasts.dismiss(other.id, "notes");
    EXPECT_EQ(toasts.shown().size(), 1);
    EXPECT_EQ(told, 4);
    toasts.dismiss(other.id, "mail");
    EXPECT_TRUE(toasts.shown().isEmpty());
    EXPECT_EQ(told, 5);
    waits.end(2); // its time ends after it was taken away
    EXPECT_EQ(told, 5);
}

TEST(ToastsTest, TheBootClockTakesANoteAwayAfterItsTime)
{
    // The real wait, of the shortest note: it fires on its own.
    TestLoop::ensureApp();
    Toasts toasts;
    const ToastNote shown = note("Copied");
    toasts.show(shown, "notes");
    bool gone = false;
    // Subscribed after show(), so the first news to arrive is the note going away; had the
    // subscriptions come first, the showing would have been reported too.
    const Subscription watching = toasts.subscribe([&] { gone = toasts.shown().isEmpty(); });
    QEventLoop loop;
    // Ends the loop after ten seconds if the wait doesn't fire; gone is then still false and the
    // test fails instead of hanging.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    const Subscription quitting = toasts.subscribe([&loop] { loop.quit(); });
    loop.exec();
    EXPECT_TRUE(gone);
}

TEST(ToastOverlayTest, TheOverlayShowsTheNoteAndUndoRunsTheActionAfterTakingItAway)
{
    Waits waits;
    Toasts toasts(waits.wait());
    std::vector<std::pair<QString, JSONObject>> undone;
    // Starts as true, so the check below fails unless the action ran and found the note already
    // gone.
    bool shownWhenUndone = true;
    const ToastOverlay overlay{QStringLiteral("notes"), view::Color::rgb8(200, 10, 10),
                               [&](const QString& action, const JSONObject& args) {
                                   shownWhenUndone = toasts.shown().contains("notes");
                                   undone.emplace_back(action, args);
                               },
                               &toasts};

    EXPECT_TRUE(view::Inspector(overlay.body()).texts().isEmpty());

    toasts.show(note("Copied"), "notes");
    EXPECT_EQ(view::Inspector(overlay.body()).texts(), QStringList{"Copied"});
    EXPECT_FALSE(view::Inspector(overlay.body()).button("Undo"));

    toasts.show(note("Deleted 'Milk'", QStringLiteral("restore"), {{"item", "Milk"}}), "notes");
    view::Inspector inspector(overlay.body());
    EXPECT_EQ(inspector.texts(), (QStringList{"Deleted 'Milk'", "Undo"}));
    ASSERT_TRUE(inspector.press("Undo"));
    ASSERT_EQ(undone.size(), 1u);
    EXPECT_EQ(undone[0].first, "restore");
    EXPECT_EQ(undone[0].second, (JSONObject{{"item", "Milk"}}));
    EXPECT_FALSE(shownWhenUndone);
    // Its time ending later doesn't bring anything back.
    waits.end(1);
    EXPECT_TRUE(toasts.shown().isEmpty());
    EXPECT_TRUE(view::Inspector(overlay.body()).texts().isEmpty());

    // Another app's note is not this card's.
    toasts.show(note("Sent"), "mail");
    EXPECT_TRUE(view::Inspector(overlay.body()).texts().isEmpty());
}

TEST(ToastsTest, AWaitThatCannotStartShowsNothingAndTellsNobody)
{
    bool failing = false;
    Waits waits;
    Toasts toasts([&](double seconds, std::function<void()> done) -> std::shared_ptr<void> {
        if (failing)
            throw std::system_error(std::make_error_code(std::errc::too_many_files_open), "timerfd_create");
        return waits.wait()(seconds, std::move(done));
    });
    int told = 0;
    const Subscription watching = toasts.subscribe([&told] { ++told; });

    // The app's note before stays, and its own time still takes it away.
    const ToastNote before = note("Saved");
    toasts.show(before, "notes");
    EXPECT_EQ(told, 1);
    failing = true;
    // The new note's wait has to start before the old note is given up: when it throws, the old
    // note and its handle must both still be in place.
    EXPECT_NO_THROW(toasts.show(note("Deleted", QStringLiteral("restore")), "notes"));
    EXPECT_NO_THROW(toasts.show(note("Sent"), "mail"));
    EXPECT_EQ(toasts.shown().size(), 1);
    EXPECT_EQ(toasts.shown().value("notes"), before);
    EXPECT_EQ(told, 1);
    // end() acts only while the handle is alive, so this also shows that the failed show() didn't
    // drop the old note's wait.
    waits.end(0);
    EXPECT_TRUE(toasts.shown().isEmpty());
    EXPECT_EQ(told, 2);
}

TEST(ToastsTest, ShowingTheNoteAlreadyShownTellsNobody)
{
    Waits waits;
    Toasts toasts(waits.wait());
    int told = 0;
    const Subscription watching = toasts.subscribe([&told] { ++told; });
    const ToastNote shown = note("Saved");
    toasts.show(shown, "notes");
    // The same id as before: what is shown doesn't change, so told stays at 1, but a second wait
    // is started to replace the first.
    toasts.show(shown, "notes");
    EXPECT_EQ(told, 1);
    // Shown again, it gets its full time again.
    waits.end(0);
    EXPECT_EQ(toasts.shown().value("notes"), shown);
    waits.end(1);
    EXPECT_TRUE(toasts.shown().isEmpty());
    EXPECT_EQ(told, 2);
}

TEST(ToastOverlayTest, UndoRunsOnlyForTheNoteItTookAway)
{
    Waits waits;
    Toasts toasts(waits.wait());
    int undone = 0;
    const ToastOverlay overlay{QStringLiteral("notes"), std::nullopt,
                               [&undone](const QString&, const JSONObject&) { ++undone; }, &toasts};
    toasts.show(note("Deleted", QStringLiteral("restore")), "notes");

    // A second press on the drawing of before, before the card is drawn again.
    view::Inspector drawn(overlay.body());
    // press() succeeds both times because the button is still in this drawing; the count shows
    // that the second press found no note to take away and ran nothing.
    ASSERT_TRUE(drawn.press("Undo"));
    ASSERT_TRUE(drawn.press("Undo"));
    EXPECT_EQ(undone, 1);

    // A press after the note's time took it away, and a press on a note another replaced.
    toasts.show(note("Deleted", QStringLiteral("restore")), "notes");
    view::Inspector late(overlay.body());
    waits.end(1);
    ASSERT_TRUE(late.press("Undo"));
    toasts.show(note("Archived", QStringLiteral("unarchive")), "notes");
    view::Inspector replaced(overlay.body());
    toasts.show(note("Moved", QStringLiteral("move-back")), "notes");
    // The old drawing's Undo belongs to "Archived", so it must neither run "unarchive" nor take
    // away "Moved", which now holds the app's place.
    ASSERT_TRUE(replaced.press("Undo"));
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(toasts.shown().value("notes").text, "Moved");
}

TEST(ToastOverlayTest, TheCardDrawsItsAppsToastOnlyWithAKeyAndWhenItShowsToasts)
{
    const auto calls = std::make_shared<CardTesting::Calls>();
    const QString app = QStringLiteral("toast-card-test");
    CardView card(json(R"({"text": "Groceries"})"), std::nullopt, std::nullopt, CardTesting::context(calls), {});
    // The shared Toasts can be seen by other tests in this process, so the note is filed under a
    // key nothing else here uses.
    Toasts::shared().show(note("Deleted", QStringLiteral("restore"), {{"id", 7}}), app);

    EXPECT_EQ(view::Inspector(card.body()).texts(), QStringList{"Groceries"}); // no key
    card.context.viewStateKey = app;
    view::Inspector shown(card.body());
    EXPECT_EQ(shown.texts(), (QStringList{"Groceries", "Deleted", "Undo"}));
    ASSERT_TRUE(shown.press("Undo"));
    ASSERT_EQ(calls->actions.size(), 1u);
    EXPECT_EQ(calls->actions[0].first, "restore");
    EXPECT_EQ(calls->actions[0].second, (JSONObject{{"id", 7}}));
    EXPECT_FALSE(Toasts::shared().shown().contains(app));

    Toasts::shared().show(note("Saved"), app);
    card.context.showsToast = false;
    EXPECT_EQ(view::Inspector(card.body()).texts(), QStringList{"Groceries"});
    // Left shown, this note would stay in the shared Toasts after the test until its time ran out.
    Toasts::shared().dismiss(Toasts::shared().shown().value(app).id, app);
}
} // namespace merrowby
