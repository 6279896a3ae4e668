#pragma once

// What an app shows in windows of its own or hands to others: links, toasts, questions, the
// card stack, the popped-out window and the share sheet.

#include "core/async/Cancellation.h"
#include "core/json/JSONValue.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace merrowby {

struct ToastNote {
    QUuid id;
    QString text;                // at most maxLength characters as the person sees them
    std::optional<QString> undo; // the app's action an Undo button runs; none: no button
    JSONObject args;             // handed to the undo action

    static constexpr int maxLength = 120;

    // The members of a toast step's object: text, undo, args.
    static const QStringList& keys();
    // A note with a new id from a toast step's resolved value: a text as it stands, else the
    // plain text of its "text" member, else the plain text of the whole value, cut to maxLength
    // characters; "undo" only when it is a text, "args" only when they are an object.
    static ToastNote from(const JSONValue& value);
    // How long the note stays: long enough to reach its Undo button, when it has one.
    double seconds() const { return undo ? 6 : 3; }

    friend bool operator==(const ToastNote&, const ToastNote&) = default;
};

struct AskRequest {
    QString title;
    std::optional<QString> message;
    std::optional<QString> input;
    std::optional<QString> initial;
    std::optional<QStringList> choices;
};

namespace Ask {
// The members of an ask step's value: title, message, input, default, choices.
const QStringList& keys();
// What may be typed as the answer: text, number.
const QStringList& inputs();
// Only this many of a value's choices are read.
constexpr int maxChoices = 20;
// The question a resolved ask value puts: choices win over an input kind, which is "text" unless
// the value names one as a string; empty choice texts are dropped.
AskRequest request(const JSONValue& value);
// A typed answer as the step's result: for "number" the trimmed text with commas read as decimal
// points (none when it isn't a finite number), for any other input the text as typed.
std::optional<JSONValue> answer(const QString& typed, const std::optional<QString>& input);
} // namespace Ask

// One screen of an app's card stack: a card of the app opened on top of its own.
struct CardScreen {
    QUuid id;          // fresh for each push
    QString card;      // the id of a card of the app's document
    JSONObject params; // values handed to the opened card

    // The roots the screen's card reads: {"params": params}.
    JSONObject scopeRoots() const;
    // Whether the document still has an object card with this id that declares "params".
    bool shows(const JSONValue& document) const;

    friend bool operator==(const CardScreen&, const CardScreen&) = default;
};

struct ShareItem {
    std::optional<QString> file{}; // absolute path
    std::optional<QString> url{};
    std::optional<QString> text{};
};

// The base can't open links, ask questions or share, and fails those with their sentence; what
// only changes the look (toasts, cards, the popped-out window) it leaves undone.
class WindowService {
public:
    virtual ~WindowService() = default;

    virtual QCoro::Task<void> open(QUrl url);
    virtual QCoro::Task<void> toast(ToastNote note);
    // The answer; none: the person gave up. `cancel` is the asking run's token: when it is
    // cancelled the question closes unanswered.
    virtual QCoro::Task<std::optional<JSONValue>> ask(AskRequest request, CancelToken cancel);
    virtual QCoro::Task<void> openCard(CardScreen screen);
    virtual QCoro::Task<void> closeCard();
    // None toggles, yes opens, no closes.
    virtual QCoro::Task<void> popOut(std::optional<bool> open);
    virtual QCoro::Task<bool> share(ShareItem item);
};
} // namespace merrowby
