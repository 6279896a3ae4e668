#include "core/services/WindowService.h"

#include "core/async/ActionErrors.h"

namespace merrowby {

const QStringList& ToastNote::keys()
{
    static const QStringList words{QStringLiteral("text"), QStringLiteral("undo"), QStringLiteral("args")};
    return words;
}

namespace Ask {

const QStringList& keys()
{
    static const QStringList words{QStringLiteral("title"), QStringLiteral("message"), QStringLiteral("input"),
                                   QStringLiteral("default"), QStringLiteral("choices")};
    return words;
}

const QStringList& inputs()
{
    static const QStringList words{QStringLiteral("text"), QStringLiteral("number")};
    return words;
}

} // namespace Ask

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

JSONObject CardScreen::scopeRoots() const
{
    return JSONObject{{"params", JSONValue(params)}};
}

bool CardScreen::shows(const JSONValue& document) const
{
    const JSONValue* cards = document.member(QStringLiteral("cards"));
    const JSONArray* list = cards ? cards->arrayValue() : nullptr;
    if (!list)
        return false;
    for (const JSONValue& entry : *list) {
        const JSONValue* id = entry.member(QStringLiteral("id"));
        if (entry.isObject() && id && id->stringValue() == card && entry.member(QStringLiteral("params")))
            return true;
    }
    return false;
}
} // namespace merrowby
