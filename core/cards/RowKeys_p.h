#pragma once

// Keyboard row navigation shared by every list and field of one card: the arrow keys move a
// highlight, Shift with an arrow extends a selection, Return picks the highlighted row. One
// list at a time owns it. The card keeps one for as long as it keeps its identity, so a redraw
// or a clock tick does not reset it; lists and fields find it in the environment under
// CardEnvironment::rowKeys.
//
// Every change of a field calls `changed` (the card redraws); assigning a field the value it
// already holds calls nothing. `picks` and `extends` only grow: their change is the signal.

#include <QString>

#include <functional>
#include <optional>

namespace merrowby {

class RowKeys {
public:
    const std::optional<QString>& owner() const { return owner_; } // the list that has the keys
    int count() const { return count_; }                           // its visible rows
    const std::optional<int>& highlighted() const { return highlighted_; }
    int picks() const { return picks_; }
    int extends() const { return extends_; }
    const std::optional<int>& extendFrom() const { return extendFrom_; }
    bool focusClaimed() const { return focusClaimed_; }

    // The keys are live: owned, with at least one row.
    bool active() const { return owner_.has_value() && count_ > 0; }

    // Moves the highlight by a step (-1 up, +1 down), held within the rows without wrapping.
    // From no highlight a positive step starts before the first row, any other after the last.
    void move(int step, bool extending);
    // Asks the owner to pick the highlighted row; nothing without a highlight.
    void pick();
    // Highlights a row within 0 to count - 1; anything else is ignored.
    void highlight(int row);
    // Takes the keys when free or already owned by `list`, resetting the count; false when
    // another list owns them (nothing changes then).
    bool claim(const QString& list, int count);
    // Frees the keys when `list` owns them; the counters, anchor and focus flag stay.
    void release(const QString& list);
    // Sets the count and puts the highlight on the first row (none for no rows).
    void reset(int count);
    void setFocusClaimed(bool claimed);

    std::function<void()> changed;
    // Set by the list that owns the keys, each time it is drawn: what a pick (Return, also in the
    // card's search field) and an extending move (Shift with an arrow) do to its rows. Cleared
    // when it lets the keys go.
    std::function<void()> onPick;
    std::function<void()> onExtend;

private:
    template <class T>
    void assign(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        if (changed)
            changed();
    }

    std::optional<QString> owner_;
    int count_ = 0;
    std::optional<int> highlighted_;
    int picks_ = 0;
    int extends_ = 0;
    std::optional<int> extendFrom_;
    bool focusClaimed_ = false;
};
} // namespace merrowby
