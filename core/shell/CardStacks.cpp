/*
 * Keeps for each app a list of screens whose last element is the one on show. The methods that
 * alter a list finish the map change before they call changed(), so an observer that reads back
 * sees the new state.
 */
#include "core/shell/CardStacks.h"

namespace merrowby {

CardStacks& CardStacks::shared()
{
    static CardStacks* instance = new CardStacks;
    return *instance;
}

Subscription CardStacks::subscribe(std::function<void()> changed)
{
    return m_subscribers.add(std::move(changed));
}

void CardStacks::changed()
{
    m_subscribers.notify();
}

std::optional<CardScreen> CardStacks::top(const QString& app) const
{
    const auto it = m_stacks.constFind(app);
    if (it == m_stacks.constEnd() || it->empty())
        return std::nullopt;
    return it->back();
}

int CardStacks::depth(const QString& app) const
{
    const auto it = m_stacks.constFind(app);
    return it == m_stacks.constEnd() ? 0 : int(it->size());
}

void CardStacks::open(const CardScreen& screen, const QString& app)
{
    std::vector<CardScreen> list = m_stacks.value(app);
    if (!list.empty() && list.back().card == screen.card && list.back().params == screen.params)
        return;
    list.push_back(screen);
    // The front holds the oldest screens: a sixth one with maxDepth 5 erases 6 - 5 = 1 from there.
    if (list.size() > maxDepth)
        list.erase(list.begin(), list.begin() + qsizetype(list.size() - maxDepth));
    m_stacks.insert(app, std::move(list));
    changed();
}

void CardStacks::close(const QString& app)
{
    const auto it = m_stacks.find(app);
    if (it == m_stacks.end())
        return;
    // pop_back needs a non-empty list; open() stores no empty one, and the entry is erased here
    // with its last screen.
    it->pop_back();
    if (it->empty())
        m_stacks.erase(it);
    changed();
}

void CardStacks::reset(const QString& app)
{
    m_stacks.remove(app);
    changed();
}
} // namespace merrowby
