#pragma once

// Keyboard row navigation shared by every list and field of one card. The card keeps one for
// as long as it keeps its identity, so a redraw or a clock tick does not reset it; lists and
// fields find it in the environment under CardEnvironment::rowKeys.

#include <QString>

#include <optional>

namespace merrowby {

struct RowKeys {
    std::optional<QString> owner;   // the list that has the keys
    int count = 0;                  // rows of that list
    std::optional<int> highlighted; // row under the keyboard highlight
    int picks = 0;
    int extensions = 0;
    std::optional<int> extensionStart;
    bool focusClaimed = false;
};
} // namespace merrowby
