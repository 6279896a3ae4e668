#pragma once

// The shared design tokens of cards, windows and panels (spaces, radii, sizes, the type scale,
// text styles, animations) and the lookups that turn a document's words for colours, sizes and
// placement into concrete values. Words are compared exactly (case-sensitive, untrimmed); a word
// outside a table falls to the lookup's default and is never an error.
//
// The card font: every font here prefers "Inter Variable". The core can't load fonts, so the
// renderer installs a registration hook (setFontRegistration) before it draws; the answer is
// asked once, on first use, and kept for the life of the process. Without a hook, or when it
// fails, the system font of the same size and weight takes its place.

#include "core/view/Color.h"
#include "core/view/Font.h"

#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace merrowby {

namespace view {
class View;
enum class HAlign;
enum class VAlign;
struct ShapeGeometry;
} // namespace view

namespace Design {

namespace Space {
inline constexpr double xxs = 2;
inline constexpr double xs = 4;
inline constexpr double s = 8;
inline constexpr double m = 12;
inline constexpr double l = 16;
inline constexpr double xl = 24;
inline constexpr double xxl = 32;
} // namespace Space

namespace Radius {
inline constexpr double window = 18;
inline constexpr double card = 14;
inline constexpr double control = 10;
inline constexpr double chip = 6;
} // namespace Radius

namespace Size {
inline constexpr double header = 24;
inline constexpr double toolbar = 44;
inline constexpr double icon = 20;
inline constexpr double appIcon = 32;
inline constexpr double button = 28;
inline constexpr double badge = 20;
inline constexpr double pill = 24;
inline constexpr double bar = 4;
} // namespace Size

namespace TypeSize {
inline constexpr double caption = 11;
inline constexpr double label = 12;
inline constexpr double body = 13;
inline constexpr double subheading = 15;
inline constexpr double title = 20;
inline constexpr double stat = 24;
inline constexpr double largeStat = 32;
inline constexpr double display = 48;
} // namespace TypeSize

// The seven named text styles of cards.
enum class TextStyle { Title, Heading, CardTitle, Body, Label, Caption, Stat };

// ---- the card font ------------------------------------------------------------------------

QString fontFamily(); // "Inter Variable"

// Asks a registration once, on first need, and keeps its answer; writes "Merrowby: couldn't load
// Inter, using the system font" to the log once when it fails or is missing. Safe from any thread.
class FontRegistration {
public:
    explicit FontRegistration(std::function<bool()> attempt);
    bool registered();

private:
    std::function<bool()> m_attempt;
    std::once_flag m_once;
    bool m_registered = false;
};

// Installed by the renderer before the first font is needed; later calls change nothing once
// the answer was asked for.
void setFontRegistration(std::function<bool()> registerFont);
// Whether the card font is registered (asks the installed registration once).
bool fontRegistered();

// The font of a text style: the card font at a fixed size with the style's weight, else the
// system font; `Stat` has monospaced digits either way.
view::Font font(TextStyle style, bool registered = fontRegistered());
// The card font at a fixed size and weight, else the system font of that size and weight.
view::Font fixed(double size, int weight, bool registered = fontRegistered());
// A font that follows the user's text size relative to a platform style: the card font at the
// style's card base size (headline bold), else the system font of that style.
view::Font scaled(view::TextStyle style, bool registered = fontRegistered());
view::Font scaled(double size, view::TextStyle relativeTo, int weight, bool registered = fontRegistered());

// A rounded rectangle with continuous corners.
view::ShapeGeometry rounded(double radius);

// The regular material behind floating content: the desktop's window colour, slightly clear.
view::Color regularMaterial();

// ---- animations ---------------------------------------------------------------------------

struct Animation {
    enum class Kind { EaseOut, Spring };
    Kind kind = Kind::EaseOut;
    double duration = 0;        // ease-out, seconds
    double response = 0;        // spring
    double dampingFraction = 0; // spring
    double blendDuration = 0;   // spring
    friend bool operator==(const Animation&, const Animation&) = default;
};

// Reduce motion: ease-out of 0.15 s; else a spring of response 0.32 and damping 0.86.
Animation spring(bool reduceMotion);
// Ease-out of 0.12 s.
const Animation& quick();

// Whether a status tone glows: exactly the word "accent".
bool glows(const std::optional<QString>& statusTone);

// The window's background colour, for what must look cut out of the card (rings, opaque
// bubbles), and the faintest fill of a control, in either scheme.
view::Color background();
view::Color quaternaryFill();

// ---- document words -----------------------------------------------------------------------

// The thirteen hue words "red" ... "gray"; none for any other word.
std::optional<view::Color> hue(const std::optional<QString>& word);
// good green, warn orange, bad red, accent the accent (else the system accent), neutral the
// secondary foreground; none for others.
std::optional<view::Color> tone(const std::optional<QString>& word, const std::optional<view::Color>& accent);
// The tone for text and marks: in the light scheme good, warn and bad are darkened with 38%,
// 30% and 12% black.
std::optional<view::Color> toneInk(const std::optional<QString>& word, const std::optional<view::Color>& accent,
                                   view::ColorScheme scheme);
// The mark that stands for a tone when colour must not carry meaning: "●", "▲", "■", "◆", "○".
std::optional<QString> toneMark(const std::optional<QString>& word);

// xs 2; s and any other word 8; m 12; l 16. Compact: 2, 4, 8, 12.
double gap(const QString& word, bool compact);
// "center" centre, "end" trailing; anything else leading.
view::HAlign horizontalAlignment(const std::optional<QString>& word);
// "start" top, "end" bottom; anything else centre.
view::VAlign verticalAlignment(const std::optional<QString>& word);

// Lengths by size word.
double height(const std::optional<QString>& word, double fallback); // xs 40 s 60 m 100 l 160 xl 240
double avatarSide(const std::optional<QString>& word);              // xs 18 s 24 l 44 xl 64, else 32
double meterSide(const std::optional<QString>& word);               // xs 18 s 28 l 72 xl 100, else 44
double columnWidth(const QString& word);                            // xs 60 s 90 m 130 l 180, else 240

// Text font of a part size (fixed size): xs 11, s 12, m 13, l 15, xl 20 regular, xxl 48
// semibold; any other word or none gives `fallback`.
view::Font sizeFont(const std::optional<QString>& word, const view::Font& fallback, bool registered = fontRegistered());
// Font of a stat value: xs 13, s 15, m 20, xl 32 regular, xxl 48 semibold, else 24 regular.
view::Font statFont(const std::optional<QString>& word, bool registered = fontRegistered());

} // namespace Design

// Lets a value at the size "fill" take all the space it is given: one line, the full width,
// and the full height when tall, leading-aligned. Off, it changes nothing.
struct FillSize {
    bool on = false;
    bool tall = false;

    view::View body(const view::View& content) const;
};
} // namespace merrowby
