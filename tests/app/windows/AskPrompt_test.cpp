// An app's question in real question panels, answered with the mouse and keys as a person
// would: offscreen here, and on Xvfb and openbox under ctest's ask_prompt_x11.

#include "app/windows/AskPrompt.h"

#include "app/windows/QuestionPanel.h"
#include "tests/app/TestGui.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestGui::waitFor;

class AskPromptTest : public TestGui::Suite<AskPromptTest> {
public:
    static constexpr unsigned options = TestGui::offscreenWindows | TestGui::KeepRunning;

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

// On the display the person's clicks and keys go through the X server, as xdotool sends them;
// offscreen, straight to the window.
bool onDisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// One question in flight: its answer once it came.
struct Asking {
    Asking(AskRequest question, CancelToken closes = CancelToken(), double seconds = AskPanel::timeLimit)
        : task(run(std::move(question), std::move(closes), seconds))
    {}
    QCoro::Task<void> run(AskRequest question, CancelToken closes, double seconds)
    {
        answer = co_await AskPrompt::ask(QStringLiteral("Tea Timer"), std::move(question), nullptr, std::move(closes),
                                         seconds);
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

// The window of the one panel open, once it is shown and drawn.
QQuickWindow* shownPanel()
{
    QQuickWindow* window = nullptr;
    waitFor([&] {
        const auto& panels = QuestionPanel::openPanels();
        window = panels.size() == 1 ? panels[0]->window() : nullptr;
        return window && window->isExposed();
    }, 10000);
    if (window)
        TestGui::wait(100);
    return window;
}

std::vector<QQuickItem*> itemsOf(QQuickWindow* window)
{
    std::vector<QQuickItem*> items;
    const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        items.push_back(item);
        for (QQuickItem* child : item->childItems())
            visit(child);
    };
    visit(window->contentItem());
    return items;
}

QQuickItem* field(QQuickWindow* window)
{
    for (QQuickItem* item : itemsOf(window))
        if (item->inherits("QQuickTextInput"))
            return item;
    return nullptr;
}

// The texts the panel draws, top to bottom as laid out.
QStringList texts(QQuickWindow* window)
{
    QStringList shown;
    for (QQuickItem* item : itemsOf(window))
        if (!item->inherits("QQuickTextInput") && !item->property("text").toString().isEmpty())
            shown << item->property("text").toString();
    return shown;
}

void clickAt(QQuickWindow* window, QQuickItem* item)
{
    ASSERT_NE(item, nullptr);
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    if (!onDisplay()) {
        QTest::mouseClick(window, Qt::LeftButton, {}, centre);
        TestGui::wait(50);
        return;
    }
    const QPoint at = window->mapToGlobal(centre);
    TestGui::run("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    TestGui::run("xdotool", {"click", "1"});
    TestGui::wait(150);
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

// On the display, a picture of the panel in MERROWBY_PNG_DIR when it is set.
void shot(QQuickWindow* window, const QString& name)
{
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!onDisplay() || dir.isEmpty())
        return;
    QDir().mkpath(dir);
    TestGui::run("import", {"-window", QString::number(window->winId()), QDir(dir).filePath(name)});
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

TEST_F(AskPromptTest, AChoiceIsPickedByItsButtonOrReturn)
{
    {
        // Return picks the initial choice.
        Asking asking(sizeQuestion("Large"));
        QQuickWindow* window = shownPanel();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(field(window), nullptr);
        press(window, Qt::Key_Return);
        ASSERT_TRUE(asking.settle());
        EXPECT_EQ(asking.answer, JSONValue("Large"));
    }
    ASSERT_TRUE(allClosed());
    {
        Asking asking(sizeQuestion());
        QQuickWindow* window = shownPanel();
        ASSERT_NE(window, nullptr);
        shot(window, "ask-choices.png");
        clickAt(window, textItem(window, "Small"));
        ASSERT_TRUE(asking.settle());
        EXPECT_EQ(asking.answer, JSONValue("Small"));
    }
    EXPECT_TRUE(allClosed());
}

TEST_F(AskPromptTest, CancelEscapeTheTimeLimitAndTheAppStoppingGiveNoAnswer)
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

    // Nobody answers: the panel's time runs out, and a question whose app stopped before it
    // was asked shows nothing.
    Asking unanswered(sizeQuestion(), CancelToken(), 1);
    ASSERT_NE(shownPanel(), nullptr);
    ASSERT_TRUE(unanswered.settle(10000));
    EXPECT_EQ(unanswered.answer, std::nullopt);
    EXPECT_TRUE(allClosed());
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

    clickAt(window, textItem(window, "Large"));
    ASSERT_TRUE(first.settle());
    EXPECT_EQ(first.answer, JSONValue("Large"));
    // Then the second shows, and only it. Its window may take the first one's freed address,
    // so it is told apart by what it asks.
    ASSERT_TRUE(waitFor([&] {
        const auto& panels = QuestionPanel::openPanels();
        return panels.size() == 1 && panels[0]->window() && texts(panels[0]->window()).contains("Rename");
    }, 10000));
    window = shownPanel();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(field(window)->property("text").toString(), "Tea");
    press(window, Qt::Key_Return);
    ASSERT_TRUE(second.settle());
    EXPECT_EQ(second.answer, JSONValue("Tea"));
    EXPECT_TRUE(allClosed());
}

} // namespace merrowby
