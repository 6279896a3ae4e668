#pragma once

// A tray item shown through Qt's own tray icon, for a desktop whose tray has no
// StatusNotifierWatcher (the older XEmbed trays): the icon mirrors the item's picture and title,
// a left click reaches the item as its activation at the icon (so its popover opens by the icon),
// and the context menu holds the entries of the item's menu, kept up to date. Such a tray gives
// each icon one small square and no text, so it can't carry an app's pill or label: only the
// program's own item is shown this way. It is the reason the program's application is a
// QApplication. Main thread only; needs a QApplication.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <cstddef>
#include <memory>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace merrowby {

class StatusNotifierItem;
struct TrayMenuEntry;

class FallbackTrayIcon : public QObject {
    Q_OBJECT
public:
    // Shows the item's icon at once.
    explicit FallbackTrayIcon(StatusNotifierItem& item);
    ~FallbackTrayIcon() override;

    QSystemTrayIcon& icon() { return *m_icon; }
    QMenu& menu() { return *m_menu; }

    // Whether Qt's tray icon can be made in this process: it needs a widget application.
    static bool possible();
    // The point a popover opens at for an icon on the screen: below it in the upper half of the
    // screen, above it in the lower half; (0, 0), the pointer, when the tray gives no place.
    static QPoint anchor(const QRect& icon, const QRect& screen);

private:
    void follow();
    void rebuild();
    void fill(QMenu& menu, const std::vector<TrayMenuEntry>& entries, const std::vector<size_t>& path);
    void choose(const std::vector<size_t>& path, const QString& label);

    QPointer<StatusNotifierItem> m_item;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    bool m_stale = false;
};

} // namespace merrowby
