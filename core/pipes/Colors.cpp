// Colour texts: hexadecimal, rgb(), rgba(), hsl() and hsla(), read into every common form.

#include "core/pipes/Formatters.h"
#include "core/text/NumberText.h"
#include "core/text/Unicode.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace Formatters {

namespace {

// Upper-case letters give -1, so the text must be lowered first, as readColor does.
int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return -1;
}

// A number: one that reads as not-a-number has no colour; an infinity (1e999) is only out of
// range, and is clamped like any other.
std::optional<double> number(QStringView text)
{
    const std::optional<double> value = NumberText::readWhole(text);
    if (!value || std::isnan(*value))
        return std::nullopt;
    return value;
}

// "50%" as 50 and the flag that it was a percentage; any other text as its number.
std::optional<double> number(QStringView text, bool* percent)
{
    *percent = text.endsWith(u'%');
    return number(*percent ? text.chopped(1) : text);
}

// Expects lowered text, as the names are compared exactly. Channels and alpha may come back out of
// range; readColor clamps them.
std::optional<RGBA> functionalColor(const QString& text)
{
    const qsizetype open = text.indexOf(u'(');
    if (open < 0 || !text.endsWith(u')'))
        return std::nullopt;
    const QString name = Unicode::trimmed(text.left(open));
    const QStringView inside = QStringView(text).mid(open + 1, text.size() - open - 2);
    std::vector<QStringView> args;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= inside.size(); ++i) {
        // Commas, spaces and slashes separate alike, and a run of them makes no empty argument:
        // "255 0 0 / 50%" gives four. The loop goes one step past the end to take the last
        // argument.
        if (i == inside.size() || inside[i] == u',' || inside[i] == u' ' || inside[i] == u'/') {
            if (i > start)
                args.push_back(inside.mid(start, i - start));
            start = i + 1;
        }
    }
    if (args.size() != 3 && args.size() != 4)
        return std::nullopt;

    RGBA color;
    bool percent = false;
    if (args.size() == 4) {
        const std::optional<double> alpha = number(args[3], &percent);
        if (!alpha)
            return std::nullopt;
        // Both "50%" and "0.5" become 0.5.
        color.alpha = percent ? *alpha / 100 : *alpha;
    }
    if (name == u"rgb" || name == u"rgba") {
        double* channels[] = {&color.red, &color.green, &color.blue};
        for (int k = 0; k < 3; ++k) {
            // A percentage is a share of 255: "50%" becomes 127.5, left unrounded here.
            const std::optional<double> channel = number(args[size_t(k)], &percent);
            if (!channel)
                return std::nullopt;
            *channels[k] = percent ? *channel / 100 * 255 : *channel;
        }
        return color;
    }
    if (name == u"hsl" || name == u"hsla") {
        const std::optional<double> hue = number(args[0].toString().remove(QStringLiteral("deg")));
        // The percent flag isn't read for these two: "40" and "40%" both end as 0.4.
        const std::optional<double> saturation = number(args[1], &percent);
        const std::optional<double> lightness = number(args[2], &percent);
        // An infinite hue has no angle to wrap to.
        if (!hue || !std::isfinite(*hue) || !saturation || !lightness)
            return std::nullopt;
        // The result carries an alpha of 1, so only its three channels are copied, keeping the
        // alpha read above.
        const RGBA rgb = hslToRGB(*hue, *saturation / 100, *lightness / 100);
        color.red = rgb.red;
        color.green = rgb.green;
        color.blue = rgb.blue;
        return color;
    }
    return std::nullopt;
}

QString hexByte(int value)
{
    // Padded to two digits, so 5 is "05". The value must be 0 to 255, or the text would not be one
    // byte long.
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

} // namespace

std::optional<RGBA> hexColor(const QString& text)
{
    // The # is optional: "abc" alone is a colour too.
    const QStringView digits = text.startsWith(u'#') ? QStringView(text).mid(1) : QStringView(text);
    const qsizetype count = digits.size();
    if (count != 3 && count != 4 && count != 6 && count != 8)
        return std::nullopt;
    int values[8] = {};
    for (qsizetype i = 0; i < count; ++i) {
        values[i] = hexDigit(digits[i]);
        if (values[i] < 0)
            return std::nullopt;
    }
    // abc is aabbcc; each pair is one channel.
    const bool shortForm = count <= 4;
    // Multiplying by 17 repeats a digit: a is 10, and 170 is aa. In the long form 80 is 8 * 16 + 0
    // = 128.
    const auto pair = [&](int k) { return shortForm ? values[k] * 17 : values[2 * k] * 16 + values[2 * k + 1]; };
    RGBA color{double(pair(0)), double(pair(1)), double(pair(2)), 1};
    if (count == 4 || count == 8)
        color.alpha = pair(3) / 255.0;
    return color;
}

RGBA hslToRGB(double hue, double saturation, double lightness)
{
    // The inner fmod keeps the sign, so 360 is added and the angle wrapped again: -30 becomes 330,
    // and 360 becomes 0. The hue must be finite, since fmod of an infinity is not a number.
    hue = std::fmod(std::fmod(hue, 360) + 360, 360);
    saturation = std::clamp(saturation, 0.0, 1.0);
    lightness = std::clamp(lightness, 0.0, 1.0);
    if (saturation <= 0)
        return {lightness * 255, lightness * 255, lightness * 255, 1};
    // q is the highest channel and p the lowest, with the lightness halfway between. Hue 120 at
    // saturation 1 and lightness 0.5 gives q = 1 and p = 0, and so pure green (0, 255, 0).
    const double q = lightness < 0.5 ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
    const double p = 2 * lightness - q;
    // One channel's level around the colour wheel: it rises from p to q, stays at q, falls back
    // and stays at p. The three channels read the same curve a third of a turn apart. That shift
    // leaves 0 to 1 by at most a third, so one wrap is enough.
    const auto channel = [&](double x) {
        if (x < 0)
            x += 1;
        if (x > 1)
            x -= 1;
        if (x < 1.0 / 6)
            return p + (q - p) * 6 * x;
        if (x < 1.0 / 2)
            return q;
        if (x < 2.0 / 3)
            return p + (q - p) * (2.0 / 3 - x) * 6;
        return p;
    };
    const double t = hue / 360;
    return {channel(t + 1.0 / 3) * 255, channel(t) * 255, channel(t - 1.0 / 3) * 255, 1};
}

// Takes channels of 0 to 255 and gives the hue in degrees, with saturation and lightness from 0 to
// 1. Channels outside that range could make the saturation's divisor zero.
HSL rgbToHSL(double red, double green, double blue)
{
    red /= 255;
    green /= 255;
    blue /= 255;
    const double max = std::max({red, green, blue});
    const double min = std::min({red, green, blue});
    HSL hsl;
    hsl.lightness = (max + min) / 2;
    // A grey has no spread between its channels, and going on would divide by zero. Only the
    // lightness is set.
    if (max == min)
        return hsl;
    const double d = max - min;
    hsl.saturation = hsl.lightness > 0.5 ? d / (2 - max - min) : d / (max + min);
    double hue = 0;
    // The largest channel picks the part of the wheel, counted in steps of 60 degrees. Adding 6
    // keeps the hue from going negative: (255, 0, 255) gives -1 + 6 = 5, which is 300 degrees.
    if (max == red)
        hue = (green - blue) / d + (green < blue ? 6 : 0);
    else if (max == green)
        hue = (blue - red) / d + 2;
    else
        hue = (red - green) / d + 4;
    hsl.hue = hue * 60;
    return hsl;
}

// Gives an empty JSONValue when neither reader accepts the text. Otherwise each form is derived
// from the same clamped channels.
JSONValue readColor(const QString& text)
{
    const QString lowered = Unicode::trimmed(text.toLower());
    std::optional<RGBA> color = hexColor(lowered);
    if (!color)
        color = functionalColor(lowered);
    if (!color)
        return JSONValue();

    // Clamping comes before any rounding to int, so "rgb(300, -5, 0)" reads as 255, 0, 0 and an
    // infinite channel never reaches a conversion it can't survive.
    const double red = std::clamp(color->red, 0.0, 255.0);
    const double green = std::clamp(color->green, 0.0, 255.0);
    const double blue = std::clamp(color->blue, 0.0, 255.0);
    const double alpha = std::clamp(color->alpha, 0.0, 1.0);
    const HSL hsl = rgbToHSL(red, green, blue);
    const int r = int(std::round(red)), g = int(std::round(green)), b = int(std::round(blue));
    const double roundedAlpha = std::round(alpha * 100) / 100;
    // A hue of 359.7 rounds to 360, which the remainder turns back into 0.
    const int h = int(std::round(hsl.hue)) % 360;
    const int s = int(std::round(hsl.saturation * 100));
    const int l = int(std::round(hsl.lightness * 100));
    // Judged on the rounded alpha, so 0.996 counts as 1 and gives the opaque forms, with no alpha
    // in the hex text.
    const bool translucent = roundedAlpha < 1;
    const QString alphaText = JSONValue::numberText(roundedAlpha);

    QString hex = u'#' + hexByte(r) + hexByte(g) + hexByte(b);
    // Uses the unrounded alpha, so a faint one survives: #00000001 keeps its 01, though its alpha
    // rounds to 0 in the other forms.
    if (translucent)
        hex += hexByte(int(std::round(alpha * 255)));
    const QString channels = QStringLiteral("%1, %2, %3").arg(r).arg(g).arg(b);
    const QString shades = QStringLiteral("%1, %2%, %3%").arg(h).arg(s).arg(l);
    return JSONValue{
        {QStringLiteral("hex"), hex},
        {QStringLiteral("rgb"), translucent ? QStringLiteral("rgba(%1, %2)").arg(channels, alphaText)
                                            : QStringLiteral("rgb(%1)").arg(channels)},
        {QStringLiteral("hsl"),
         translucent ? QStringLiteral("hsla(%1, %2)").arg(shades, alphaText) : QStringLiteral("hsl(%1)").arg(shades)},
        {QStringLiteral("r"), r},
        {QStringLiteral("g"), g},
        {QStringLiteral("b"), b},
        {QStringLiteral("h"), h},
        {QStringLiteral("s"), s},
        {QStringLiteral("l"), l},
        {QStringLiteral("alpha"), roundedAlpha},
    };
}

} // namespace Formatters
} // namespace merrowby
