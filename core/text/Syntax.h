#pragma once

// The languages code is highlighted in: each canonical name with its aliases, and the lookup
// that resolves a name a document gives.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

namespace Syntax {

// Canonical name to its aliases, in a fixed order.
const std::vector<std::pair<QString, QStringList>>& languages();

// The canonical name of a language name or alias, compared after lower-casing (no trimming);
// none for a name no language has.
std::optional<QString> language(const QString& name);

} // namespace Syntax
} // namespace merrowby
