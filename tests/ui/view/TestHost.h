#pragma once

// What the view host's tests share: the pointer played with Qt's own mouse events on a host's
// window, the shown item of a text, and the pixels read under an item of a drawn frame.

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace merrowby::TestHost {

// An item's middle, in its window's coordinates.
inline QPointF centre(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

inline void send(QQuickWindow* w, QEvent::Type type, QPointF at, Qt::MouseButton button)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons();
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

inline void click(QQuickWindow* w, QPointF at)
{
    send(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, at, Qt::LeftButton);
}

inline void click(QQuickWindow* w, QQuickItem* item)
{
    click(w, centre(item));
}

// The first visible item under `root` showing `text`; none when no shown item does.
inline QQuickItem* findText(QQuickItem* root, const QString& text)
{
    for (QQuickItem* item : root->findChildren<QQuickItem*>())
        if (item->isVisible() && item->property("text").toString() == text)
            return item;
    return nullptr;
}

inline void moveTo(QQuickWindow* w, QPointF at)
{
    send(w, QEvent::MouseMove, at, Qt::NoButton);
}

// The part of `image` under an item, in the image's pixels.
inline QImage under(const QImage& image, QQuickItem* item)
{
    const QRectF r(item->mapToScene(QPointF()), item->size());
    return image.copy(r.toAlignedRect().intersected(image.rect()));
}

inline int pixelsNot(const QImage& image, QRgb background)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF))
                ++n;
    return n;
}

} // namespace merrowby::TestHost
