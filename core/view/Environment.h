#pragma once

// What flows down the tree to every descendant (colours, fonts, sizes, the button style, custom
// keys) and what a deferred subtree is built with: that environment and its identity's state.

#include "core/view/Color.h"
#include "core/view/Font.h"
#include "core/view/Geometry.h"
#include "core/view/Modifiers.h"
#include "core/view/State.h"

#include <QHash>
#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

namespace view {

// ---- environment -------------------------------------------------------------------------

struct ButtonConfiguration;
using ButtonStyleBody = std::function<View(const ButtonConfiguration&, const Environment&)>;

// How a button draws. Automatic and Plain are the renderer's; Custom calls `body` each time the
// button's pressed, hovered, focused or enabled state changes.
struct ButtonStyle {
    enum class Kind { Automatic, Plain, Link, Custom };
    Kind kind = Kind::Automatic;
    ButtonStyleBody body{};

    static ButtonStyle plain() { return {Kind::Plain, {}}; }
    static ButtonStyle link() { return {Kind::Link, {}}; }
    static ButtonStyle custom(ButtonStyleBody body) { return {Kind::Custom, std::move(body)}; }
};

struct Environment {
    ColorScheme colorScheme = ColorScheme::Light;
    std::optional<Color> tint{}; // none: the system accent
    Font font = Font::system(TextStyle::Body);
    std::optional<int> fontWeight{}; // overrides the weight of fonts below
    Color foreground = Color::primary();
    bool monospacedDigits = false;
    double tracking = 0;
    std::optional<int> lineLimit{};
    double minimumScaleFactor = 1;
    TruncationMode truncationMode = TruncationMode::Tail;
    TextAlignment multilineTextAlignment = TextAlignment::Leading;
    bool textSelectable = false;
    ControlSize controlSize = ControlSize::Regular;
    bool enabled = true;
    bool appearsActive = true; // the window that shows the view is the active one (its owner says)
    ButtonStyle buttonStyle{};
    QHash<QString, std::any> custom{};

    // A custom value of type T under key, or null when absent or of another type.
    template <class T>
    const T* value(const QString& key) const
    {
        auto it = custom.constFind(key);
        return it == custom.constEnd() ? nullptr : std::any_cast<T>(&it.value());
    }
    template <class T>
    T valueOr(const QString& key, T fallback) const
    {
        const T* v = value<T>(key);
        return v ? *v : fallback;
    }
    // The tint as drawn: the tint, else the accent.
    Color effectiveTint() const { return tint ? *tint : Color::accent(); }
};

// What a deferred subtree sees while it is built: the environment and its identity's state.
class BuildScope {
public:
    BuildScope(const Environment& env, StateStore* store, QString identity, bool mayKeep = false)
        : env_(env),
          store_(store),
          identity_(std::move(identity)),
          mayKeep_(mayKeep)
    {}
    BuildScope(std::shared_ptr<const Environment> env, StateStore* store, QString identity, bool mayKeep = false)
        : BuildScope(*env, store, std::move(identity), mayKeep)
    {
        shared_ = std::move(env);
    }

    const Environment& environment() const { return env_; }
    // The environment as the tree shares it (null for a scope made from a plain environment).
    // Environments are never changed once shared, so one held on to stays what it was.
    const std::shared_ptr<const Environment>& sharedEnvironment() const { return shared_; }

    // Whether the host keeps what a builder built last: then a builder whose inputs are as they
    // were may return the view it returned last and call keepLast, and the subtree drawn from it
    // is kept whole where nothing under it changed (no builder in it runs, no item is touched).
    bool mayKeep() const { return mayKeep_; }
    void keepLast() { keepAsked_ = mayKeep_; }
    bool keepAsked() const { return keepAsked_; }

    template <class T>
    State<T> state(const QString& name, T initial)
    {
        bool created = false;
        auto b = box(name, &created);
        // A value of another type belongs to another view that stood here: this one starts
        // afresh, and handlers of the old one keep their own value.
        if (!created && !std::any_cast<T>(&b->value))
            b = freshBox(name);
        if (created || !b->value.has_value())
            b->value = std::move(initial);
        return State<T>(b);
    }
    // State whose first value is made lazily, the first time the view is installed.
    template <class T, class Make>
    State<T> stateWith(const QString& name, Make make)
    {
        bool created = false;
        auto b = box(name, &created);
        if (!created && !std::any_cast<T>(&b->value))
            b = freshBox(name);
        if (created || !b->value.has_value())
            b->value = T(make());
        return State<T>(b);
    }

private:
    std::shared_ptr<detail::StateBox> box(const QString& name, bool* created);
    std::shared_ptr<detail::StateBox> freshBox(const QString& name);
    const Environment& env_;
    std::shared_ptr<const Environment> shared_{};
    StateStore* store_{};
    QString identity_{};
    bool mayKeep_ = false;
    bool keepAsked_ = false;
};

} // namespace view
} // namespace merrowby
