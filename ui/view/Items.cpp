/*
 * Supplies the renderer with small QML items, with encoded images by key, and with the items that
 * turn mouse and keyboard events into calls on the view's handlers. ItemFactory holds the one QML
 * engine and registers an ImageStore with it; the image bytes lie in a cache shared by the whole
 * process, under one mutex, so they don't depend on that engine. Pictures go in through add(),
 * whose key the engine later hands to requestImage(). The event items update their own flags
 * before calling a handler, and call a copy of it, because a redraw from inside may replace it.
 */
#include "core/view/View.h"
#include "ui/view/Items_p.h"
#include "ui/view/Logging.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QImageReader>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <list>

namespace merrowby {

namespace ui {

namespace {

// Symbol glyphs are plain text; app text is drawn by TextItem, which reads no markup at all.
const char* source(QmlItem which)
{
    switch (which) {
    case QmlItem::Text:
        return "import QtQuick\nText { textFormat: Text.PlainText }\n";
    case QmlItem::Shortcut:
        return "import QtQuick\nShortcut { context: Qt.WindowShortcut }\n";
    case QmlItem::Rectangle:
        return "import QtQuick\nRectangle { color: \"transparent\" }\n";
    case QmlItem::Image:
        return "import QtQuick\nImage { asynchronous: false; smooth: true; mipmap: true }\n";
    case QmlItem::Flickable:
        // Thin indicators that show where the view is scrolled, stronger while it moves.
        return "import QtQuick\n"
               "Flickable {\n"
               "  id: f; clip: true; boundsBehavior: Flickable.StopAtBounds\n"
               "  property bool indicators: true\n"
               "  Rectangle { parent: f; z: 1; width: 3; radius: 1.5; color: '#808080'\n"
               "    visible: f.indicators && f.contentHeight > f.height + 0.5\n"
               "    opacity: f.moving ? 0.8 : 0.35; x: f.width - 5\n"
               "    y: f.visibleArea.yPosition * f.height; height: f.visibleArea.heightRatio * f.height }\n"
               "  Rectangle { parent: f; z: 1; height: 3; radius: 1.5; color: '#808080'\n"
               "    visible: f.indicators && f.contentWidth > f.width + 0.5\n"
               "    opacity: f.moving ? 0.8 : 0.35; y: f.height - 5\n"
               "    x: f.visibleArea.xPosition * f.width; width: f.visibleArea.widthRatio * f.width }\n"
               "}\n";
    }
    return "";
}

// Encoded images by key, least recently used first. Bounded, so a card whose picture keeps
// changing doesn't grow the process for its whole life; an image still drawn is added again on
// every redraw and so stays near the end.
struct ImageCache {
    // Guards all the members below. touch() and trim() don't lock, so the caller must hold it.
    QMutex mutex;
    QHash<QString, QByteArray> data;
    // Also holds sizes of files, which have no entry in data or order and so are never trimmed.
    QHash<QString, QSize> sizes;
    std::list<QString> order;
    // Where each key stands in order, so a key can be moved without a search. List iterators stay
    // valid while other entries come and go.
    QHash<QString, std::list<QString>::iterator> places;
    // Sum of the sizes in data; whatever adds or removes an entry there must keep it in step.
    qsizetype bytes = 0;

    // Moves the key to the end, or adds it there; removing the old place first keeps each key in
    // the list once.
    void touch(const QString& key)
    {
        if (auto place = places.constFind(key); place != places.constEnd())
            order.erase(*place);
        places.insert(key, order.insert(order.end(), key));
    }

    void trim(qsizetype limit)
    {
        // The newest entry stays even if it alone exceeds the limit, so a key just handed out by
        // add() still finds its image. With a limit of 100, an older 60 and a newer 70 shrink to
        // 70, while a single 150 is kept. The size is subtracted before the data goes, as it is
        // read from there.
        while (bytes > limit && order.size() > 1) {
            const QString oldest = order.front();
            order.pop_front();
            places.remove(oldest);
            bytes -= data.value(oldest).size();
            data.remove(oldest);
            sizes.remove(oldest);
        }
    }
};

ImageCache& imageCache()
{
    static ImageCache cache;
    return cache;
}

} // namespace

ItemFactory& ItemFactory::instance()
{
    static ItemFactory factory;
    // The static factory can outlive the application object, and with it the engine, so a null
    // engine_ is replaced by a fresh one here.
    if (!factory.engine_)
        factory.start();
    return factory;
}

ItemFactory::ItemFactory()
{
    start();
}

void ItemFactory::start()
{
    // Owned by the application so it goes before the application does.
    components_.clear();
    engine_ = new QQmlEngine(QCoreApplication::instance());
    // The engine takes ownership of the provider.
    engine_->addImageProvider(QString::fromLatin1(ImageStore::providerID), new ImageStore);
}

// Each kind is compiled on first use and its component kept; the reference into components_ is
// what stores it. A component with errors is kept too, so the warning comes once and create()
// gives null each time. The caller owns the object returned.
QObject* ItemFactory::createObject(QmlItem which)
{
    QQmlComponent*& component = components_[int(which)];
    if (!component) {
        component = new QQmlComponent(engine_, engine_);
        component->setData(source(which), QUrl());
        if (component->isError())
            qCWarning(lcUI, "%s", qPrintable(component->errorString()));
    }
    return component->create();
}

// For kinds that are visual items. A Shortcut is a plain QObject, so here it would be deleted and
// null returned; it has to come from createObject().
QQuickItem* ItemFactory::create(QmlItem which)
{
    QObject* object = createObject(which);
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item)
        delete object;
    return item;
}

ImageStore::ImageStore() : QQuickImageProvider(QQuickImageProvider::Image) {}

// The key is a hash of the bytes, so equal pictures share one entry and a changed picture gets a
// new key. The reader is asked only for the size; the picture is decoded in requestImage(). For
// data it can't read, the size is invalid, and that is remembered as well.
QString ImageStore::add(const QByteArray& data, QSize* size)
{
    const QString key = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
    ImageCache& cache = imageCache();
    QMutexLocker lock(&cache.mutex);
    auto it = cache.sizes.constFind(key);
    if (it == cache.sizes.constEnd()) {
        QBuffer buffer;
        buffer.setData(data);
        QImageReader reader(&buffer);
        it = cache.sizes.insert(key, reader.size());
        cache.data.insert(key, data);
        cache.bytes += data.size();
    }
    // Copied out before trim(), which removes from the same hash and would invalidate the
    // iterator. touch() has to come before trim(), so that this image is the last candidate for
    // removal.
    const QSize found = *it;
    cache.touch(key);
    cache.trim(maxCachedBytes);
    if (size)
        *size = found;
    return key;
}

bool ImageStore::holds(const QString& key)
{
    ImageCache& cache = imageCache();
    QMutexLocker lock(&cache.mutex);
    return cache.data.contains(key);
}

// The file is consulted on the first call for a path, and the remembered size answers after that.
// The prefix keeps paths apart from the hexadecimal keys of add().
QSize ImageStore::fileSize(const QString& path)
{
    ImageCache& cache = imageCache();
    QMutexLocker lock(&cache.mutex);
    const QString key = QLatin1String("file:") + path;
    auto it = cache.sizes.constFind(key);
    if (it == cache.sizes.constEnd())
        it = cache.sizes.insert(key, QImageReader(path).size());
    return *it;
}

QImage ImageStore::requestImage(const QString& id, QSize* size, const QSize& requested)
{
    QByteArray bytes;
    {
        // The lock covers the lookup alone; the byte array is shared, not duplicated, and decoding
        // runs without holding up other threads. An unknown or trimmed key gives empty bytes and
        // so a null image.
        ImageCache& cache = imageCache();
        QMutexLocker lock(&cache.mutex);
        bytes = cache.data.value(id);
    }
    QImage image = QImage::fromData(bytes);
    // Reports the picture's own size, taken before scaling. A 400 by 200 image requested at 100 by
    // 100 comes back as 100 by 50.
    if (size)
        *size = image.size();
    if (requested.isValid() && !image.isNull())
        image = image.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// ---- ButtonItem ------------------------------------------------------------------------------

ButtonItem::ButtonItem(QQuickItem* parent) : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    setActiveFocusOnTab(true);
}

void ButtonItem::setInteractive(bool enabled)
{
    if (isEnabled() == enabled)
        return;
    setEnabled(enabled);
    // A disabled item can't count on a release or leave event to reset these flags, so they are
    // cleared here, with one notice for both.
    if (!enabled && (pressed_ || hovered_)) {
        pressed_ = hovered_ = false;
        changed();
    }
}

void ButtonItem::changed()
{
    if (onStateChange)
        onStateChange();
}

void ButtonItem::trigger()
{
    if (!isEnabled())
        return;
    // A copy: the action may redraw and replace this item's handler.
    std::function<void()> action = onTrigger;
    if (action)
        action();
}

void ButtonItem::mousePressEvent(QMouseEvent* event)
{
    pressed_ = true;
    event->accept();
    changed();
}

void ButtonItem::mouseReleaseEvent(QMouseEvent* event)
{
    // The pressed look is dropped and reported before the action runs, since the action may
    // redraw. Letting go outside the button cancels the click.
    const bool was = pressed_;
    pressed_ = false;
    changed();
    if (was && contains(event->position()))
        trigger();
}

// Covers a press taken away by another item, such as a view that starts to scroll. After an
// ordinary release the flag is already down and nothing is reported.
void ButtonItem::mouseUngrabEvent()
{
    if (!pressed_)
        return;
    pressed_ = false;
    changed();
}

void ButtonItem::hoverEnterEvent(QHoverEvent* event)
{
    event->ignore(); // hover areas around the button see the pointer too
    hovered_ = isEnabled();
    changed();
}

void ButtonItem::hoverLeaveEvent(QHoverEvent* event)
{
    event->ignore();
    hovered_ = false;
    changed();
}

void ButtonItem::focusInEvent(QFocusEvent* event)
{
    QQuickItem::focusInEvent(event);
    focused_ = true;
    changed();
}

void ButtonItem::focusOutEvent(QFocusEvent* event)
{
    QQuickItem::focusOutEvent(event);
    focused_ = false;
    changed();
}

void ButtonItem::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        trigger();
        return;
    }
    QQuickItem::keyPressEvent(event);
}

// ---- KeyItem ---------------------------------------------------------------------------------

KeyItem::KeyItem(QQuickItem* parent) : QQuickItem(parent)
{
    setActiveFocusOnTab(true);
    // Lets childMouseEventFilter() see presses that land on the items inside.
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
}

// Takes the keyboard only when nothing has it, or just the window's root item, so a field in use
// keeps it.
void KeyItem::takeIdleFocus()
{
    QQuickWindow* shown = window();
    if (!shown)
        return;
    QQuickItem* current = shown->activeFocusItem();
    if (!current || current == shown->contentItem())
        forceActiveFocus(Qt::OtherFocusReason);
}

void KeyItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    // The watch on the previous window ends first, or its focus changes would still call here. The
    // new connection is queued, so takeIdleFocus() looks after the change has finished.
    disconnect(watch_);
    // The keyboard may come to the window only later (when it is shown and activated), or be
    // let go by what had it: then it comes here.
    if (value.window)
        watch_ = connect(
            value.window, &QQuickWindow::activeFocusItemChanged, this, [this] { takeIdleFocus(); },
            Qt::QueuedConnection);
}

void KeyItem::keyPressEvent(QKeyEvent* event)
{
    QString name;
    switch (event->key()) {
    case Qt::Key_Up:
        name = QStringLiteral("Up");
        break;
    case Qt::Key_Down:
        name = QStringLiteral("Down");
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        name = QStringLiteral("Return");
        break;
    default:
        // Other keys get Qt's portable name, such as "Esc" for Escape. Only the key goes in, so
        // Ctrl+Shift+A gives "A", with both modifiers in held.
        name = QKeySequence(event->key()).toString(QKeySequence::PortableText);
        break;
    }
    unsigned held = 0;
    const Qt::KeyboardModifiers flags = event->modifiers();
    if (flags & Qt::ControlModifier)
        held |= view::KeyCtrl;
    if (flags & Qt::ShiftModifier)
        held |= view::KeyShift;
    if (flags & Qt::AltModifier)
        held |= view::KeyAlt;
    if (flags & Qt::MetaModifier)
        held |= view::KeyMeta;
    // A copy: the handler may redraw and replace it.
    const auto handler = onKey;
    if (handler && !name.isEmpty() && handler(name, held)) {
        event->accept();
        return;
    }
    // A key that is unnamed or not wanted by the handler goes on to the parent items.
    event->ignore();
}

bool KeyItem::childMouseEventFilter(QQuickItem*, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && !hasActiveFocus())
        forceActiveFocus(Qt::MouseFocusReason);
    // The press still reaches the child, which may then take the focus for itself, as a text field
    // does.
    return false;
}

void KeyItem::mousePressEvent(QMouseEvent* event)
{
    forceActiveFocus(Qt::MouseFocusReason);
    // The focus is all this item wants from the press; ignoring it passes it to whatever lies
    // beneath.
    event->ignore();
}

// ---- PointerItem -----------------------------------------------------------------------------

PointerItem::PointerItem(QQuickItem* parent) : QQuickItem(parent) {}

void PointerItem::setHandlers(std::function<void(bool)> hover, std::function<void(QPointF)> context,
                              std::function<void()> click)
{
    hover_ = std::move(hover);
    context_ = std::move(context);
    click_ = std::move(click);
    // Turning hover on walks every item above; a redraw sets the same handlers again.
    if (acceptHoverEvents() != bool(hover_))
        setAcceptHoverEvents(bool(hover_));
    // Only buttons with a handler are accepted, so the rest reach the items beneath.
    Qt::MouseButtons buttons;
    if (context_)
        buttons |= Qt::RightButton;
    if (click_)
        buttons |= Qt::LeftButton;
    setAcceptedMouseButtons(buttons);
}

// Makes the item a shield for hover and every button, with or without handlers. It has to follow
// setHandlers(), which narrows the accepted buttons and hover to what the handlers need.
void PointerItem::takeAll()
{
    takesAll_ = true;
    if (!acceptHoverEvents())
        setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::AllButtons);
}

void PointerItem::hoverEnterEvent(QHoverEvent* event)
{
    event->setAccepted(takesAll_); // others under the pointer see it too, unless it takes it all
    // The flag pairs the calls: one hover(true), then one hover(false), whatever repeats arrive
    // between them.
    if (hovered_)
        return;
    hovered_ = true;
    if (auto hover = hover_)
        hover(true);
}

void PointerItem::hoverMoveEvent(QHoverEvent* event)
{
    event->setAccepted(takesAll_);
}

void PointerItem::hoverLeaveEvent(QHoverEvent* event)
{
    event->setAccepted(takesAll_);
    if (!hovered_)
        return;
    hovered_ = false;
    if (auto hover = hover_)
        hover(false);
}

void PointerItem::mousePressEvent(QMouseEvent* event)
{
    // The context handler runs on the press, with the point in scene coordinates. A left press is
    // merely accepted, which is what brings the release, where the click is decided.
    if (event->button() == Qt::RightButton && context_) {
        event->accept();
        auto onContext = context_;
        onContext(mapToScene(event->position()));
        return;
    }
    if ((event->button() == Qt::LeftButton && click_) || takesAll_) {
        event->accept();
        return;
    }
    event->ignore();
}

void PointerItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Released outside the item, the press counts for nothing.
    if (event->button() == Qt::LeftButton && click_ && contains(event->position())) {
        auto onClick = click_;
        onClick();
    }
}

void LinkReceiver::activated(const QString& link)
{
    if (auto openLink = onLink)
        openLink(link);
}

} // namespace ui
} // namespace merrowby
