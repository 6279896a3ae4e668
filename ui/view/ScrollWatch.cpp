/*
 * Signals are connected by name, so any QObject with these three will do; while onMoved is empty,
 * changes are dropped.
 */
#include "ui/view/ScrollWatch_p.h"

namespace merrowby {

namespace ui {

ScrollWatch::ScrollWatch(QObject* flickable) : QObject(flickable)
{
    for (const char* signal : {SIGNAL(contentYChanged()), SIGNAL(contentHeightChanged()), SIGNAL(heightChanged())})
        QObject::connect(flickable, signal, this, SLOT(moved()));
}

void ScrollWatch::moved()
{
    if (onMoved)
        onMoved();
}

} // namespace ui
} // namespace merrowby
