#pragma once

// A keyboard shortcut of one window, as Qt Quick's Shortcut: it matches while its window has
// the keyboard. QShortcut isn't used: in a widget application it matches only widget windows,
// and the program's application is one (for Qt's tray icon).

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <functional>

class QQuickWindow;

namespace merrowby {

namespace ui {

class KeyShortcut : public QObject {
    Q_OBJECT
public:
    KeyShortcut(QQuickWindow* window, std::function<void()> activated);
    ~KeyShortcut() override;

    const QKeySequence& key() const { return m_key; }
    void setKey(const QKeySequence& key);

private Q_SLOTS:
    void fire();

private:
    QPointer<QObject> m_shortcut;
    std::function<void()> m_activated;
    QKeySequence m_key;
};

} // namespace ui
} // namespace merrowby
