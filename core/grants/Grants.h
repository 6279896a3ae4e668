#pragma once

// The permission checks that sources ask before they read anything: the core check of one
// declared and granted permission, listing the user's devices, and reading a folder setting.
// A refusal is a thrown GrantDenied whose reason is one sentence for the user.

#include "core/grants/GrantRecord.h"
#include "core/permissions/Permission.h"

#include "core/base/Error.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

namespace merrowby {

class JSONValue;
class PickedFiles;

// A refused permission; its message is the reason, the sentence shown to the user.
class GrantDenied : public Error {
public:
    GrantDenied(QString permission, QString reason) : Error(std::move(reason)), permission(std::move(permission)) {}

    QString permission; // what was refused, as a permission text
};

namespace Grants {

// Passes when the app declares the permission and the user granted it; a permission not
// declared is refused even when a grant would cover it.
void check(const GrantSubject& app, const Permission& permission);
// Listing devices needs a declared send to them that the user allowed.
void checkDevices(const GrantSubject& app);
// Reading (write false) passes on a declared and granted write of that setting, else needs the
// read permission; writing needs the write permission.
void checkFolder(const GrantSubject& app, const QString& setting, bool write);
// Files handed to an action must be a list of paths, each picked or dropped for this app
// recently; an empty list passes.
void checkPicked(const GrantSubject& app, const JSONValue& files, const PickedFiles& picked);

} // namespace Grants
} // namespace merrowby
