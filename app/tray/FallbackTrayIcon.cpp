/*
 * Mirrors a StatusNotifierItem into a QSystemTrayIcon and a QMenu. The item's lookChanged leads to
 * follow(), which redraws the picture and tooltip, and its menu's layoutUpdated leads to
 * rebuild(), which makes the QMenu again. In the other direction, clicks on the icon are emitted
 * as the item's own signals, and a menu choice is looked up again in the item's current entries by
 * path and label before it runs. The item is held by QPointer, so it may go first.
 */
#include "app/tray/FallbackTrayIcon.h"

#include "app/tray/StatusNotifierItem.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

namespace merrowby {

namespace {

// QMenu takes "&" as its mnemonic mark: doubled, it shows as written.
QString menuText(const QString& label)
{
    QString text = label;
    return text.replace(u'&', QStringLiteral("&&"));
}

// Walks one index per level: {2, 0} is the first child of the third entry. An empty path or an
// index past the end gives null. The pointer holds only until the entries are replaced.
const TrayMenuEntry* entryAt(const std::vector<TrayMenuEntry>& entries, const std::vector<size_t>& path)
{
    const std::vector<TrayMenuEntry>* level = &entries;
    const TrayMenuEntry* entry = nullptr;
    for (const size_t index : path) {
        if (index >= level->size())
            return nullptr;
        entry = &(*level)[index];
        level = &entry->children;
    }
    return entry;
}

} // namespace

bool FallbackTrayIcon::possible()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

QPoint FallbackTrayIcon::anchor(const QRect& icon, const QRect& screen)
{
    if (!icon.isValid() || icon.isEmpty())
        return {};
    // With no screen known the icon counts as being in the upper half. A 24 by 24 icon at (1800,
    // 0) on a 1920 by 1080 screen has its centre at y 11, above 539, so the point is (1811, 23),
    // on its bottom edge.
    const bool upper = screen.isEmpty() || icon.center().y() < screen.center().y();
    return QPoint(icon.center().x(), upper ? icon.bottom() : icon.top());
}

FallbackTrayIcon::FallbackTrayIcon(StatusNotifierItem& item)
    : m_item(&item),
      m_menu(std::make_unique<QMenu>()),
      m_icon(std::make_unique<QSystemTrayIcon>())
{
    m_icon->setContextMenu(m_menu.get());
    const QPointer<FallbackTrayIcon> self(this);
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [self](QSystemTrayIcon::ActivationReason reason) {
        if (!self || !self->m_item)
            return;
        const QRect where = self->m_icon->geometry();
        QScreen* screen = QGuiApplication::screenAt(where.center());
        const QPoint at = anchor(where, screen ? screen->geometry() : QRect());
        // Other reasons, such as a double click or a request for the context menu, pass nothing on
        // to the item.
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT self->m_item->activated(at);
        else if (reason == QSystemTrayIcon::MiddleClick)
            Q_EMIT self->m_item->secondaryActivated(at);
    });
    connect(&item, &StatusNotifierItem::lookChanged, this, &FallbackTrayIcon::follow);
    connect(&item.menu(), &DBusMenu::layoutUpdated, this, &FallbackTrayIcon::rebuild);
    // A menu changed while it showed is made again once it has closed (and its choice has run).
    connect(m_menu.get(), &QMenu::aboutToHide, this, [self] {
        if (self && self->m_stale)
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->rebuild();
            });
    });
    // Picture and menu are filled before the icon is first shown.
    follow();
    rebuild();
    m_icon->show();
}

FallbackTrayIcon::~FallbackTrayIcon()
{
    m_icon->hide();
    // QSystemTrayIcon doesn't own its context menu, so it is detached before both are destroyed.
    m_icon->setContextMenu(nullptr);
}

void FallbackTrayIcon::follow()
{
    if (!m_item)
        return;
    const StatusNotifierItem::Look& look = m_item->look();
    // The status alone isn't enough: without attention pictures the normal ones stay, so the icon
    // isn't left blank.
    const bool attention = look.status == QStringLiteral("NeedsAttention") && !look.attentionIcons.empty();
    QIcon picture;
    for (const QImage& image : attention ? look.attentionIcons : look.icons)
        picture.addPixmap(QPixmap::fromImage(image));
    // A named icon the theme has wins over the item's own pictures, which stay as the fallback;
    // attention pictures are not replaced this way.
    if (!attention && !look.iconName.isEmpty() && QIcon::hasThemeIcon(look.iconName))
        picture = QIcon::fromTheme(look.iconName, picture);
    m_icon->setIcon(picture);
    m_icon->setToolTip(look.toolTipTitle.isEmpty() ? look.title : look.toolTipTitle);
}

void FallbackTrayIcon::rebuild()
{
    if (!m_item)
        return;
    // Clearing an open menu would delete the actions under the person's pointer, so the change is
    // only noted, and the aboutToHide handler rebuilds later.
    if (m_menu->isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    m_menu->clear();
    fill(*m_menu, m_item->menu().entries(), {});
}

void FallbackTrayIcon::fill(QMenu& menu, const std::vector<TrayMenuEntry>& entries, const std::vector<size_t>& path)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        const TrayMenuEntry& entry = entries[i];
        if (entry.kind == TrayMenuEntry::Kind::Separator) {
            menu.addSeparator();
            continue;
        }
        // The index counts separators too, so the path matches the item's entries as entryAt()
        // walks them.
        std::vector<size_t> at = path;
        at.push_back(i);
        // An entry with children only opens its submenu; its own action is not connected.
        if (!entry.children.empty()) {
            QMenu* sub = menu.addMenu(menuText(entry.label));
            sub->setEnabled(entry.enabled);
            fill(*sub, entry.children, at);
            continue;
        }
        QAction* action = menu.addAction(menuText(entry.label));
        action->setEnabled(entry.enabled);
        if (entry.kind == TrayMenuEntry::Kind::Checkmark) {
            action->setCheckable(true);
            action->setChecked(entry.checked);
        }
        // The label as written, without the doubled "&", since choose() compares it with the
        // entry's own.
        const QString label = entry.label;
        connect(action, &QAction::triggered, this, [this, at, label] { choose(at, label); });
    }
}

void FallbackTrayIcon::choose(const std::vector<size_t>& path, const QString& label)
{
    // The entry as the item's menu holds it now, run once the menu has closed; a menu that
    // changed under the person runs nothing rather than the wrong entry.
    const QPointer<FallbackTrayIcon> self(this);
    QTimer::singleShot(0, this, [self, path, label] {
        if (!self || !self->m_item)
            return;
        const TrayMenuEntry* entry = entryAt(self->m_item->menu().entries(), path);
        // Both place and label must still match: if {1} was "Quit" when shown and is "Mute" now,
        // nothing runs.
        if (!entry || entry->label != label || !entry->enabled || !entry->action)
            return;
        const std::function<void()> run = entry->action; // the entries may be replaced meanwhile
        run();
    });
}

} // namespace merrowby
