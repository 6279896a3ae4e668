/*
 * Builds colours as a light and a dark value plus a list of pending operations, and works out the
 * drawn RGBA only in resolve. The factories set the two values and a kind; opacity, mix and
 * brightness return copies with one more operation, leaving the original as it was. Resolving
 * picks the base value by scheme, or the given tint for a tint colour, then applies the operations
 * in order. Mixing goes through OKLab and back with the conversion helpers here, which toOklab
 * also uses. Equality and hashing look at the stored description, not at the drawn result.
 */
#include "core/view/Color.h"

#include "core/view/View.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <cmath>

namespace merrowby {

namespace view {

namespace {

Rgba rgb8(int r, int g, int b, double a = 1)
{
    return {r / 255.0, g / 255.0, b / 255.0, a};
}

struct HueValues {
    const char* name;
    Rgba light;
    Rgba dark;
};

// The rows must stay in the order of the Hue enum: Color::hue indexes the table by the enum value,
// and hueNamed turns a row's index back into a Hue.
const std::array<HueValues, 13>& hueTable()
{
    static const std::array<HueValues, 13> table = {{
        {"red", rgb8(255, 59, 48), rgb8(255, 69, 58)},
        {"orange", rgb8(255, 149, 0), rgb8(255, 159, 10)},
        {"yellow", rgb8(255, 204, 0), rgb8(255, 214, 10)},
        {"green", rgb8(52, 199, 89), rgb8(48, 209, 88)},
        {"mint", rgb8(0, 199, 190), rgb8(99, 230, 226)},
        {"teal", rgb8(48, 176, 199), rgb8(64, 200, 224)},
        {"cyan", rgb8(50, 173, 230), rgb8(100, 210, 255)},
        {"blue", rgb8(0, 122, 255), rgb8(10, 132, 255)},
        {"indigo", rgb8(88, 86, 214), rgb8(94, 92, 230)},
        {"purple", rgb8(175, 82, 222), rgb8(191, 90, 242)},
        {"pink", rgb8(255, 45, 85), rgb8(255, 55, 95)},
        {"brown", rgb8(162, 132, 94), rgb8(172, 142, 104)},
        {"gray", rgb8(142, 142, 147), rgb8(152, 152, 157)},
    }};
    return table;
}

double toLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double toGamma(double c)
{
    // A mix in OKLab can give components outside the sRGB range; they are cut to 0...1 here,
    // before the curve is applied.
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

using Lab = Oklab;

Lab oklabOf(const Rgba& c)
{
    double r = toLinear(c.r), g = toLinear(c.g), b = toLinear(c.b);
    // The cube roots make the three cone-like responses roughly even to the eye; fromOklab undoes
    // them by cubing, so the two functions must be changed together.
    double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Rgba fromOklab(const Lab& lab, double alpha)
{
    double l = lab.L + 0.3963377774 * lab.a + 0.2158037573 * lab.b;
    double m = lab.L - 0.1055613458 * lab.a - 0.0638541728 * lab.b;
    double s = lab.L - 0.0894841775 * lab.a - 1.2914855480 * lab.b;
    l = l * l * l;
    m = m * m * m;
    s = s * s * s;
    return {toGamma(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
            toGamma(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
            toGamma(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s), alpha};
}

} // namespace

Oklab toOklab(const Rgba& rgba)
{
    return oklabOf(rgba);
}

double relativeLuminance(const Rgba& rgba, double linearBelow)
{
    const auto linear = [linearBelow](double c) {
        return c <= linearBelow ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgba.r) + 0.7152 * linear(rgba.g) + 0.0722 * linear(rgba.b);
}

double contrastRatio(double luminance1, double luminance2)
{
    // Max and min make the order of the arguments irrelevant. Black against white gives (1 + 0.05)
    // / (0 + 0.05) = 21, and equal luminances give 1.
    return (std::max(luminance1, luminance2) + 0.05) / (std::min(luminance1, luminance2) + 0.05);
}

Color::Color() = default;

Color Color::rgba(double r, double g, double b, double a)
{
    Color c;
    c.kind_ = Kind::Fixed;
    c.light_ = c.dark_ = Rgba{r, g, b, a};
    return c;
}

Color Color::rgb8(int r, int g, int b, double a)
{
    return rgba(r / 255.0, g / 255.0, b / 255.0, a);
}

Color Color::adaptive(Rgba light, Rgba dark)
{
    Color c;
    c.kind_ = Kind::Adaptive;
    c.light_ = light;
    c.dark_ = dark;
    return c;
}

Color Color::hue(Hue h)
{
    const HueValues& v = hueTable()[std::size_t(h)];
    Color c = adaptive(v.light, v.dark);
    // Kept for comparison and hashing only: a hue differs from an adaptive pair with the same two
    // values.
    c.hue_ = h;
    return c;
}

std::optional<Hue> Color::hueNamed(QStringView name)
{
    const auto& table = hueTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (name == QLatin1String(table[i].name))
            return Hue(i);
    return std::nullopt;
}

Color Color::black()
{
    return rgba(0, 0, 0, 1);
}
Color Color::white()
{
    return rgba(1, 1, 1, 1);
}
Color Color::clear()
{
    return rgba(0, 0, 0, 0);
}

Color Color::primary()
{
    Color c = adaptive({0, 0, 0, 0.85}, {1, 1, 1, 0.85});
    // Set after adaptive(), which leaves Kind::Adaptive. The kind doesn't change how this colour
    // resolves, but keeps it unequal to a plain pair with the same values.
    c.kind_ = Kind::Primary;
    return c;
}
Color Color::secondary()
{
    Color c = adaptive({0, 0, 0, 0.5}, {1, 1, 1, 0.55});
    c.kind_ = Kind::Secondary;
    return c;
}
Color Color::tertiary()
{
    Color c = adaptive({0, 0, 0, 0.26}, {1, 1, 1, 0.25});
    c.kind_ = Kind::Tertiary;
    return c;
}
Color Color::accent()
{
    Color c = hue(Hue::Blue);
    // The accent borrows blue's values but not its name, so it compares unequal to hue(Hue::Blue).
    c.hue_.reset();
    c.kind_ = Kind::Accent;
    return c;
}
Color Color::tint()
{
    // The accent's values stay in place as the fallback that resolve uses when there is no usable
    // tint.
    Color c = accent();
    c.kind_ = Kind::Tint;
    return c;
}
Color Color::separator()
{
    Color c = adaptive({0, 0, 0, 0.1}, {1, 1, 1, 0.1});
    c.kind_ = Kind::Separator;
    return c;
}

Color Color::opacity(double factor) const
{
    Color c = *this;
    c.ops_.push_back({Op::Kind::Opacity, factor, nullptr});
    return c;
}

Color Color::mix(const Color& other, double fraction) const
{
    Color c = *this;
    // The other colour is copied into shared, constant storage: later changes to the caller's
    // colour don't reach this one, and copies of this colour share it at no cost.
    c.ops_.push_back({Op::Kind::Mix, fraction, std::make_shared<const Color>(other)});
    return c;
}

Color Color::brightness(double delta) const
{
    Color c = *this;
    c.ops_.push_back({Op::Kind::Brightness, delta, nullptr});
    return c;
}

Rgba Color::resolve(const Environment& env) const
{
    return resolve(env.colorScheme, env.tint);
}

Rgba Color::resolve(ColorScheme scheme, const std::optional<Color>& tint) const
{
    Rgba v;
    // A tint that is itself Kind::Tint would refer to itself, so it is passed over for the accent
    // values. The tint is resolved without a tint of its own, which also ends the recursion when
    // one of its mixes holds a tint colour.
    if (kind_ == Kind::Tint && tint && tint->kind_ != Kind::Tint)
        v = tint->resolve(scheme, std::nullopt);
    else
        v = scheme == ColorScheme::Dark ? dark_ : light_;
    // Order matters because each step clamps: alpha 0.8 with opacity 0.5 then 2 gives 0.4, then
    // 0.8; with 2 then 0.5 it gives 1, then 0.5.
    for (const Op& op : ops_) {
        switch (op.kind) {
        case Op::Kind::Opacity:
            v.a = std::clamp(v.a * op.amount, 0.0, 1.0);
            break;
        case Op::Kind::Brightness:
            v.r = std::clamp(v.r + op.amount, 0.0, 1.0);
            v.g = std::clamp(v.g + op.amount, 0.0, 1.0);
            v.b = std::clamp(v.b + op.amount, 0.0, 1.0);
            break;
        case Op::Kind::Mix: {
            // The other colour sees the same scheme and tint, so tint colours inside a mix follow
            // the environment too.
            const Rgba o = op.other->resolve(scheme, tint);
            const double t = std::clamp(op.amount, 0.0, 1.0);
            const Lab a = oklabOf(v), b = oklabOf(o);
            // Alpha runs in a straight line beside the colour: from 1 to 0 at t = 0.25 it is 0.75.
            // The colour part isn't weighted by alpha, so a mix towards clear() also moves towards
            // black.
            v = fromOklab({a.L + (b.L - a.L) * t, a.a + (b.a - a.a) * t, a.b + (b.b - a.b) * t}, v.a + (o.a - v.a) * t);
            break;
        }
        }
    }
    return v;
}

std::size_t qHash(const Color& c, std::size_t seed) noexcept
{
    auto mix = [&seed](double v) { seed = qHashMulti(seed, v); };
    // -1 stands for no hue, as hue values start at 0.
    seed = qHashMulti(seed, int(c.kind_), c.hue_ ? int(*c.hue_) : -1);
    for (const Rgba& v : {c.light_, c.dark_}) {
        mix(v.r);
        mix(v.g);
        mix(v.b);
        mix(v.a);
    }
    for (const Color::Op& op : c.ops_) {
        seed = qHashMulti(seed, int(op.kind), op.amount);
        // Hashes the mixed-in colour by value, as operator== compares it; hashing the pointer
        // would give equal colours different hashes.
        if (op.other)
            seed = qHash(*op.other, seed);
    }
    return seed;
}

bool operator==(const Color& a, const Color& b)
{
    if (a.kind_ != b.kind_ || !(a.light_ == b.light_) || !(a.dark_ == b.dark_) || a.hue_ != b.hue_
        || a.ops_.size() != b.ops_.size())
        return false;
    for (std::size_t i = 0; i < a.ops_.size(); ++i) {
        const auto& x = a.ops_[i];
        const auto& y = b.ops_[i];
        if (x.kind != y.kind || x.amount != y.amount)
            return false;
        // Either both have another colour or neither does, and then the values decide, so mixes
        // built separately can be equal.
        if (bool(x.other) != bool(y.other) || (x.other && !(*x.other == *y.other)))
            return false;
    }
    return true;
}

} // namespace view
} // namespace merrowby
