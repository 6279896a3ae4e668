#include "core/base/Observers.h"

namespace merrowby {

Subscription::Subscription(Subscription&& other) noexcept
    : m_list(std::exchange(other.m_list, {})),
      m_id(std::exchange(other.m_id, 0))
{}

Subscription& Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        reset();
        m_list = std::exchange(other.m_list, {});
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

Subscription::~Subscription()
{
    reset();
}

void Subscription::reset()
{
    // Held while the handler goes, so the list's own reaction to it runs on a list that is there.
    if (const std::shared_ptr<List> list = std::exchange(m_list, {}).lock())
        list->remove(m_id);
}

} // namespace merrowby
