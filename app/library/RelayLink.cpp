/*
 * Default answers for a link without a relay: the address calls fail with one shared sentence, the
 * others do nothing or give a fixed host.
 */
#include "app/library/RelayLink.h"

#include "core/store/Bundles.h"

namespace merrowby {

namespace {

// What a program without the relay client answers.
const QString notConnected = QStringLiteral("This computer isn't connected to the Merrowby site");

} // namespace

QCoro::Task<RelayLink::PublicInbox> RelayLink::publicInboxURL(QString, QString, bool, std::optional<QString>)
{
    throw Bundles::Failure(notConnected);
    // Never reached, but it makes this a coroutine, so the failure surfaces when the task is
    // awaited, not at the call.
    co_return PublicInbox{};
}

QCoro::Task<void> RelayLink::removePublicInbox(QString, QString)
{
    throw Bundles::Failure(notConnected);
    co_return;
}

QString RelayLink::host() const
{
    return QStringLiteral("site");
}

void RelayLink::logFailure(const std::exception&) {}

void RelayLink::onConnectedChanged(QObject*, std::function<void()>) {}

} // namespace merrowby
