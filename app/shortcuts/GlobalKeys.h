#pragma once

// System-wide keys on the X server: named shortcuts, each with keys (a key symbol and
// modifiers) and key-down and key-up handlers, grabbed on the root window through a connection of
// their own so that they fire whichever program has the keyboard.
//
// Only keys whose name has a handler are grabbed; keys kept for a name without one (the
// recorder's) are stored and never grabbed. Each grab covers the Caps Lock and Num Lock variants,
// so a lock that is on doesn't swallow the shortcut. The connection asks for detectable
// autorepeat: a held key sends one key-down and one key-up, however long it is held.
//
// Main thread only. Without a display names and keys are kept, nothing is grabbed and nothing
// fires.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct xcb_connection_t;
class QSocketNotifier;

namespace merrowby {

// Keys as the X server knows them: a key symbol of the layout's first level (XK_a, XK_Return…)
// and the modifier masks of Shift, Control, Alt (Mod1) and Super (Mod4).
struct KeyCombination {
    std::uint32_t keysym = 0;
    std::uint16_t modifiers = 0;

    static constexpr std::uint16_t shift = 1u << 0;
    static constexpr std::uint16_t control = 1u << 2;
    static constexpr std::uint16_t alt = 1u << 3;   // Mod1
    static constexpr std::uint16_t super = 1u << 6; // Mod4
    static constexpr std::uint16_t all = shift | control | alt | super;

    friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

class GlobalKeys : public QObject {
    Q_OBJECT
public:
    // How a name's keys stand on the server after the last `apply`.
    enum class Grab {
        Grabbed,     // live: pressing them anywhere reaches the name's handlers
        Idle,        // no keys, or no handler: nothing grabbed
        Taken,       // another client holds them (the server answered BadAccess)
        NotOnLayout, // the keyboard's layout has no key for the symbol
        NoDisplay,   // no X server to grab on
    };

    // Connects to `display` (none: $DISPLAY). A failed connection leaves a registry that grabs
    // nothing.
    explicit GlobalKeys(const QString& display = {}, QObject* parent = nullptr);
    ~GlobalKeys() override;
    GlobalKeys(const GlobalKeys&) = delete;
    GlobalKeys& operator=(const GlobalKeys&) = delete;

    // The program's one registry, on $DISPLAY, made on first use.
    static GlobalKeys& shared();

    bool connected() const { return m_connection != nullptr; }

    // ---- names, keys and handlers; `apply` puts them in force on the server ----
    void removeAllHandlers();
    void setKeys(const QString& name, std::optional<KeyCombination> keys);
    std::optional<KeyCombination> keys(const QString& name) const;
    // Their keys become none.
    void reset(const QStringList& names);
    void addKeyDown(const QString& name, std::function<void()> handler);
    void addKeyUp(const QString& name, std::function<void()> handler);
    // Grabs the keys of every name with a handler and releases every other grab it holds.
    void apply();
    // While a handle this gives is held, nothing is grabbed, so keys the program's own shortcuts
    // use reach the window that has the keyboard (a recorder) like any others; the grabs come
    // back once the last handle goes.
    std::shared_ptr<void> pause();
    bool paused() const { return m_pauses > 0; }
    Grab grab(const QString& name) const;

    // Whether another client holds a grab of these keys on the root window: a grab this
    // registry holds is its own; otherwise a trial grab that the server refuses. False without
    // a display or for keys the layout lacks.
    bool heldElsewhere(const KeyCombination& keys);
    // The key codes of the layout whose first level is the symbol.
    std::vector<std::uint8_t> keycodes(std::uint32_t keysym) const;
    // The first-level symbol of a key code, 0 for none.
    std::uint32_t keysym(std::uint8_t keycode) const;

    // Handles one key event as the server sends it (pressed or released, key code, modifier
    // state), as the connection's reader does: the way in that the benchmark times.
    void dispatch(bool pressed, std::uint8_t keycode, std::uint16_t state);
    // Calls the name's key-down (or key-up) handlers, as a press (or release) of its keys does.
    void fire(const QString& name, bool pressed);

private:
    struct Name {
        std::optional<KeyCombination> keys;
        std::vector<std::function<void()>> down;
        std::vector<std::function<void()>> up;
        Grab grab = Grab::Idle;
    };
    struct Held {
        std::uint8_t keycode;
        std::uint16_t modifiers;
        friend bool operator==(const Held&, const Held&) = default;
    };

    void readEvents();
    void loadKeyboard();
    // Grabs (or releases) the key code with the modifiers and their lock variants; false when the
    // server refused any of them.
    bool grabKey(std::uint8_t keycode, std::uint16_t modifiers);
    void ungrabKey(std::uint8_t keycode, std::uint16_t modifiers);
    const QString* nameAt(std::uint8_t keycode, std::uint16_t modifiers) const;

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::uint8_t m_xkbEvent = 0; // the keyboard extension's first event code; 0 without it
    std::uint8_t m_minKeycode = 0;
    int m_perKeycode = 0;
    std::vector<std::uint32_t> m_keysyms; // m_perKeycode per key code from m_minKeycode
    QHash<QString, Name> m_names;
    int m_pauses = 0;
    std::vector<Held> m_grabbed; // what this registry holds on the server
    // Grabbed keys pressed and not yet released, with the name each fired: a key-up goes to the
    // name of its key-down even when a modifier was let go first.
    std::vector<std::pair<std::uint8_t, QString>> m_down;
};

} // namespace merrowby
