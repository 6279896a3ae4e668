#include "core/cards/Design.h"
#include "core/cards/GaugePart_p.h"
#include "core/cards/Meters_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using namespace view;

View makeGauge(const JSONObject& part, const CardContext& context)
{
    return GaugePart{part, context}.body();
}

JSONObject roots()
{
    return {{"cpu", 0.42},
            {"text", "42"},
            {"hour", 13},
            {"nine", 9},
            {"hues", JSONValue(JSONArray{"red", "yellow", "green"})}};
}

QString accessibilityValue(const Element& root)
{
    const auto found = PartDrawing::modifiers<mod::AccessibilityValue>(root);
    return found.empty() ? QString("(none)") : found.front()->value;
}

QString accessibilityLabel(const Element& root)
{
    const auto found = PartDrawing::modifiers<mod::AccessibilityLabel>(root);
    return found.empty() ? QString("(none)") : found.front()->label;
}

// The marks of the part's one drawing at a width of 200 (its side for the round styles).
std::vector<Mark> marksOf(const Element& root, double width, double height)
{
    const std::vector<const Element*> found = findAll(root, [](const Element& e) { return e.kind() == Kind::Drawing; });
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? std::vector<Mark>() : found.front()->as<Drawing>()->draw(width, height, 0);
}

// What a gauge's drawing shows: "arc 0.42" (the filled share of the half circle, "arc" alone
// for the track only), "ticks 13/30" (lit of all), "line 0.5 [0.375-0.75]" (the dot's place and
// the bands, "line -" without a dot).
QString gaugeOf(const Element& root)
{
    const std::vector<Mark> marks = marksOf(root, 212, 212);
    if (marks.empty())
        return "none";
    if (marks.front().kind == Mark::Kind::Arc) {
        EXPECT_DOUBLE_EQ(marks.front().from, 0.75);
        EXPECT_DOUBLE_EQ(marks.front().to, 1.25);
        if (marks.size() == 1)
            return "arc";
        return QString("arc %1").arg((marks[1].to - 0.75) / 0.5);
    }
    if (marks.front().kind == Mark::Kind::Line) {
        int lit = 0;
        for (const Mark& m : marks)
            lit += m.paint.colors[0] == Meters::track() ? 0 : 1;
        return QString("ticks %1/%2").arg(lit).arg(marks.size());
    }
    // A line of 212 points: the dot travels 200.
    QString shown = "line ";
    const auto dot = std::find_if(marks.begin(), marks.end(), [](const Mark& m) { return m.width == 12; });
    shown += dot == marks.end() ? QString("-") : QString::number(dot->x / 200);
    for (auto m = marks.begin() + 1; m != marks.end() && m->width != 12; ++m)
        shown += QString(" [%1-%2]").arg((m->x - 4) / 200).arg((m->x - 4 + m->width - 4) / 200);
    return shown;
}

} // namespace

// Percent texts cut where ICU's locale data puts the sign: the expected texts are ICU's own
// (NumberFormat percent instances, read through PyICU), cut after their digits.
TEST(GaugePartTest, ValueTextsFollowTheLocale)
{
    const struct {
        const char* locale;
        JSONValue value;
        std::optional<QString> unit;
        double min, max;
        QString number, unit2;
    } cases[] = {
        {"en_US", 0.42, std::nullopt, 0, 1, "42", "%"},
        // A space before the sign stays with the sign; a narrow no-break space inside the number stays there.
        {"fr_FR", 0.42, std::nullopt, 0, 1, "42", QString::fromUtf16(u"\u00a0%")},
        {"fr_FR", 12.345, std::nullopt, 0, 1, QString::fromUtf16(u"1\u202f234"), QString::fromUtf16(u"\u00a0%")},
        {"de_DE", 12.345, std::nullopt, 0, 1, "1.234", QString::fromUtf16(u"\u00a0%")},
        // The sign first: the whole text is the number.
        {"tr_TR", 0.42, std::nullopt, 0, 1, "%42", ""},
        {"tr_TR", 12.345, std::nullopt, 0, 1, "%1.234", ""},
        // Other digits than ASCII are digits too.
        {"ar_SA", 0.42, std::nullopt, 0, 1, QString::fromUtf16(u"\u0664\u0662"), QString::fromUtf16(u"\u066a\u061c")},
        // A unit on the default range keeps the value a fraction shown in hundredths.
        {"en_US", 0.42, "%", 0, 1, "42", "%"},
        {"en_US", 0.42, "pts", 0, 1, "42", "pts"},
        {"en_US", 0.42, "", 0, 1, "42", ""},
        {"en_US", 50, "W", 0, 200, "50", "W"},
        {"en_US", 7.5, std::nullopt, 0, 10, "7.5", ""},
        {"en_US", 7, std::nullopt, 0, 10, "7", ""},
        {"en_US", 7.46, std::nullopt, 0, 10, "7.5", ""},
        {"fr_FR", 7.46, "kg", 0, 10, "7,5", "kg"},
        {"en_US", 150, std::nullopt, 0, 100, "150", ""},
        {"en_US", "42", "W", 0, 1, "—", ""},
        {"en_US", JSONValue(), std::nullopt, 0, 10, "—", ""},
    };
    for (const auto& c : cases) {
        const GaugePart::Texts texts = GaugePart::valueTexts(c.value, c.unit, QLocale(c.locale), c.min, c.max);
        EXPECT_EQ(texts.number, c.number) << c.locale << " " << c.value.encoded().toStdString();
        EXPECT_EQ(texts.unit, c.unit2) << c.locale << " " << c.value.encoded().toStdString();
    }
}

TEST(GaugePartTest, PercentTextsThatAreNotCut)
{
    const struct {
        QString text, number, unit;
    } cases[] = {
        {"42", "42", ""},       // all digits: nothing to cut
        {"-42 %", "-42 %", ""}, // a minus sign first
        {"%42", "%42", ""},     {"", "", ""}, {"42 %", "42", " %"},
    };
    for (const auto& c : cases) {
        const GaugePart::Texts texts = GaugePart::splitPercent(c.text);
        EXPECT_EQ(texts.number, c.number) << c.text.toStdString();
        EXPECT_EQ(texts.unit, c.unit) << c.text.toStdString();
    }
}

TEST(GaugePartTest, DrawnGauges)
{
    const struct {
        const char* part;
        const char* drawn;
        QStringList texts;
        QString value;
    } cases[] = {
        {R"({"gauge": "$cpu"})", "arc 0.42", {"42", "%"}, "42%"},
        {R"({"gauge": 50, "max": 200, "unit": "W"})", "arc 0.25", {"50", "W"}, "50W"},
        {R"({"gauge": 150, "max": 100})", "arc 1", {"150"}, "150"},
        {R"({"gauge": -5, "max": 10})", "arc", {"-5"}, "-5"},
        {R"({"gauge": 5, "min": 10, "max": 10})", "arc", {"5"}, "5"},
        {R"({"gauge": "$text"})", "arc", {"—"}, ""},
        {R"({"gauge": "$missing", "style": "ticks"})", "ticks 0/30", {"—"}, ""},
        {R"({"gauge": 0.02, "style": "ticks"})", "ticks 1/30", {"2", "%"}, "2%"},
        {R"({"gauge": 0.99, "style": "ticks"})", "ticks 29/30", {"99", "%"}, "99%"},
        {R"({"gauge": 1, "style": "ticks"})", "ticks 30/30", {"100", "%"}, "100%"},
        {R"({"gauge": 0.5, "style": "ticks", "size": "xs"})", "ticks 8/16", {"50", "%"}, "50%"},
        {R"({"gauge": 0.5, "style": "ticks", "size": "xl"})", "ticks 20/40", {"50", "%"}, "50%"},
        // A line draws no value text and reads its value against the maximum.
        {R"({"gauge": "$hour", "max": 24, "style": "line", "band": ["$nine", 18]})",
         "line 0.541667 [0.375-0.75]",
         {},
         "13 of 24, in the band"},
        {R"({"gauge": 20, "max": 24, "style": "line", "band": [9, 18]})",
         "line 0.833333 [0.375-0.75]",
         {},
         "20 of 24, outside the band"},
        {R"({"gauge": 18, "max": 24, "style": "line", "band": [9, 18]})",
         "line 0.75 [0.375-0.75]",
         {},
         "18 of 24, in the band"},
        {R"({"gauge": 23, "max": 24, "style": "line", "band": [22, 6]})",
         "line 0.958333 [0.916667-1] [0-0.25]",
         {},
         "23 of 24, in the band"},
        {R"({"gauge": 13, "max": 24, "style": "line"})", "line 0.541667", {}, "13 of 24"},
        {R"({"gauge": -5, "max": 24, "style": "line"})", "line 0", {}, "-5 of 24"},
        {R"({"gauge": 13, "min": 24, "max": 24, "style": "line", "band": [9, 18]})", "line -", {}, "13 of 24"},
        {R"({"gauge": "$text", "max": 24, "style": "line", "band": [9, 18]})", "line - [0.375-0.75]", {}, ""},
        // A band that is not a literal pair of numbers marks nothing.
        {R"({"gauge": 1, "max": 24, "style": "line", "band": [5, 5]})", "line 0.0416667", {}, "1 of 24"},
        {R"({"gauge": 1, "max": 24, "style": "line", "band": [5]})", "line 0.0416667", {}, "1 of 24"},
        {R"({"gauge": 1, "max": 24, "style": "line", "band": [5, 6, 7]})", "line 0.0416667", {}, "1 of 24"},
        {R"({"gauge": 1, "max": 24, "style": "line", "band": ["$text", 6]})", "line 0.0416667", {}, "1 of 24"},
        {R"({"gauge": 1, "max": 24, "style": "line", "band": "$hues"})", "line 0.0416667", {}, "1 of 24"},
    };
    for (const auto& c : cases) {
        Drawn drawn(c.part, makeGauge, roots());
        const Element& root = drawn.inspector.root();
        EXPECT_EQ(gaugeOf(root), c.drawn) << c.part;
        EXPECT_EQ(drawn.texts(), c.texts) << c.part;
        EXPECT_EQ(accessibilityValue(root), c.value) << c.part;
    }
}

TEST(GaugePartTest, TickCountsBySide)
{
    const struct {
        double side;
        int ticks;
    } cases[] = {{18, 16}, {28, 19}, {44, 30}, {72, 40}, {100, 40}, {1e9, 40}, {0, 16}, {NAN, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(GaugePart::tickCount(c.side), c.ticks) << c.side;
}

TEST(GaugePartTest, LabelsAndSizes)
{
    {
        Drawn drawn(R"({"gauge": 0.42, "label": "CPU"})", makeGauge, roots());
        EXPECT_EQ(drawn.texts(), (QStringList{"42", "%", "CPU"}));
        EXPECT_EQ(accessibilityLabel(drawn.inspector.root()), "CPU");
        const PartDrawing::TextLook label = PartDrawing::lookOf(drawn.inspector.root(), "CPU");
        EXPECT_EQ(label.font.size, 11);
        EXPECT_EQ(label.lineLimit, 1);
        // The value inside the arc of 44: 0.9 × 0.26 × 44, the sign at 0.6 of that.
        const PartDrawing::TextLook number = PartDrawing::lookOf(drawn.inspector.root(), "42");
        EXPECT_DOUBLE_EQ(number.font.size, 10.296);
        EXPECT_EQ(number.weight, Weight::semibold);
        EXPECT_TRUE(number.monospacedDigits);
        EXPECT_DOUBLE_EQ(number.minimumScale, 0.6);
        EXPECT_DOUBLE_EQ(PartDrawing::lookOf(drawn.inspector.root(), "%").font.size, 8);
    }
    {
        Drawn drawn(R"({"gauge": 0.42, "label": null, "style": "ticks", "size": "xl"})", makeGauge, roots());
        EXPECT_EQ(drawn.texts(), (QStringList{"42", "%", "—"}));
        EXPECT_DOUBLE_EQ(PartDrawing::lookOf(drawn.inspector.root(), "42").font.size, 26);
        EXPECT_DOUBLE_EQ(PartDrawing::lookOf(drawn.inspector.root(), "%").font.size, 15.6);
    }
    {
        Drawn drawn(R"({"gauge": 0.42, "size": "s"})", makeGauge, roots());
        EXPECT_EQ(accessibilityLabel(drawn.inspector.root()), "");
        EXPECT_DOUBLE_EQ(PartDrawing::lookOf(drawn.inspector.root(), "42").font.size, 10);
    }
}

TEST(GaugePartTest, ColoursOfToneAndScale)
{
    const Color green = *Design::tone(QString("good"), std::nullopt);
    {
        Drawn drawn(R"({"gauge": 0.5, "tone": "good"})", makeGauge, roots());
        const std::vector<Mark> marks = marksOf(drawn.inspector.root(), 44, 24);
        ASSERT_EQ(marks.size(), 2u);
        EXPECT_EQ(marks[0].paint.colors[0], Meters::track());
        EXPECT_EQ(marks[1].paint.colors[0], green);
    }
    {
        // No tone name: the card's accent.
        Drawn drawn(R"({"gauge": 0.5, "tone": "loud"})", makeGauge, roots(),
                    [](CardContext& c) { c.accent = Color::hue(Hue::Pink); });
        EXPECT_EQ(marksOf(drawn.inspector.root(), 44, 24)[1].paint.colors[0], Color::hue(Hue::Pink));
    }
    {
        // The scale runs along the arc: red at its left end (9 o'clock), yellow at the top,
        // green at its right end (3 o'clock) of a paint that goes round from 12 o'clock.
        Drawn drawn(R"({"gauge": 1, "scale": "$hues"})", makeGauge, roots());
        const Paint paint = marksOf(drawn.inspector.root(), 44, 24)[1].paint;
        ASSERT_EQ(paint.kind, Paint::Kind::Angular);
        const size_t n = paint.colors.size() - 1;
        EXPECT_EQ(paint.colors[n * 3 / 4], Color::hue(Hue::Red));
        EXPECT_EQ(paint.colors[0], Color::hue(Hue::Yellow));
        EXPECT_EQ(paint.colors[n], Color::hue(Hue::Yellow));
        EXPECT_EQ(paint.colors[n / 4], Color::hue(Hue::Green));
    }
    {
        // On a dial each lit tick takes the scale at its own place.
        Drawn drawn(R"({"gauge": 1, "style": "ticks", "scale": "$hues", "size": "xs"})", makeGauge, roots());
        const std::vector<Mark> marks = marksOf(drawn.inspector.root(), 18, 18);
        ASSERT_EQ(marks.size(), 16u);
        EXPECT_EQ(marks.front().paint.colors[0], Color::hue(Hue::Red));
        EXPECT_EQ(marks.back().paint.colors[0], Color::hue(Hue::Green));
        EXPECT_EQ(marks[1].paint.colors[0], Meters::scaleColour({"red", "yellow", "green"}, 1.0 / 15));
        // The first tick at the lower left, the last at the lower right, the opening at the bottom.
        EXPECT_LT(marks.front().points[0], 9);
        EXPECT_GT(marks.front().points[1], 9);
        EXPECT_GT(marks.back().points[0], 9);
        EXPECT_GT(marks.back().points[1], 9);
    }
    {
        // On a line the dot keeps the tone colour whatever the scale.
        Drawn drawn(R"({"gauge": 0.5, "style": "line", "tone": "good", "scale": "$hues"})", makeGauge, roots());
        const std::vector<Mark> marks = marksOf(drawn.inspector.root(), 212, 12);
        ASSERT_EQ(marks.size(), 3u);
        EXPECT_EQ(marks[1].paint.colors[0], green);
        EXPECT_EQ(marks[2].kind, Mark::Kind::Outline);
    }
}

} // namespace merrowby
