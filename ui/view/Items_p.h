#pragma once

// The Qt Quick items the renderer draws with: symbol glyphs, rectangles, images and scroll areas
// come from small QML components; buttons and pointer areas are items of our own (app text and
// the spinner too: TextItem_p.h, SpinnerItem_p.h).

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QSize>

#include <functional>

class QQmlEngine;
class QQmlComponent;

namespace merrowby {

namespace ui {

// Shortcut is Qt Quick's keyboard shortcut, an object rather than an item.
enum class QmlItem { Text, Rectangle, Image, Flickable, Shortcut };

// Makes items from the QML components, compiled once per process.
class ItemFactory {
public:
    static ItemFactory& instance();
    QQuickItem* create(QmlItem which);
    // The object the component makes, item or not; null when it can't be made.
    QObject* createObject(QmlItem which);
    QQmlEngine* engine() const { return engine_; }

private:
    ItemFactory();
    void start();
    QPointer<QQmlEngine> engine_;
    QHash<int, QQmlComponent*> components_;
};

// Serves the encoded images of the tree under image://merrowby/<key>.
class ImageStore : public QQuickImageProvider {
public:
    static constexpr const char* providerID = "merrowby";
    // Encoded bytes kept at most; the least recently drawn images go first.
    static constexpr qsizetype maxCachedBytes = 64 * 1024 * 1024;
    // Whether bytes with this key are still kept (for tests).
    static bool holds(const QString& key);
    ImageStore();
    // The key of these bytes (registers them) and their size in pixels (invalid if unreadable).
    static QString add(const QByteArray& data, QSize* size);
    static QSize fileSize(const QString& path);
    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override;
};

// A pressable area: tracks pressed, hovered and focused, and triggers on click, Space or Return.
class ButtonItem : public QQuickItem {
    Q_OBJECT
public:
    explicit ButtonItem(QQuickItem* parent = nullptr);
    bool isPressed() const { return pressed_; }
    bool isHovered() const { return hovered_; }
    bool isFocused() const { return focused_; }
    void setInteractive(bool enabled); // a disabled button is never hovered or pressed
    std::function<void()> onTrigger;
    std::function<void()> onStateChange;
    void trigger();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void changed();
    bool pressed_ = false;
    bool hovered_ = false;
    bool focused_ = false;
};

// An area that reports the pointer entering and leaving, right clicks and plain clicks.
class PointerItem : public QQuickItem {
    Q_OBJECT
public:
    explicit PointerItem(QQuickItem* parent = nullptr);
    void setHandlers(std::function<void(bool)> hover, std::function<void(QPointF)> context,
                     std::function<void()> click);
    // Swallows every press and hover its children leave, so nothing beneath sees them.
    void takeAll();
    bool isHovered() const { return hovered_; }

protected:
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(bool)> hover_;
    std::function<void(QPointF)> context_;
    std::function<void()> click_;
    bool hovered_ = false;
    bool takesAll_ = false;
};

// An area that takes the keyboard: key presses go to the handler, which answers whether it took
// them (else they go on to the items around). It takes the keyboard when a press lands inside it,
// and when asked while nothing else in its window has the keyboard.
class KeyItem : public QQuickItem {
    Q_OBJECT
public:
    explicit KeyItem(QQuickItem* parent = nullptr);
    std::function<bool(const QString& key, unsigned modifiers)> onKey;
    void takeIdleFocus();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QMetaObject::Connection watch_;
};

// Receives a Text item's linkActivated signal.
class LinkReceiver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::function<void(const QString&)> onLink;
public Q_SLOTS:
    void activated(const QString& link);
};

} // namespace ui
} // namespace merrowby
