// An app's question in real question panels, answered with the mouse and keys as a person
// would: offscreen here, and on Xvfb and openbox under ctest's ask_prompt_x11.

#include "app/windows/AskPrompt.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/WindowFocus.h"
#include "tests/app/TestGui.h"
#include "tests/app/windows/QuestionPanels.h"

#include <QDir>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using QuestionPanels::clickAt;
using QuestionPanels::itemsOf;
using QuestionPanels::onDisplay;
using QuestionPanels::shot;
using QuestionPanels::shownPanel;
using QuestionPanels::texts;
using TestGui::waitFor;

class AskPromptTest : public TestGui::Suite<AskPromptTest> {
public:
protected:
    // A test that failed halfway leaves no panel for the next.
    void TearDown() override
    {
        const std::vector<std::shared_ptr<QuestionPanel>> left = QuestionPanel::openPanels();
        for (const std::shared_ptr<QuestionPanel>& panel : left)
            panel->close();
        waitFor([] { return QuestionPanel::openPanels().empty(); });
    }
};

// One question in flight: its answer once it came.
struct Asking {
    explicit Asking(AskRequest question, CancelToken closes = CancelToken())
        : task(run(std::move(question), std::move(closes)))
    {}
    QCoro::Task<void> run(AskRequest question, CancelToken closes)
    {
        answer = co_await AskPrompt::ask(QStringLiteral("Tea Timer"), std::move(question), nullptr, std::move(closes));
        done = true;
    }
    bool settle(int ms = 5000)
    {
        return waitFor([this] { return done; }, ms);
    }
    bool done = false;
    std::optional<JSONValue> answer;
    QCoro::Task<void> task;
};

QQuickItem* field(QQuickWindow* window)
{
    for (QQuickItem* item : itemsOf(window))
        if (item->inherits("QQuickTextInput"))
            return item;
    return nullptr;
}

// A key pressed in the panel: on the display the person has clicked into it first, since it
// opened without taking the keyboard.
void press(QQuickWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    if (!onDisplay()) {
        QTest::keyClick(window, key, modifiers);
        TestGui::wait(50);
        return;
    }
    const QString name = key == Qt::Key_Return      ? QStringLiteral("Return")
                         : key == Qt::Key_Escape    ? QStringLiteral("Escape")
                         : key == Qt::Key_Backspace ? QStringLiteral("BackSpace")
                                                    : QStringLiteral("a");
    TestGui::run("xdotool", {"windowactivate", "--sync", QString::number(window->winId())});
    TestGui::run("xdotool", {"key", "--clearmodifiers",
                             (modifiers & Qt::ControlModifier) ? QStringLiteral("ctrl+") + name : name});
    TestGui::wait(150);
}

QQuickItem* textItem(QQuickWindow* window, const QString& text)
{
    for (QQuickItem* item : itemsOf(window))
        if (!item->inherits("QQuickTextInput") && item->property("text").toString() == text)
            return item;
    return nullptr;
}

// Replaces what the field holds with `text`.
void typeInto(QQuickWindow* window, const QString& text)
{
    clickAt(window, field(window));
    press(window, Qt::Key_A, Qt::ControlModifier);
    press(window, Qt::Key_Backspace);
    if (onDisplay()) {
        TestGui::run("xdotool", {"type", "--delay", "30", text});
    } else {
        // One key a character: Qt's test keys type into windows only that way.
        for (const QChar character : text)
            QTest::keyClick(window, character.toLatin1());
    }
    TestGui::wait(100);
}

// The box `item` is drawn in: its outermost enclosing item at most a line high (a field's box),
// in the window's coordinates.
QRectF lineBox(QQuickItem* item)
{
    QRectF box;
    for (QQuickItem* at = item; at && at->height() <= 40; at = at->parentItem())
        box = at->mapRectToScene(QRectF(0, 0, at->width(), at->height()));
    return box;
}

bool allClosed()
{
    return waitFor([] { return QuestionPanel::openPanels().empty(); });
}

AskRequest numberQuestion()
{
    return AskRequest{"How many cups?", "For the pot", "number", "2", std::nullopt};
}

AskRequest sizeQuestion(std::optional<QString> initial = std::nullopt)
{
    return AskRequest{"Which size?", std::nullopt, std::nullopt, std::move(initial), QStringList{"Small", "Large"}};
}

} // namespace

TEST_F(AskPromptTest, ATypedNumberIsAskedForAgainUntilItReads)
{
    Asking asking(numberQuestion());
    QQuickWindow* window = shownPanel();
    ASSERT_NE(window, nullptr);
    // The field starts with the default, under the message, and says it takes a number.
    ASSERT_NE(field(window), nullptr);
    EXPECT_EQ(field(window)->property("text").toString(), "2");
    EXPECT_TRUE(texts(window).contains("For the pot"));
    EXPECT_TRUE(texts(window).contains("Asked by Tea Timer"));

    typeInto(window, "abc");
    press(window, Qt::Key_Return);
    // Asked again: the sentence in the message's place, what was typed kept.
    ASSERT_TRUE(waitFor([&] {
        const auto& panels = QuestionPanel::openPanels();
        return panels.size() == 1 && panels[0]->window() != window && panels[0]->window()->isExposed();
    }));
    EXPECT_FALSE(asking.done);
    window = shownPanel();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(field(window)->property("text").toString(), "abc");
    EXPECT_TRUE(texts(window).contains("That isn't a number. Type one, like 12 or 3.5."));
    EXPECT_FALSE(texts(window).contains("For the pot"));
    shot(window, "ask-not-a-number.png");

    typeInto(window, " 3,5 ");
    press(window, Qt::Key_Return);
    ASSERT_TRUE(asking.settle());
    EXPECT_EQ(asking.answer, JSONValue(3.5));
    EXPECT_TRUE(allClosed());
}

TEST_F(AskPromptTest, AChoiceIsPickedFromTheListAndOKAnswersIt)
{
    {
        // Return answers OK with the initial choice selected.
        Asking asking(sizeQuestion("Large"));
        QQuickWindow* window = shownPanel();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(field(window), nullptr);
        EXPECT_EQ(textItem(window, "Small"), nullptr);
        press(window, Qt::Key_Return);
        ASSERT_TRUE(asking.settle());
        EXPECT_EQ(asking.answer, JSONValue("Large"));
    }
    ASSERT_TRUE(allClosed());
    {
        // The first choice starts selected; another is picked from the opened list.
        Asking asking(sizeQuestion());
        QQuickWindow* window = shownPanel();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(textItem(window, "Large"), nullptr);
        clickAt(window, textItem(window, "Small"));
        // The list opens as a menu of its own.
        const auto list = [] {
            ui::MenuWindow* menu = ui::MenuWindow::current();
            return menu && menu->window()->isExposed() ? menu->window() : nullptr;
        };
        ASSERT_TRUE(waitFor([&] { return list() && textItem(list(), "Large") != nullptr; }));
        shot(list(), "ask-choices.png");
        clickAt(list(), textItem(list(), "Large"));
        ASSERT_TRUE(waitFor([&] { return !ui::MenuWindow::current(); }));
        TestGui::wait(50);
        EXPECT_FALSE(asking.done);
        clickAt(window, textItem(window, "OK"));
        ASSERT_TRUE(asking.settle());
        EXPECT_EQ(asking.answer, JSONValue("Large"));
    }
    EXPECT_TRUE(allClosed());
}

TEST_F(AskPromptTest, ThePanelIsAsNarrowAsA260WideField)
{
    {
        // The typed answer's field spans the panel inside its padding.
        Asking asking(numberQuestion());
        QQuickWindow* window = shownPanel();
        ASSERT_NE(window, nullptr);
        ASSERT_NE(field(window), nullptr);
        const QRectF box = lineBox(field(window));
        EXPECT_DOUBLE_EQ(box.left(), 20);
        EXPECT_DOUBLE_EQ(box.width(), 260);
        EXPECT_EQ(window->width(), 300);
        press(window, Qt::Key_Escape);
        ASSERT_TRUE(asking.settle());
    }
    ASSERT_TRUE(allClosed());
    {
        // The choices' pop-up keeps its own width, inside the same narrow panel.
        Asking asking(sizeQuestion());
        QQuickWindow* window = shownPanel();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->width(), 300);
        QQuickItem* choice = textItem(window, "Small");
        ASSERT_NE(choice, nullptr);
        const QRectF shown = choice->mapRectToScene(QRectF(0, 0, choice->width(), choice->height()));
        EXPECT_GE(shown.left(), 20);
        EXPECT_LE(shown.right(), 280);
        press(window, Qt::Key_Escape);
        ASSERT_TRUE(asking.settle());
    }
    EXPECT_TRUE(allClosed());
}

TEST_F(AskPromptTest, CancelEscapeAndTheAppStoppingGiveNoAnswer)
{
    const struct {
        const char* label;
        std::function<void(QQuickWindow*, CancelToken&)> act;
    } cases[] = {
        {"Cancel", [](QQuickWindow* window, CancelToken&) { clickAt(window, textItem(window, "Cancel")); }},
        {"Escape", [](QQuickWindow* window, CancelToken&) { press(window, Qt::Key_Escape); }},
        {"the app stopped", [](QQuickWindow*, CancelToken& closes) { closes.cancel(); }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.label);
        CancelToken closes;
        Asking asking(numberQuestion(), closes);
        QQuickWindow* window = shownPanel();
        ASSERT_NE(window, nullptr);
        typeInto(window, "4");
        each.act(window, closes);
        ASSERT_TRUE(asking.settle());
        EXPECT_EQ(asking.answer, std::nullopt);
        EXPECT_TRUE(allClosed());
    }

    // A question whose app stopped before it was asked shows nothing.
    CancelToken stopped;
    stopped.cancel();
    Asking never(sizeQuestion(), stopped);
    EXPECT_TRUE(never.done);
    EXPECT_TRUE(QuestionPanel::openPanels().empty());
}

TEST_F(AskPromptTest, ASecondQuestionWaitsForTheOneShowing)
{
    Asking first(sizeQuestion());
    QQuickWindow* window = shownPanel();
    ASSERT_NE(window, nullptr);
    CancelToken thirdsApp;
    Asking second(AskRequest{"Rename", std::nullopt, "text", "Tea", std::nullopt});
    Asking third(sizeQuestion(), thirdsApp);
    TestGui::wait(200);
    EXPECT_EQ(QuestionPanel::openPanels().size(), 1u);

    // The third's app stops while it waits: it ends unanswered and never shows.
    thirdsApp.cancel();
    ASSERT_TRUE(third.settle());
    EXPECT_EQ(third.answer, std::nullopt);

    clickAt(window, textItem(window, "OK"));
    ASSERT_TRUE(first.settle());
    EXPECT_EQ(first.answer, JSONValue("Small"));
    // Then the second shows, and only it. Its window may take the first one's freed address,
    // so it is told apart by what it asks.
    ASSERT_TRUE(waitFor(
        [&] {
            const auto& panels = QuestionPanel::openPanels();
            return panels.size() == 1 && panels[0]->window() && texts(panels[0]->window()).contains("Rename");
        },
        10000));
    window = shownPanel();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(field(window)->property("text").toString(), "Tea");
    press(window, Qt::Key_Return);
    ASSERT_TRUE(second.settle());
    EXPECT_EQ(second.answer, JSONValue("Tea"));
    EXPECT_TRUE(allClosed());
}

// The question takes the keyboard from the program the person works in, as the program's own
// activation, typing going straight into its field, and hands the keyboard back when it closes.
TEST_F(AskPromptTest, ItTakesTheKeyboardAndHandsItBack)
{
    if (!onDisplay())
        GTEST_SKIP() << "the keyboard's owner is the X server's";
    WindowFocus::watchAppActivation();
    QProcess other;
    const QString otherWindow = TestGui::otherProgram(other, "xmessage", "300x100+600+500", "Another program");
    ASSERT_FALSE(otherWindow.isEmpty());
    const auto active = [] { return TestGui::run("xdotool", {"getactivewindow"}).trimmed(); };
    // The person clicks into it, again if the window manager had yet to place it there.
    ASSERT_TRUE(waitFor(
        [&] {
            TestGui::run("xdotool", {"mousemove", "--sync", "620", "520"});
            TestGui::run("xdotool", {"click", "1"});
            return waitFor([&] { return active() == otherWindow; }, 500);
        },
        10000));

    const qint64 before = WindowFocus::ownActivationCount();
    Asking asking(sizeQuestion("Large"));
    QQuickWindow* window = shownPanel();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(waitFor([&] { return active() == QString::number(window->winId()); }));
    EXPECT_EQ(WindowFocus::ownActivationCount(), before + 1);
    // Typing goes to it straight away: Return answers with the initial choice.
    TestGui::run("xdotool", {"key", "Return"});
    ASSERT_TRUE(asking.settle());
    EXPECT_EQ(asking.answer, JSONValue("Large"));
    EXPECT_TRUE(allClosed());
    EXPECT_TRUE(waitFor([&] { return active() == otherWindow; }));

    // A typed answer's field has the keyboard as the panel opens.
    Asking typed(AskRequest{"Rename", std::nullopt, "text", std::nullopt, std::nullopt});
    window = shownPanel();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(waitFor([&] { return active() == QString::number(window->winId()); }));
    TestGui::run("xdotool", {"type", "--delay", "30", "Oolong"});
    TestGui::run("xdotool", {"key", "Return"});
    ASSERT_TRUE(typed.settle());
    EXPECT_EQ(typed.answer, JSONValue("Oolong"));
    EXPECT_TRUE(waitFor([&] { return active() == otherWindow; }));
    other.kill();
    other.waitForFinished();
}

} // namespace merrowby
