#pragma once

// Uniform type identifiers as documents name them ("public.png", "public.plain-text"): the
// known types with their descriptions, the type of a file-name extension and conformance
// between types. One built-in table.

#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

namespace UniformTypes {

// Whether the table knows the identifier.
bool isKnown(const QString& identifier);
// The type of a file-name extension (any case) taken as data; "public.data" for an extension
// the table doesn't know, none for a path without an extension.
std::optional<QString> forExtension(const QString& extension);
// Whether `type` is `other` or one of its kinds (a PNG is an image, an image is data).
bool conforms(const QString& type, const QString& other);
// The extensions of the type's files and of its kinds' files ("public.image": "gif", "jpeg",
// "jpg", "png"…), sorted; empty for the kinds every file is ("public.item", "public.data",
// "public.content") and for a type without any.
QStringList extensions(const QString& identifier);
// The description people read ("PNG image"); the identifier itself when the table has none.
QString description(const QString& identifier);

} // namespace UniformTypes
} // namespace merrowby
