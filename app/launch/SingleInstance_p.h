#pragma once

// The program's org.freedesktop.Application interface, beside its own on the same object: the
// desktop's way to start it, hand it files and run one of its actions.

#include "app/launch/SingleInstance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace merrowby {

class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationAdaptor(SingleInstance* instance) : QDBusAbstractAdaptor(instance), m_instance(instance) {}

public Q_SLOTS:
    // A start without files: the program runs already, so nothing more happens.
    void Activate(const QVariantMap& platformData);
    // Files and links handed over, as a later start hands them.
    void Open(const QStringList& uris, const QVariantMap& platformData);
    // Runs the exposed action of that desktop name; it takes no parameter. The reply comes once
    // the run has ended, an error with its sentence when it failed.
    void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap& platformData);

private:
    SingleInstance* m_instance;
};

} // namespace merrowby
