#pragma once

#include <QByteArray>
#include <QString>

namespace merrowby {

// The UTF-8 of a JSON text held as characters (a string argument that carries a document), as
// JSONValue::parse reads such a text. UTF-8 can't carry an unpaired surrogate, which such a
// text holds when an escape made it; it is written back as that escape, so that inside a string
// it reads as the reader read the escape, and elsewhere fails as the escape would, never as a
// replacement character.
QByteArray jsonTextBytes(const QString& text);

} // namespace merrowby
