#pragma once

// The content of an installed app's card, below its header: the card itself, or the notice that
// stands in its place while the app may not run (its document is invalid, it changed outside
// the program, its scripts changed since approval, it needs settings or a sign-in). It picks the
// card to show (the top of the app's card stack while that card still exists, else the one
// asked for, else the default), strips a first text that repeats the app's name, builds the
// context through which the card reaches the app, and decides whether the card scrolls, fills
// its window or stands at its natural size.
//
// Also here: the notices themselves and the header's two small buttons (sync, close).

#include "core/services/WindowService.h"
#include "core/shell/AppCardView.h"

#include <QString>

#include <functional>
#include <optional>

namespace merrowby {

class CardStacks;

struct AppCardContent {
    // What shows instead of the card, in the order they are tested.
    enum class Showing { Invalid, ChangedOutside, ScriptChanged, SetupNeeded, SignInNeeded, Card };

    AppFace app{};
    AppHandlers handlers{};
    std::optional<QString> cardID{}; // none: the default card
    CardWidth width = CardWidth::Default;
    bool scrolls = false;     // the card scrolls in a height that follows it, up to 600 points
    bool fillsHeight = false; // the card fills the height the window gives it (wins over scrolls)
    double toolbarInset = 0;
    bool drawsPoster = true;

    static constexpr double maxScrollHeight = 600;
    static constexpr double unmeasuredHeight = 120;

    static Showing showing(const AppFace& app);

    // What the card shows now.
    struct Card {
        std::optional<CardScreen> screen; // the app's top screen, when its card still exists
        const JSONValue* card = nullptr;  // none: the document has no cards
        JSONValue layout;                 // with the repeated title stripped; null without one
        std::optional<JSONValue> footer;
        std::optional<JSONValue> toolbar;
    };
    Card card(const CardStacks& stacks) const;
    // The context the card reads and reaches the app through.
    CardContext context(const Card& card) const;

    view::View body() const;
};

// The document's first five errors, each as "path: message".
struct InvalidAppView {
    std::vector<Issue> errors;
    view::View body() const;
};

struct ChangedOutsideView {
    std::function<void()> review; // none: the button does nothing
    view::View body() const;
};

struct ScriptChangedView {
    QStringList files;
    std::function<void()> review;
    view::View body() const;
};

struct SetupNeededView {
    std::function<void()> setUp;
    view::View body() const;
};

// Turns syncing with the person's other devices on or off; disabled from the press until the
// change has returned.
struct SyncButton {
    bool syncs = false; // the app's grants say it syncs
    std::function<QCoro::Task<void>(bool on)> setSync;
    view::View body() const;
};

// "Close Window (Esc)": invisible, not pressable and not announced while not shown.
struct CloseButton {
    bool shown = true;
    std::function<void()> action;
    view::View body() const;
};

} // namespace merrowby
