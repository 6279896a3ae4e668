// Reading trees as a person sees them, and view-owned state kept by identity.

#include "core/view/Inspect.h"

#include <gtest/gtest.h>

namespace merrowby {

using namespace view;

namespace {

// A button that counts its presses in view-owned state.
View counter(const QString& name)
{
    // The count is part of the label, so a test presses a counter by the number it shows now: "A
    // 0" the first time, "A 1" the next. The handler keeps its own copy of n and writes through
    // it, because it runs after the builder has returned.
    return build([name](BuildScope& s) {
        auto n = s.state<int>("n", 0);
        return button(name + QLatin1Char(' ') + QString::number(n.get()), [n] { n.set(n.get() + 1); });
    });
}

} // namespace

TEST(ViewInspect, TextsSymbolsAndNotBuiltInReadingOrder)
{
    const View tree = vstack({
        text("one").background(text("behind")).overlay(text("above")),
        hstack({symbol("star"), richText({run("two "), symbolRun("heart"), run("three")})}),
        text("secret").hidden(),
        notBuilt("chart"),
        grid({GridRow{{text("a"), text("b")}}, GridRow{{notBuilt("map")}}}),
        scroll(text("scrolled")),
        button(hstack({symbol("plus"), text("Add")}), [] {}),
    });
    Inspector ins(tree);
    // A background is read before its content and an overlay after it, hence "behind", "one",
    // "above". The runs of a rich text join into one entry, and the heart between them adds no
    // characters. The hidden "secret" is left out, and grid cells read row by row.
    EXPECT_EQ(ins.texts(), QStringList({"behind", "one", "above", "two three", "a", "b", "scrolled", "Add"}));
    // Symbols come from plain symbols, from runs inside a rich text and from button content alike.
    EXPECT_EQ(ins.symbols(), QStringList({"star", "heart", "plus"}));
    EXPECT_EQ(ins.notBuilt(), QStringList({"chart", "map"}));
    ASSERT_EQ(ins.buttons().size(), 1u);
    EXPECT_EQ(ins.buttons()[0].label, "Add");
    EXPECT_EQ(ins.buttons()[0].symbols, QStringList({"plus"}));
}

TEST(ViewInspect, ButtonsAreFoundByLabelAccessibilityLabelOrHelp)
{
    // Each handler adds a different amount, so the sum tells which ones ran: 1 + 10 gives 11, and
    // a press that reached "Blocked" would add 100.
    int ran = 0;
    const View tree =
        hstack({
                   button(
                       symbol("trash"), [&] { ran += 1; }, ButtonRole::Destructive)
                       .help("Delete"),
                   button(symbol("gear").accessibilityLabel("Settings"), [&] { ran += 10; }).help("Open settings"),
                   button("Blocked", [&] { ran += 100; }).allowsHitTesting(false),
               })
            .id("bar");
    Inspector ins(tree);
    // This button shows only a symbol, so its help text is the one name it can be found by.
    const auto delete_ = ins.button("Delete");
    ASSERT_TRUE(delete_);
    EXPECT_EQ(delete_->role, ButtonRole::Destructive);
    EXPECT_EQ(delete_->help, "Delete");
    EXPECT_TRUE(ins.press("Delete"));
    // "Settings" is the accessibility label; the help of the same button says something else.
    EXPECT_TRUE(ins.press("Settings"));
    EXPECT_FALSE(ins.press("Blocked")) << "a view that takes no input can't be pressed";
    EXPECT_FALSE(ins.press("Nothing"));
    EXPECT_EQ(ran, 11);
    ASSERT_TRUE(ins.find("bar"));
    // The button that takes no input still counts among the three; only pressing it is refused.
    EXPECT_EQ(buttons(*ins.find("bar")).size(), 3u);
    EXPECT_EQ(ins.find("none"), nullptr);
}

TEST(ViewInspect, StateSurvivesRedrawsWhileItsIdentityStays)
{
    // Both counters name their state "n"; the place of each in the stack keeps the two values
    // apart.
    Inspector ins(vstack({counter("A"), counter("B")}));
    EXPECT_TRUE(ins.press("A 0"));
    // This press finds its button only if the one before it already redrew the label from "A 0" to
    // "A 1".
    EXPECT_TRUE(ins.press("A 1"));
    EXPECT_EQ(ins.texts(), QStringList({"A 2", "B 0"}));

    // A new tree of the same shape keeps the state.
    ins.update(vstack({counter("A"), counter("B")}));
    EXPECT_EQ(ins.texts(), QStringList({"A 2", "B 0"}));

    // Positional identity: a view of another kind in the same place starts afresh.
    ins.update(vstack({text("A"), counter("B")}));
    // The update before this one had no counter in the first place, so the count of 2 was dropped
    // there and does not return with the counter.
    ins.update(vstack({counter("A"), counter("B")}));
    EXPECT_EQ(ins.texts(), QStringList({"A 0", "B 0"}));

    // Explicit ids follow the view when siblings move.
    ins.update(vstack({counter("X").id("x"), counter("Y").id("y")}));
    EXPECT_TRUE(ins.press("Y 0"));
    ins.update(vstack({text("new"), counter("Y").id("y"), counter("X").id("x")}));
    EXPECT_EQ(ins.texts(), QStringList({"new", "Y 1", "X 0"}));

    // State of views that left the tree is dropped.
    ins.update(vstack({counter("X").id("x")}));
    // Y had reached 1; one update without it is enough to lose that, so it comes back at 0.
    ins.update(vstack({counter("X").id("x"), counter("Y").id("y")}));
    EXPECT_EQ(ins.texts(), QStringList({"X 0", "Y 0"}));

    // Another view built in the same place with a state of the same name but another type is
    // another view: it starts from its own first value.
    EXPECT_TRUE(ins.press("X 0"));
    // The action is copied out because the next update replaces the element that holds it. The
    // label is "X 1" after the press above.
    const std::function<void()> oldPress = ins.button("X 1")->element->as<Button>()->action;
    ins.update(vstack({build([](BuildScope& s) { return text(s.state<QString>("n", "fresh").get()); }).id("x")}));
    EXPECT_EQ(ins.texts(), QStringList({"fresh"}));
    oldPress(); // a handler of the old view still reads its own value
    // Redrawing makes any effect of the old handler on the kept state visible: the text would no
    // longer be "fresh".
    ins.refresh();
    EXPECT_EQ(ins.texts(), QStringList({"fresh"}));
    ins.update(vstack({build([](BuildScope& s) {
                           return text(s.stateWith<QString>("n", [] { return QStringLiteral("lazy"); }).get());
                       }).id("x")}));
    EXPECT_EQ(ins.texts(), QStringList({"fresh"})) << "the same type keeps its value";
    // Going back to the int state starts at 0 again: neither the earlier 1 nor the old handler's
    // later write is picked up.
    ins.update(vstack({counter("X").id("x")}));
    EXPECT_EQ(ins.texts(), QStringList({"X 0"}));
}

TEST(ViewInspect, ChildrenThatDrawNothingAreLeftOutAndTheOthersKeepTheirState)
{
    // A part hidden by its condition still carries its frame, padding and background.
    const View hidden = empty().frame(Frame{.height = 30}).padding(4).background(rectangle());
    // It keeps a state although its result draws nothing, which the store's size below counts.
    const View builtEmpty = build([](BuildScope& s) {
        s.state<int>("kept", 1);
        return empty().padding(2);
    });
    auto tree = [&](bool show) {
        return vstack({
            show ? text("shown") : hidden,
            empty(),
            builtEmpty,
            counter("A"),
            grid({GridRow{{text("a"), hidden, text("b")}}, GridRow{{hidden, empty()}}}),
        });
    };
    Inspector ins(tree(false));
    // Only the counter and the grid remain of the five children.
    ASSERT_EQ(ins.root().children.size(), 2u);
    const Element& g = ins.root().children[1];
    // The first row loses its hidden cell and keeps two; the second loses both but still has its
    // entry, 0, so sizes and rows stay in step.
    EXPECT_EQ(g.gridRowSizes, std::vector<int>({2, 0}));
    EXPECT_EQ(texts(g), QStringList({"a", "b"}));
    EXPECT_FALSE(drawsNothing(ins.root()));

    EXPECT_TRUE(ins.press("A 0"));
    // The counter is the fourth child as written whether or not the first one draws. Its identity
    // must therefore stay the same while its index among the drawn children goes from 0 to 1.
    const QString counterIdentity = ins.root().children[0].identity;
    ins.update(tree(true));
    ASSERT_EQ(ins.root().children.size(), 3u);
    EXPECT_EQ(ins.root().children[1].identity, counterIdentity);
    EXPECT_EQ(ins.texts(), QStringList({"shown", "A 1", "a", "b"}));
    // The two are the counter's "n" and the "kept" of the view that draws nothing.
    EXPECT_EQ(ins.store().size(), 2) << "a subtree that builds nothing still keeps its own state";

    // Views that draw nothing but keep or take their place stay.
    Inspector kept(hstack({text("x").hidden(), spacer(), notBuilt("chart"), vstack({})}));
    // Hidden text, a spacer, a part not built and an empty stack each count as a child, unlike the
    // padded empty view above.
    EXPECT_EQ(kept.root().children.size(), 4u);
}

TEST(ViewInspect, LazyStateIsMadeOnceAndEnvironmentIsReadable)
{
    int made = 0;
    const View tree = build([&made](BuildScope& s) {
                          auto shared = s.stateWith<std::shared_ptr<int>>("obj", [&made] {
                              ++made;
                              return std::make_shared<int>(7);
                          });
                          // The value set on the built view from outside is visible to its own
                          // builder; without it the text would be "7-".
                          return text(QString::number(*shared.get()) + s.environment().valueOr<QString>("k", "-"));
                      }).environment("k", QStringLiteral("!"));
    Inspector ins(tree);
    ins.refresh();
    ins.update(tree);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(ins.texts(), QStringList({"7!"}));
}

TEST(ViewInspect, ConfirmationDialogsAndPopovers)
{
    int deleted = 0;
    const View tree = build([&deleted](BuildScope& s) {
        auto asking = s.state<bool>("asking", false);
        auto open = s.state<bool>("open", false);
        return vstack({
            button("Delete", [asking] { asking.set(true); })
                .confirmationDialog("Really?", asking.binding(),
                                    {DialogAction{"Delete all", [&deleted] { ++deleted; }, ButtonRole::Destructive}}),
            button("More", [open] { open.set(!open.get()); }).popover(open.binding(), text("inside")),
        });
    });
    Inspector ins(tree);
    EXPECT_TRUE(ins.dialogs().isEmpty());
    EXPECT_FALSE(ins.texts().contains("inside"));

    EXPECT_TRUE(ins.press("Delete"));
    EXPECT_EQ(ins.dialogs(), QStringList({"Really?"}));
    // "Cancel" is not among the actions given to the dialog, yet it is accepted: it closes the
    // dialog and runs nothing.
    EXPECT_TRUE(ins.confirm("Cancel"));
    EXPECT_TRUE(ins.dialogs().isEmpty());
    EXPECT_EQ(deleted, 0);

    EXPECT_TRUE(ins.press("Delete"));
    EXPECT_TRUE(ins.confirm("Delete all"));
    // Confirming runs the action once and also sets the dialog's binding back to false, so the
    // dialog is gone without a further step.
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(ins.dialogs().isEmpty());
    EXPECT_FALSE(ins.confirm("Delete all")) << "no dialog is open";

    EXPECT_TRUE(ins.press("More"));
    EXPECT_TRUE(ins.texts().contains("inside"));
    EXPECT_TRUE(ins.press("More"));
    EXPECT_FALSE(ins.texts().contains("inside"));
}

TEST(ViewInspect, TimelinesAndHover)
{
    const QDateTime t = QDateTime::fromString("2026-03-04T05:06:07", Qt::ISODate);
    auto clock = [](Cadence c) {
        return timeline(c, [](const QDateTime& now) { return text(now.toString("HH:mm:ss")); });
    };
    Inspector minute(vstack({clock(Cadence::Minute), text("x")}), {}, t);
    EXPECT_EQ(minute.cadence(), Cadence::Minute);
    EXPECT_EQ(minute.texts(), QStringList({"05:06:07", "x"}));
    Inspector both(vstack({clock(Cadence::Minute), clock(Cadence::Second), clock(Cadence::Minute)}), {}, t);
    // The fastest cadence in the tree wins wherever it stands, here between two minute clocks.
    EXPECT_EQ(both.cadence(), Cadence::Second);
    both.setNow(t.addSecs(1));
    EXPECT_EQ(both.texts()[1], "05:06:08");
    EXPECT_EQ(Inspector(text("still")).cadence(), std::nullopt);

    const View hovering = build([](BuildScope& s) {
        auto over = s.state<bool>("over", false);
        return text(over.get() ? "over" : "away").onHover([over](bool in) { over.set(in); }).id("target");
    });
    Inspector ins(hovering);
    // The hover handler's write redraws the tree by itself, so the new text is read without a
    // refresh.
    EXPECT_TRUE(ins.hover("target", true));
    EXPECT_EQ(ins.texts(), QStringList({"over"}));
    EXPECT_TRUE(ins.hover("target", false));
    EXPECT_EQ(ins.texts(), QStringList({"away"}));
}
} // namespace merrowby
