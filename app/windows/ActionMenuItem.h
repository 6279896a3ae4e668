#pragma once

// A menu item that owns what it does: made from a title and a callback it keeps for its life,
// run when the item is triggered. The menus the program builds in code (the cards on the user's
// other devices) are made of these, so each item carries its own listing with it.
//
// Main thread only, like every menu.

#include <QAction>
#include <QString>

#include <functional>

namespace merrowby {

class ActionMenuItem : public QAction {
    Q_OBJECT
public:
    ActionMenuItem(const QString& title, std::function<void()> handler, QObject* parent = nullptr);

    // Calls the handler; what triggering the item does.
    void run();

private:
    std::function<void()> m_handler;
};

} // namespace merrowby
