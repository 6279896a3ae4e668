/*
 * Routes each system source word or step to the function registered for it. The constructor has
 * every area fill the two tables, and read and apply then check a name against the lists in
 * SystemControls before looking it up, so a name that doesn't exist and one this desktop can't
 * serve fail with different errors.
 */
#include "app/system/LinuxSystem.h"

#include "app/system/NetworkPath.h"
#include "app/system/SystemBluetooth.h"
#include "app/system/SystemDevice.h"
#include "app/system/SystemDisplays.h"
#include "app/system/SystemMedia.h"
#include "app/system/SystemPower.h"
#include "app/system/SystemSound.h"
#include "app/system/SystemUsage.h"
#include "app/system/SystemWallpaper.h"
#include "app/system/SystemWifi.h"
#include "core/async/ActionErrors.h"
#include "ui/desktop/LowPower.h"

#include <QDBusConnection>

namespace merrowby {

namespace {

ActionFailure notHere(const QString& what)
{
    return ActionFailure(u'\'' + what + QStringLiteral("' isn't available here"));
}

} // namespace

LinuxSystem::LinuxSystem() : LinuxSystem(Tools()) {}

LinuxSystem::LinuxSystem(Tools tools) : m_tools(std::move(tools))
{
    const Tools& t = m_tools;
    SystemWifi::add(*this, QDBusConnection::systemBus());
    SystemBluetooth::add(*this, QDBusConnection::systemBus());
    SystemDevice::add(*this);
    SystemDisplays::add(*this);
    SystemWallpaper::add(*this);
    NetworkPath::add(*this, QDBusConnection::systemBus());
    // Passed as a function, so the low power state is looked up whenever it is called rather than
    // fixed at construction.
    SystemPower::add(*this, QDBusConnection::systemBus(), [] { return LowPower::shared().isOn(); });
    SystemSound::add(*this, t.pactl);
    SystemMedia::add(*this, QDBusConnection::sessionBus());
    SystemUsage::add(*this);
}

const std::shared_ptr<LinuxSystem>& LinuxSystem::live()
{
    // Built on the first call and shared from then on, so a listener or reading set through it
    // holds for everyone using it.
    static const std::shared_ptr<LinuxSystem> backend = std::make_shared<LinuxSystem>();
    return backend;
}

void LinuxSystem::setReading(const QString& word, Reading reading)
{
    m_readings.insert(word, std::move(reading));
}

void LinuxSystem::setOperation(const QString& step, Operation operation)
{
    m_operations.insert(step, std::move(operation));
}

void LinuxSystem::onChanged(std::function<void(const SystemControls::Change&)> listener)
{
    // There is one listener: a second call replaces the first, and an empty function ends the
    // telling.
    m_changed = std::move(listener);
}

QCoro::Task<JSONValue> LinuxSystem::read(QString word)
{
    const QStringList& words = SystemControls::sources();
    if (!words.contains(word))
        throw ActionFailure(u'\'' + word + QStringLiteral("' isn't a system source (")
                            + words.join(QStringLiteral(", ")) + u')');
    // A copy: the table may change while the reading waits.
    const Reading reading = m_readings.value(word);
    // A word without an entry comes back as an empty function, and the lookup adds nothing to the
    // table.
    if (!reading)
        throw notHere(word);
    co_return co_await reading();
}

QCoro::Task<SystemControls::Change> LinuxSystem::apply(QString step, JSONValue value)
{
    if (!SystemControls::steps().contains(step))
        throw SystemControls::unknownStep(step);
    // Copied for the same reason as a reading, and the copy keeps whatever the function captured
    // alive until the awaited step finishes.
    const Operation operation = m_operations.value(step);
    if (!operation)
        throw notHere(step);
    co_return co_await operation(std::move(value));
}

QCoro::Task<void> LinuxSystem::changed(SystemControls::Change change)
{
    if (m_changed)
        m_changed(change);
    co_return;
}

} // namespace merrowby
