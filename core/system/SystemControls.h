#pragma once

// The words of the system sources (what a system source can read), where each runs, what
// reading it needs and how it updates. Fixed tables, the same on every platform; the source
// runner and the validator read them.

#include "core/permissions/Permission.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

namespace SystemControls {

// The ten source words, in their fixed order.
const QStringList& sources();
// Source word to the platforms it runs on.
const QHash<QString, QStringList>& platforms();
// The words with no change notice of their own, read on a timer.
const QStringList& polled();
// The words whose reading needs no permission.
const QStringList& open();
// The permission reading a word needs; none for an open word and for a text that is no word.
std::optional<Permission> readPermission(const QString& word);

} // namespace SystemControls
} // namespace merrowby
