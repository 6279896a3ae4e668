#pragma once

// Bindings to values someone else owns, and the state a view owns, kept by its host per identity.

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <any>
#include <functional>
#include <memory>

namespace merrowby {

namespace view {

// ---- bindings and view-owned state -------------------------------------------------------

// A two-way connection to a value someone else owns.
template <class T>
struct Binding {
    std::function<T()> get{};
    std::function<void(T)> set{};

    static Binding constant(T value)
    {
        return {[value] { return value; }, [](T) {}};
    }
};

namespace detail {
struct StateBox {
    std::any value{};
    std::function<void()> changed{}; // set by the owning store: schedules a redraw
};
} // namespace detail

// A piece of view-owned state. Copies share the same storage; set() asks the host to redraw.
template <class T>
class State {
public:
    State() = default;
    explicit State(std::shared_ptr<detail::StateBox> box) : box_(std::move(box)) {}

    const T& get() const { return *std::any_cast<T>(&box_->value); }
    void set(T value) const
    {
        box_->value = std::move(value);
        if (box_->changed)
            box_->changed();
    }
    // Asks the host to redraw as set() does, without holding the state alive: for a value
    // kept in the state that reports its own changes.
    std::function<void()> notifier() const
    {
        return [weak = std::weak_ptr<detail::StateBox>(box_)] {
            if (const auto box = weak.lock(); box && box->changed)
                box->changed();
        };
    }
    Binding<T> binding() const
    {
        auto box = box_;
        return {[box] { return *std::any_cast<T>(&box->value); },
                [box](T v) {
                    box->value = std::move(v);
                    if (box->changed)
                        box->changed();
                }};
    }

private:
    std::shared_ptr<detail::StateBox> box_{};
};

// Holds the state of every view identity in one tree. The host marks the identities it meets
// during a pass and drops the rest at its end.
class StateStore {
public:
    StateStore();
    void setOnChange(std::function<void()> onChange); // called when any state is set
    void beginPass();
    void endPass(); // drops state whose identity was not met since beginPass()
    std::shared_ptr<detail::StateBox> box(const QString& key, bool* created);
    // An empty box in place of the one under key (whose holders no longer redraw).
    std::shared_ptr<detail::StateBox> replace(const QString& key);
    int size() const;

    // A subtree drawn last and kept whole by this pass: the state of the views under `identity`
    // is met with it, though none of them is built again.
    void keepUnder(const QString& identity);
    // Whether state was set, since the last pass began, of a view at or under `identity` or of
    // one above it (whose state may reach it): such a subtree has to be built again.
    bool touched(const QString& identity) const;

private:
    struct Entry {
        std::shared_ptr<detail::StateBox> box{};
        quint64 pass = 0;
    };
    QHash<QString, Entry> entries_{};
    quint64 pass_ = 0;
    // The keys of the state set since the last pass began, and those set before it that the
    // pass under way reads.
    std::shared_ptr<QStringList> touched_ = std::make_shared<QStringList>();
    QStringList passTouched_{};
    QStringList kept_{}; // identities kept whole by the pass under way
    std::shared_ptr<std::function<void()>> onChange_{};
};

} // namespace view
} // namespace merrowby
