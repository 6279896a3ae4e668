/*
 * Maps the words of a card document to fonts, colours, lengths and alignments, and decides once
 * per process whether the card font can be used. The font functions take that decision as
 * `registered`; when a caller leaves it out, the default argument calls fontRegistered(), which
 * runs the installed hook on the first such call. The hook is therefore the only state that must
 * be set up beforehand. The word lookups keep no state: they compare the word with fixed cases or
 * a small table and fall back to a default, an empty optional or the caller's fallback.
 */
#include "core/cards/Design.h"

#include "core/cards/Logging.h"
#include "core/view/View.h"

#include <QtGlobal>

#include <utility>

namespace merrowby {

namespace Design {

QString fontFamily()
{
    return QStringLiteral("Inter Variable");
}

FontRegistration::FontRegistration(std::function<bool()> attempt) : m_attempt(std::move(attempt)) {}

bool FontRegistration::registered()
{
    // call_once makes concurrent first callers wait until the attempt has finished, so
    // m_registered can be read below without a lock. An empty function counts as a failed attempt.
    // If the attempt throws, the flag stays unset and the next call tries again.
    std::call_once(m_once, [this] {
        m_registered = m_attempt && m_attempt();
        if (!m_registered)
            qCWarning(lcCards, "Merrowby: couldn't load Inter, using the system font");
    });
    return m_registered;
}

namespace {

// The lock guards `hook`, which one thread may replace while another is copying it.
struct ProcessFont {
    std::mutex lock;
    std::function<bool()> hook;
};

// A function-local static is built on first use, so a hook can be installed even while other
// static objects are still being initialised.
ProcessFont& processFont()
{
    static ProcessFont font;
    return font;
}

} // namespace

void setFontRegistration(std::function<bool()> registerFont)
{
    ProcessFont& font = processFont();
    const std::lock_guard<std::mutex> guard(font.lock);
    font.hook = std::move(registerFont);
}

bool fontRegistered()
{
    // Built on first need from whatever hook is installed by then.
    static FontRegistration registration([] {
        ProcessFont& font = processFont();
        std::function<bool()> hook;
        {
            // The hook is copied under the lock but run after its release, so a slow hook doesn't
            // block setFontRegistration(), and a hook that calls it doesn't deadlock.
            const std::lock_guard<std::mutex> guard(font.lock);
            hook = font.hook;
        }
        return hook && hook();
    });
    return registration.registered();
}

namespace {

struct StyleType {
    double size;
    int weight;
};

// Stat leaves the switch and takes the final return, which also gives every path a value. With no
// default case, a compiler can warn when a new style is left out.
StyleType typeOf(TextStyle style)
{
    switch (style) {
    case TextStyle::Title:
        return {20, view::Weight::semibold};
    case TextStyle::Heading:
        return {13, view::Weight::semibold};
    case TextStyle::CardTitle:
        return {15, view::Weight::medium};
    case TextStyle::Body:
        return {13, view::Weight::regular};
    case TextStyle::Label:
        return {12, view::Weight::medium};
    case TextStyle::Caption:
        return {11, view::Weight::regular};
    case TextStyle::Stat:
        break;
    }
    return {24, view::Weight::medium};
}

// The card font's base size for a platform text style.
double scaledBase(view::TextStyle style)
{
    switch (style) {
    case view::TextStyle::LargeTitle:
        return 26;
    case view::TextStyle::Title:
        return 22;
    case view::TextStyle::Title2:
        return 17;
    case view::TextStyle::Title3:
        return 15;
    case view::TextStyle::Headline:
    case view::TextStyle::Body:
        return 13;
    case view::TextStyle::Subheadline:
        return 11;
    case view::TextStyle::Callout:
        return 12;
    case view::TextStyle::Footnote:
    case view::TextStyle::Caption:
    case view::TextStyle::Caption2:
        return 10;
    }
    return 13;
}

} // namespace

view::Font font(TextStyle style, bool registered)
{
    const StyleType type = typeOf(style);
    return fixed(type.size, type.weight, registered).withMonospacedDigits(style == TextStyle::Stat);
}

view::Font fixed(double size, int weight, bool registered)
{
    return registered ? view::Font::custom(fontFamily(), size, weight) : view::Font::system(size, weight);
}

view::Font scaled(view::TextStyle style, bool registered)
{
    if (!registered)
        return view::Font::system(style);
    // Headline and Body share the base size 13, so the weight alone tells them apart in the card
    // font.
    const int weight = style == view::TextStyle::Headline ? view::Weight::bold : view::Weight::regular;
    return view::Font::custom(fontFamily(), scaledBase(style), weight).withRelativeTo(style);
}

view::Font scaled(double size, view::TextStyle relativeTo, int weight, bool registered)
{
    if (!registered)
        return view::Font::system(size, weight);
    return view::Font::custom(fontFamily(), size, weight).withRelativeTo(relativeTo);
}

view::ShapeGeometry rounded(double radius)
{
    return view::ShapeGeometry::rounded(radius, true);
}

view::Color regularMaterial()
{
    return view::Color::adaptive({0.965, 0.965, 0.965, 0.86}, {0.16, 0.16, 0.17, 0.86});
}

// The values follow the field order kind, duration, response, dampingFraction, blendDuration. An
// ease-out fills in just the duration, and a spring just its response and damping.
Animation spring(bool reduceMotion)
{
    if (reduceMotion)
        return {Animation::Kind::EaseOut, 0.15, 0, 0, 0};
    return {Animation::Kind::Spring, 0, 0.32, 0.86, 0};
}

const Animation& quick()
{
    static const Animation animation{Animation::Kind::EaseOut, 0.12, 0, 0, 0};
    return animation;
}

bool glows(const std::optional<QString>& statusTone)
{
    return statusTone == QStringLiteral("accent");
}

view::Color background()
{
    return view::Color::adaptive({0.925, 0.925, 0.925, 1}, {0.118, 0.118, 0.118, 1});
}

view::Color quaternaryFill()
{
    return view::Color::adaptive({0.455, 0.455, 0.502, 0.08}, {0.463, 0.463, 0.502, 0.18});
}

std::optional<view::Color> hue(const std::optional<QString>& word)
{
    if (!word)
        return std::nullopt;
    const std::optional<view::Hue> named = view::Color::hueNamed(*word);
    if (!named)
        return std::nullopt;
    return view::Color::hue(*named);
}

// An empty optional is unequal to every word, so a missing word passes all the tests and ends as
// no colour, like an unknown one.
std::optional<view::Color> tone(const std::optional<QString>& word, const std::optional<view::Color>& accent)
{
    if (word == QStringLiteral("good"))
        return view::Color::hue(view::Hue::Green);
    if (word == QStringLiteral("warn"))
        return view::Color::hue(view::Hue::Orange);
    if (word == QStringLiteral("bad"))
        return view::Color::hue(view::Hue::Red);
    if (word == QStringLiteral("accent"))
        return accent ? *accent : view::Color::accent();
    if (word == QStringLiteral("neutral"))
        return view::Color::secondary();
    return std::nullopt;
}

std::optional<view::Color> toneInk(const std::optional<QString>& word, const std::optional<view::Color>& accent,
                                   view::ColorScheme scheme)
{
    const std::optional<view::Color> base = tone(word, accent);
    // Unknown words leave here with no colour, and the dark scheme keeps the plain tone. Beyond
    // this point the scheme is not dark and `base` holds a colour.
    if (!base || scheme == view::ColorScheme::Dark)
        return base;
    double black = 0;
    if (word == QStringLiteral("good"))
        black = 0.38;
    else if (word == QStringLiteral("warn"))
        black = 0.30;
    else if (word == QStringLiteral("bad"))
        black = 0.12;
    else
        return base;
    return base->mix(view::Color::black(), black);
}

// Accepts the same five words as tone(), so a new tone word has to be added to both.
std::optional<QString> toneMark(const std::optional<QString>& word)
{
    if (word == QStringLiteral("good"))
        return QStringLiteral("\u25CF");
    if (word == QStringLiteral("warn"))
        return QStringLiteral("\u25B2");
    if (word == QStringLiteral("bad"))
        return QStringLiteral("\u25A0");
    if (word == QStringLiteral("accent"))
        return QStringLiteral("\u25C6");
    if (word == QStringLiteral("neutral"))
        return QStringLiteral("\u25CB");
    return std::nullopt;
}

double gap(const QString& word, bool compact)
{
    // The gap table: 2, 4, 8, 12, 16; compact takes one step down, except for xs.
    if (word == QLatin1String("xs"))
        return 2;
    if (word == QLatin1String("m"))
        return compact ? 8 : 12;
    if (word == QLatin1String("l"))
        return compact ? 12 : 16;
    // Reached by "s" and by every word not tested above: "xl", for example, gives 8, or 4 when
    // compact.
    return compact ? 4 : 8;
}

view::HAlign horizontalAlignment(const std::optional<QString>& word)
{
    if (word == QStringLiteral("center"))
        return view::HAlign::Center;
    if (word == QStringLiteral("end"))
        return view::HAlign::Trailing;
    return view::HAlign::Leading;
}

// "start" needs its own test here because the default is the centre; in horizontalAlignment() it
// simply falls to the leading default.
view::VAlign verticalAlignment(const std::optional<QString>& word)
{
    if (word == QStringLiteral("start"))
        return view::VAlign::Top;
    if (word == QStringLiteral("end"))
        return view::VAlign::Bottom;
    return view::VAlign::Center;
}

namespace {

// One row of a size table: the length for a word, when the table has the word.
struct Sized {
    const char* word;
    double length;
};

// N is deduced from the array, so tables of different lengths share this search. A missing word
// and an unlisted one both give no value, which leaves the default to the caller.
template <size_t N>
std::optional<double> lookup(const Sized (&table)[N], const std::optional<QString>& word)
{
    if (!word)
        return std::nullopt;
    for (const Sized& row : table) {
        if (*word == QLatin1String(row.word))
            return row.length;
    }
    return std::nullopt;
}

} // namespace

double height(const std::optional<QString>& word, double fallback)
{
    static constexpr Sized table[] = {{"xs", 40}, {"s", 60}, {"m", 100}, {"l", 160}, {"xl", 240}};
    return lookup(table, word).value_or(fallback);
}

double avatarSide(const std::optional<QString>& word)
{
    // "m" has no row because it equals the default: it gives 32, as does a missing or unknown
    // word. meterSide() treats "m" the same way with 44.
    static constexpr Sized table[] = {{"xs", 18}, {"s", 24}, {"l", 44}, {"xl", 64}};
    return lookup(table, word).value_or(32);
}

double meterSide(const std::optional<QString>& word)
{
    static constexpr Sized table[] = {{"xs", 18}, {"s", 28}, {"l", 72}, {"xl", 100}};
    return lookup(table, word).value_or(44);
}

double columnWidth(const QString& word)
{
    static constexpr Sized table[] = {{"xs", 60}, {"s", 90}, {"m", 130}, {"l", 180}};
    return lookup(table, std::optional<QString>(word)).value_or(240);
}

view::Font sizeFont(const std::optional<QString>& word, const view::Font& fallback, bool registered)
{
    static constexpr Sized table[] = {{"xs", 11}, {"s", 12}, {"m", 13}, {"l", 15}, {"xl", 20}};
    // "xxl" is handled before the table because it is semibold, while rows hold only a length and
    // are drawn regular.
    if (word == QStringLiteral("xxl"))
        return fixed(48, view::Weight::semibold, registered);
    if (const std::optional<double> size = lookup(table, word))
        return fixed(*size, view::Weight::regular, registered);
    return fallback;
}

view::Font statFont(const std::optional<QString>& word, bool registered)
{
    static constexpr Sized table[] = {{"xs", 13}, {"s", 15}, {"m", 20}, {"xl", 32}};
    if (word == QStringLiteral("xxl"))
        return fixed(48, view::Weight::semibold, registered);
    // "l" is not in the table and takes the default 24, between "m" at 20 and "xl" at 32.
    return fixed(lookup(table, word).value_or(24), view::Weight::regular, registered);
}

} // namespace Design

view::View FillSize::body(const view::View& content) const
{
    if (!on)
        return content;
    view::Frame frame;
    frame.maxWidth = view::infinity;
    // Without `tall` the frame sets no maximum height, so only the width stretches.
    if (tall)
        frame.maxHeight = view::infinity;
    frame.alignment = view::Alignment::leading;
    return content.lineLimit(1).frame(frame);
}
} // namespace merrowby
