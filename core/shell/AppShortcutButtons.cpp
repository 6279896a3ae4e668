/*
 * Turns the app-scope shortcuts a document declares into invisible buttons that carry key
 * equivalents. The buttons function filters the declared suggestions against the reserved keys,
 * body draws one button for each that is left, and a press evaluates the arguments and hands them
 * to run. The filter judges the keys as written in the document, while the drawn button uses the
 * suggestion's normalised ones.
 */
#include "core/shell/AppShortcutButtons.h"

#include "core/cards/Shortcuts.h"
#include "core/expr/Scope.h"
#include "core/view/View.h"

#include <algorithm>

namespace merrowby {

namespace {

// The keys as the document writes them: the suggestion's own are normalised, which drops a
// modifier word it doesn't know, and such a shortcut has no key equivalent.
std::optional<QString> writtenKeys(const JSONValue& document, const Shortcuts::Suggestion& suggestion)
{
    // Dereferences the action, so callers must first check that the suggestion has one, as buttons
    // does.
    const JSONValue entry = document[QStringLiteral("shortcuts")][QStringLiteral("actions")][*suggestion.action];
    if (entry.isObject())
        return entry[QStringLiteral("keys")].stringValue();
    // An action may hold a list of shortcuts; the number after the last dot of the suggestion's id
    // is then the index into it, so an id ending in ".2" reads the third entry.
    const JSONArray* list = entry.arrayValue();
    if (!list)
        return std::nullopt;
    bool ok = false;
    const qsizetype index = suggestion.id.section(u'.', -1).toLongLong(&ok);
    // An id without a numeric ending, or with an index past the list, yields no keys, and the
    // suggestion gets no button.
    if (!ok || index < 0 || size_t(index) >= list->size())
        return std::nullopt;
    return (*list)[size_t(index)][QStringLiteral("keys")].stringValue();
}

} // namespace

std::vector<Shortcuts::KeyShortcut> AppShortcutButtons::closeKeys()
{
    // Read once: every draw of every card reserves them.
    static const std::vector<Shortcuts::KeyShortcut> keys{*Shortcuts::keyEquivalent(QStringLiteral("mod+w")),
                                                          *Shortcuts::keyEquivalent(QStringLiteral("escape"))};
    return keys;
}

std::vector<Shortcuts::Suggestion> AppShortcutButtons::buttons(const JSONValue& document,
                                                               const std::vector<Shortcuts::KeyShortcut>& reserved)
{
    std::vector<Shortcuts::Suggestion> result;
    for (Shortcuts::Suggestion& suggestion : Shortcuts::declared(document)) {
        if (suggestion.scope != u"app" || !suggestion.action)
            continue;
        const std::optional<QString> keys = writtenKeys(document, suggestion);
        const std::optional<Shortcuts::KeyShortcut> shortcut = keys ? Shortcuts::keyEquivalent(*keys) : std::nullopt;
        // Compares parsed shortcuts rather than texts, so a different spelling of a reserved key
        // is still caught when it parses to the same shortcut.
        if (shortcut && std::find(reserved.begin(), reserved.end(), *shortcut) == reserved.end())
            result.push_back(std::move(suggestion));
    }
    return result;
}

void AppShortcutButtons::press(const Shortcuts::Suggestion& suggestion) const
{
    if (!run || !suggestion.action)
        return;
    // The scope is read at the press, not at the draw, so arguments see current values; without a
    // scope function they are evaluated in an empty one.
    run(*suggestion.action, Shortcuts::args(suggestion, scope ? scope() : Scope()));
}

view::View AppShortcutButtons::body() const
{
    using namespace view;
    std::vector<View> keys;
    for (const Shortcuts::Suggestion& suggestion : buttons(document, reserved)) {
        const std::optional<Shortcuts::KeyShortcut> shortcut = Shortcuts::keyEquivalent(suggestion.keys);
        if (!shortcut)
            continue;
        // The button's closure gets its own copy, because it can be called after this object is
        // gone.
        const AppShortcutButtons self = *this;
        keys.push_back(
            button(suggestion.label, [self, suggestion] { self.press(suggestion); })
                .keyboardShortcut(Shortcuts::viewKey(shortcut->key), Shortcuts::viewModifiers(shortcut->modifiers))
                .id(suggestion.id));
    }
    // Zero size and zero opacity hide the buttons while they stay in the view tree to carry their
    // key equivalents.
    return vstack(std::move(keys)).frame(Frame{.width = 0, .height = 0}).opacity(0).accessibilityHidden();
}

} // namespace merrowby
