// The pointer, the keyboard and focus through the view host: presses run the latest tree's
// actions, styles see press and hover, shortcuts press their buttons.

#include "tests/ui/view/TestHost.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QQuickItem>
#include <gtest/gtest.h>

namespace merrowby {

using namespace view;
using TestHost::centre;
using TestHost::click;
using TestHost::moveTo;
using TestHost::send;

TEST(ViewHostInput, ButtonPressRunsItsClosureUnlessDisabled)
{
    int pressed = 0;
    ui::OffscreenView v({.width = 300});
    auto tree = [&](bool disabled) {
        return vstack({button("Go", [&pressed] { ++pressed; }).disabled(disabled).id("go")});
    };
    v.setView(tree(false));
    click(v.window(), v.host().itemFor("go"));
    EXPECT_EQ(pressed, 1);
    v.setView(tree(true));
    click(v.window(), v.host().itemFor("go"));
    EXPECT_EQ(pressed, 1);
}

// A redraw in place hands a button nothing of its action: a press runs the action of the tree
// drawn last, through that tree, so a card's closures are never copied on a redraw.
TEST(ViewHostInput, APressRunsTheLatestTreesActionWithoutARedrawCopyingIt)
{
    struct Counted {
        int* copies;
        int* runs;
        Counted(int* c, int* r) : copies(c), runs(r) {}
        Counted(const Counted& o) : copies(o.copies), runs(o.runs) { ++*copies; }
        void operator()() const { ++*runs; }
    };
    int copies = 0, first = 0, latest = 0;
    ui::OffscreenView v({.width = 300});
    v.setView(vstack({button("Go", Counted(&copies, &first)).id("go")}));
    const View redrawn = vstack({button("Go", Counted(&copies, &latest)).id("go")});
    const int before = copies;
    v.setView(redrawn);
    v.grab();
    EXPECT_EQ(copies, before);
    click(v.window(), v.host().itemFor("go"));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(latest, 1);
}

TEST(ViewHostInput, StylesSeePressAndHoverAndHoverHandlersRun)
{
    QStringList hovers;
    const ButtonStyle style = ButtonStyle::custom([](const ButtonConfiguration& c, const Environment&) {
        return hstack({c.label, text(c.pressed ? "pressed" : c.hovered ? "hovered" : "idle").id("state")});
    });
    ui::OffscreenView v({.width = 300});
    v.setView(vstack({
        button("Go", [] {}).buttonStyle(style).id("go").onHover([&](bool in) { hovers << (in ? "in" : "out"); }),
        text("elsewhere").id("elsewhere"),
    }));
    QQuickItem* go = v.host().itemFor("go");
    moveTo(v.window(), centre(go));
    EXPECT_EQ(v.host().itemFor("state")->property("text").toString(), "hovered");
    send(v.window(), QEvent::MouseButtonPress, centre(go), Qt::LeftButton);
    EXPECT_EQ(v.host().itemFor("state")->property("text").toString(), "pressed");
    send(v.window(), QEvent::MouseButtonRelease, centre(go), Qt::LeftButton);
    moveTo(v.window(), centre(v.host().itemFor("elsewhere")));
    EXPECT_EQ(v.host().itemFor("state")->property("text").toString(), "idle");
    EXPECT_EQ(hovers, QStringList({"in", "out"}));
}

TEST(ViewHostInput, KeyboardShortcutPressesItsButton)
{
    int pressed = 0;
    ui::OffscreenView v({.width = 300});
    v.setView(vstack({button("Go", [&] { ++pressed; }).keyboardShortcut("K", KeyCtrl | KeyShift)}));
    // Qt Quick's shortcut in the window (see KeyShortcut_p.h for why not QShortcut).
    const auto shortcuts = [&v] {
        QList<QObject*> found;
        for (QObject* child : v.window()->contentItem()->findChildren<QObject*>())
            if (child->property("sequence").isValid() && child->metaObject()->indexOfSignal("activated()") >= 0)
                found.append(child);
        return found;
    };
    ASSERT_EQ(shortcuts().size(), 1);
    QObject* shortcut = shortcuts().front();
    EXPECT_EQ(QKeySequence(shortcut->property("sequence").toString()), QKeySequence(QStringLiteral("Ctrl+Shift+K")));
    EXPECT_EQ(shortcut->property("context").toInt(), int(Qt::WindowShortcut));
    QMetaObject::invokeMethod(shortcut, "activated");
    EXPECT_EQ(pressed, 1);
    // Gone with its view.
    v.setView(vstack({text("nothing")}));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shortcuts().isEmpty());
}

TEST(ViewHostInput, FocusRingKeepsTheLabelsItems)
{
    ui::OffscreenView v({.width = 300});
    v.setView(vstack({button(text("Go").id("label"), [] {}).id("go")}));
    QQuickItem* label = v.host().itemFor("label");
    const int made = v.host().itemsCreated();
    v.host().itemFor("go")->forceActiveFocus();
    ASSERT_TRUE(v.host().itemFor("go")->hasActiveFocus());
    EXPECT_EQ(v.host().itemFor("label"), label) << "focus redraws the label in place";
    EXPECT_EQ(v.host().itemsCreated(), made);
}

// Every control that takes the keyboard shows it: a button of each style the renderer draws (the
// automatic one, a plain one such as a check box, a link) rings itself in the tint, and a slider
// rings its knob. A custom style draws its own.
TEST(ViewHostInput, EveryControlThatTakesTheKeyboardShowsIt)
{
    Slider level;
    level.value = 0.5;
    level.onChange = [](double) {};
    ui::OffscreenView v({.width = 300});
    v.setView(vstack(HAlign::Leading, 16,
                     {button("Automatic", [] {}).id("automatic"),
                      button(hstack(VAlign::Center, 6, {symbol("square"), text("I understand")}), [] {})
                          .buttonStyle(ButtonStyle::plain())
                          .id("plain"),
                      button("Link", [] {}).buttonStyle(ButtonStyle::link()).id("link"),
                      slider(level).frame(Frame{.width = 120}).id("slider")})
                  .padding(20));
    const QImage unfocused = v.grab().convertToFormat(QImage::Format_ARGB32);
    // The pixels on and just around the control that the keyboard coloured.
    const auto ringed = [&](QQuickItem* control) {
        const QImage focused = v.grab().convertToFormat(QImage::Format_ARGB32);
        const QRect around = QRectF(control->mapToScene(QPointF()), control->size())
                                 .toAlignedRect()
                                 .adjusted(-4, -4, 4, 4)
                                 .intersected(focused.rect());
        int n = 0;
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x) {
                const QColor now = focused.pixelColor(x, y);
                if (now != unfocused.pixelColor(x, y) && now.hsvSaturation() > 80)
                    ++n;
            }
        return n;
    };
    for (const char* id : {"automatic", "plain", "link", "slider"}) {
        SCOPED_TRACE(id);
        QQuickItem* control = v.host().itemFor(id);
        ASSERT_NE(control, nullptr);
        control->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasActiveFocus());
        EXPECT_GT(ringed(control), 30);
    }
    // The focus gone, so is every ring.
    v.host().itemFor("slider")->setFocus(false);
    v.window()->contentItem()->forceActiveFocus();
    EXPECT_EQ(v.grab().convertToFormat(QImage::Format_ARGB32), unfocused);
}

TEST(ViewHostInput, FocusBindingIsNotSetOnceItsViewIsGone)
{
    QStringList sets;
    const Binding<bool> focus{[] { return false; }, [&](bool on) { sets << (on ? "on" : "off"); }};
    ui::OffscreenView v({.width = 300});
    const View other = text("other").textSelection(true).id("other");
    v.setView(vstack({button("Go", [] {}).focused(focus).id("go"), other}));
    v.host().itemFor("go")->forceActiveFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(sets, QStringList({"on"}));
    // Focus moves and the view goes before the binding hears of it.
    v.host().itemFor("other")->forceActiveFocus();
    v.setView(vstack({other}));
    QCoreApplication::processEvents();
    EXPECT_EQ(sets, QStringList({"on"}));
}

} // namespace merrowby
