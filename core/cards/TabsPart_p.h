#pragma once

// The part of kind "tabs": a row of tab titles (a segmented control, or underlined titles with
// "style": "underline") over the children of the chosen tab. Tabs may carry an icon, a count
// and a "when" that hides them. The pick is kept for the view by label and index, and for a
// card with a view-state key in the remembered view state under the tabs' written labels.
//
//   view::View v = TabsPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

#include <optional>
#include <vector>

namespace merrowby {

namespace view {
class View;
}

struct TabsPart {
    JSONObject part; // as written: "tabs", "style"
    CardContext context;

    // One visible tab; `index` counts hidden tabs too.
    struct Tab {
        QString label;
        std::optional<QString> icon;
        std::optional<QString> count;
        int index = 0;
        friend bool operator==(const Tab&, const Tab&) = default;
    };
    // The person's last pick in this view.
    struct Pick {
        std::optional<QString> label;
        std::optional<int> index;
        friend bool operator==(const Pick&, const Pick&) = default;
    };

    view::View body() const;

    std::vector<Tab> visibleTabs() const;
    // The key of the remembered pick: the card's view-state key and every tab's label as
    // written; none without a view-state key.
    std::optional<QString> memoryKey() const;
    // The position among `tabs` of the selected tab, or none when no tab shows.
    std::optional<std::size_t> selected(const std::vector<Tab>& tabs, const Pick& pick) const;

    static constexpr double underlineSpacing = 16;
    static constexpr double titleSpacing = 4;
    static constexpr double underlineHeight = 2;
    static constexpr double countSize = 11;
};

} // namespace merrowby
