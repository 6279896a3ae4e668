#include "core/cards/Themes.h"

#include "core/json/JSONValue.h"

#include <algorithm>
#include <array>

namespace merrowby {

namespace {

view::Color colorOr(const QString& text, const view::Color& fallback)
{
    return Themes::color(text).value_or(fallback);
}

// The WCAG 2.0 cut-off of the linear part, which the theme checks keep.
constexpr double themeLinearBelow = 0.03928;

double luminance(const view::Rgba& c)
{
    return view::relativeLuminance(c, themeLinearBelow);
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

Theme::Theme(QString id_, QString name_, Appearance appearance_, QString background_, QString surface_, QString text_,
             QString accent_, const std::optional<QStringList>& beam)
    : id(std::move(id_)),
      name(std::move(name_)),
      appearance(appearance_),
      background(std::move(background_)),
      surface(std::move(surface_)),
      text(std::move(text_)),
      accent(std::move(accent_))
{
    const bool hasBeam = beam && !beam->isEmpty();
    beamHead = hasBeam ? beam->first() : accent;
    beamTail = hasBeam ? beam->last() : accent;
    backgroundColor = colorOr(background, view::Color::clear());
    surfaceColor = colorOr(surface, view::Color::clear());
    textColor = colorOr(text, view::Color::primary());
    accentColor = colorOr(accent, view::Color::accent());
}

QString Theme::appearanceText(Appearance appearance)
{
    return appearance == Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
}

std::optional<Theme::Appearance> Theme::appearanceOf(const QString& text)
{
    if (text == u"light")
        return Appearance::Light;
    if (text == u"dark")
        return Appearance::Dark;
    return std::nullopt;
}

namespace Themes {

std::optional<view::Rgba> rgba(const QString& text)
{
    if (!text.startsWith(u'#'))
        return std::nullopt;
    QString digits = text.mid(1);
    if (digits.size() == 3) {
        QString doubled;
        for (const QChar c : digits)
            doubled += QString(2, c);
        digits = doubled;
    }
    if ((digits.size() != 6 && digits.size() != 8) || !std::all_of(digits.begin(), digits.end(), isHexDigit))
        return std::nullopt;
    quint32 value = digits.toUInt(nullptr, 16);
    if (digits.size() == 6)
        value = value * 256 + 255;
    const auto byte = [value](int shift) { return double((value >> shift) & 0xFF) / 255.0; };
    return view::Rgba{byte(24), byte(16), byte(8), byte(0)};
}

std::optional<view::Color> color(const QString& text)
{
    const std::optional<view::Rgba> c = rgba(text);
    if (!c)
        return std::nullopt;
    return view::Color::rgba(c->r, c->g, c->b, c->a);
}

const std::vector<Theme>& builtIn()
{
    using A = Theme::Appearance;
    static const std::vector<Theme> themes = [] {
        struct Row {
            const char* id;
            const char* name;
            A appearance;
            const char *background, *surface, *text, *accent, *head, *tail;
        };
        static constexpr std::array<Row, 14> rows{{
            {"midnight", "Midnight", A::Dark, "#0F1115E6", "#FFFFFF0D", "#E8EAED", "#7C8CFF", "#7C8CFF", "#3FD0E0"},
            {"graphite", "Graphite", A::Dark, "#1C1C1EF0", "#FFFFFF0F", "#F2F2F2", "#FF9F45", "#FF9F45", "#FF5F45"},
            {"ocean", "Ocean", A::Dark, "#0B1A24E6", "#FFFFFF0D", "#E2EEF5", "#3FB6E0", "#3FB6E0", "#3FE0B0"},
            {"ember", "Ember", A::Dark, "#17100BE6", "#FFD9B30F", "#F5E6D8", "#FF8A3D", "#FFB25E", "#FF6A1F"},
            {"aurora", "Aurora", A::Dark, "#0C0F1CE6", "#FFFFFF0D", "#E6EAF8", "#6E8BFF", "#A05CFF", "#2FD3C8"},
            {"arctic", "Arctic", A::Dark, "#232A36E6", "#FFFFFF0F", "#EEF2F8", "#7FB4D6", "#8FD3EE", "#A48FD6"},
            {"dusk", "Dusk", A::Dark, "#1B1522E6", "#FFFFFF0D", "#EDE6F2", "#E59AC4", "#E59AC4", "#9FC4E8"},
            {"forest", "Forest", A::Dark, "#141C17E6", "#FFFFFF0D", "#E3EBDD", "#6FB56A", "#A6D66F", "#D0B860"},
            {"solstice", "Solstice", A::Dark, "#04242CE6", "#FFFFFF0D", "#DDE6E3", "#2A9FC4", "#E0B020", "#2AA6C9"},
            {"void", "Void", A::Dark, "#000000F2", "#FFFFFF12", "#FFFFFF", "#4DA3FF", "#FFFFFF", "#4DA3FF"},
            {"paper", "Paper", A::Light, "#F7F3EAF0", "#FFFFFFB3", "#2B2721", "#C2573A", "#C2573A", "#C2573A"},
            {"mint", "Mint", A::Light, "#EEF6F2F0", "#FFFFFFB3", "#1E2B26", "#1F9D74", "#1F9D74", "#1F9D74"},
            {"snow", "Snow", A::Light, "#F4F5F7F0", "#FFFFFFB3", "#1C1F24", "#2F6FEB", "#2F6FEB", "#2F6FEB"},
            {"sky", "Sky", A::Light, "#E9F1F8F0", "#FFFFFFB3", "#15263A", "#1B78C2", "#1B78C2", "#1B78C2"},
        }};
        std::vector<Theme> list;
        for (const Row& r : rows)
            list.emplace_back(QString::fromLatin1(r.id), QString::fromLatin1(r.name), r.appearance,
                              QString::fromLatin1(r.background), QString::fromLatin1(r.surface),
                              QString::fromLatin1(r.text), QString::fromLatin1(r.accent),
                              QStringList{QString::fromLatin1(r.head), QString::fromLatin1(r.tail)});
        return list;
    }();
    return themes;
}

std::optional<Theme> find(const QString& id, const std::vector<Theme>& custom)
{
    for (const std::vector<Theme>* list : {&builtIn(), &custom})
        for (const Theme& theme : *list)
            if (theme.id == id)
                return theme;
    return std::nullopt;
}

Result<Theme> parse(const QByteArray& bytes, const QString& id)
{
    if (id == system || std::any_of(builtIn().begin(), builtIn().end(), [&](const Theme& t) { return t.id == id; }))
        return failed(id + QStringLiteral(".json has the name of a built-in theme: rename the file"));

    // Decoding: the keys in the file's order of meaning; the first that fails names the problem.
    const QString needs =
        id + QStringLiteral(".json needs name, appearance (light or dark), background, surface, text and accent");
    const auto missing = [&](const QString& key) { return failed(needs + QStringLiteral(": ") + key + " is missing"); };
    const auto check = [&](const QString& key) { return failed(needs + QStringLiteral(": check ") + key); };

    const std::optional<JSONValue> document = JSONValue::parse(bytes);
    if (!document || !document->isObject())
        return check(QStringLiteral("that it's valid JSON"));

    const QStringList keys{"name", "appearance", "background", "surface", "text", "accent"};
    QStringList texts;
    for (const QString& key : keys) {
        const JSONValue* value = document->member(key);
        if (!value)
            return missing(key);
        if (!value->isString())
            return check(key);
        texts << *value->stringValue();
        if (key == u"appearance" && !Theme::appearanceOf(texts.last()))
            return check(key);
    }
    const Theme::Appearance appearance = *Theme::appearanceOf(texts[1]);

    std::optional<QStringList> beam;
    if (const JSONValue* value = document->member(QStringLiteral("beam")); value && !value->isNull()) {
        const JSONArray* list = value->arrayValue();
        if (!list)
            return check(QStringLiteral("beam"));
        beam.emplace();
        for (qsizetype i = 0; i < qsizetype(list->size()); ++i) {
            const std::optional<QString> text = (*list)[i].stringValue();
            if (!text)
                return check(QStringLiteral("Index %1").arg(i));
            beam->append(*text);
        }
    }

    const QString& text = texts[4];
    const QString& accent = texts[5];
    std::array<view::Rgba, 4> colours;
    for (int i = 0; i < 4; ++i) {
        const std::optional<view::Rgba> c = rgba(texts[2 + i]);
        if (!c)
            return failed(id + QStringLiteral(".json: ") + keys[2 + i]
                          + QStringLiteral(" must be a colour like #1C1C1E or #FFFFFF14, not ") + texts[2 + i]);
        colours[size_t(i)] = *c;
    }
    const auto& [background, surface, textRgba, accentRgba] = colours;
    for (int i = 2; i < 4; ++i)
        if (colours[size_t(i)].a != 1)
            return failed(id + QStringLiteral(".json: ") + keys[2 + i]
                          + QStringLiteral(" must be opaque (#RRGGBB), not ") + texts[2 + i]);

    // The text must read on the window and on a card on it, each laid over the backdrop the
    // appearance gives a translucent window.
    const double backdrop = appearance == Theme::Appearance::Dark ? 0 : 1;
    const auto over = [](double under, double c, double alpha) { return c * alpha + (1 - alpha) * under; };
    const view::Rgba window{over(backdrop, background.r, background.a), over(backdrop, background.g, background.a),
                            over(backdrop, background.b, background.a), 1};
    const view::Rgba card{over(window.r, surface.r, surface.a), over(window.g, surface.g, surface.a),
                          over(window.b, surface.b, surface.a), 1};
    const double textLuminance = luminance(textRgba);
    if (std::min(view::contrastRatio(textLuminance, luminance(window)),
                 view::contrastRatio(textLuminance, luminance(card)))
        < 7)
        return failed(id
                      + QStringLiteral(".json: text needs more contrast against background and surface, or the "
                                       "windows can't be read"));

    if (view::contrastRatio(1, luminance(accentRgba)) < 1.8)
        return failed(id + QStringLiteral(".json: accent is too pale for white button labels, not ") + accent);

    if (beam) {
        const bool fits =
            (beam->size() == 1 || beam->size() == 2) && std::all_of(beam->begin(), beam->end(), [](const QString& t) {
                const std::optional<view::Rgba> c = rgba(t);
                return c && c->a == 1;
            });
        if (!fits)
            return failed(
                id + QStringLiteral(".json: beam must be one or two opaque colours, like [\"#FF8A3D\", \"#FFC46B\"]"));
    }

    return Theme(id, texts[0], appearance, texts[2], texts[3], text, accent, beam);
}

} // namespace Themes
} // namespace merrowby
