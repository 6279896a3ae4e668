#pragma once

// The symbol name table: documents name symbols the way the original platform does
// ("star.fill", "checkmark.circle"); each name the table knows maps to one glyph of the Material
// Icons font. A name the table lacks is a symbol that does not exist: it draws nothing.

#include <QString>
#include <QStringView>

#include <optional>

namespace merrowby {

namespace view::Symbols {

// The font family the glyphs belong to.
inline constexpr const char* fontFamily = "Material Icons";

// The code point of a symbol's glyph, or none for a name the table lacks.
std::optional<char16_t> codePoint(QStringView name);
// The one-character text that draws the symbol in fontFamily; empty for an unknown name.
QString glyph(QStringView name);
bool exists(QStringView name);

} // namespace view::Symbols
} // namespace merrowby
