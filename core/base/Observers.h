#pragma once

// The handlers a watcher calls when something it watches changes, and the handle that keeps one
// of them registered. `add` gives a Subscription: the handler stays until the subscription is
// reset or destroyed, and a subscription that outlives its list does nothing, so a subscriber
// never has to know whether its watcher is still there. A delivery calls the handlers that were
// registered when it began, each through a shared copy, so a handler may end its own
// subscription or another's while it runs: one ended meanwhile is still called in that delivery,
// one added meanwhile waits for the next.
//
// Each handler may carry a tag that the watcher chooses whom to call by (the items an activity
// source asks for). Everything runs on one thread, the watcher's.
//
//     Subscription watching = watch.subscribe(kind, [this] { reread(); });
//     ...
//     watching.reset(); // or let it go with its owner

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace merrowby {

template <typename Tag>
class Observers;

class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

    // Ends the subscription now; nothing when it has ended already or its list is gone.
    void reset();

    // The list side of a subscription: takes a handler out by its id.
    class List {
    public:
        virtual void remove(std::uint64_t id) = 0;

    protected:
        ~List() = default;
    };

private:
    template <typename Tag>
    friend class Observers;
    Subscription(std::weak_ptr<List> list, std::uint64_t id) : m_list(std::move(list)), m_id(id) {}

    std::weak_ptr<List> m_list;
    std::uint64_t m_id = 0;
};

template <typename Tag = std::monostate>
class Observers {
public:
    using Handler = std::function<void()>;

    // `ended` runs after each subscription ends, while the list lives: the watcher stops
    // observing what nobody asks for any more.
    explicit Observers(std::function<void()> ended = {}) : m_state(std::make_shared<State>())
    {
        m_state->ended = std::move(ended);
    }
    Observers(const Observers&) = delete;
    Observers& operator=(const Observers&) = delete;

    Subscription add(Handler handler, Tag tag = {})
    {
        const std::uint64_t id = ++m_state->lastID;
        m_state->entries.push_back({id, std::make_shared<const Handler>(std::move(handler)), std::move(tag)});
        return Subscription(m_state, id);
    }

    // Calls every handler.
    void notify() const
    {
        notify([](const Tag&) { return true; });
    }
    // Calls the handlers whose tag `chosen` takes.
    template <typename Chosen>
    void notify(Chosen chosen) const
    {
        std::vector<std::shared_ptr<const Handler>> called;
        for (const Entry& entry : m_state->entries)
            if (chosen(entry.tag))
                called.push_back(entry.handler);
        for (const std::shared_ptr<const Handler>& handler : called)
            if (*handler)
                (*handler)();
    }

    // Whether some handler's tag `chosen` takes.
    template <typename Chosen>
    bool any(Chosen chosen) const
    {
        return std::any_of(m_state->entries.begin(), m_state->entries.end(),
                           [&](const Entry& entry) { return chosen(entry.tag); });
    }
    bool empty() const { return m_state->entries.empty(); }
    int size() const { return int(m_state->entries.size()); }

private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<const Handler> handler;
        Tag tag;
    };
    struct State final : Subscription::List {
        void remove(std::uint64_t id) override
        {
            const auto found =
                std::find_if(entries.begin(), entries.end(), [id](const Entry& entry) { return entry.id == id; });
            if (found == entries.end())
                return;
            entries.erase(found);
            if (ended)
                ended();
        }
        std::vector<Entry> entries;
        std::uint64_t lastID = 0;
        std::function<void()> ended;
    };

    std::shared_ptr<State> m_state;
};

} // namespace merrowby
