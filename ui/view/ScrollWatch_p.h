#pragma once

// Tells a scroll view's handler where its content stands: connected to a Flickable's changes of
// content offset, content height and height.

#include <QObject>

#include <functional>

namespace merrowby {

namespace ui {

class ScrollWatch : public QObject {
    Q_OBJECT
public:
    // Watches `flickable`, and goes with it.
    explicit ScrollWatch(QObject* flickable);
    std::function<void()> onMoved;

public Q_SLOTS:
    void moved();
};

} // namespace ui
} // namespace merrowby
