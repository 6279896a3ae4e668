#include "app/windows/QuestionPanel.h"
#include "tests/app/TestGui.h"
#include "tests/core/TestJson.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace merrowby {

using TestJson::json;

namespace {

const char* const request = R"({"title": "Run them?", "state": {"ui": {"stale": 1}, "n": 2},
    "card": {"column": [{"text": "{{$n}} waiting"}, {"button": "Run", "submit": "run"}]}})";

// One ask() in flight: its answer once given, and how often the panel answered.
struct Asking {
    explicit Asking(const JSONValue& request, QString askedBy = QStringLiteral("Claude Code"))
        : task(run(request, std::move(askedBy)))
    {
        panel = QuestionPanel::openPanels().back();
        QObject::connect(panel.get(), &QuestionPanel::answered, [this] { ++answers; });
    }
    QCoro::Task<void> run(JSONValue request, QString askedBy)
    {
        result = co_await QuestionPanel::ask(std::move(request), std::move(askedBy), nullptr);
    }
    void settle(int ms = 2000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!result && clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }
    std::optional<JSONValue> result;
    QCoro::Task<void> task;
    std::shared_ptr<QuestionPanel> panel;
    int answers = 0;
};

} // namespace

TEST(QuestionPanel, FirstAnswerWinsAndClosesThePanel)
{
    Asking asking{json(request)};
    ASSERT_NE(asking.panel->window(), nullptr);
    EXPECT_TRUE(asking.panel->window()->isVisible());
    EXPECT_EQ(asking.panel->window()->title(), "Merrowby");
    EXPECT_TRUE(asking.panel->window()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(asking.panel->window()->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(asking.panel->window()->width(), 460);

    asking.panel->submit("run");
    asking.panel->close(); // the close that follows answers nothing more
    asking.panel->submit("later");
    asking.settle();
    ASSERT_TRUE(asking.result);
    // The state's "ui" does not carry over: values start empty.
    EXPECT_EQ(*asking.result, json(R"({"status": "submitted", "button": "run", "values": {}})"));
    EXPECT_EQ(asking.answers, 1);
    EXPECT_EQ(asking.panel->window(), nullptr);
    EXPECT_TRUE(QuestionPanel::openPanels().empty());
}

TEST(QuestionPanel, AChoiceAnswersWithTheIndexOfItsButtonsTheFirstTheDefault)
{
    const JSONValue asked =
        QuestionPanel::choice(QStringLiteral("Tea is already installed"), QStringLiteral("Update it?"),
                              {"Update", "Install as a Copy", "Cancel"}, QStringLiteral("work"));
    const JSONArray& column = *asked["card"]["column"].arrayValue();
    ASSERT_EQ(column.size(), 3u);
    EXPECT_EQ(column[1], json(R"({"field": "", "type": "text", "bind": "$ui.typed", "placeholder": "work"})"));
    // Drawn in reverse, so the default button ends the row; it takes Return.
    EXPECT_EQ(column[2]["row"], json(R"([{"button": "Cancel", "submit": "2", "style": "secondary"},
        {"button": "Install as a Copy", "submit": "1", "style": "secondary"},
        {"button": "Update", "submit": "0", "style": "primary", "keys": "return"}])"));
    EXPECT_EQ(QuestionPanel::choice(QStringLiteral("Done"), {}, {"OK"})["card"]["column"].arrayValue()->size(), 1u);

    Asking asking{asked, QStringLiteral("Merrowby")};
    asking.panel->submit("1");
    asking.settle();
    ASSERT_TRUE(asking.result);
    EXPECT_EQ((*asking.result)["button"], JSONValue("1"));
}

// The program's own modal questions take the focus (told first, for the focus tracking), so
// a question raised by a file opened elsewhere answers Return, and wait for the user however
// long; an agent's panel never takes the focus.
TEST(QuestionPanel, OwnQuestionsTakeTheFocusAndWaitUntilAnswered)
{
    int told = 0;
    std::optional<JSONValue> result;
    // Even a time limit in the request doesn't end it: it waits until it is answered.
    const JSONValue asked = QuestionPanel::choice(QStringLiteral("Tea is already installed"), {}, {"Update", "Cancel"})
                                .merging({{QStringLiteral("timeout"), 0.2}});
    auto run = [&]() -> QCoro::Task<void> {
        result = co_await QuestionPanel::ask(asked, QStringLiteral("Merrowby"), nullptr, {}, [&told] { ++told; });
    };
    QCoro::Task<void> task = run();
    const std::shared_ptr<QuestionPanel> panel = QuestionPanel::openPanels().back();
    EXPECT_EQ(told, 1);
    QElapsedTimer clock;
    clock.start();
    // Focused, and on screen: until then it takes no keys.
    while ((QGuiApplication::focusWindow() != panel->window() || !panel->takesInput()) && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(QGuiApplication::focusWindow(), panel->window());
    ASSERT_TRUE(panel->takesInput());
    clock.restart();
    while (clock.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(result) << qPrintable(result->plainText());
    // The repeats of a Return pressed in the window the person was in, read only now (a release
    // and a press at one time, as the window system sends a repeat, not marked as one), answer
    // nothing.
    const QPointer<QWindow> window = panel->window();
    for (const ulong time : {5000ul, 5040ul}) {
        for (const QEvent::Type type : {QEvent::KeyRelease, QEvent::ShortcutOverride, QEvent::KeyPress}) {
            QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, 36, 0, 0, QStringLiteral("\r"));
            key.setTimestamp(time);
            if (window)
                QCoreApplication::sendEvent(window, &key);
        }
    }
    clock.restart();
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(result) << qPrintable(result->plainText());
    // Return presses the default button.
    QTest::keyClick(panel->window(), Qt::Key_Return);
    clock.restart();
    while (!result && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["button"], JSONValue("0"));
}

// Every panel of the program's own takes its keys the same way: Return presses the default
// button, also with the focus in its field, and Escape closes it as a cancel.
TEST(QuestionPanel, ReturnPressesEveryOwnPanelsDefaultButtonAndEscapeCancels)
{
    struct Case {
        const char* name;
        JSONValue asked;
        Qt::Key key;
        const char* status;
        std::optional<QString> button;
    };
    const JSONValue confirmation = QuestionPanel::confirmation("Remove Tea?", "Its files go too.", "Remove");
    const JSONValue repo = QuestionPanel::choice("Add a GitHub repo of cards", "A public repo.", {"Add", "Cancel"},
                                                 QStringLiteral("owner/repo"));
    const JSONValue notice = QuestionPanel::notice("That isn't a GitHub repo link", "Use a link like this.");
    const Case cases[] = {
        {"confirmation", confirmation, Qt::Key_Return, "submitted", QStringLiteral("confirm")},
        {"choice with a field", repo, Qt::Key_Return, "submitted", QStringLiteral("0")},
        {"the keypad's Enter", repo, Qt::Key_Enter, "submitted", QStringLiteral("0")},
        {"notice", notice, Qt::Key_Return, "submitted", QStringLiteral("ok")},
        {"Escape", confirmation, Qt::Key_Escape, "cancelled", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<JSONValue> result;
        auto run = [&]() -> QCoro::Task<void> {
            result = co_await QuestionPanel::ask(c.asked, QStringLiteral("Merrowby"), nullptr, {}, [] {});
        };
        QCoro::Task<void> task = run();
        const std::shared_ptr<QuestionPanel> panel = QuestionPanel::openPanels().back();
        QElapsedTimer clock;
        clock.start();
        while ((QGuiApplication::focusWindow() != panel->window() || !panel->takesInput()) && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(QGuiApplication::focusWindow(), panel->window());
        ASSERT_TRUE(panel->takesInput());
        QTest::keyClick(panel->window(), c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        clock.restart();
        while (!result && clock.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(result);
        EXPECT_EQ((*result)["status"], JSONValue(QString::fromUtf8(c.status)));
        EXPECT_EQ((*result)["button"], c.button ? JSONValue(*c.button) : JSONValue());
    }
}

TEST(QuestionPanel, ClosingAnswersCancelledAndEachPanelItsOwn)
{
    std::vector<bool> told;
    QuestionPanel::setOnOpenChange([&](bool open) { told.push_back(open); });
    Asking first{json(request)};
    Asking second{json(request)};
    EXPECT_EQ(QuestionPanel::openPanels().size(), 2u);

    // Closed by the window manager, as the user's close would.
    second.panel->window()->close();
    second.settle();
    ASSERT_TRUE(second.result);
    EXPECT_EQ(*second.result, json(R"({"status": "cancelled", "values": {}})"));
    EXPECT_FALSE(first.result);
    first.panel->submit("run");
    first.settle();
    ASSERT_TRUE(first.result);
    EXPECT_EQ((*first.result)["button"], JSONValue("run"));
    // True after each opens, false only once the last has closed.
    EXPECT_EQ(told, std::vector<bool>({true, true, true, false}));
    QuestionPanel::setOnOpenChange({});
}

TEST(QuestionPanel, TimeLimitIsAtLeastOneSecond)
{
    QElapsedTimer clock;
    clock.start();
    Asking asking{json(R"({"title": "Quick", "timeout": 0.2, "card": {"button": "OK", "submit": "ok"}})")};
    // Generous: a loaded machine may be slow to hand the timer its turn.
    asking.settle(10000);
    ASSERT_TRUE(asking.result);
    EXPECT_EQ(*asking.result, json(R"({"status": "timeout", "values": {}})"));
    EXPECT_GE(clock.elapsed(), 950);
    // A submit after the time ran out changes nothing.
    asking.panel->submit("ok");
    EXPECT_EQ(asking.answers, 1);
}

} // namespace merrowby
