/*
 * Pins the words and numbers that cards are styled with: colours, gaps, lengths, fonts, animations
 * and the fill size. Most tests walk a table of words through the Design functions, with unknown
 * words and no word at all beside the known ones, so a change to a fallback shows up as well as a
 * change to a value. Font functions take a flag saying whether the bundled font is registered,
 * which lets both outcomes be tested without loading anything. The registration itself is tested
 * apart, with callbacks in place of a real font and several threads asking at once.
 */
#include "core/cards/Design.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"

#include <QtGlobal>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace merrowby {

namespace {

using view::Color;
using view::Font;
using view::Hue;

// Keeps "no word" apart from an empty one: a null pointer gives nullopt, while "" gives a string
// that is present but matches nothing.
std::optional<QString> word(const char* text)
{
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

TEST(DesignTest, HuesAndTones)
{
    EXPECT_EQ(Design::hue(word("gray")), Color::hue(Hue::Gray));
    EXPECT_EQ(Design::hue(word("mint")), Color::hue(Hue::Mint));
    // Words match exactly, with no trimming, no change of case and no other spelling.
    for (const char* other : {"Red", " red", "grey", "", "black"})
        EXPECT_FALSE(Design::hue(word(other))) << other;
    EXPECT_FALSE(Design::hue(std::nullopt));

    // An accent unlike the named hues, so the table shows that "accent" passes the card's own
    // colour through.
    const Color accent = Color::rgb8(10, 20, 30);
    // On a light background the ink is the tone mixed with black, by a share that depends on the
    // tone: 0.38 for good, 0.30 for warn and 0.12 for bad. Accent and neutral are used as they
    // are. An unknown, capitalised or absent word has no tone, no ink and no mark, rather than a
    // default.
    struct Case {
        const char* word;
        std::optional<Color> tone;
        std::optional<Color> lightInk;
        std::optional<QString> mark;
    } cases[] = {
        {"good", Color::hue(Hue::Green), Color::hue(Hue::Green).mix(Color::black(), 0.38), QStringLiteral("●")},
        {"warn", Color::hue(Hue::Orange), Color::hue(Hue::Orange).mix(Color::black(), 0.30), QStringLiteral("▲")},
        {"bad", Color::hue(Hue::Red), Color::hue(Hue::Red).mix(Color::black(), 0.12), QStringLiteral("■")},
        {"accent", accent, accent, QStringLiteral("◆")},
        {"neutral", Color::secondary(), Color::secondary(), QStringLiteral("○")},
        {"info", std::nullopt, std::nullopt, std::nullopt},
        {"Good", std::nullopt, std::nullopt, std::nullopt},
        {nullptr, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const char* name = c.word ? c.word : "(none)";
        EXPECT_EQ(Design::tone(word(c.word), accent), c.tone) << name;
        EXPECT_EQ(Design::toneInk(word(c.word), accent, view::ColorScheme::Light), c.lightInk) << name;
        // In the dark scheme the ink is the plain tone, without black mixed in.
        EXPECT_EQ(Design::toneInk(word(c.word), accent, view::ColorScheme::Dark), c.tone) << name;
        EXPECT_EQ(Design::toneMark(word(c.word)), c.mark) << name;
    }
    // Without an accent from the card, the view's own accent colour is used.
    EXPECT_EQ(Design::tone(word("accent"), std::nullopt), Color::accent());

    // The ink really is darker in the light scheme.
    const view::Rgba green = Color::hue(Hue::Green).resolve(view::ColorScheme::Light);
    // The table compares colours as built; this resolves them to channels and compares the sums,
    // so a mix that went the wrong way would be caught.
    const view::Rgba ink =
        Design::toneInk(word("good"), std::nullopt, view::ColorScheme::Light)->resolve(view::ColorScheme::Light);
    EXPECT_LT(ink.r + ink.g + ink.b, green.r + green.g + green.b);
}

TEST(DesignTest, GapsAlignmentsAndLengths)
{
    // Unknown words, the empty one included, count as "s": 8, or 4 when compact. "xs" is the one
    // size that stays the same in both.
    struct Gap {
        const char* word;
        double regular, compact;
    } gaps[] = {{"xs", 2, 2}, {"s", 8, 4},   {"m", 12, 8}, {"l", 16, 12},
                {"xl", 8, 4}, {"xxl", 8, 4}, {"M", 8, 4},  {"", 8, 4}};
    for (const Gap& g : gaps) {
        EXPECT_EQ(Design::gap(QString::fromUtf8(g.word), false), g.regular) << g.word;
        EXPECT_EQ(Design::gap(QString::fromUtf8(g.word), true), g.compact) << g.word;
    }

    EXPECT_EQ(Design::horizontalAlignment(word("center")), view::HAlign::Center);
    EXPECT_EQ(Design::horizontalAlignment(word("end")), view::HAlign::Trailing);
    EXPECT_EQ(Design::horizontalAlignment(word("start")), view::HAlign::Leading);
    // The fallbacks differ by axis: an unknown or missing word is leading horizontally, but a
    // missing one is centred vertically.
    EXPECT_EQ(Design::horizontalAlignment(word("Center")), view::HAlign::Leading);
    EXPECT_EQ(Design::horizontalAlignment(std::nullopt), view::HAlign::Leading);
    EXPECT_EQ(Design::verticalAlignment(word("start")), view::VAlign::Top);
    EXPECT_EQ(Design::verticalAlignment(word("end")), view::VAlign::Bottom);
    EXPECT_EQ(Design::verticalAlignment(word("center")), view::VAlign::Center);
    EXPECT_EQ(Design::verticalAlignment(std::nullopt), view::VAlign::Center);

    // Each length has its own answer to an unknown word. A height returns the fallback the caller
    // passed, here -1, which is none of the real heights. Avatars and meters fall back to their
    // "m" sizes, 32 and 44, and columns to the widest, 240.
    struct Length {
        const char* word;
        double height, avatar, meter, column;
    } lengths[] = {
        {"xs", 40, 18, 18, 60},    {"s", 60, 24, 28, 90},    {"m", 100, 32, 44, 130}, {"l", 160, 44, 72, 180},
        {"xl", 240, 64, 100, 240}, {"xxl", -1, 32, 44, 240}, {"XS", -1, 32, 44, 240},
    };
    for (const Length& l : lengths) {
        EXPECT_EQ(Design::height(word(l.word), -1), l.height) << l.word;
        EXPECT_EQ(Design::avatarSide(word(l.word)), l.avatar) << l.word;
        EXPECT_EQ(Design::meterSide(word(l.word)), l.meter) << l.word;
        EXPECT_EQ(Design::columnWidth(QString::fromUtf8(l.word)), l.column) << l.word;
    }
    EXPECT_EQ(Design::height(std::nullopt, 77), 77);
    EXPECT_EQ(Design::avatarSide(std::nullopt), 32);
    EXPECT_EQ(Design::meterSide(std::nullopt), 44);
}

TEST(DesignTest, SizeAndStatFontsFollowTheCardFont)
{
    const Font fallback = Font::system(view::TextStyle::Footnote);
    // "fill" names no font size: the size font is then the caller's fallback, while the stat font
    // uses 24, the same as "l". "xxl" is 48 in both and the only semibold one.
    struct Case {
        const char* word;
        std::optional<double> sizeFont; // none: the fallback
        double statFont;
        int weight;
    } cases[] = {
        {"xs", 11, 13, view::Weight::regular},
        {"s", 12, 15, view::Weight::regular},
        {"m", 13, 20, view::Weight::regular},
        {"l", 15, 24, view::Weight::regular},
        {"xl", 20, 32, view::Weight::regular},
        {"xxl", 48, 48, view::Weight::semibold},
        {"fill", std::nullopt, 24, view::Weight::regular},
        {nullptr, std::nullopt, 24, view::Weight::regular},
    };
    // Without the registered font the family is empty and the size and weight stay the same, so a
    // missing font changes the typeface but not the scale.
    for (bool registered : {true, false}) {
        const QString family = registered ? QStringLiteral("Inter Variable") : QString();
        for (const Case& c : cases) {
            const char* name = c.word ? c.word : "(none)";
            const Font size = Design::sizeFont(word(c.word), fallback, registered);
            if (c.sizeFont) {
                EXPECT_EQ(size.family, family) << name;
                EXPECT_EQ(size.size, *c.sizeFont) << name;
                EXPECT_EQ(size.weight, c.weight) << name;
                // These sizes are tied to no text style, unlike the scaled fonts tested further
                // down.
                EXPECT_FALSE(size.relativeTo) << name << ": a fixed size";
            } else {
                // The fallback comes back untouched, whether or not the font is registered.
                EXPECT_EQ(size, fallback) << name;
            }
            const Font stat = Design::statFont(word(c.word), registered);
            EXPECT_EQ(stat.family, family) << name;
            EXPECT_EQ(stat.size, c.statFont) << name;
            EXPECT_EQ(stat.weight, c.weight) << name;
        }
    }
}

TEST(DesignTest, TextStylesAndScaledFonts)
{
    struct Case {
        Design::TextStyle style;
        double size;
        int weight;
    } cases[] = {
        {Design::TextStyle::Title, 20, view::Weight::semibold},
        {Design::TextStyle::Heading, 13, view::Weight::semibold},
        {Design::TextStyle::CardTitle, 15, view::Weight::medium},
        {Design::TextStyle::Body, 13, view::Weight::regular},
        {Design::TextStyle::Label, 12, view::Weight::medium},
        {Design::TextStyle::Caption, 11, view::Weight::regular},
        {Design::TextStyle::Stat, 24, view::Weight::medium},
    };
    for (const Case& c : cases) {
        for (bool registered : {true, false}) {
            const Font font = Design::font(c.style, registered);
            EXPECT_EQ(font.family, registered ? QStringLiteral("Inter Variable") : QString());
            EXPECT_EQ(font.size, c.size);
            EXPECT_EQ(font.weight, c.weight);
            EXPECT_FALSE(font.relativeTo);
            // Digits of equal width are kept for figures; the other styles leave them off.
            EXPECT_EQ(font.monospacedDigits, c.style == Design::TextStyle::Stat);
        }
    }

    // A scaled font names the bundled family with an explicit size but stays tied to its text
    // style. When the font isn't registered, the plain system font for that style is returned
    // instead.
    const Font headline = Design::scaled(view::TextStyle::Headline, true);
    EXPECT_EQ(headline.family, QStringLiteral("Inter Variable"));
    EXPECT_EQ(headline.size, 13);
    EXPECT_EQ(headline.weight, view::Weight::bold);
    EXPECT_EQ(headline.relativeTo, view::TextStyle::Headline);
    EXPECT_EQ(Design::scaled(view::TextStyle::Caption2, true).size, 10);
    EXPECT_EQ(Design::scaled(view::TextStyle::LargeTitle, true).size, 26);
    EXPECT_EQ(Design::scaled(view::TextStyle::Subheadline, true).weight, view::Weight::regular);
    EXPECT_EQ(Design::scaled(view::TextStyle::Body, false), Font::system(view::TextStyle::Body));

    // This overload takes its own size and weight, so 17 is kept though the text style is Title3.
    // Unregistered, it equals a system font built from the size and weight alone.
    const Font relative = Design::scaled(17, view::TextStyle::Title3, view::Weight::medium, true);
    EXPECT_EQ(relative.size, 17);
    EXPECT_EQ(relative.relativeTo, view::TextStyle::Title3);
    EXPECT_EQ(Design::scaled(17, view::TextStyle::Title3, view::Weight::medium, false),
              Font::system(17, view::Weight::medium));
}

// A Qt message handler is a plain function that can't capture anything, so the count lives outside
// the test and is reset before each use.
int missingFontLines = 0;

// Counts just the one expected line, matched by category and exact text. Other messages logged
// while this is installed are swallowed, so it should stay in place no longer than needed.
void countMissingFont(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (qstrcmp(context.category, "merrowby.cards") == 0
        && message == QStringLiteral("Merrowby: couldn't load Inter, using the system font"))
        ++missingFontLines;
}

TEST(DesignTest, RegistrationIsAskedOnceAndAMissingFontLoggedOnce)
{
    // Atomic because the callback runs on whichever thread asks first.
    std::atomic<int> attempts = 0;
    Design::FontRegistration missing([&] {
        ++attempts;
        return false;
    });
    missingFontLines = 0;
    // The previous handler is kept so it can be put back once the threads are done; otherwise
    // later tests would lose their log output to the counter.
    const QtMessageHandler previous = qInstallMessageHandler(countMissingFont);
    std::vector<std::thread> askers;
    // Four threads ask ten times each. Forty questions must lead to one attempt and one logged
    // line, and each of them must still get the answer false.
    for (int i = 0; i < 4; ++i)
        askers.emplace_back([&] {
            for (int j = 0; j < 10; ++j)
                EXPECT_FALSE(missing.registered());
        });
    // The threads use objects of this test by reference, so they must end before it does. Joining
    // first also means no line is logged after the old handler returns.
    for (std::thread& asker : askers)
        asker.join();
    qInstallMessageHandler(previous);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(missingFontLines, 1);

    Design::FontRegistration present([] { return true; });
    EXPECT_TRUE(present.registered());
    // With no callback to ask, the font simply counts as not registered.
    Design::FontRegistration none({});
    EXPECT_FALSE(none.registered());
}

TEST(DesignTest, AnimationsAndGlow)
{
    // Passing true replaces the spring with a short ease-out, a little longer than the quick one:
    // 0.15 against 0.12.
    EXPECT_EQ(Design::spring(true), (Design::Animation{Design::Animation::Kind::EaseOut, 0.15, 0, 0, 0}));
    EXPECT_EQ(Design::spring(false), (Design::Animation{Design::Animation::Kind::Spring, 0, 0.32, 0.86, 0}));
    EXPECT_EQ(Design::quick(), (Design::Animation{Design::Animation::Kind::EaseOut, 0.12, 0, 0, 0}));
    EXPECT_TRUE(Design::glows(QStringLiteral("accent")));
    for (const std::optional<QString>& tone : {std::optional<QString>(), word("good"), word("Accent")})
        EXPECT_FALSE(Design::glows(tone));
}

TEST(DesignTest, FillSizeStretchesOnlyWhenOn)
{
    const view::View value = view::text(QStringLiteral("42"));
    // When the first flag is off the second has no effect, and the very same node comes back, not
    // an equal copy wrapped in something.
    EXPECT_EQ((FillSize{false, true}.body(value).shared()), value.shared());

    // Looks at the outermost modifier alone. FillSize must therefore apply its frame last; a
    // modifier added around it would make this return nothing.
    const auto frameOf = [](const view::View& v) -> std::optional<view::Frame> {
        const view::Modified* m = v.node().as<view::Modified>();
        if (!m)
            return std::nullopt;
        if (const view::Frame* f = std::get_if<view::Frame>(&m->modifier))
            return *f;
        return std::nullopt;
    };
    // Stretching the width leaves the height unset, so the value fills its row without growing
    // taller.
    const std::optional<view::Frame> wide = frameOf(FillSize{true, false}.body(value));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->maxWidth, view::infinity);
    EXPECT_FALSE(wide->maxHeight);
    EXPECT_FALSE(wide->minWidth || wide->minHeight) << "no minimum size";
    EXPECT_EQ(wide->alignment, view::Alignment::leading);
    // The second flag adds the height to the stretched width.
    const std::optional<view::Frame> tall = frameOf(FillSize{true, true}.body(value));
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->maxHeight, view::infinity);
    EXPECT_FALSE(tall->minWidth || tall->minHeight) << "no minimum size";

    const view::Inspector inspector(FillSize{true, false}.body(value));
    EXPECT_EQ(inspector.texts(), QStringList{QStringLiteral("42")});
    // The line limit isn't on the frame but reaches the text through its environment, so it is
    // read from the text element in the drawn tree.
    const auto lineLimited = view::findAll(
        inspector.root(), [](const view::Element& e) { return e.as<view::Text>() && e.env->lineLimit == 1; });
    EXPECT_EQ(lineLimited.size(), 1u);
}

} // namespace
} // namespace merrowby
