// The approval sheet in a real X window (Xvfb and openbox, started by
// tests/scripts/watch-session.sh with QT_QPA_PLATFORM=xcb): mapped, kept above other windows and
// on every workspace, Return pressed by xdotool in its first second ignored and answering after
// it, a Return held down never answering, Escape answering no. Skips outside that session (the
// ctest entry fails when it skips).

#include "app/windows/ApprovalSheet.h"
#include "tests/app/TestGui.h"
#include "ui/view/Offscreen.h"

#include <QCoreApplication>
#include <QDir>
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

} // namespace
} // namespace merrowby
