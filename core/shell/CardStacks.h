#pragma once

// Cards an app opened on top of its own card, like pushed screens. The action engine's
// open_card and close_card steps reach the one shared CardStacks through the host; every
// surface that draws an app's card asks for the app's top screen and draws that card instead
// while the screen still fits the app's current document. Lives on the main thread, for the
// life of the program, and is never saved.

#include "core/base/Observers.h"
#include "core/platform/AppTab.h"
#include "core/services/WindowService.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

class CardStacks {
public:
    static constexpr size_t maxDepth = 5;

    // The one instance, made on first use and never replaced.
    static CardStacks& shared();

    CardStacks() = default;
    CardStacks(const CardStacks&) = delete;
    CardStacks& operator=(const CardStacks&) = delete;

    // Calls `changed` after every change of the stacks, while the subscription lives.
    Subscription subscribe(std::function<void()> changed);

    std::optional<CardScreen> top(const QString& app) const;
    int depth(const QString& app) const;
    // Pushes a screen; the screen already on top (same card, equal params) changes nothing, and
    // past maxDepth the oldest screens go.
    void open(const CardScreen& screen, const QString& app);
    // Removes the top screen; the app's entry goes with its last screen.
    void close(const QString& app);
    // Removes the app's entry; observers are told even when it had none.
    void reset(const QString& app);

    const QHash<QString, std::vector<CardScreen>>& stacks() const { return m_stacks; }

private:
    void changed();

    QHash<QString, std::vector<CardScreen>> m_stacks; // no list is empty
    Observers<> m_subscribers;
};
} // namespace merrowby
