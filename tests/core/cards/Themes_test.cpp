#include "core/cards/Themes.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

const QString needs =
    QStringLiteral(".json needs name, appearance (light or dark), background, surface, text and accent");

QByteArray file(const QString& background, const QString& surface, const QString& text, const QString& accent,
                const QString& appearance = QStringLiteral("dark"), const QString& extra = {})
{
    return QStringLiteral(R"({"name": "Mine", "appearance": "%1", "background": "%2", "surface": "%3",
                              "text": "%4", "accent": "%5"%6})")
        .arg(appearance, background, surface, text, accent, extra)
        .toUtf8();
}

QString refusal(const QByteArray& bytes, const QString& id = QStringLiteral("mine"))
{
    const Result<Theme> theme = Themes::parse(bytes, id);
    return theme ? QString() : theme.error();
}

TEST(ThemesTest, ColourTexts)
{
    const struct {
        const char* text;
        std::optional<view::Rgba> rgba;
    } cases[] = {
        {"#fff", view::Rgba{1, 1, 1, 1}},
        {"#FFF", view::Rgba{1, 1, 1, 1}},
        {"#FF8800", view::Rgba{1, 136 / 255.0, 0, 1}},
        {"#FFFFFF80", view::Rgba{1, 1, 1, 128 / 255.0}},
        {"#00000000", view::Rgba{0, 0, 0, 0}},
        {"#FFFF", std::nullopt},
        {"FFFFFF", std::nullopt},
        {" #FFFFFF", std::nullopt},
        {"#GGGGGG", std::nullopt},
        {"#", std::nullopt},
        {"#FFFFFFF", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Themes::rgba(QString::fromLatin1(c.text)), c.rgba);
        EXPECT_EQ(Themes::color(QString::fromLatin1(c.text)).has_value(), c.rgba.has_value());
    }
}

TEST(ThemesTest, ContrastVectors)
{
    const auto lum = [](const char* text) { return view::relativeLuminance(*Themes::rgba(QString::fromLatin1(text))); };
    EXPECT_DOUBLE_EQ(view::contrastRatio(lum("#FFFFFF"), lum("#000000")), 21);
    EXPECT_NEAR(view::contrastRatio(lum("#777777"), lum("#000000")), 4.69, 0.01);
    EXPECT_NEAR(view::contrastRatio(1, lum("#2F6FEB")), 4.57, 0.01);
}

TEST(ThemesTest, BuiltInThemesAndFind)
{
    const std::vector<Theme>& themes = Themes::builtIn();
    ASSERT_EQ(themes.size(), 14u);
    EXPECT_EQ(themes.front().id, "midnight");
    EXPECT_EQ(themes.back().id, "sky");
    for (const Theme& theme : themes) {
        SCOPED_TRACE(theme.id.toStdString());
        // Each would pass as a file of its own under another name.
        const QStringList beam{theme.beamHead, theme.beamTail};
        const QByteArray bytes =
            file(theme.background, theme.surface, theme.text, theme.accent, Theme::appearanceText(theme.appearance),
                 QStringLiteral(R"(, "beam": ["%1", "%2"])").arg(theme.beamHead, theme.beamTail));
        EXPECT_EQ(refusal(bytes), QString());
        EXPECT_EQ(refusal(bytes, theme.id), theme.id + ".json has the name of a built-in theme: rename the file");
    }
    const Theme& ember = themes[3];
    EXPECT_EQ(ember.beamHead, "#FFB25E");
    EXPECT_EQ(ember.beamTail, "#FF6A1F");
    EXPECT_EQ(ember.accentColor.resolve(view::ColorScheme::Light), (view::Rgba{1, 0x8A / 255.0, 0x3D / 255.0, 1}));

    Theme mine(QStringLiteral("midnight"), QStringLiteral("Mine"), Theme::Appearance::Light, "#FFFFFF", "#FFFFFF",
               "#000000", "#2F6FEB");
    EXPECT_EQ(Themes::find(QStringLiteral("midnight"), {mine})->name, "Midnight");
    mine.id = QStringLiteral("mine");
    EXPECT_EQ(Themes::find(QStringLiteral("mine"), {mine}), mine);
    EXPECT_FALSE(Themes::find(Themes::system, {mine}));
    EXPECT_FALSE(Themes::find(QStringLiteral("Midnight"), {mine}));
}

TEST(ThemesTest, InitFallbacksAndBeam)
{
    const Theme bad(QStringLiteral("x"), QStringLiteral("X"), Theme::Appearance::Dark, "nope", "nope", "nope", "nope",
                    QStringList{});
    EXPECT_EQ(bad.backgroundColor, view::Color::clear());
    EXPECT_EQ(bad.surfaceColor, view::Color::clear());
    EXPECT_EQ(bad.textColor, view::Color::primary());
    EXPECT_EQ(bad.accentColor, view::Color::accent());
    EXPECT_EQ(bad.beamHead, "nope");
    const Theme three(QStringLiteral("x"), QStringLiteral("X"), Theme::Appearance::Dark, "#000", "#000", "#FFF", "#F00",
                      QStringList{"#111", "#222", "#333"});
    EXPECT_EQ(three.beamHead, "#111");
    EXPECT_EQ(three.beamTail, "#333");
}

TEST(ThemesTest, ParseReadsAFile)
{
    const Result<Theme> theme = Themes::parse(file("#000000", "#FFFFFF00", "#FFFFFF", "#2F6FEB", "dark",
                                                   QStringLiteral(R"(, "beam": ["#FF8A3D"], "other": 1)")),
                                              QStringLiteral("Midnight"));
    ASSERT_TRUE(theme) << theme.error().toStdString();
    EXPECT_EQ(theme->id, "Midnight");
    EXPECT_EQ(theme->name, "Mine");
    EXPECT_EQ(theme->surface, "#FFFFFF00");
    EXPECT_EQ(theme->beamHead, "#FF8A3D");
    EXPECT_EQ(theme->beamTail, "#FF8A3D");

    const Result<Theme> plain = Themes::parse(file("#000", "#0000", "#fff", "#2f6feb"), QStringLiteral("p"));
    EXPECT_FALSE(plain); // "#0000" is not a colour
    const Result<Theme> noBeam =
        Themes::parse(file("#000", "#00000000", "#fff", "#2f6feb", "dark", R"(, "beam": null)"), QStringLiteral("p"));
    ASSERT_TRUE(noBeam);
    EXPECT_EQ(noBeam->beamHead, "#2f6feb");
    EXPECT_EQ(noBeam->text, "#fff"); // as written
}

TEST(ThemesTest, ParseRefusals)
{
    const QString ok = QStringLiteral(R"("name": "n", "appearance": "dark", "background": "#000000",
                                         "surface": "#FFFFFF00", "text": "#FFFFFF")");
    const struct {
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"{" + ok.toUtf8() + "}", "mine" + needs + ": accent is missing"},
        {R"({"name": "n", "appearance": "Dark"})", "mine" + needs + ": check appearance"},
        {R"({"name": 3})", "mine" + needs + ": check name"},
        {R"({"name": null})", "mine" + needs + ": check name"},
        {"not json", "mine" + needs + ": check that it's valid JSON"},
        {"[1]", "mine" + needs + ": check that it's valid JSON"},
        {"{" + ok.toUtf8() + R"(, "accent": "#2F6FEB", "beam": "#FFF"})", "mine" + needs + ": check beam"},
        {"{" + ok.toUtf8() + R"(, "accent": "#2F6FEB", "beam": ["#FFF", 2]})", "mine" + needs + ": check Index 1"},
        {file("#000000", "#FFFFFF00", "#FFFFFF", "blue"),
         "mine.json: accent must be a colour like #1C1C1E or #FFFFFF14, not blue"},
        {file("black", "#FFFFFF00", "#FFFFFF", "blue"),
         "mine.json: background must be a colour like #1C1C1E or #FFFFFF14, not black"},
        {file("#000000", "#FFFFFF00", "#FFFFFFEE", "#2F6FEB"),
         "mine.json: text must be opaque (#RRGGBB), not #FFFFFFEE"},
        {file("#000000", "#FFFFFF00", "#FFFFFF", "#2F6FEB80"),
         "mine.json: accent must be opaque (#RRGGBB), not #2F6FEB80"},
        {file("#000000", "#FFFFFF00", "#777777", "#2F6FEB"),
         "mine.json: text needs more contrast against background and surface, or the windows can't be read"},
        {file("#000000", "#FFFFFF00", "#FFFFFF", "#FFFFFF"),
         "mine.json: accent is too pale for white button labels, not #FFFFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(refusal(c.bytes).toStdString(), c.message.toStdString());
    }
    const QString beamMessage = R"(mine.json: beam must be one or two opaque colours, like ["#FF8A3D", "#FFC46B"])";
    for (const char* beam : {R"([])", R"(["#111", "#222", "#333"])", R"(["#FF8A3D80"])", R"(["red"])"}) {
        SCOPED_TRACE(beam);
        EXPECT_EQ(
            refusal(file("#000000", "#FFFFFF00", "#FFFFFF", "#2F6FEB", "dark", QStringLiteral(", \"beam\": ") + beam))
                .toStdString(),
            beamMessage.toStdString());
    }
    EXPECT_EQ(refusal("anything", Themes::system), "system.json has the name of a built-in theme: rename the file");
}

TEST(ThemesTest, TranslucentBackgroundIsJudgedOverTheAppearancesBackdrop)
{
    // Black at 10 % over white is nearly white: white text can't be read on it in a light theme.
    const QByteArray dark = file("#0000001A", "#00000000", "#FFFFFF", "#2F6FEB", "dark");
    const QByteArray light = file("#0000001A", "#00000000", "#FFFFFF", "#2F6FEB", "light");
    EXPECT_EQ(refusal(dark), QString());
    EXPECT_EQ(refusal(light),
              "mine.json: text needs more contrast against background and surface, or the windows can't be read");
}

} // namespace
} // namespace merrowby
