#pragma once

// The system backend of the Linux desktop: one reading per system source word and one operation
// per system step, each filled by the desktop service that can give it. A word or step whose
// operation this desktop lacks answers that it isn't available here. The backend checks no
// permission and no access (its callers have), logs nothing and keeps no record of a call: every
// failure of an operation reaches the caller unchanged.
//
// Each area (Wi-Fi, Bluetooth, the device, the network, displays, the wallpaper, power, sound,
// media, usage) fills its words and steps from a file of its own, through one registering
// function that the constructor calls.

#include "core/json/JSONValue.h"
#include "core/platform/SystemControls.h"
#include "core/process/ProcessRunner.h"
#include "core/services/SystemService.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace merrowby {

class LinuxSystem : public SystemService {
public:
    using Reading = std::function<QCoro::Task<JSONValue>()>;
    using Operation = std::function<QCoro::Task<SystemControls::Change>(JSONValue)>;

    // The programs the built-in operations run, by absolute path.
    struct Tools {
        QString pactl = QStringLiteral("/usr/bin/pactl");
    };

    // The built-in operations over these tools.
    LinuxSystem();
    explicit LinuxSystem(Tools tools);

    // The program's one backend, which every app's steps, sources and undos go through. Its
    // table is filled while the program starts, before any app runs.
    static const std::shared_ptr<LinuxSystem>& live();

    // Fills (or replaces) the reading of one source word or the operation of one step.
    void setReading(const QString& word, Reading reading);
    void setOperation(const QString& step, Operation operation);
    // Told of every change a step made (the program keeps the last one that can be undone).
    void onChanged(std::function<void(const SystemControls::Change&)> listener);

    QCoro::Task<JSONValue> read(QString word) override;
    QCoro::Task<SystemControls::Change> apply(QString step, JSONValue value) override;
    QCoro::Task<void> changed(SystemControls::Change change) override;

private:
    Tools m_tools;
    QHash<QString, Reading> m_readings;
    QHash<QString, Operation> m_operations;
    std::function<void(const SystemControls::Change&)> m_changed;
};
} // namespace merrowby
