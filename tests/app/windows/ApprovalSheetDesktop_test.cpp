// The approval sheet in a real X window (Xvfb and openbox, started by
// tests/scripts/watch-session.sh with QT_QPA_PLATFORM=xcb): mapped, kept above other windows and
// on every workspace, Return pressed by xdotool in its first second ignored and answering after
// it, framed at one size (no resize handle under it), a Return held down never answering, Escape
// answering no, Tab reaching the risk box, which rings itself. Skips outside that session (the ctest entry fails when
// it skips).

#include "app/windows/ApprovalSheet.h"
#include "tests/app/TestGui.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestGui::run;
using TestGui::wait;
using TestGui::waitFor;

class ApprovalSheetDesktop : public TestGui::Suite<ApprovalSheetDesktop> {
public:
    static bool wanted() { return TestGui::onDesktop("MERROWBY_WATCH_TEST"); }
    static constexpr const char* needs =
        "needs the desktop session of tests/scripts/watch-session.sh with QT_QPA_PLATFORM=xcb";
};

PendingApproval pending(const char* json, std::vector<int>* answers)
{
    PendingApproval p;
    p.request.document = *JSONValue::parse(QByteArray(json));
    p.request.from = QStringLiteral("Helper Agent");
    p.completion = [answers](bool allowed) { answers->push_back(allowed ? 1 : 0); };
    return p;
}

TEST_F(ApprovalSheetDesktop, MappedAboveAndAnsweredFromTheKeyboard)
{
    std::vector<int> answers;
    // Longer than its usual second: a loaded machine may take that long to map and activate it.
    ApprovalSheet::Options slow;
    slow.armDelayMs = 4000;
    QPointer<ApprovalSheet> sheet = ApprovalSheet::ask(
        pending(R"({"name":"Tea","app":"tea","description":"Brews tea.","permissions":["notify"]})", &answers), slow);
    ASSERT_TRUE(waitFor([&] { return sheet->window()->isExposed() && sheet->window()->isActive(); }, 30000));
    const QString id = QString::number(sheet->window()->winId());

    // Return typed straight away is meant for another window: ignored.
    ASSERT_FALSE(sheet->armed());
    run("xdotool", {"key", "Return"});
    wait(100);
    EXPECT_TRUE(answers.empty());

    EXPECT_TRUE(run("xwininfo", {"-id", id}).contains("Map State: IsViewable"));
    const QString state = run("xprop", {"-id", id, "_NET_WM_STATE", "WM_NAME", "_NET_WM_DESKTOP"});
    EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")) << qPrintable(state);
    // On every workspace.
    EXPECT_TRUE(state.contains("_NET_WM_DESKTOP(CARDINAL) = 4294967295")) << qPrintable(state);
    EXPECT_TRUE(state.contains("\"Add Tea?\"")) << qPrintable(state);
    // Sized to its content, which the person doesn't resize: no resize handle under it.
    EXPECT_TRUE(TestGui::framedAtOneSize(sheet->window()));

    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!dir.isEmpty())
        ui::writePng(sheet->window()->grabWindow(), QDir(dir).filePath("approval-sheet-xvfb-waiting.png"));
    ASSERT_TRUE(waitFor([&] { return sheet->armed(); }, 30000));
    if (!dir.isEmpty())
        ui::writePng(sheet->window()->grabWindow(), QDir(dir).filePath("approval-sheet-xvfb.png"));
    run("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<int>{1});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet);
    EXPECT_TRUE(run("xwininfo", {"-id", id}).isEmpty() || !run("xwininfo", {"-id", id}).contains("IsViewable"));

    // Escape once the sheet takes input answers no.
    std::vector<int> declined;
    QPointer<ApprovalSheet> second = ApprovalSheet::ask(pending(R"({"name":"Other"})", &declined));
    ASSERT_TRUE(waitFor([&] { return second->armed() && second->window()->isActive(); }, 30000));
    run("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return !declined.empty(); }));
    EXPECT_EQ(declined, std::vector<int>{0});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ApprovalSheetDesktop, AReturnHeldFromBeforeItAppearsNeverAnswers)
{
    // The key goes down in another window's time and stays down while the sheet appears and
    // arms: its repeats must not reach the allow button.
    std::vector<int> answers;
    run("xdotool", {"keydown", "Return"});
    QPointer<ApprovalSheet> sheet = ApprovalSheet::ask(pending(R"({"name":"Tea","app":"tea"})", &answers));
    ASSERT_TRUE(waitFor([&] { return sheet->window()->isExposed() && sheet->window()->isActive(); }, 30000));
    ASSERT_TRUE(waitFor([&] { return sheet->armed(); }, 30000));
    wait(1000);
    run("xdotool", {"keyup", "Return"});
    wait(100);
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(sheet);
    sheet->finish(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(answers, std::vector<int>{0});
}

TEST_F(ApprovalSheetDesktop, ATallSheetKeepsRoomOnTheScreenBelowItsTitleBar)
{
    std::vector<int> answers;
    PendingApproval p = pending(R"({"name":"Many"})", &answers);
    QStringList many;
    for (int i = 0; i < 80; ++i)
        many.append(QStringLiteral("send:app%1/inbox").arg(i));
    p.request.newOnly = many;
    QPointer<ApprovalSheet> sheet = ApprovalSheet::ask(std::move(p));
    // Framed by the window manager, then fitted below its title bar.
    const int available = sheet->window()->screen()->availableGeometry().height();
    const auto titleBar = [&] { return sheet->window()->frameMargins().top(); };
    ASSERT_TRUE(waitFor(
        [&] {
            return sheet->window()->isExposed() && titleBar() > 0
                   && sheet->window()->height() == available - titleBar() - 160;
        },
        10000));
    ASSERT_GT(titleBar(), 0);
    EXPECT_EQ(sheet->window()->height(), available - titleBar() - 160);
    sheet->finish(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The sheet of an app that runs code asks the person to confirm they understand, in a check box
// that Tab reaches like every control; with the keyboard on it, it shows the focus ring, and
// Space ticks it.
TEST_F(ApprovalSheetDesktop, TabReachesTheRiskBoxWhichShowsTheKeyboardOnIt)
{
    std::vector<int> answers;
    QPointer<ApprovalSheet> sheet =
        ApprovalSheet::ask(pending(R"({"name":"Build","app":"build","permissions":["cli:git"],"cards":[]})", &answers));
    ASSERT_TRUE(waitFor([&] { return sheet->armed() && sheet->window()->isActive(); }, 15000));
    QQuickItem* box = sheet->host().itemFor(QStringLiteral("understood"));
    ASSERT_NE(box, nullptr) << "no risk box on the sheet";
    const QImage unfocused = sheet->window()->grabWindow().convertToFormat(QImage::Format_ARGB32);
    for (int presses = 0; presses < 12 && !box->hasActiveFocus(); ++presses) {
        run("xdotool", {"key", "Tab"});
        // The next press once this one has moved the focus (a key sent earlier would be lost).
        QQuickItem* was = sheet->window()->activeFocusItem();
        waitFor([&] { return sheet->window()->activeFocusItem() != was || box->hasActiveFocus(); }, 2000);
    }
    ASSERT_TRUE(box->hasActiveFocus()) << "Tab never reached the risk box";
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage focused = sheet->window()->grabWindow().convertToFormat(QImage::Format_ARGB32);
            const qreal scale = focused.devicePixelRatio();
            const QRect around = QRectF(box->mapToScene(QPointF()) * scale, box->size() * scale)
                                     .toAlignedRect()
                                     .adjusted(-4, -4, 4, 4)
                                     .intersected(focused.rect());
            int ringed = 0;
            for (int y = around.top(); y <= around.bottom(); ++y)
                for (int x = around.left(); x <= around.right(); ++x)
                    if (focused.pixelColor(x, y) != unfocused.pixelColor(x, y)
                        && focused.pixelColor(x, y).hsvSaturation() > 80)
                        ++ringed;
            return ringed > 40;
        },
        5000))
        << "the focused risk box shows no ring";
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!dir.isEmpty())
        ui::writePng(sheet->window()->grabWindow(), QDir(dir).filePath("approval-sheet-risk-box-focused.png"));
    // Space ticks the box, whose tick the sheet then draws.
    const QImage beforeTick = sheet->window()->grabWindow();
    run("xdotool", {"key", "space"});
    EXPECT_TRUE(waitFor([&] { return sheet->window()->grabWindow() != beforeTick; }, 5000));
    EXPECT_TRUE(answers.empty());
    sheet->finish(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace merrowby
