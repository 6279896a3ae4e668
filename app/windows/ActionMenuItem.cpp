#include "app/windows/ActionMenuItem.h"

namespace merrowby {

ActionMenuItem::ActionMenuItem(const QString& title, std::function<void()> handler, QObject* parent)
    : QAction(parent),
      m_handler(std::move(handler))
{
    // QAction reads "&" as a mnemonic mark: doubled, it shows as written.
    QString shown = title;
    setText(shown.replace(u'&', QStringLiteral("&&")));
    connect(this, &QAction::triggered, this, &ActionMenuItem::run);
}

void ActionMenuItem::run()
{
    if (m_handler)
        m_handler();
}

} // namespace merrowby
