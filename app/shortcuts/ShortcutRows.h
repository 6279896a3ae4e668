#pragma once

// Where the user sees, chooses and records keyboard shortcuts: the row of one program shortcut,
// the rows of one app's suggestions, and the card menu's "Keyboard Shortcuts" toggles. Each row
// says what it shows (its face) and carries out its buttons; every choice goes through
// Library::setShortcut, which the registration follows. The recorder reads key presses from its
// own window and never grabs: its name has no handler.
//
// Main thread only.

#include "app/shortcuts/GlobalKeys.h"
#include "core/shell/AppCardView.h"
#include "core/surfaces/ShortcutModel.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class Library;
class RunningApp;

namespace view {
class View;
}

namespace ShortcutRecorder {

// The refusal of recorded keys without a modifier or with a key outside the names.
inline const QString needsModifier =
    QStringLiteral("Use a modifier with one letter, digit, punctuation mark, arrow or F-key");

// The keys of one key press in the recorder's window (the X key code and modifier state of
// the event); none while only modifiers are down.
std::optional<KeyCombination> pressed(std::uint8_t keycode, std::uint16_t state, const GlobalKeys& registry);
// The keys of one key press as the views report it (the key's name and the view's modifier
// flags); none while only modifiers are down. A key outside the names gives keys no key text
// reads, which the rows refuse.
std::optional<KeyCombination> pressed(const QString& viewKey, unsigned viewModifiers);
// Starting to record: the recorder's keys are cleared, so it reports only what is typed now,
// and the registry lets go of its grabs while the handle is held, so keys the program's own
// shortcuts use reach the recorder instead of running them.
[[nodiscard]] std::shared_ptr<void> start(GlobalKeys& registry);
// The recorder: a field that takes the keyboard and hands each key press to `recorded`.
view::View control(std::function<void(const std::optional<KeyCombination>&)> recorded);

} // namespace ShortcutRecorder

// One program shortcut's row.
struct ShellShortcutRow {
    Shortcuts::Shell item;
    Library* library = nullptr;
    GlobalKeys* registry = nullptr;
    bool recording = false;
    std::optional<QString> problem;
    std::shared_ptr<void> pausing = {}; // held while recording

    struct Face {
        std::optional<QString> keys;       // shown as key caps, with "Change…" and "Turn Off"
        bool off = false;                  // "Off", then the "Use …" button when given, and "Choose…"
        std::optional<QString> useDefault; // "Use " and the default keys' caps
        std::optional<QString> problem;    // red, under the row
        std::optional<QString> note;       // "… is already in use, so choose other keys."
        friend bool operator==(const Face&, const Face&) = default;
    };
    Face face() const;

    void change(); // "Change…" and "Choose…"
    void turnOff();
    void useDefault();
    void cancel();
    void recorded(const std::optional<KeyCombination>& keys);

    // The row; `redraw` draws it again after a button or the recorder changed it.
    view::View body(std::function<void()> redraw);
};

// The rows of one app's suggested shortcuts.
struct ShortcutRows {
    RunningApp* app = nullptr;
    Library* library = nullptr;
    GlobalKeys* registry = nullptr;
    std::optional<QString> recording;   // the suggestion whose recorder shows
    QMap<QString, QString> problem;     // by suggestion id
    std::shared_ptr<void> pausing = {}; // held while recording

    struct Entry {
        enum class State { InApp, Recording, On, Off, Undecided };
        Shortcuts::Suggestion suggestion;
        State state = State::Undecided;
        QString keys;                    // On: the chosen keys; else the suggestion's
        QString question;                // Undecided: "Use … for …?"
        std::optional<QString> conflict; // who holds the suggestion's keys (Off, Undecided)
        bool useEnabled = true;          // "Use" (Undecided) and "Use …" (Off)
        std::optional<QString> problem;
    };
    // None when the document suggests no shortcut; the title then is "Keyboard shortcuts".
    std::vector<Entry> entries() const;
    static inline const QString title = QStringLiteral("Keyboard shortcuts");
    static inline const QString inAppNote = QStringLiteral("While this app's widget or window has the keyboard");

    void choose(const QString& id); // "Change…", "Choose…" and "Choose Another…"
    void skip(const QString& id);   // "Turn Off" and "Skip"
    void use(const QString& id);    // "Use", and "Use …" of one that is off
    void cancel(const QString& id);
    void recorded(const QString& id, const std::optional<KeyCombination>& keys);

    // Nothing when the document suggests no shortcut.
    view::View body(std::function<void()> redraw);
};

// The card menu's "Keyboard Shortcuts": one toggle per global suggestion, then "Change Keys…".
struct ShortcutsMenu {
    RunningApp* app = nullptr;
    Library* library = nullptr;
    GlobalKeys* registry = nullptr;
    // Opens the app's setup sheet, which holds its rows; none leaves the entry out.
    std::function<void()> changeKeys;

    // None: the app suggests no global shortcut.
    std::vector<AppMenuItem> items() const;
};

} // namespace merrowby
