/*
 * Follows an app's document to the colours of its status label and card. AppLook picks the accent,
 * from the document or else from a hash of the id, and the poster look of the card being shown,
 * for which it consults the open screens in CardStacks. StatusColours gives the fill and text of
 * the label's pill, or nothing when the app has none or its id is in PlainStatus. PlainStatus
 * keeps that set of ids in a settings file, and PlainStatusToggle flips one app's entry.
 */
#include "core/shell/CardStacks.h"
#include "core/shell/StatusColours.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using view::Color;
using view::Hue;

// style fills %1 and menubar %2, the reverse of the parameter order. Both go in one arg call, so a
// %1 inside either isn't replaced again. They must be valid JSON, as the parse result is
// dereferenced unchecked.
AppFace app(const QString& menubar, const QString& style = QStringLiteral("{}"),
            const QString& id = QStringLiteral("tea"))
{
    AppFace face;
    face.id = id;
    face.valid = true;
    face.document = *JSONValue::parse(
        QStringLiteral(R"({"style": %1, "views": {"menubar": %2}, "cards": [{"id": "main", "body": []}]})")
            .arg(style, menubar));
    return face;
}

TEST(AppLookTest, DefaultAccentByHash)
{
    const struct {
        QString id;
        Hue hue;
    } cases[] = {
        {QString(), Hue::Indigo},
        {QStringLiteral("a"), Hue::Orange},
        {QStringLiteral("timer"), Hue::Blue},
        {QStringLiteral("pomodoro"), Hue::Teal},
        {QStringLiteral("café"), Hue::Purple},
        {QStringLiteral("weather"), Hue::Green},
        {QString(40, u'x'), Hue::Red},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(AppLook::defaultAccent(c.id), Color::hue(c.hue));
    }
    // The hash runs over UTF-8 bytes in 32 bits, with é counted as 195 and 169. After "caf" it is
    // 193488111; times 33 plus 195 wraps to 2090140562, and times 33 plus 169 wraps to 255161979.
    // Reading the bytes as signed would give another number.
    EXPECT_EQ(AppLook::djb2(QStringLiteral("café").toUtf8()), 255161979u);
    EXPECT_EQ(AppLook::djb2("weather"), 3200749397u);
    EXPECT_EQ(
        AppLook::accent(QStringLiteral("a"), *JSONValue::parse(QStringLiteral(R"({"style": {"accent": "#112233"}})"))),
        Color::rgb8(0x11, 0x22, 0x33));
}

TEST(AppLookTest, StatusAccent)
{
    EXPECT_EQ(AppLook::statusAccent(app(R"({"label": "Brewing", "label_tone": "accent"})", R"({"accent": "#112233"})")),
              Color::rgb8(0x11, 0x22, 0x33));
    EXPECT_EQ(AppLook::statusAccent(app(R"({"label": "Brewing", "label_tone": "accent"})")),
              AppLook::defaultAccent("tea"));
    for (const char* tone : {"good", "warn", "bad", "neutral"}) {
        SCOPED_TRACE(tone);
        EXPECT_FALSE(AppLook::statusAccent(app(QStringLiteral(R"({"label": "x", "label_tone": "%1"})").arg(tone))));
    }
    // An app marked as not valid gives no accent, and neither does a tone without a label to
    // colour.
    AppFace invalid = app(R"({"label": "Brewing", "label_tone": "accent"})");
    invalid.valid = false;
    EXPECT_FALSE(AppLook::statusAccent(invalid));
    EXPECT_FALSE(AppLook::statusAccent(app(R"({"label_tone": "accent"})")));
}

TEST(AppLookTest, PosterLook)
{
    AppFace poster = app(R"({"label": "x"})", R"({"accent": "#112233"})");
    // Replacing the document also drops the accent that app() put in it, so the accent fill below
    // has no colour to resolve to and stays Color::accent().
    poster.document = *JSONValue::parse(QStringLiteral(R"({"cards": [
        {"id": "main", "style": {"look": "poster", "fill": "accent"}},
        {"id": "plain"},
        {"id": "detail", "params": {}, "style": {"look": "poster", "fill": "red"}}]})"));
    CardStacks stacks;
    ASSERT_TRUE(AppLook::posterLook(poster, QStringLiteral("main"), stacks));
    EXPECT_EQ(AppLook::posterLook(poster, QStringLiteral("main"), stacks)->fill, Color::accent()); // no default accent
    EXPECT_FALSE(AppLook::posterLook(poster, QStringLiteral("plain"), stacks));

    // The screen on top of the app's stack wins over the card named in the call: plain has no
    // poster, but the open detail does.
    stacks.open(CardScreen{QUuid::createUuid(), QStringLiteral("detail"), {}}, poster.id);
    EXPECT_EQ(AppLook::posterLook(poster, QStringLiteral("plain"), stacks)->style.fill, "red");
    AppFace preview = poster;
    // Without a store the open screens are ignored, so plain is judged by itself.
    preview.hasStore = false;
    EXPECT_FALSE(AppLook::posterLook(preview, QStringLiteral("plain"), stacks));
    stacks.open(CardScreen{QUuid::createUuid(), QStringLiteral("gone"), {}}, poster.id);
    EXPECT_TRUE(AppLook::posterLook(poster, QStringLiteral("main"), stacks)); // falls back to the given card

    // Each flag is set alone on a fresh copy, so one flag is enough to withhold the poster.
    for (bool AppFace::*flag :
         {&AppFace::changedOutside, &AppFace::changedFiles, &AppFace::needsSetup, &AppFace::needsSignIn}) {
        AppFace held = poster;
        held.*flag = true;
        EXPECT_FALSE(AppLook::posterLook(held, QStringLiteral("main"), stacks));
    }
}

TEST(AppLookTest, PosterLookWithoutACardNamedSkipsCardsThatTakeParameters)
{
    AppFace face = app(R"({"label": "x"})");
    face.document = *JSONValue::parse(QStringLiteral(R"({"cards": [
        {"id": "detail", "params": {}, "style": {"look": "poster", "fill": "red"}},
        {"id": "main", "style": {"look": "poster", "fill": "blue"}}]})"));
    CardStacks stacks;
    // No id and an unknown id are treated alike: detail comes first but takes params, so main is
    // chosen.
    for (const std::optional<QString>& id :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("nope"))}) {
        const std::optional<PosterLook> look = AppLook::posterLook(face, id, stacks);
        ASSERT_TRUE(look);
        EXPECT_EQ(look->style.fill, "blue");
    }
    // When every card takes parameters, the first is the one shown.
    face.document = *JSONValue::parse(
        QStringLiteral(R"({"cards": [{"id": "detail", "params": {}, "style": {"look": "poster", "fill": "red"}}]})"));
    const std::optional<PosterLook> only = AppLook::posterLook(face, std::nullopt, stacks);
    ASSERT_TRUE(only);
    EXPECT_EQ(only->style.fill, "red");
}

TEST(StatusColoursTest, ToneAndNamedColours)
{
    EXPECT_EQ(toneColour(QStringLiteral("good")), Color::hue(Hue::Green));
    EXPECT_EQ(toneColour(QStringLiteral("accent")), Color::accent());
    EXPECT_EQ(toneColour(QStringLiteral("neutral")), Color::secondary());
    EXPECT_FALSE(toneColour(QStringLiteral("Good")));
    EXPECT_FALSE(toneColour(std::nullopt));

    const Color accent = Color::rgb8(1, 2, 3);
    // Unlike toneColour, which gives nothing for an unknown name, colour falls back to gray, as
    // for Red with a capital. neutral differs too: gray here, secondary there.
    const struct {
        const char* name;
        Color colour;
    } cases[] = {
        {"white", Color::white()},
        {"black", Color::black()},
        {"bad", Color::hue(Hue::Red)},
        {"warn", Color::hue(Hue::Orange)},
        {"good", Color::hue(Hue::Green)},
        {"mint", Color::hue(Hue::Mint)},
        {"accent", accent},
        {"neutral", Color::hue(Hue::Gray)},
        {"Red", Color::hue(Hue::Gray)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StatusColours::colour(QString::fromLatin1(c.name), accent), c.colour);
    }
}

TEST(StatusColoursTest, PillColoursAndPlainStatus)
{
    QTemporaryDir dir;
    // The path is kept because later lines open the same file again to see what was written.
    const QString settings = dir.filePath("Merrowby.conf");
    PlainStatus plain(settings);
    EXPECT_TRUE(plain.ids().isEmpty());

    // An accent of luminance just above 0.6 takes black text, white text otherwise.
    const auto accentPill = [&](const char* accent, const char* text) {
        return StatusColours::of(
            app(QStringLiteral(R"({"label": "x", "label_fill": "accent", "label_text": "%1"})").arg(text),
                QStringLiteral(R"({"accent": "%1"})").arg(accent)),
            plain);
    };
    // Here white and black give way to the fill's luminance: white on #DDDDDD becomes black and
    // black on #333333 becomes white, while red stays red.
    EXPECT_EQ(accentPill("#DDDDDD", "white")->text, Color::black());
    EXPECT_EQ(accentPill("#333333", "black")->text, Color::white());
    EXPECT_EQ(accentPill("#DDDDDD", "red")->text, Color::hue(Hue::Red));
    EXPECT_EQ(accentPill("#DDDDDD", "red")->fill, Color::rgb8(0xDD, 0xDD, 0xDD));
    // #CBCBCB has luminance 0.597, #CCCCCC 0.604.
    EXPECT_EQ(accentPill("#CBCBCB", "white")->text, Color::white());
    EXPECT_EQ(accentPill("#CCCCCC", "white")->text, Color::black());

    const AppFace green = app(R"({"label": "x", "label_fill": "green"})");
    EXPECT_EQ(StatusColours::of(green, plain), (StatusColours{Color::hue(Hue::Green), Color::white()}));
    EXPECT_FALSE(StatusColours::of(app(R"({"label": "x", "label_fill": "none"})"), plain));
    EXPECT_FALSE(StatusColours::of(app(R"({"label": "x"})"), plain));
    AppFace invalid = green;
    invalid.valid = false;
    EXPECT_FALSE(StatusColours::of(invalid, plain));

    int changes = 0;
    const Subscription watching = plain.subscribe([&] { ++changes; });
    // The second call changes nothing and tells nobody, so three calls make two changes.
    plain.set(QStringLiteral("tea"), true);
    plain.set(QStringLiteral("tea"), true);
    plain.set(QStringLiteral("abc"), true);
    EXPECT_EQ(changes, 2);
    // tea is the id app() gives by default, so green has lost its pill.
    EXPECT_FALSE(StatusColours::of(green, plain));
    // The ids are stored sorted, abc before tea though tea was set first; the order of a QSet
    // alone wouldn't guarantee that.
    EXPECT_EQ(QSettings(settings, QSettings::IniFormat).value("plainStatus").toStringList(),
              (QStringList{"abc", "tea"}));
    EXPECT_EQ(PlainStatus(settings).ids(), (QSet<QString>{"abc", "tea"}));
    plain.set(QStringLiteral("tea"), false);
    EXPECT_TRUE(StatusColours::of(green, plain));
    EXPECT_EQ(PlainStatus(settings).ids(), QSet<QString>{"abc"}); // a list of one reads back as a list
    plain.set(QStringLiteral("abc"), false);
    EXPECT_TRUE(PlainStatus(settings).ids().isEmpty());
}

TEST(StatusColoursTest, PlainStatusToggle)
{
    QTemporaryDir dir;
    PlainStatus plain(dir.filePath("Merrowby.conf"));
    const AppFace green = app(R"({"label": "x", "label_fill": "green"})");
    view::Inspector toggle(PlainStatusToggle{green}.body(plain));
    EXPECT_EQ(toggle.texts(), QStringList{"Plain Status"});
    ASSERT_TRUE(toggle.press(QStringLiteral("Plain Status")));
    EXPECT_TRUE(plain.contains("tea"));
    // The toggle must stay while the status is plain, when StatusColours::of gives nothing for
    // green; otherwise the choice couldn't be undone here.
    view::Inspector on(PlainStatusToggle{green}.body(plain));
    ASSERT_TRUE(on.press(QStringLiteral("Plain Status")));
    EXPECT_FALSE(plain.contains("tea"));

    // An app without label_fill has no pill to turn plain, so nothing is drawn.
    view::Inspector none(PlainStatusToggle{app(R"({"label": "x"})")}.body(plain));
    EXPECT_TRUE(none.texts().isEmpty());
}

} // namespace
} // namespace merrowby
