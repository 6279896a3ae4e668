/*
 * Draws avatar parts from JSON and inspects the resulting element tree instead of pixels. Each
 * test hands makeAvatar to Drawn, which builds the view with the given scope values and context,
 * and the helpers below then pull circles, borders and frames out of the tree. The disc comes
 * before the status dot in drawing order, and the tests rely on that when they index the fills.
 * Only the picture test touches the disk, through a temporary directory.
 */
#include "core/cards/AvatarPart_p.h"
#include "core/cards/Design.h"
#include "core/cards/PartView.h"
#include "tests/core/cards/PartDrawing.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using PartDrawing::lookOf;
using PartDrawing::rgba;
using namespace view;

View makeAvatar(const JSONObject& part, const CardContext& context)
{
    return AvatarPart{part, context}.body();
}

// Scope values for the bindings: a hue word, a number that cannot be a hue, and a name.
JSONObject roots()
{
    return {{QStringLiteral("fav"), "pink"}, {QStringLiteral("count"), 3}, {QStringLiteral("who"), "Ann Lee"}};
}

// The disc behind the initials, and the status dot: the filled circles in drawing order.
std::vector<Rgba> circleFills(const Element& root)
{
    std::vector<Rgba> out;
    // Each fill is resolved in the environment of its own element, so the result is a concrete
    // colour that can be compared with rgba().
    for (const Element* e : findAll(root, [](const Element& e) { return e.as<Shape>() != nullptr; }))
        if (const Shape* s = e->as<Shape>(); s->fill && s->geometry.kind == ShapeKind::Circle)
            out.push_back(s->fill->resolve(*e->env));
    return out;
}

// Counts only strokes drawn inside their shape. The ring of the avatar and the edge of the dot
// both show up here, so the number of entries tells how many of them are present.
std::vector<double> borderWidths(const Element& root)
{
    std::vector<double> out;
    for (const Element* e : findAll(root, [](const Element& e) { return e.as<Shape>() != nullptr; }))
        if (const Shape* s = e->as<Shape>(); s->stroke && s->stroke->inside)
            out.push_back(s->stroke->width);
    return out;
}

// Frames that fix just one side, or two different sides, are passed over. What is left are the
// boxes of the disc and the dot, though others may be among them, so callers search the list and
// do not index it.
std::vector<std::pair<double, double>> squareFrames(const Element& root)
{
    std::vector<std::pair<double, double>> out;
    for (const Frame* f : PartDrawing::modifiers<Frame>(root))
        if (f->width && f->height && *f->width == *f->height)
            out.emplace_back(*f->width, *f->height);
    return out;
}

// Words are split at any run of blanks or tabs, and the middle ones are ignored: "ann marie lee"
// gives A and L. A character here is what a reader sees as one, so an accent or a joined emoji
// stays whole, and upper-casing may lengthen it, as with the sharp s that becomes SS. A name with
// nothing visible gives a question mark.
TEST(AvatarPart, InitialsAreTheFirstAndLastWordsFirstCharacters)
{
    const struct {
        const char* name;
        const char* initials;
    } cases[] = {
        {"Ann Lee", "AL"},
        {"ann marie lee", "AL"},
        {"ann", "A"},
        {"  ann\tlee  ", "AL"},
        {"   ", "?"},
        {"", "?"},
        {"e\xCC\x81mile zola", "E\xCC\x81Z"}, // a letter and its combining accent
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB dev", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"
                                                             "D"}, // a joined emoji
        {"\xC3\x9F"
         "ach",
         "SS"}, // full upper-case mapping
        {"\xE2\x80\xAE"
         "evil twin",
         "ET"}, // a bidi override shows nothing
        {"\x07\x08", "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AvatarPart::initials(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials));
    }
}

TEST(AvatarPart, TheDiscTakesTheStableHueOfTheNameUnlessAHueIsGiven)
{
    // The hues of these names by 32-bit FNV-1a of their UTF-8 bytes, modulo 13, worked out apart
    // from the code under test.
    const struct {
        // A hue that is not text, such as 3 or a binding to a number, is ignored and Bob keeps his
        // mint. A hue that is text but no known word, such as "navy", is not ignored: it turns the
        // disc gray. A missing name and an empty one give the same result.
        const char* part;
        const char* initials;
        std::optional<Hue> hue; // none: gray
    } cases[] = {
        {R"({"avatar": "", "name": "Ann Lee"})", "AL", Hue::Yellow},
        {R"({"avatar": "", "name": "$who"})", "AL", Hue::Yellow},
        {R"({"avatar": "", "name": "Bob"})", "B", Hue::Mint},
        {R"({"avatar": "", "name": "Zoë Ōkubo"})", "ZŌ", Hue::Pink},
        {R"({"avatar": ""})", "?", Hue::Green},
        {R"({"avatar": "", "name": ""})", "?", Hue::Green},
        {R"({"avatar": "", "name": 42})", "4", Hue::Gray},
        {R"({"avatar": "", "name": "Bob", "hue": "teal"})", "B", Hue::Teal},
        {R"({"avatar": "", "name": "Bob", "hue": "$fav"})", "B", Hue::Pink},
        {R"({"avatar": "", "name": "Bob", "hue": "$count"})", "B", Hue::Mint},
        {R"({"avatar": "", "name": "Bob", "hue": 3})", "B", Hue::Mint},
        {R"({"avatar": "", "name": "Bob", "hue": "navy"})", "B", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        Drawn drawn(c.part, makeAvatar, roots());
        EXPECT_EQ(drawn.texts(), QStringList{QString::fromUtf8(c.initials)});
        const std::vector<Rgba> fills = circleFills(drawn.inspector.root());
        // An assertion that stops the test, because the next line reads the first element.
        ASSERT_EQ(fills.size(), 1u) << "a disc and no dot";
        EXPECT_EQ(fills[0], rgba(c.hue ? Color::hue(*c.hue) : Color::hue(Hue::Gray)));
    }
}

TEST(AvatarPart, SizeWordsSetTheSideTheInitialsAndTheDot)
{
    // The initials are 0.4 of the side and the dot is 0.28 of it, but never under 7. For "m" that
    // is 32 * 0.4 = 12.8 and 32 * 0.28 = 8.96; for "s" 24 * 0.28 = 6.72 is raised to 7.
    const struct {
        const char* size;
        double side, font, dot;
    } cases[] = {
        {"xs", 18, 7.2, 7}, {"s", 24, 9.6, 7}, {"m", 32, 12.8, 8.96}, {"l", 44, 17.6, 12.32}, {"xl", 64, 25.6, 17.92},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The status is there only to make the dot appear; without it there would be no second
        // circle to measure.
        const QString part =
            QStringLiteral(R"({"avatar": "", "name": "Ann", "size": "%1", "status": "good"})").arg(c.size);
        Drawn drawn(part.toUtf8().constData(), makeAvatar);
        const auto look = lookOf(drawn.inspector.root(), "A");
        EXPECT_DOUBLE_EQ(look.font.size, c.font);
        EXPECT_EQ(look.weight, Weight::semibold);
        EXPECT_EQ(look.lineLimit, 1);
        EXPECT_DOUBLE_EQ(look.minimumScale, 0.5);
        const auto frames = squareFrames(drawn.inspector.root());
        EXPECT_NE(std::find(frames.begin(), frames.end(), std::pair{c.side, c.side}), frames.end());
        EXPECT_NE(std::find(frames.begin(), frames.end(), std::pair{c.dot, c.dot}), frames.end());
        const std::vector<Rgba> fills = circleFills(drawn.inspector.root());
        ASSERT_EQ(fills.size(), 2u);
        // The second fill is the dot, because it is drawn after the disc. It takes the plain tone
        // colour, not the hue of the name.
        EXPECT_EQ(fills[1], rgba(*Design::tone(QStringLiteral("good"), std::nullopt)));
    }
}

TEST(AvatarPart, StatusDotAndRing)
{
    // The dot needs a known status word: "fine" and the number 1 draw none. Ring and dot each
    // bring one border of 1.5, so a ringed avatar with status "bad" has two circles and two
    // borders.
    const struct {
        const char* part;
        bool ring;
        std::size_t circles;
        std::vector<double> borders;
    } cases[] = {
        {R"({"avatar": "", "name": "A", "status": "warn"})", false, 2, {1.5}},
        {R"({"avatar": "", "name": "A", "status": "fine"})", false, 1, {}},
        {R"({"avatar": "", "name": "A", "status": 1})", false, 1, {}},
        {R"({"avatar": "", "name": "A"})", true, 1, {1.5}},
        {R"({"avatar": "", "name": "A", "status": "bad"})", true, 2, {1.5, 1.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        // The ring is switched on by the card's context, not by the part's own JSON.
        Drawn drawn(c.part, makeAvatar, {}, [&](CardContext& context) { context.avatarRing = c.ring; });
        EXPECT_EQ(circleFills(drawn.inspector.root()).size(), c.circles);
        EXPECT_EQ(borderWidths(drawn.inspector.root()), c.borders);
    }
}

TEST(AvatarPart, APictureReplacesTheInitialsWhenItLoads)
{
    // Removes the picture when it goes out of scope, so it has to outlive every view drawn below.
    QTemporaryDir dir;
    const QString file = dir.filePath("me.png");
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file));
    // A picture may be given as a bare path or as an object with a path. The object called odd has
    // no path, so the avatar falls back to initials.
    const JSONObject pictures{{QStringLiteral("pick"), JSONObject{{QStringLiteral("path"), file}}},
                              {QStringLiteral("photo"), file},
                              {QStringLiteral("odd"), JSONObject{{QStringLiteral("name"), "x"}}}};
    const struct {
        QString part;
        bool picture;
    } cases[] = {
        {R"({"avatar": "$pick", "name": "Ann"})", true},
        {R"({"avatar": "$photo", "name": "Ann"})", true},
        {QStringLiteral(R"({"avatar": {"path": "%1"}, "name": "Ann"})").arg(file), true},
        {R"({"avatar": "$odd", "name": "Ann"})", false},
        {R"({"avatar": 5, "name": "Ann"})", false},
        {QStringLiteral(R"({"avatar": "%1-gone", "name": "Ann"})").arg(file), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part.toStdString());
        Drawn drawn(c.part.toUtf8().constData(), makeAvatar, pictures,
                    [](CardContext& context) { context.canRead = [](const QString&) { return true; }; });
        const bool image = !findAll(drawn.inspector.root(), [](const Element& e) { return e.as<Image>(); }).empty();
        EXPECT_EQ(image, c.picture);
        // Picture and initials exclude each other: exactly one of them is shown in each case.
        EXPECT_EQ(drawn.texts().contains("A"), !c.picture);
    }
}

TEST(AvatarPart, IsOneElementLabelledWithTheName)
{
    // A numeric name is read as text, and the label holds all of it, "42", where the disc shows
    // only "4".
    Drawn drawn(R"({"avatar": "", "name": 42})", makeAvatar);
    const auto labels = PartDrawing::modifiers<mod::AccessibilityLabel>(drawn.inspector.root());
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front()->label, "42");
    // The dispatch draws the kind itself, no longer the not-built marker.
    Drawn dispatched(R"({"avatar": "", "name": "Ann"})", [](const JSONObject& part, const CardContext& context) {
        return PartView{JSONValue(part), context}.body();
    });
    EXPECT_TRUE(dispatched.inspector.notBuilt().isEmpty());
    EXPECT_EQ(dispatched.texts(), QStringList{"A"});
}

} // namespace
} // namespace merrowby
