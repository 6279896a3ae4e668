#pragma once

// The one rule for text that looks like an outside service's key: a known vendor prefix
// followed by at least eight letters or digits.

#include "core/validate/CheckContext_p.h"

namespace merrowby {

namespace SecretScan {

// Letters or digits a prefix must be followed by to count as a key.
inline constexpr qsizetype minSecretLength = 8;

// secret_in_app at the path for the first prefix (in the catalogue's order) whose first
// occurrence in the text is followed by a key; at most one finding.
void checkSecret(CheckContext& context, const QString& text, const QString& path);

} // namespace SecretScan
} // namespace merrowby
