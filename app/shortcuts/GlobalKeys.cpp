/*
 * Names, keys and handlers are only recorded until apply() turns them into key grabs, finding each
 * symbol's key codes in a cached copy of the server's keyboard table. The socket notifier wakes
 * readEvents(), which drains the connection and hands key events to dispatch(); that matches a
 * name by symbol and modifiers and lets fire() call its handlers. A layout change arrives by the
 * same route, reloads the table and applies again, because grabs are by key code while names keep
 * symbols. m_grabbed mirrors the grabs held on the server, so apply() sends only the differences.
 */
#include "app/shortcuts/GlobalKeys.h"

#include <QPointer>
#include <QSocketNotifier>
#include <xcb/xcb.h>
// The XKB header names a member `explicit`, which C++ keeps for itself.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>

namespace merrowby {

namespace {

// Caps Lock and Num Lock: a grab is made once for each combination of the two, so that a
// shortcut fires whichever of them is on.
constexpr std::uint16_t capsLock = XCB_MOD_MASK_LOCK;
constexpr std::uint16_t numLock = XCB_MOD_MASK_2;
// The server compares a grab's modifiers exactly, so Control (0x04) alone takes four grabs: 0x04,
// 0x06, 0x14 and 0x16.
constexpr std::uint16_t lockVariants[] = {0, capsLock, numLock, capsLock | numLock};

} // namespace

GlobalKeys::GlobalKeys(const QString& display, QObject* parent) : QObject(parent)
{
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(display.isEmpty() ? nullptr : name.constData(), nullptr);
    // xcb_connect returns a connection object even on failure, and that object must still be
    // disconnected. m_connection then stays null, which is what the other methods test for.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // A held key sends one key-down and its key-up only when let go, not a pair per repeat.
    xcb_xkb_use_extension_reply_t* xkb = xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
    if (xkb && xkb->supported) {
        constexpr std::uint32_t detectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        // The reply is waited for and dropped; free accepts the null of a failed request.
        std::free(xcb_xkb_per_client_flags_reply(
            connection, xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, detectable, detectable, 0, 0, 0),
            nullptr));
        // A client of the extension hears of a changed layout through it, not the core event.
        constexpr std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        constexpr std::uint16_t parts =
            XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
        xcb_xkb_select_events(connection, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, parts, parts, nullptr);
        // The extension data belongs to the connection's cache, so unlike the replies it isn't
        // freed.
        if (const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xkb_id))
            m_xkbEvent = extension->first_event;
    }
    std::free(xkb);
    // The table has to be there before the first apply(), or every symbol would count as missing
    // from the layout.
    loadKeyboard();
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
}

GlobalKeys::~GlobalKeys()
{
    // The notifier watches the connection's descriptor, so it goes before the disconnect closes
    // it.
    m_notifier.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

GlobalKeys& GlobalKeys::shared()
{
    static GlobalKeys* keys = new GlobalKeys(); // lives as long as the process
    return *keys;
}

void GlobalKeys::loadKeyboard()
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    m_minKeycode = setup->min_keycode;
    // Both ends count: key codes 8 to 255 make 248, which still fits the request's 8-bit field.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, std::uint8_t(count)), nullptr);
    // Emptied before the reply is looked at: after a failed request keysym() gives 0 and
    // keycodes() finds nothing, rather than answering from the old layout.
    m_keysyms.clear();
    m_perKeycode = 0;
    if (reply) {
        m_perKeycode = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        m_keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
        std::free(reply);
    }
}

std::uint32_t GlobalKeys::keysym(std::uint8_t keycode) const
{
    if (m_perKeycode <= 0 || keycode < m_minKeycode)
        return 0;
    // The table is one flat row of symbols per key code, and the first of a row is the first
    // level. With 7 symbols per code starting at code 8, code 38 is at (38 - 8) * 7 = 210.
    const std::size_t at = std::size_t(keycode - m_minKeycode) * std::size_t(m_perKeycode);
    return at < m_keysyms.size() ? m_keysyms[at] : 0;
}

std::vector<std::uint8_t> GlobalKeys::keycodes(std::uint32_t keysym) const
{
    std::vector<std::uint8_t> found;
    if (m_perKeycode <= 0 || keysym == 0)
        return found;
    // The reverse of keysym(): index 210 with 7 per code gives 8 + 210 / 7 = 38. A symbol may sit
    // on several keys, and all of them are returned. The check above also keeps the step from
    // being 0, which would never end.
    for (std::size_t at = 0; at < m_keysyms.size(); at += std::size_t(m_perKeycode))
        if (m_keysyms[at] == keysym)
            found.push_back(std::uint8_t(m_minKeycode + at / std::size_t(m_perKeycode)));
    return found;
}

void GlobalKeys::removeAllHandlers()
{
    // Keys and server grabs stay as they are. Names that get no handler again before the next
    // apply() become Idle there and lose their grabs.
    for (Name& name : m_names) {
        name.down.clear();
        name.up.clear();
    }
}

void GlobalKeys::setKeys(const QString& name, std::optional<KeyCombination> keys)
{
    // nameAt() compares modifiers for equality with an event state cut down to the same mask, so a
    // stray lock bit kept here would never match.
    if (keys)
        keys->modifiers &= KeyCombination::all;
    m_names[name].keys = keys;
}

std::optional<KeyCombination> GlobalKeys::keys(const QString& name) const
{
    const auto found = m_names.constFind(name);
    return found == m_names.constEnd() ? std::nullopt : found->keys;
}

void GlobalKeys::reset(const QStringList& names)
{
    for (const QString& name : names)
        setKeys(name, std::nullopt);
}

void GlobalKeys::addKeyDown(const QString& name, std::function<void()> handler)
{
    m_names[name].down.push_back(std::move(handler));
}

void GlobalKeys::addKeyUp(const QString& name, std::function<void()> handler)
{
    m_names[name].up.push_back(std::move(handler));
}

GlobalKeys::Grab GlobalKeys::grab(const QString& name) const
{
    const auto found = m_names.constFind(name);
    return found == m_names.constEnd() ? Grab::Idle : found->grab;
}

bool GlobalKeys::grabKey(std::uint8_t keycode, std::uint16_t modifiers)
{
    // All four variants are asked for before any answer is read: one round trip.
    xcb_void_cookie_t cookies[std::size(lockVariants)];
    for (std::size_t i = 0; i < std::size(lockVariants); ++i)
        cookies[i] = xcb_grab_key_checked(m_connection, 1, m_root, std::uint16_t(modifiers | lockVariants[i]), keycode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool refused = false;
    for (const xcb_void_cookie_t cookie : cookies)
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            refused = true;
            std::free(error);
        }
    // All or nothing: the variants that were granted are given back, so a refused key leaves no
    // grab behind.
    if (refused)
        ungrabKey(keycode, modifiers);
    return !refused;
}

void GlobalKeys::ungrabKey(std::uint8_t keycode, std::uint16_t modifiers)
{
    // Releasing a grab another client holds does nothing to it.
    for (const std::uint16_t lock : lockVariants)
        xcb_ungrab_key(m_connection, keycode, m_root, std::uint16_t(modifiers | lock));
}

void GlobalKeys::apply()
{
    std::vector<Held> wanted;
    for (auto it = m_names.begin(); it != m_names.end(); ++it) {
        Name& name = it.value();
        // A pause makes every name Idle, which leaves nothing wanted, so the release loop below
        // drops all grabs.
        if (!name.keys || (name.down.empty() && name.up.empty()) || m_pauses > 0) {
            name.grab = Grab::Idle;
            continue;
        }
        if (!m_connection) {
            name.grab = Grab::NoDisplay;
            continue;
        }
        const std::vector<std::uint8_t> codes = keycodes(name.keys->keysym);
        // Grabbed is provisional here; the last loop turns it into Taken if the server refuses one
        // of the codes.
        name.grab = codes.empty() ? Grab::NotOnLayout : Grab::Grabbed;
        for (const std::uint8_t code : codes)
            wanted.push_back({code, name.keys->modifiers});
    }
    if (!m_connection)
        return;
    // Grabs no name wants any more go first, so keys that moved from one name to another stay
    // held throughout.
    for (const Held& held : m_grabbed)
        if (std::find(wanted.begin(), wanted.end(), held) == wanted.end())
            ungrabKey(held.keycode, held.modifiers);
    std::vector<Held> refused;
    std::vector<Held> grabbed;
    for (const Held& want : wanted) {
        // Two names with the same keys share one grab, and it is asked for once.
        if (std::find(grabbed.begin(), grabbed.end(), want) != grabbed.end())
            continue;
        const bool ours = std::find(m_grabbed.begin(), m_grabbed.end(), want) != m_grabbed.end();
        if (ours || grabKey(want.keycode, want.modifiers))
            grabbed.push_back(want);
        else
            refused.push_back(want);
    }
    m_grabbed = std::move(grabbed);
    for (Name& name : m_names) {
        if (name.grab != Grab::Grabbed)
            continue;
        // One refused code is enough to make the whole name Taken, even if its symbol is also on a
        // key that was granted.
        for (const std::uint8_t code : keycodes(name.keys->keysym))
            if (std::find(refused.begin(), refused.end(), Held{code, name.keys->modifiers}) != refused.end())
                name.grab = Grab::Taken;
    }
    // The ungrab requests have no answer to wait for, so without the flush they could sit in the
    // output buffer.
    xcb_flush(m_connection);
    // Answers read while waiting may have brought key events along.
    QMetaObject::invokeMethod(
        this, [this] { readEvents(); }, Qt::QueuedConnection);
}

std::shared_ptr<void> GlobalKeys::pause()
{
    if (++m_pauses == 1)
        apply();
    const QPointer<GlobalKeys> self(this);
    // The int carries nothing; the deleter does the work when the last copy of the handle goes.
    // The QPointer lets a handle outlive the registry.
    return std::shared_ptr<void>(new int(0), [self](void* handle) {
        delete static_cast<int*>(handle);
        if (self && --self->m_pauses == 0)
            self->apply();
    });
}

bool GlobalKeys::heldElsewhere(const KeyCombination& keys)
{
    if (!m_connection)
        return false;
    const std::uint16_t modifiers = keys.modifiers & KeyCombination::all;
    for (const std::uint8_t code : keycodes(keys.keysym)) {
        // A trial on a key already held here would succeed, and the ungrab after it would then
        // release the registry's own grab.
        if (std::find(m_grabbed.begin(), m_grabbed.end(), Held{code, modifiers}) != m_grabbed.end())
            continue;
        const bool free = grabKey(code, modifiers);
        if (free)
            ungrabKey(code, modifiers);
        xcb_flush(m_connection);
        QMetaObject::invokeMethod(
            this, [this] { readEvents(); }, Qt::QueuedConnection);
        if (!free)
            return true;
    }
    return false;
}

const QString* GlobalKeys::nameAt(std::uint8_t keycode, std::uint16_t modifiers) const
{
    // Matching goes by symbol, so any key code that carries it finds the name. The returned
    // pointer is into m_names and holds only until that table changes.
    const std::uint32_t sym = keysym(keycode);
    for (auto it = m_names.constBegin(); it != m_names.constEnd(); ++it)
        if (it->grab == Grab::Grabbed && it->keys && it->keys->keysym == sym && it->keys->modifiers == modifiers)
            return &it.key();
    return nullptr;
}

void GlobalKeys::dispatch(bool pressed, std::uint8_t keycode, std::uint16_t state)
{
    if (pressed) {
        // A key already down is the server repeating it: one key-down per press.
        if (std::any_of(m_down.begin(), m_down.end(), [keycode](const auto& down) { return down.first == keycode; }))
            return;
        // Lock and mouse button bits are dropped: Control with Num Lock on arrives as 0x14 and is
        // looked up as 0x04.
        const QString* name = nameAt(keycode, state & KeyCombination::all);
        if (!name)
            return;
        // Recorded before the handlers run, so the release finds its name even if they change the
        // registrations.
        m_down.emplace_back(keycode, *name);
        fire(*name, true);
    } else {
        const auto found =
            std::find_if(m_down.begin(), m_down.end(), [keycode](const auto& down) { return down.first == keycode; });
        if (found == m_down.end())
            return;
        // Copied because erasing the entry destroys the string it holds.
        const QString name = found->second;
        m_down.erase(found);
        fire(name, false);
    }
}

void GlobalKeys::fire(const QString& name, bool pressed)
{
    const auto found = m_names.constFind(name);
    if (found == m_names.constEnd())
        return;
    // Copies: a handler may register everything anew.
    const std::vector<std::function<void()>> handlers = pressed ? found->down : found->up;
    for (const std::function<void()>& handler : handlers)
        handler();
}

void GlobalKeys::readEvents()
{
    if (!m_connection)
        return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // The top bit only marks events another client sent with SendEvent; the rest is the type.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            // Press and release events have the same layout, so one cast serves both.
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            const std::uint8_t keycode = key->detail;
            const std::uint16_t state = key->state;
            std::free(event);
            dispatch(type == XCB_KEY_PRESS, keycode, state);
            continue;
        }
        // Another layout: the same symbols may sit on other keys now, or on none.
        const bool coreMapping =
            type == XCB_MAPPING_NOTIFY
            && reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request == XCB_MAPPING_KEYBOARD;
        // All events of the keyboard extension share one event code; the second byte tells which
        // kind it is.
        const std::uint8_t xkbType = reinterpret_cast<const std::uint8_t*>(event)[1];
        const bool xkbMapping = m_xkbEvent && type == m_xkbEvent
                                && (xkbType == XCB_XKB_MAP_NOTIFY || xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY);
        if (coreMapping || xkbMapping) {
            // The table comes first, since apply() looks up codes in it: a symbol that moved from
            // code 38 to 24 has 38 released and 24 grabbed.
            loadKeyboard();
            apply();
        }
        std::free(event);
    }
    // The poll returns null both when no event is left and when the connection has failed, so the
    // two are told apart here.
    if (xcb_connection_has_error(m_connection)) {
        // The server went away: nothing more can be heard from it.
        m_notifier.reset();
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        // The server drops a client's grabs with its connection. Keys still down are forgotten
        // without a key-up, and names keep their last grab state until the next apply() makes it
        // NoDisplay.
        m_grabbed.clear();
        m_down.clear();
    }
}

} // namespace merrowby
