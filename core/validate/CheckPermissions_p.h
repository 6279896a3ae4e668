#pragma once

// The top-level "permissions": each text parsed into a permission, texts that are none or are
// given twice, and the permissions that name a script or a setting of the document. Every
// permission that parses is kept in the context for the checks after it.

#include "core/validate/CheckContext_p.h"

namespace merrowby {

class PermissionsChecker final {
public:
    explicit PermissionsChecker(CheckContext& context);

    void checkPermissions(const JSONValue& list);

private:
    // The checks of the permissions that name something else in the document.
    void checkReference(const Permission& permission, const QString& text, const QString& path);

    CheckContext& m_context;
};
} // namespace merrowby
