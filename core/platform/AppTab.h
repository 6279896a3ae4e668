#pragma once

#include <QString>

#include <optional>

namespace merrowby {

// One tab of a view: the card it opens, its label and its symbol.
struct AppTab {
    QString card;
    QString label;
    std::optional<QString> icon;

    friend bool operator==(const AppTab&, const AppTab&) = default;
};

} // namespace merrowby
