#include "core/services/WindowService.h"

#include "core/async/ActionErrors.h"

namespace merrowby {

QCoro::Task<void> WindowService::open(QUrl)
{
    throw ActionFailure(QStringLiteral("Opening links isn't available here"));
    co_return;
}

QCoro::Task<void> WindowService::toast(ToastNote)
{
    co_return;
}

QCoro::Task<std::optional<JSONValue>> WindowService::ask(AskRequest)
{
    throw ActionFailure(QStringLiteral("Questions can't be asked here"));
    co_return std::nullopt;
}

QCoro::Task<void> WindowService::openCard(CardScreen)
{
    co_return;
}

QCoro::Task<void> WindowService::closeCard()
{
    co_return;
}

QCoro::Task<void> WindowService::popOut(std::optional<bool>)
{
    co_return;
}

QCoro::Task<bool> WindowService::share(ShareItem)
{
    throw ActionFailure(QStringLiteral("Sharing isn't available here"));
    co_return false;
}

} // namespace merrowby
