#pragma once

// Colour themes of the program's windows and cards: a background, a surface for cards and
// panels, a text colour, an accent and the two ends of the animated border beam. Fourteen are
// built in; the user adds more as JSON files named by the theme's id (`ocean.json` is the theme
// "ocean"), which `Themes::parse` reads from their bytes without touching the disk itself.

#include "core/base/Result.h"
#include "core/view/Color.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

struct Theme {
    enum class Appearance { Light, Dark };

    QString id;   // a built-in theme's lower-case id, or a theme file's name without ".json"
    QString name; // shown to the user
    Appearance appearance = Appearance::Dark;
    QString background; // colour texts, as written
    QString surface;
    QString text;
    QString accent;
    QString beamHead;
    QString beamTail;
    view::Color backgroundColor; // clear when `background` is not a colour text
    view::Color surfaceColor;    // clear likewise
    view::Color textColor;       // the primary foreground likewise
    view::Color accentColor;     // the system accent likewise

    Theme() = default;
    // Never fails: an empty or missing beam gives the accent at both ends, else its first and
    // last texts; a colour text that doesn't parse gives its field's fallback colour.
    Theme(QString id, QString name, Appearance appearance, QString background, QString surface, QString text,
          QString accent, const std::optional<QStringList>& beam = std::nullopt);

    // "light" or "dark"; any other text (other case included) is no appearance.
    static QString appearanceText(Appearance appearance);
    static std::optional<Appearance> appearanceOf(const QString& text);
    // The colour scheme views draw in under a theme of this appearance.
    static view::ColorScheme colorSchemeOf(Appearance appearance)
    {
        return appearance == Appearance::Dark ? view::ColorScheme::Dark : view::ColorScheme::Light;
    }

    friend bool operator==(const Theme&, const Theme&) = default;
};

namespace Themes {

// The id under which no theme is chosen; no theme has it.
inline const QString system = QStringLiteral("system");

// "#RGB", "#RRGGBB" or "#RRGGBBAA" (hex digits in either case) as components 0...1; none for
// any other text (nothing is trimmed, "#RGBA" included).
std::optional<view::Rgba> rgba(const QString& text);
// The same as a colour, or none.
std::optional<view::Color> color(const QString& text);

// The fourteen built-in themes, in their fixed order; built once.
const std::vector<Theme>& builtIn();

// The first theme with exactly this id: built-in themes first, then the custom ones in order.
std::optional<Theme> find(const QString& id, const std::vector<Theme>& custom);

// Reads one theme file's bytes under its id (the file name without ".json"). A refusal is one
// whole sentence that begins with the id, to be shown to the user as it stands.
Result<Theme> parse(const QByteArray& bytes, const QString& id);

} // namespace Themes
} // namespace merrowby
