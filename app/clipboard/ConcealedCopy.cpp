#include "app/clipboard/ConcealedCopy.h"

#include "core/async/BootClock.h"
#include "core/system/ClipboardRead.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <map>
#include <memory>
#include <system_error>

namespace merrowby::ConcealedCopy {

namespace {

QClipboard* clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// The expiry of each text copied, so a copy outlives the view that made it.
std::map<QString, std::unique_ptr<BootClock::Timer>>& expiries()
{
    static std::map<QString, std::unique_ptr<BootClock::Timer>> timers;
    return timers;
}

} // namespace

bool holds(const QString& text)
{
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    return data && data->hasText() && data->text() == text
           && ClipboardRead::isSecretHint(data->data(ClipboardRead::passwordHintType()));
}

void clear(const QString& text)
{
    // Dropped on the next turn: the timer may be the one calling.
    if (auto found = expiries().find(text); found != expiries().end()) {
        std::shared_ptr<BootClock::Timer> timer(std::move(found->second));
        expiries().erase(found);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [timer] {}, Qt::QueuedConnection);
    }
    if (QClipboard* board = clipboard(); board && holds(text))
        board->clear();
}

void copy(const QString& text, double lifetimeSeconds)
{
    QClipboard* board = clipboard();
    if (!board || text.isEmpty())
        return;
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(ClipboardRead::passwordHintType(), QByteArrayLiteral("secret"));
    board->clear();
    board->setMimeData(data); // takes it
    try {
        expiries()[text] = std::make_unique<BootClock::Timer>(lifetimeSeconds, [text] { clear(text); });
    } catch (const std::system_error&) {
        // No timer left: the copy still goes when its code is seen to expire.
    }
}

} // namespace merrowby::ConcealedCopy
