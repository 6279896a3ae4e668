#pragma once

// The few D-Bus calls the system readings and steps make of the desktop's system services, each
// bounded: a service that is absent, stalled or answers something else gives nothing (or the
// bus's error), never a wait longer than the bound.

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace merrowby::SystemBus {

// The longest wait for one answer of a system service while reading.
constexpr int readWaitMs = 2000;

// One method call and its answer (an error answer when the service didn't give one in time).
QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message, int waitMs = readWaitMs);
// A method call's message.
QDBusMessage method(const QString& service, const QString& path, const QString& interface, const QString& name,
                    const QVariantList& arguments = {});
// Every property of one interface of an object; empty when it can't be had.
QCoro::Task<QVariantMap> properties(QDBusConnection bus, QString service, QString path, QString interface);
// The object paths a property or an answer holds ("ao"); empty for anything else.
QList<QDBusObjectPath> paths(const QVariant& value);
// An "a{sa{sv}}" answer (NetworkManager's connection settings); empty for anything else.
QMap<QString, QVariantMap> settings(const QVariant& value);
// A GetManagedObjects answer ("a{oa{sa{sv}}}"): each object's path with its interfaces'
// properties, in path order; empty for anything else.
QMap<QString, QMap<QString, QVariantMap>> managedObjects(const QVariant& value);
// A string-keyed dictionary ("a{sv}") held in a property; empty for anything else.
QVariantMap dictionary(const QVariant& value);

} // namespace merrowby::SystemBus
