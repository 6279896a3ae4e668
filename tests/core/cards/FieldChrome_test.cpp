// The look around fields: the focus ring follows focus and the window's activity, the label
// block of a wrapped row holds each word once, and hidden labels reach the controls inside.

#include "core/cards/FieldChrome_p.h"
#include "core/view/Inspect.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Checks the drawn parts of a field by building them with an Inspector and looking at what comes
// out: shapes, texts or a value read from the environment. The counter here walks the built tree
// for Shape elements, so a test can tell whether a ring, fill or hairline was drawn without
// knowing its colour or size.
std::size_t shapes(const view::View& v, const view::Environment& env)
{
    view::Inspector ins(v, env);
    return view::findAll(ins.root(), [](const view::Element& e) { return e.kind() == view::Kind::Shape; }).size();
}

} // namespace

TEST(FieldChrome, TheRingShowsOnlyWhileEditingInTheActiveWindow)
{
    view::Environment active;
    view::Environment background;
    background.appearsActive = false;
    EXPECT_EQ(shapes(FieldChrome::focusRing(true), active), 1u);
    EXPECT_EQ(shapes(FieldChrome::focusRing(true), background), 0u);
    EXPECT_EQ(shapes(FieldChrome::focusRing(false), active), 0u);
    EXPECT_EQ(shapes(FieldChrome::textBox(view::text("x"), false), active), 2u) << "the fill and the hairline";
    // Editing in the active window adds the ring as the third shape: 2 + 1.
    EXPECT_EQ(shapes(FieldChrome::textBox(view::text("x"), true), active), 3u);
}

TEST(FieldChrome, WordsOfALabelAreEachTakenOnce)
{
    // Runs of spaces and the tab part words like a single space, and the first appearance sets the
    // order.
    EXPECT_EQ(FieldChrome::distinctWords("  the cat and the  hat\tcat "), QStringList({"the", "cat", "and", "hat"}));
    EXPECT_TRUE(FieldChrome::distinctWords("   ").isEmpty());
}

TEST(FieldChrome, HiddenLabelsReachTheControlsInside)
{
    bool seen = false;
    const auto probe = view::build([&seen](view::BuildScope& scope) {
        seen = FieldChrome::labelsHidden(scope.environment());
        return view::text("control");
    });
    // The probe writes its flag while an Inspector builds it, so each Inspector has to come before
    // its check.
    view::Inspector shown(FieldChrome::hiddenLabels(probe, false));
    EXPECT_FALSE(seen);
    view::Inspector hidden(FieldChrome::hiddenLabels(probe, true));
    EXPECT_TRUE(seen);
    EXPECT_EQ(view::Inspector(FieldChrome::labeledRow("Lamp", view::text("[switch]"))).texts(),
              QStringList({"Lamp", "[switch]"}));
}

} // namespace merrowby
