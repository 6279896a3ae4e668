#include "ui/view/Items_p.h"
#include "ui/view/KeyShortcut_p.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantList>

namespace merrowby {

namespace ui {

KeyShortcut::KeyShortcut(QQuickWindow* window, std::function<void()> activated) : m_activated(std::move(activated))
{
    QObject* shortcut = ItemFactory::instance().createObject(QmlItem::Shortcut);
    if (!shortcut)
        return;
    QQmlEngine::setObjectOwnership(shortcut, QQmlEngine::CppOwnership);
    // Its window is found through its parents.
    shortcut->setParent(window->contentItem());
    connect(shortcut, SIGNAL(activated()), this, SLOT(fire()));
    m_shortcut = shortcut;
}

KeyShortcut::~KeyShortcut()
{
    delete m_shortcut.data();
}

void KeyShortcut::setKey(const QKeySequence& key)
{
    m_key = key;
    if (!m_shortcut)
        return;
    m_shortcut->setProperty("sequence", key.toString(QKeySequence::PortableText));
    // Enter on the keypad is the same key to a person: it presses the default button too.
    QVariantList more;
    if (key == QKeySequence(Qt::Key_Return))
        more.append(QKeySequence(Qt::Key_Enter).toString(QKeySequence::PortableText));
    m_shortcut->setProperty("sequences", more);
}

void KeyShortcut::fire()
{
    if (m_activated)
        m_activated();
}

} // namespace ui
} // namespace merrowby
