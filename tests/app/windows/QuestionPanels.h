#pragma once

// What the question panel's tests read of it: the one panel open once it is drawn and takes
// input, its visible items in tree order and the texts it draws, top to bottom as laid out.

#include "app/windows/QuestionPanel.h"
#include "tests/app/TestGui.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <functional>
#include <vector>

namespace merrowby::QuestionPanels {

inline QQuickWindow* shownPanel()
{
    QQuickWindow* window = nullptr;
    TestGui::waitFor(
        [&] {
            const auto& panels = QuestionPanel::openPanels();
            window = panels.size() == 1 ? panels[0]->window() : nullptr;
            return window && window->isExposed() && panels[0]->takesInput();
        },
        10000);
    return window;
}

inline std::vector<QQuickItem*> itemsOf(QQuickWindow* window)
{
    std::vector<QQuickItem*> items;
    const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        items.push_back(item);
        for (QQuickItem* child : item->childItems())
            visit(child);
    };
    visit(window->contentItem());
    return items;
}

// The typed field's text is the person's, not the panel's.
inline QStringList texts(QQuickWindow* window)
{
    QStringList shown;
    for (QQuickItem* item : itemsOf(window))
        if (!item->inherits("QQuickTextInput") && !item->property("text").toString().isEmpty())
            shown << item->property("text").toString();
    return shown;
}

} // namespace merrowby::QuestionPanels
