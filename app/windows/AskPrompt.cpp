#include "app/windows/AskPrompt.h"

#include "app/windows/QuestionPanel.h"
#include "app/windows/WindowFocus.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <deque>
#include <memory>

namespace merrowby {

namespace AskPrompt {

namespace {

// One question waiting for its turn; `given` once it has it.
struct Turn {
    Wakeup wake;
    bool given = false;
};

// Whether a question shows now, and the questions waiting behind it, oldest first.
struct Line {
    bool showing = false;
    std::deque<std::shared_ptr<Turn>> waiting;
};

Line& line()
{
    static Line questions;
    return questions;
}

// The question that showed has ended: the oldest waiting one shows next.
void passTurn()
{
    Line& questions = line();
    questions.showing = false;
    if (questions.waiting.empty())
        return;
    const std::shared_ptr<Turn> next = questions.waiting.front();
    questions.waiting.pop_front();
    questions.showing = true;
    next->given = true;
    next->wake.fire();
}

// Holds the turn while a question is up and hands it on however the question ends.
struct Holding {
    Holding() = default;
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;
    ~Holding() { passTurn(); }
};

// Runs `work` on the program's thread, where the panels live, whichever thread cancelled.
void onPanelsThread(std::function<void()> work)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

// Typing starts in the panel's text field: it takes the keyboard as the panel opens.
void typeIntoField(const std::shared_ptr<QuestionPanel>& panel)
{
    QQuickWindow* window = panel ? panel->window() : nullptr;
    if (!window)
        return;
    const std::function<QQuickItem*(QQuickItem*)> find = [&find](QQuickItem* item) -> QQuickItem* {
        if (item->inherits("QQuickTextInput"))
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = find(child))
                return found;
        return nullptr;
    };
    if (QQuickItem* field = find(window->contentItem()))
        field->forceActiveFocus(Qt::OtherFocusReason);
}

} // namespace

QCoro::Task<std::shared_ptr<const void>> takeTurn(CancelToken closes)
{
    if (closes.isCancelled())
        co_return std::shared_ptr<const void>();
    Line& questions = line();
    if (questions.showing) {
        const auto turn = std::make_shared<Turn>();
        questions.waiting.push_back(turn);
        {
            const CancelToken::Registration woken = closes.onCancel([turn] { turn->wake.fire(); });
            co_await turn->wake;
        }
        if (!turn->given) {
            // Closed while it waited: it leaves the line and never shows.
            std::deque<std::shared_ptr<Turn>>& waiting = line().waiting;
            waiting.erase(std::remove(waiting.begin(), waiting.end(), turn), waiting.end());
            co_return std::shared_ptr<const void>();
        }
    } else {
        questions.showing = true;
    }
    co_return std::make_shared<const Holding>();
}

QCoro::Task<std::optional<JSONValue>> ask(QString appName, AskRequest question, Appearance* appearance,
                                          CancelToken closes, std::function<void()> activating)
{
    const std::shared_ptr<const void> holding = co_await takeTurn(closes);
    if (!holding || closes.isCancelled())
        co_return std::nullopt;

    // Counted as the program's own activation, so the panel's closing hands the keyboard back.
    const std::function<void()> activate = [activating = std::move(activating)] {
        if (activating)
            activating();
        else
            WindowFocus::countOwnActivation();
    };
    std::optional<QString> typed;
    bool retry = false;
    for (;;) {
        QCoro::Task<JSONValue> answering =
            QuestionPanel::ask(AskPanel::request(question, retry), appName, appearance,
                               AskPanel::startValues(question, typed), activate, AskPanel::panelWidth());
        // The panel is up by now: the ask shows it before it first waits.
        const std::weak_ptr<QuestionPanel> panel = QuestionPanel::openPanels().back();
        if (!question.choices)
            typeIntoField(panel.lock());
        const CancelToken::Registration closing = closes.onCancel([panel] {
            onPanelsThread([panel] {
                if (const std::shared_ptr<QuestionPanel> shown = panel.lock())
                    shown->close();
            });
        });
        const JSONValue answer = co_await std::move(answering);
        if (closes.isCancelled())
            co_return std::nullopt;
        const AskPanel::Reading reading = AskPanel::read(question, answer);
        switch (reading.kind) {
        case AskPanel::Reading::Kind::Answered:
            co_return reading.answer;
        case AskPanel::Reading::Kind::Gave:
            co_return std::nullopt;
        case AskPanel::Reading::Kind::Again:
            typed = reading.typed;
            retry = true;
            break;
        }
    }
}

} // namespace AskPrompt
} // namespace merrowby
