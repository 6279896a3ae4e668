/*
 * Answers sends for a device with no connection and no other apps. Sends to devices fail through
 * notConnected(), while sendLocal() fails with the app's name unless the send is optional.
 */
#include "core/services/RelayService.h"

#include "core/async/ActionErrors.h"

namespace merrowby {

namespace {

[[noreturn]] void notConnected()
{
    throw ActionFailure(
        QStringLiteral("This device isn't connected to the Merrowby site, so it can't send to your other devices"));
}

} // namespace

QCoro::Task<int> RelayService::send(QString, JSONValue, std::optional<QString>, std::optional<QString>)
{
    notConnected();
    // Not reached, since notConnected() always throws; the co_return makes this a coroutine, so
    // the failure travels in the task.
    co_return 0;
}

QCoro::Task<int> RelayService::sendFile(QString, JSONValue, QString, std::optional<QString>, std::optional<QString>)
{
    notConnected();
    co_return 0;
}

QCoro::Task<int> RelayService::sendLocal(QString app, QString, JSONValue, int, bool optional)
{
    if (!optional)
        throw ActionFailure(QStringLiteral("'") + app + QStringLiteral("' isn't installed here"));
    // Zero deliveries, which the caller sees as a success.
    co_return 0;
}

QCoro::Task<int> RelayService::sendApp(QString, QString, JSONValue, std::optional<QString>, std::optional<QString>, int)
{
    notConnected();
    co_return 0;
}

} // namespace merrowby
