#include "core/platform/DeviceSync.h"

#include <mutex>

namespace merrowby {

namespace {

std::mutex installedLock;

std::shared_ptr<const DeviceSync>& installed()
{
    static std::shared_ptr<const DeviceSync> value = std::make_shared<DeviceSync>();
    return value;
}

} // namespace

bool DeviceSync::offers(const JSONValue& document) const
{
    const JSONValue* sync = document.member(QStringLiteral("sync"));
    return !(sync && sync->stringValue() == QStringLiteral("never"));
}

QStringList DeviceSync::sendsTo(const JSONValue&) const
{
    return {};
}

std::shared_ptr<const DeviceSync> DeviceSync::current()
{
    std::lock_guard guard(installedLock);
    return installed();
}

void DeviceSync::install(std::shared_ptr<const DeviceSync> sync)
{
    std::lock_guard guard(installedLock);
    installed() = sync ? std::move(sync) : std::make_shared<DeviceSync>();
}

} // namespace merrowby
