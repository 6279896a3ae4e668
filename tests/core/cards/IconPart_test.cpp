// The icon part: a symbol, an emoji or an installed application's icon, its size and colour.
// Application icons come from desktop entries in a private data folder with hicolor icons.

#include "core/cards/AppIcons.h"
#include "core/cards/Design.h"
#include "core/cards/IconPart_p.h"
#include "core/cards/PartView.h"
#include "core/view/Inspect.h"
#include "tests/core/cards/PartDrawing.h"
#include "tests/core/pictures/TestPictures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;

// Goes through PartView and not straight to IconPart, so the choice of part by its "icon" key is
// tested as well. The colour scheme travels in the environment because a hue is inked differently
// in light and dark.
Drawn drawIcon(const char* part, view::ColorScheme scheme = view::ColorScheme::Light, JSONObject roots = {})
{
    view::Environment env;
    env.colorScheme = scheme;
    return Drawn(
        part,
        [](const JSONObject& object, const CardContext& context) {
            return PartView{object, context}.body();
        },
        std::move(roots), {}, env);
}

// The first element of a kind in tree order, or null. It points into the drawn tree, so the Drawn
// has to outlive it.
const view::Element* firstOf(const view::Element& root, view::Kind kind)
{
    const auto found = view::findAll(root, [kind](const view::Element& e) { return e.kind() == kind; });
    return found.empty() ? nullptr : found.front();
}

// Plain copies of what a test compares, so a Glyph stays usable after the drawing it came from,
// often a temporary, is gone.
struct Glyph {
    QString name;
    view::Rgba color;
    view::Font font;
};

Glyph glyphOf(const Drawn& drawn)
{
    const view::Element* element = firstOf(drawn.inspector.root(), view::Kind::Symbol);
    // ASSERT_NE returns without a value and can't be used in a function that returns one, hence
    // the check and the early return.
    EXPECT_NE(element, nullptr);
    if (!element)
        return {};
    const view::Symbol& symbol = *element->as<view::Symbol>();
    // A symbol without its own colour takes the foreground around it. Both are resolved in the
    // element's environment, so the result is the colour as shown.
    return {symbol.name, symbol.color.value_or(element->env->foreground).resolve(*element->env), element->env->font};
}

TEST(IconPart, SymbolsTheirFallbackAndColours)
{
    using view::Color;
    using view::ColorScheme;
    const Color red = Color::hue(view::Hue::Red);
    // A name that no symbol has becomes a secondary circle. A hue stays pure in the dark scheme
    // and is mixed with black in the light one, which is why red appears twice. Where a hue and a
    // tone are both given, the hue wins: blue with "bad" stays blue.
    const struct {
        const char* part;
        ColorScheme scheme;
        QString symbol;
        Color color;
    } cases[] = {
        {R"({"icon": "star.fill"})", ColorScheme::Light, "star.fill", Color::primary()},
        {R"({"icon": null})", ColorScheme::Light, "circle", Color::secondary()},
        {R"({"icon": "no.such.symbol"})", ColorScheme::Light, "circle", Color::secondary()},
        {R"({"icon": "x"})", ColorScheme::Light, "circle", Color::secondary()},
        // Two emoji are two characters: a symbol name, and no symbol has it.
        {R"({"icon": "😀😀"})", ColorScheme::Light, "circle", Color::secondary()},
        {R"({"icon": "arrow.up.right", "hue": "red"})", ColorScheme::Dark, "arrow.up.right", red},
        {R"({"icon": "arrow.up.right", "hue": "red"})", ColorScheme::Light, "arrow.up.right",
         red.mix(Color::black(), IconPart::hueBlack)},
        {R"({"icon": "star", "hue": "blue", "tone": "bad"})", ColorScheme::Dark, "star", Color::hue(view::Hue::Blue)},
        {R"({"icon": "nope", "hue": "RED"})", ColorScheme::Dark, "circle", Color::secondary()},
        // The text "true" is no app flag: the symbol form.
        {R"({"icon": "star", "app": "true"})", ColorScheme::Light, "star", Color::primary()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const Glyph glyph = glyphOf(drawIcon(c.part, c.scheme));
        EXPECT_EQ(glyph.name, c.symbol);
        // Compared after resolving, since primary and secondary are different colours in each
        // scheme.
        EXPECT_EQ(glyph.color, c.color.resolve(c.scheme));
    }
    // A tone applies when the hue names no colour, and it is the tone's ink.
    const Glyph good = glyphOf(drawIcon(R"({"icon": "star", "hue": "nope", "tone": "good"})", ColorScheme::Dark));
    EXPECT_EQ(good.color,
              Design::toneInk(QStringLiteral("good"), std::nullopt, ColorScheme::Dark)->resolve(ColorScheme::Dark));
}

TEST(IconPart, EmojiAreDrawnAsTextWithoutColour)
{
    // Each icon here is one character to the reader, but the heart, the flag and the thumb are
    // made of two code points. Counting code points would take them for symbol names and draw the
    // circle.
    for (const char* part : {R"({"icon": "😀", "hue": "red"})", R"({"icon": "❤️", "tone": "bad"})",
                             R"({"icon": "🇩🇪"})", R"({"icon": "👍🏽"})"}) {
        SCOPED_TRACE(part);
        const Drawn drawn = drawIcon(part);
        EXPECT_TRUE(drawn.inspector.symbols().isEmpty());
        ASSERT_EQ(drawn.texts().size(), 1);
        EXPECT_FALSE(drawn.inspector.root().as<view::Text>() && drawn.inspector.root().as<view::Text>()->color);
    }
}

TEST(IconPart, SizeWords)
{
    // The largest word also changes the weight to semibold, so both are checked.
    const Glyph largest = glyphOf(drawIcon(R"({"icon": "star", "size": "xxl"})"));
    EXPECT_EQ(largest.font.size, IconPart::largestSize);
    EXPECT_EQ(largest.font.weight, view::Weight::semibold);
    const Glyph body = glyphOf(drawIcon(R"({"icon": "star"})"));
    // A size word in capitals is no size word: the body size.
    EXPECT_EQ(glyphOf(drawIcon(R"({"icon": "star", "size": "XXL"})")).font.size, body.font.size);
    // The size may be a binding: "$s" is looked up in the roots and gives "xl", 20 points.
    EXPECT_EQ(glyphOf(drawIcon(R"({"icon": "star", "size": "$s"})", view::ColorScheme::Light,
                               JSONObject{{"s", JSONValue(QStringLiteral("xl"))}}))
                  .font.size,
              20);
    EXPECT_EQ(glyphOf(drawIcon(R"({"icon": "star", "size": "l"})")).font.size, 15);
}

TEST(AppIcons, WhatCountsAsAnAppID)
{
    // An ID needs a dot and starts with an ASCII letter or digit, after which letters, digits,
    // hyphens and dots may follow. Nothing has to come after the dot, so "a." passes.
    for (const char* id : {"org.example.Editor", "com.example-co.app2", "9.a", "a."})
        EXPECT_TRUE(AppIcons::isAppID(QString::fromUtf8(id))) << id;
    // The last one ends in a newline, which a Perl-style pattern closed with "$" would let
    // through.
    for (const char* id : {"", "editor", "org.example Editor", "-org.example", ".org.example", "../etc/passwd",
                           "org/example.app", "org.exämple.app", "org.example_app", "org.example.app\n"})
        EXPECT_FALSE(AppIcons::isAppID(QString::fromUtf8(id))) << id;
    // With its first two characters this one is 255 long, the longest accepted; the next has 256.
    EXPECT_TRUE(AppIcons::isAppID(QStringLiteral("a.") + QString(253, u'b')));
    EXPECT_FALSE(AppIcons::isAppID(QStringLiteral("a.") + QString(254, u'b')));
    // Picture sides have their own scale, apart from the glyph sizes. It has no entry for "xxl",
    // which gets the same 17 as no size word at all.
    const struct {
        std::optional<QString> size;
        double side;
    } sides[] = {{"xs", 12}, {"s", 14}, {"m", 17}, {"l", 22}, {"xl", 28}, {"xxl", 17}, {std::nullopt, 17}};
    for (const auto& s : sides)
        EXPECT_EQ(AppIcons::side(s.size), s.side);
}

// A data folder of its own: XDG_DATA_HOME and XDG_DATA_DIRS point into it while the test runs.
class AppIconFolder : public ::testing::Test {
protected:
    // The old values are saved before they are overwritten. The cache is emptied last, so look-ups
    // remembered from an earlier test can't answer for this folder.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedHome = qgetenv("XDG_DATA_HOME");
        savedDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/home")).toUtf8());
        qputenv("XDG_DATA_DIRS", (dir.path() + QStringLiteral("/share")).toUtf8());
        AppIcons::forget();
    }
    void TearDown() override
    {
        // A variable that was unset comes back empty, which the XDG base directory rules treat the
        // same way.
        qputenv("XDG_DATA_HOME", savedHome);
        qputenv("XDG_DATA_DIRS", savedDirs);
        // Pictures found in the folder must not outlive it in the cache.
        AppIcons::forget();
    }
    // The path is relative to the test's folder, and missing parent folders are made first. A
    // failed open is reported but leaves only this helper, not the test. The file is flushed and
    // closed when it goes out of scope.
    void write(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = dir.path() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Writes a small desktop entry below "share", or below "home" for the user's own. The
    // translated Icon[de] line stands before the plain one as a trap: a reader that took it would
    // look for an icon named "wrong".
    void entry(const QString& id, const QString& icon, const QString& root = QStringLiteral("share")) const
    {
        write(root + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Editor\nIcon[de]=wrong\nIcon=%1\nExec=true\n")
                  .arg(icon)
                  .toUtf8());
    }
    // Removes the folder and its contents when the fixture is destroyed, after TearDown.
    QTemporaryDir dir;
    QByteArray savedHome, savedDirs;
};

TEST_F(AppIconFolder, IconsFromDesktopEntriesAndHicolor)
{
    // The files are laid down before the first look-up, because a miss is remembered for a while.
    // Each entry takes another route: an icon name found in hicolor, an absolute path, a name
    // found in pixmaps, and a name with no file. The two editor icons differ in colour as well as
    // size, so the pixel shows which one was read.
    entry(QStringLiteral("org.example.Editor"), QStringLiteral("editor"));
    write(QStringLiteral("share/icons/hicolor/48x48/apps/editor.png"), TestPictures::png(48, 48, Qt::blue));
    write(QStringLiteral("share/icons/hicolor/16x16/apps/editor.png"), TestPictures::png(16, 16, Qt::red));
    // The user's own folder comes first.
    entry(QStringLiteral("org.example.Mine"), dir.path() + QStringLiteral("/mine.png"), QStringLiteral("home"));
    write(QStringLiteral("mine.png"), TestPictures::png(20, 10, Qt::green));
    entry(QStringLiteral("org.example.Pixmap"), QStringLiteral("pix"));
    write(QStringLiteral("share/pixmaps/pix.png"), TestPictures::png(32, 32));
    entry(QStringLiteral("org.example.Blank"), QStringLiteral("missing"));

    const auto editor = AppIcons::image(QStringLiteral("org.example.Editor"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->image().size(), QSize(48, 48)); // the largest size there is
    EXPECT_EQ(editor->image().pixelColor(0, 0), QColor(Qt::blue));
    const auto mine = AppIcons::image(QStringLiteral("org.example.Mine"));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->image().size(), QSize(20, 10));
    EXPECT_TRUE(AppIcons::image(QStringLiteral("org.example.Pixmap")));
    EXPECT_FALSE(AppIcons::image(QStringLiteral("org.example.Blank")));
    EXPECT_FALSE(AppIcons::image(QStringLiteral("org.example.Absent")));

    // The part draws it in a square of the size word's side, hidden from accessibility.
    const struct {
        // For a picture "xxl" means 17, the same as "m". The last case binds the ID, which the
        // roots supply.
        const char* part;
        double side;
    } cases[] = {
        {R"({"icon": "org.example.Editor", "app": true, "size": "l"})", 22},
        {R"({"icon": "org.example.Editor", "app": true, "size": "xxl"})", 17},
        {R"({"icon": "org.example.Editor", "app": true, "size": "m"})", 17},
        {R"({"icon": "$id", "app": true, "size": "xl"})", 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const Drawn drawn = drawIcon(c.part, view::ColorScheme::Light,
                                     JSONObject{{"id", JSONValue(QStringLiteral("org.example.Editor"))}});
        EXPECT_TRUE(drawn.inspector.symbols().isEmpty());
        const view::Element* picture = firstOf(drawn.inspector.root(), view::Kind::Image);
        ASSERT_NE(picture, nullptr);
        // The same picture object as before, not an equal one: the look-up hands out what it kept.
        EXPECT_EQ(picture->as<view::Image>()->picture, editor);
        const auto frames = PartDrawing::modifiers<view::Frame>(drawn.inspector.root());
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back()->width, c.side);
        EXPECT_EQ(frames.back()->height, c.side);
    }
    // No application, no desktop entry, or no icon: the dashed placeholder, secondary.
    for (const char* part :
         {R"({"icon": "org.example.Absent", "app": true})", R"({"icon": "editor", "app": true})",
          R"({"icon": "org.example.Blank", "app": true, "hue": "red"})", R"({"icon": null, "app": true})"}) {
        // "editor" has an icon file but no dot, so it is no application ID. The one with a hue
        // comes out secondary all the same.
        SCOPED_TRACE(part);
        const Glyph glyph = glyphOf(drawIcon(part));
        EXPECT_EQ(glyph.name, QStringLiteral("app.dashed"));
        EXPECT_EQ(glyph.color, view::Color::secondary().resolve(view::ColorScheme::Light));
    }
    // The placeholder takes the symbol font of the size word, "xxl" being the 56-point glyph.
    const struct {
        // A missing application takes its size from the fonts, not from the picture sides: "l"
        // gives 15 here where a picture gets 22.
        const char* part;
        double size;
        int weight;
    } placeholders[] = {
        {R"({"icon": "org.example.Absent", "app": true, "size": "xxl"})", IconPart::largestSize,
         view::Weight::semibold},
        {R"({"icon": "org.example.Absent", "app": true, "size": "l"})", 15, view::Weight::regular},
    };
    for (const auto& c : placeholders) {
        SCOPED_TRACE(c.part);
        const Glyph glyph = glyphOf(drawIcon(c.part));
        EXPECT_EQ(glyph.name, QStringLiteral("app.dashed"));
        EXPECT_EQ(glyph.font.size, c.size);
        EXPECT_EQ(glyph.font.weight, c.weight);
    }
}

// An id is checked before it names a file: one that climbs out of the applications folder finds
// nothing, though the entry it points at is there.
TEST_F(AppIconFolder, AnIDNeverLeavesTheApplicationsFolder)
{
    entry(QStringLiteral("org.example.Editor"), QStringLiteral("editor"));
    write(QStringLiteral("share/icons/hicolor/48x48/apps/editor.png"), TestPictures::png(48, 48));
    // These two entries really exist, one above the applications folder and one in a folder below
    // it, so a miss can't be put down to a missing file.
    write(QStringLiteral("share/outside.desktop"), "[Desktop Entry]\nIcon=editor\n");
    write(QStringLiteral("share/applications/sub/inner.desktop"), "[Desktop Entry]\nIcon=editor\n");
    // Shows first that the icon itself can be found. The misses that follow then come from the IDs
    // alone.
    ASSERT_TRUE(AppIcons::image(QStringLiteral("org.example.Editor")));
    // As plain paths, the first two would reach the entries written above, and
    // "./org.example.Editor" the valid one.
    for (const char* id : {"../outside", "sub/inner", "./org.example.Editor", "org.example.Editor/"})
        EXPECT_FALSE(AppIcons::image(QString::fromUtf8(id))) << id;
    // An icon name is a name, not a path into another folder.
    entry(QStringLiteral("org.example.Climb"), QStringLiteral("../../../../share/icons/hicolor/48x48/apps/editor"));
    EXPECT_FALSE(AppIcons::image(QStringLiteral("org.example.Climb")));
}

TEST_F(AppIconFolder, AFailedLookUpWaitsFiveMinutes)
{
    const QString id = QStringLiteral("org.example.Later");
    // The time is passed in as seconds, so the test can step over the wait without sleeping. This
    // miss starts it at 1000.
    EXPECT_FALSE(AppIcons::imageAt(id, 1000));
    // Installed just after: not looked for again until the wait is over.
    entry(id, QStringLiteral("later"));
    write(QStringLiteral("share/icons/hicolor/32x32/apps/later.png"), TestPictures::png(32, 32));
    // One second short of the wait, the miss still stands although the icon is now there. Asking
    // doesn't start the wait anew, or the next look-up would fail too.
    EXPECT_FALSE(AppIcons::imageAt(id, 1000 + AppIcons::retrySeconds - 1));
    const auto found = AppIcons::imageAt(id, 1000 + AppIcons::retrySeconds);
    ASSERT_TRUE(found);
    // Found once, kept: the file going away changes nothing.
    QFile::remove(dir.path() + QStringLiteral("/share/icons/hicolor/32x32/apps/later.png"));
    // A fresh look-up would find no file by now, so the same picture can only come from the cache.
    EXPECT_EQ(AppIcons::imageAt(id, 5000), found);
}

} // namespace
} // namespace merrowby
