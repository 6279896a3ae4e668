/*
 * Reads a resolved element tree depth first and acts on what it finds. The free functions share
 * one recursive walk, which hands a visitor the elements it reaches with the tooltip and hit
 * testing gathered on the way down. Inspector keeps what the tree is resolved from, and its
 * setters and successful actions end in refresh(), which builds the tree anew. Element pointers
 * lead into that tree, so they must not be used after a refresh.
 */
#include "core/view/Inspect.h"

namespace merrowby {

namespace view {

namespace {

// What the modifiers above an element pass down to it: changed only in a copy, so a sibling branch
// never sees the change.
struct Walk {
    QString help;
    bool hitTestable = true;
};

// Visits the visible elements under `e` in reading order. `visit` returns false to skip the
// element's subtree.
template <class F>
void walk(const Element& e, const Walk& ctx, F& visit)
{
    // The visitor sees an element before anything below it, and its refusal ends only this branch:
    // the callers' loops go on to the siblings, so a search that is done must keep refusing.
    if (!visit(e, ctx))
        return;
    if (const Modifier* m = e.modifier()) {
        if (std::holds_alternative<mod::Hidden>(*m))
            return;
        Walk inner = ctx;
        // An inner tooltip replaces an outer one: with "A" around "B" around a button, the button
        // gets "B".
        if (const auto* h = std::get_if<mod::Help>(m))
            inner.help = h->text;
        // Hit testing can only be switched off on the way down: false outside and true inside
        // still gives false.
        if (const auto* t = std::get_if<mod::HitTesting>(m))
            inner.hitTestable = inner.hitTestable && t->enabled;
        // A background lies behind the content and is read before it; other attachments come
        // after. Both get `ctx`, not `inner`, so this modifier's own tooltip or hit testing
        // doesn't reach them.
        const bool before = std::holds_alternative<mod::Background>(*m);
        if (before)
            for (const Element& a : e.attachments)
                walk(a, ctx, visit);
        for (const Element& c : e.children)
            walk(c, inner, visit);
        if (!before)
            for (const Element& a : e.attachments)
                walk(a, ctx, visit);
        return;
    }
    // Of the candidates of a first-that-fits stack, a reader meets the first, the widest.
    if (const Stack* stack = e.node().as<Stack>(); stack && stack->kind == Stack::Kind::FirstFit) {
        if (!e.children.empty())
            walk(e.children.front(), ctx, visit);
        return;
    }
    for (const Element& c : e.children)
        walk(c, ctx, visit);
}

template <class F>
void walk(const Element& e, F visit)
{
    // Starts with no tooltip and with hit testing on, whatever lies above `e`: called on a
    // subtree, buttons() misses what is set outside it.
    walk(e, Walk{}, visit);
}

} // namespace

QStringList texts(const Element& root)
{
    QStringList out;
    walk(root, [&](const Element& e, const Walk&) {
        if (const Text* t = e.as<Text>())
            out << t->plain();
        return true;
    });
    return out;
}

QStringList symbols(const Element& root)
{
    QStringList out;
    walk(root, [&](const Element& e, const Walk&) {
        if (const Symbol* s = e.as<Symbol>())
            out << s->name;
        if (const Text* t = e.as<Text>())
            for (const TextRun& r : t->runs)
                if (!r.symbol.isEmpty())
                    out << r.symbol;
        return true;
    });
    return out;
}

QStringList notBuilt(const Element& root)
{
    QStringList out;
    walk(root, [&](const Element& e, const Walk&) {
        if (const NotBuilt* n = e.as<NotBuilt>())
            out << n->kind;
        return true;
    });
    return out;
}

std::vector<const Element*> findAll(const Element& root, const std::function<bool(const Element&)>& match)
{
    std::vector<const Element*> out;
    walk(root, [&](const Element& e, const Walk&) {
        if (match(e))
            out.push_back(&e);
        return true;
    });
    return out;
}

const Element* findId(const Element& root, const QString& id)
{
    const Element* found = nullptr;
    walk(root, [&](const Element& e, const Walk&) {
        // The walk still offers the siblings after a match; refusing them keeps a later duplicate
        // of the id from replacing the first.
        if (found)
            return false;
        if (const Modifier* m = e.modifier())
            if (const auto* i = std::get_if<mod::Identity>(m); i && i->id == id)
                found = &e;
        return !found;
    });
    return found;
}

QString buttonLabel(const Element& button)
{
    if (button.children.empty())
        return {};
    const Element& label = button.children[0];
    QString joined = texts(label).join(QLatin1Char(' '));
    if (!joined.isEmpty())
        return joined;
    QString accessibility;
    // The first accessibility label that isn't empty wins. The tooltip isn't known here, since it
    // lies around the button, so buttons() adds it.
    walk(label, [&](const Element& e, const Walk&) {
        if (const Modifier* m = e.modifier())
            if (const auto* a = std::get_if<mod::AccessibilityLabel>(m); a && accessibility.isEmpty())
                accessibility = a->label;
        return true;
    });
    return accessibility;
}

std::vector<ButtonInfo> buttons(const Element& root)
{
    std::vector<ButtonInfo> out;
    walk(root, [&](const Element& e, const Walk& ctx) {
        if (const Button* b = e.as<Button>()) {
            ButtonInfo info;
            info.element = &e;
            info.label = buttonLabel(e);
            if (info.label.isEmpty())
                info.label = ctx.help;
            if (!e.children.empty())
                info.symbols = symbols(e.children[0]);
            info.help = ctx.help;
            info.enabled = e.env->enabled && ctx.hitTestable;
            info.role = b->role;
            out.push_back(std::move(info));
        }
        return true;
    });
    return out;
}

Inspector::Inspector(View root, Environment env, QDateTime now)
    : tree_(std::move(root)),
      env_(std::move(env)),
      now_(std::move(now))
{
    refresh();
}

void Inspector::update(View root)
{
    tree_ = std::move(root);
    refresh();
}

void Inspector::setEnvironment(Environment env)
{
    env_ = std::move(env);
    refresh();
}

void Inspector::setNow(QDateTime now)
{
    now_ = std::move(now);
    refresh();
}

void Inspector::refresh()
{
    // A new resolver for each pass, so the cadence read at the end is that of this tree alone. The
    // resolve has to lie between beginPass and endPass of the store the resolver was given.
    Resolver resolver(&store_, now_);
    store_.beginPass();
    root_ = resolver.resolve(tree_, env_);
    store_.endPass();
    cadence_ = resolver.fastestCadence();
}

std::optional<ButtonInfo> Inspector::button(const QString& label) const
{
    // Disabled buttons count here, unlike in press(): of two buttons with the same label the first
    // is returned, enabled or not.
    for (ButtonInfo& b : buttons())
        if (b.label == label)
            return b;
    return std::nullopt;
}

bool Inspector::press(const QString& label)
{
    for (const ButtonInfo& b : buttons()) {
        // With a disabled "Save" before an enabled one, the second is pressed; if all are
        // disabled, the search goes on to the open menus.
        if (b.label != label || !b.enabled)
            continue;
        // Copy the closure: running it may redraw and free the tree that holds it.
        std::function<void()> action = b.element->as<Button>()->action;
        if (action)
            action();
        refresh();
        return true;
    }
    // An entry of an open menu: copied out before the menu closes, since closing redraws.
    std::function<void()> action;
    std::function<void(bool)> dismiss;
    std::function<bool(const std::vector<MenuItem>&)> find = [&](const std::vector<MenuItem>& items) {
        for (const MenuItem& item : items) {
            if (item.divider || item.section || item.disabled)
                continue;
            // An entry with a submenu is never a match itself: for "Export" holding "PDF", "PDF"
            // can be chosen and "Export" can't.
            if (!item.items.empty()) {
                if (find(item.items))
                    return true;
                continue;
            }
            if (item.label == label) {
                // `action` doubles as the sign that an entry was found, so an entry without one
                // gets a closure that does nothing.
                action = item.action ? item.action : [] {};
                return true;
            }
        }
        return false;
    };
    walk(root_, [&](const Element& e, const Walk&) {
        if (action)
            return false;
        if (const Modifier* m = e.modifier())
            if (const auto* menu = std::get_if<mod::Menu>(m);
                menu && menu->isPresented.get && menu->isPresented.get() && find(menu->items))
                dismiss = menu->isPresented.set;
        return !action;
    });
    if (!action)
        return false;
    if (dismiss)
        dismiss(false);
    action();
    refresh();
    return true;
}

std::vector<MenuItem> Inspector::menuItems() const
{
    std::vector<MenuItem> out;
    walk(root_, [&](const Element& e, const Walk&) {
        // Copies the top level of the open menus; a submenu's entries stay nested in the `items`
        // of their entry.
        if (const Modifier* m = e.modifier())
            if (const auto* menu = std::get_if<mod::Menu>(m); menu && menu->isPresented.get && menu->isPresented.get())
                out.insert(out.end(), menu->items.begin(), menu->items.end());
        return true;
    });
    return out;
}

QStringList Inspector::menuLabels() const
{
    QStringList out;
    for (const MenuItem& item : menuItems())
        if (!item.divider)
            out << item.label;
    return out;
}

QStringList Inspector::dialogs() const
{
    QStringList out;
    walk(root_, [&](const Element& e, const Walk&) {
        if (const Modifier* m = e.modifier())
            if (const auto* d = std::get_if<mod::ConfirmationDialog>(m);
                d && d->isPresented.get && d->isPresented.get())
                out << d->title;
        return true;
    });
    return out;
}

bool Inspector::confirm(const QString& actionLabel)
{
    std::function<void()> action;
    std::function<void(bool)> dismiss;
    walk(root_, [&](const Element& e, const Walk&) {
        if (action)
            return false;
        // Only an action that has a closure matches, so one labelled "Cancel" with a closure is
        // run, and the plain closing below isn't tried.
        if (const Modifier* m = e.modifier())
            if (const auto* d = std::get_if<mod::ConfirmationDialog>(m);
                d && d->isPresented.get && d->isPresented.get())
                for (const DialogAction& a : d->actions)
                    if (a.label == actionLabel && a.action) {
                        action = a.action;
                        dismiss = d->isPresented.set;
                        break;
                    }
        return !action;
    });
    if (!action) {
        // The cancel choice every dialog has: it only closes the dialog.
        if (actionLabel != QLatin1String("Cancel"))
            return false;
        walk(root_, [&](const Element& e, const Walk&) {
            if (const Modifier* m = e.modifier())
                if (const auto* d = std::get_if<mod::ConfirmationDialog>(m);
                    d && !dismiss && d->isPresented.get && d->isPresented.get())
                    dismiss = d->isPresented.set;
            return !dismiss;
        });
        if (!dismiss)
            return false;
        dismiss(false);
        refresh();
        return true;
    }
    // Closing comes before the action, as with a menu, so an action that presents the dialog again
    // isn't undone by it.
    if (dismiss)
        dismiss(false);
    action();
    refresh();
    return true;
}

bool Inspector::hover(const QString& id, bool inside)
{
    const Element* target = find(id);
    if (!target)
        return false;
    // Handlers are copied out first and run after the walk, so what they change can't disturb the
    // tree being walked.
    std::vector<std::function<void(bool)>> handlers;
    walk(*target, [&](const Element& e, const Walk&) {
        if (const Modifier* m = e.modifier())
            if (const auto* h = std::get_if<mod::OnHover>(m); h && h->action)
                handlers.push_back(h->action);
        return true;
    });
    for (auto& h : handlers)
        h(inside);
    refresh();
    return !handlers.empty();
}

} // namespace view
} // namespace merrowby
