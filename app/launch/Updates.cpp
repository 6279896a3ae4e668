/*
 * Keeps at most one updater per instance, made only when a usable key and a framework are both
 * given.
 */
#include "app/launch/Updates.h"

namespace merrowby {

void Updates::Reminders::willShowUpdate(bool handlesShowing, bool userInitiated) const
{
    if (handlesShowing && !userInitiated && activate)
        activate();
}

Updates& Updates::shared()
{
    static Updates* updates = new Updates;
    return *updates;
}

bool Updates::configured(const std::optional<QVariant>& publicKey)
{
    if (!publicKey || publicKey->typeId() != QMetaType::QString)
        return false;
    const QString key = publicKey->toString();
    return !key.isEmpty() && !key.startsWith(QStringLiteral("$("));
}

void Updates::start()
{
    // A Linux install has no bundle information naming an update key, and no update framework.
    start(std::nullopt, nullptr);
}

void Updates::start(const std::optional<QVariant>& publicKey, const Framework& framework)
{
    if (m_controller || !configured(publicKey) || !framework)
        return;
    // A framework that returns null leaves m_controller empty, so a later call would try again;
    // once it holds an updater, the check above ends every later call early.
    m_controller = framework(true, m_reminders);
}

} // namespace merrowby
