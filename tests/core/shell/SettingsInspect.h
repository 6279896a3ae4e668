#pragma once

// What the Settings panes' tests share: pressing the button under a view's id, as a click there
// would, and whether it can be pressed.

#include "core/view/Inspect.h"

#include <gtest/gtest.h>

namespace merrowby::SettingsInspect {

inline const view::ButtonInfo* buttonAt(const view::Inspector& ins, const QString& id)
{
    static thread_local std::vector<view::ButtonInfo> found;
    const view::Element* at = ins.find(id);
    if (!at)
        return nullptr;
    found = view::buttons(*at);
    return found.empty() ? nullptr : &found.front();
}

// Presses the first button under the id and redraws; false when there is none or it is disabled.
inline bool press(view::Inspector& ins, const QString& id)
{
    const view::ButtonInfo* button = buttonAt(ins, id);
    if (!button || !button->enabled)
        return false;
    const std::function<void()> action = button->element->as<view::Button>()->action;
    action();
    ins.refresh();
    return true;
}

} // namespace merrowby::SettingsInspect
