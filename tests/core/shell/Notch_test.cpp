/*
 * Checks the calculations behind the notch without any panel or view: where the housing and its
 * window lie on a screen, what the compact label and icon become for a given document and scope,
 * and whether a document's notch view depends on the time. Label lengths are checked against ICU's
 * own count, so the limit is held to characters as a reader sees them.
 */
#include "core/expr/Scope.h"
#include "core/shell/Notch.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace merrowby {

namespace {

// Counts user-perceived characters: each boundary after the start closes one, so empty text gives
// 0. A flag is four UTF-16 units but counts once.
int32_t icuCharacters(const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    const icu::UnicodeString u(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    it->setText(u);
    int32_t count = 0;
    while (it->next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

TEST(NotchGeometryTest, HousingWindowAndCompactWidth)
{
    const Rect screen{0, 0, 1512, 982};
    // The housing is the gap between the two top areas, 852 - 660 = 192 wide, and as high as the
    // taller one, 38.
    const NotchGeometry::Housing real =
        NotchGeometry::notch(screen, Rect{0, 950, 660, 32}, Rect{852, 944, 660, 38}, 24);
    EXPECT_TRUE(real.real);
    EXPECT_EQ(real.rect, (Rect{660, 944, 192, 38}));
    // A gap of zero or an overlap can't be a housing. The made-up one is centred, 756 - 95 = 661,
    // and a 22-point bar is raised to 24.
    for (const Rect& right : {Rect{660, 950, 100, 32}, Rect{600, 950, 100, 32}}) {
        const NotchGeometry::Housing madeUp = NotchGeometry::notch(screen, Rect{0, 950, 660, 32}, right, 22);
        EXPECT_FALSE(madeUp.real);
        EXPECT_EQ(madeUp.rect, (Rect{661, 958, 190, 24}));
    }
    EXPECT_EQ(NotchGeometry::notch(screen, std::nullopt, std::nullopt, 30).rect.height, 30);

    // The window is centred on the notch, 756 - 254 = 502, and kept within the screen's sides.
    EXPECT_EQ(NotchGeometry::window(real.rect, screen), (Rect{502, 982 - 718, 508, 718}));
    EXPECT_EQ(NotchGeometry::window({0, 944, 100, 38}, screen).x, 0);
    EXPECT_EQ(NotchGeometry::window({1500, 944, 100, 38}, screen).x, 1512 - 508);

    EXPECT_EQ(NotchGeometry::compactWidth(190, false, true, false), 358);
    EXPECT_EQ(NotchGeometry::compactWidth(190, false, false, false), 0);
    EXPECT_EQ(NotchGeometry::compactWidth(192, true, false, false), 192);
}

// The outer "bolt" is the icon a notch view falls back to when it names none of its own.
JSONValue withNotch(const char* view)
{
    return TestJson::json((QByteArray(R"({"icon": "bolt", "views": {"notch": )") + view + "}}").constData());
}

TEST(NotchCompactTest, CompactView)
{
    const Scope scope({{"n", 3}, {"long", "abcdefghijklmnop"}}, QLocale::c(), QTimeZone::utc(),
                      QDateTime::fromSecsSinceEpoch(0));
    struct Case {
        const char* view;
        std::optional<NotchCompact> expected;
    };
    // Spaces are trimmed before counting, so the padded twelve stay whole. A broken template, icon
    // or tone is dropped on its own without losing the rest, but a tone alone gives no compact
    // view.
    const Case cases[] = {
        {R"({"label": "{$n} left", "label_tone": "warn"})", NotchCompact{"bolt", "3 left", "warn"}},
        {R"({"label": "$long", "icon": "timer"})", NotchCompact{"timer", "abcdefghijk…", {}}},
        {R"({"label": " 123456789012 "})", NotchCompact{"bolt", "123456789012", {}}},
        {R"({"label": "{$", "icon": "a b", "label_tone": " warn"})", NotchCompact{"bolt", "", {}}},
        {R"({"icon": "x"})", NotchCompact{"x", "", {}}},
        {R"({"label_tone": "good"})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        EXPECT_EQ(NotchCompact::of(withNotch(c.view), scope), c.expected);
    }
    EXPECT_EQ(NotchCompact::of(TestJson::json(R"({"views": {}})"), scope), std::nullopt);

    // Twelve characters stay whole, thirteen become eleven and an ellipsis, as ICU counts them.
    const QString flag = QString::fromUtf8("\U0001F1EB\U0001F1F7");
    for (int n : {11, 12, 13, 20}) {
        SCOPED_TRACE(n);
        const NotchCompact compact = *NotchCompact::of(
            JSONValue{{"views", JSONValue{{"notch", JSONValue{{"label", flag.repeated(n)}}}}}}, scope);
        EXPECT_EQ(icuCharacters(compact.label), std::min(n, 12));
        EXPECT_EQ(compact.label.endsWith(u'…'), n > 12);
    }

    // Only a use of $now or the until filter counts, in the tone as well as the label; the plain
    // word "until" and other views don't.
    EXPECT_TRUE(NotchCompact::isLive(withNotch(R"({"label": "{$now | time}"})")));
    EXPECT_TRUE(NotchCompact::isLive(withNotch(R"({"label": "{$n | until}"})")));
    EXPECT_TRUE(NotchCompact::isLive(withNotch(R"({"label_tone": "$n|until"})")));
    EXPECT_FALSE(NotchCompact::isLive(withNotch(R"({"label": "until then"})")));
    EXPECT_FALSE(NotchCompact::isLive(TestJson::json(R"({"views": {"menubar": {"label": "$now"}}})")));
}

} // namespace
} // namespace merrowby
