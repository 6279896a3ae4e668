/*
 * Keeps the highlight, owner and counters that a card's lists share for keyboard navigation: a
 * list claims the keys, moves and picks act on the highlight, and release frees them. State is
 * written through assign, so one call can fire `changed` several times.
 */
#include "core/cards/RowKeys_p.h"

#include <algorithm>
#include <limits>

namespace merrowby {

void RowKeys::move(int step, bool extending)
{
    if (count_ <= 0)
        return;
    const std::optional<int> before = highlighted_;
    // With 5 rows and no highlight, step 1 goes from -1 to row 0, and step -1 from 5 to row 4.
    const long long start = before ? *before : step > 0 ? -1 : count_;
    long long target = start + step;
    target = std::min<long long>(target, count_ - 1);
    target = std::max<long long>(target, 0);
    assign(highlighted_, std::optional<int>(int(target)));
    if (extending) {
        // The anchor is the row being left: extending from row 2 to 3 stores 2.
        assign(extendFrom_, std::optional<int>(before ? *before : int(target)));
        if (extends_ < std::numeric_limits<int>::max())
            assign(extends_, extends_ + 1);
        // A copy: the handler may redraw and replace it.
        if (const std::function<void()> extend = onExtend)
            extend();
    }
}

void RowKeys::pick()
{
    if (!highlighted_)
        return;
    if (picks_ < std::numeric_limits<int>::max())
        assign(picks_, picks_ + 1);
    if (const std::function<void()> picked = onPick)
        picked();
}

void RowKeys::highlight(int row)
{
    if (row >= 0 && row < count_)
        assign(highlighted_, std::optional<int>(row));
}

bool RowKeys::claim(const QString& list, int count)
{
    if (owner_ && *owner_ != list)
        return false;
    assign(owner_, std::optional<QString>(list));
    reset(count);
    return true;
}

void RowKeys::release(const QString& list)
{
    if (owner_ != list)
        return;
    // The handlers go first, so they are already gone when `changed` runs below.
    onPick = nullptr;
    onExtend = nullptr;
    assign(owner_, std::optional<QString>());
    assign(count_, 0);
    assign(highlighted_, std::optional<int>());
}

void RowKeys::reset(int count)
{
    assign(count_, count);
    assign(highlighted_, count > 0 ? std::optional<int>(0) : std::nullopt);
}

void RowKeys::setFocusClaimed(bool claimed)
{
    assign(focusClaimed_, claimed);
}
} // namespace merrowby
