#include "core/messaging/E2EReset.h"

#include "core/messaging/E2ETurnOn.h"

namespace merrowby::E2ESync {

QCoro::Task<Keys> reset(SiteCaller site, Me /*me*/, Keys keys, QDateTime now, SaveKeys save)
{
    const SiteAnswer answer =
        co_await site(QStringLiteral("devices/e2e/reset"), QStringLiteral("POST"), JSONValue(JSONObject()));
    checkStatus(answer);
    // From here the site has forgotten the account's keys: the old epochs open nothing new.
    Keys emptied = keys;
    emptied.keyring = E2E::Keyring();
    if (save)
        save(emptied);

    const SiteAnswer profile = co_await site(QStringLiteral("devices/me"), QStringLiteral("GET"), std::nullopt);
    checkStatus(profile);
    std::optional<Me> fresh = E2ESync::me(profile.json);
    if (!fresh)
        throw E2E::Failure::malformed();
    // The site may still say on for a moment; turning on must not refuse what was just reset.
    fresh->on = false;
    co_return co_await turnOn(std::move(site), std::move(*fresh), std::move(emptied), now, std::move(save));
}

} // namespace merrowby::E2ESync
