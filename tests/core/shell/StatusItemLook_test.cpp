/*
 * Turns small JSON documents into status item looks and checks what each one draws: a filled pill
 * with a computed width, or a plain form made of a symbol and a line of text. The helpers build
 * the app and a fixed text measure, so that pill widths can be worked out by hand. A Memory goes
 * from one call to the next and carries the last pill's shape and width, so the order of calls
 * inside a test is part of what it checks.
 */
#include "core/shell/StatusItemLook.h"
#include "tests/core/TestJson.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// The id is "tea" whatever the document says, and both the plain setting and the name fallback
// below go by it. The valid flag is set by hand, so a test can turn it off without touching the
// document.
AppFace face(const QString& document)
{
    AppFace app;
    app.id = QStringLiteral("tea");
    app.valid = true;
    app.document = json(document.toUtf8().constData());
    app.scope = Scope({}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    return app;
}

// Label and icon go into the JSON as they are, so a quote or backslash in them would break the
// document.
AppFace pill(const QString& label, const QString& icon = QStringLiteral("timer"))
{
    return face(QStringLiteral(R"({"name": "Tea", "views": {"menubar": {"label": "%1", "label_fill": "green",
        "label_icon": "%2"}}})")
                    .arg(label, icon));
}

// Every character 6 points wide, icons 13.
StatusItemLook::Measure measure()
{
    StatusItemLook::Measure m;
    m.title = [](const QString& text) { return 6.0 * text.size(); };
    return m;
}

class StatusItemLookTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Declared after the folder because it takes its path. Each test has a folder of its own, so a
    // plain choice set in one never reaches another.
    PlainStatus plain{folder.filePath("Merrowby.conf")};
};

TEST_F(StatusItemLookTest, APillKeepsItsWidthWhileOnlyDigitsChangeAndMeasuresAfreshOtherwise)
{
    // Digits of any script become 0 and the rest stays, which gives a running clock one shape.
    EXPECT_EQ(StatusItemLook::shapeOf(QStringLiteral("12:34 ٣")), QStringLiteral("00:00 0"));
    StatusItemLook::Memory memory;
    const StatusItemLook first = StatusItemLook::of(pill("12:34"), plain, memory, measure());
    ASSERT_TRUE(first.pill);
    // Five characters of 6 make 30, plus 14 for the edges, 13 for the icon and 4 for the gap
    // between icon and title: 61.
    EXPECT_EQ(first.pillWidth, std::ceil(6 * 5 + 14 + 13 + 4));
    EXPECT_EQ(first.accessibleLabel, QStringLiteral("Tea: 12:34"));
    // A narrower drawing of the same shape keeps the width.
    StatusItemLook::Measure narrow = measure();
    narrow.title = [](const QString&) { return 10.0; };
    // Measured afresh this would be 10 + 14 + 13 + 4 = 41.
    EXPECT_EQ(StatusItemLook::of(pill("12:35"), plain, memory, narrow).pillWidth, first.pillWidth);
    // 9:59 to 10:00 is another shape: measured afresh.
    StatusItemLook::of(pill("9:59"), plain, memory, measure());
    // "10:00" has the shape of "12:34" too, but "9:59" has replaced that one in the memory. So the
    // narrow measure counts and gives 41, not the earlier 61.
    EXPECT_EQ(StatusItemLook::of(pill("10:00"), plain, memory, narrow).pillWidth, std::ceil(10 + 14 + 13 + 4));
}

TEST_F(StatusItemLookTest, AnEmptyLabelHasNoGapAndAnUnknownIconFallsBackToTheAppsThenToNone)
{
    StatusItemLook::Memory memory;
    const StatusItemLook empty = StatusItemLook::of(pill(""), plain, memory, measure());
    EXPECT_EQ(empty.pillWidth, 13 + 14);
    EXPECT_EQ(empty.accessibleLabel, QStringLiteral("Tea"));
    // Neither the status icon nor the app's names a symbol: no icon, the title starts at the edge.
    const StatusItemLook none = StatusItemLook::of(
        face(R"({"name": "Tea", "icon": "no.such", "views": {"menubar": {"label": "ab", "label_fill": "red",
            "label_icon": "nope", "icon": "nah"}}})"),
        plain, memory, measure());
    EXPECT_EQ(none.symbol, QString());
    // Two characters make 12. The icon's 13 and the gap's 4 drop out together.
    EXPECT_EQ(none.pillWidth, 12 + 14);
}

TEST_F(StatusItemLookTest, ThePlainFormShowsTheSymbolAToneDotAndTheLabel)
{
    StatusItemLook::Memory memory;
    struct Case {
        const char* document;
        QString text;
    };
    // Any tone brings the dot, "neutral" included; only a document without a tone goes without it.
    const Case cases[] = {
        {R"({"name": "Tea", "icon": "leaf", "views": {"menubar": {"label": "Ready", "label_tone": "good"}}})",
         QStringLiteral("● Ready")},
        {R"({"name": "Tea", "views": {"menubar": {"label": "Ready", "label_tone": "neutral"}}})",
         QStringLiteral("● Ready")},
        {R"({"name": "Tea", "views": {"menubar": {"label": "Ready"}}})", QStringLiteral("Ready")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        const StatusItemLook look = StatusItemLook::of(face(c.document), plain, memory, measure());
        EXPECT_FALSE(look.pill);
        EXPECT_EQ(look.plainText, c.text);
        // The last two documents name no icon, so a fallback has to fill the symbol.
        EXPECT_FALSE(look.symbol.isEmpty());
    }
    // Set plain, a pill is drawn plain; the remembered width is forgotten.
    StatusItemLook::of(pill("12"), plain, memory, measure());
    plain.set(QStringLiteral("tea"), true);
    const StatusItemLook plainPill = StatusItemLook::of(pill("12"), plain, memory, measure());
    EXPECT_FALSE(plainPill.pill);
    EXPECT_EQ(plainPill.plainText, QStringLiteral("12"));
    EXPECT_EQ(memory.pillWidth, 0);
    // An invalid document: the plain form with the app's symbol and no text.
    AppFace invalid = pill("12");
    invalid.valid = false;
    const StatusItemLook broken = StatusItemLook::of(invalid, plain, memory, measure());
    EXPECT_FALSE(broken.pill);
    // The same document gave "12" above, so the text is missing because of the valid flag alone.
    EXPECT_EQ(broken.plainText, QString());
    EXPECT_EQ(broken.symbol, QStringLiteral("square.stack"));
}

TEST_F(StatusItemLookTest, AppTextsAreOneSafeLineOfBoundedLengthAndEscapedInTheTooltip)
{
    StatusItemLook::Memory memory;
    QString name = QStringLiteral("A\u0007B\u202E") + QString(1000, u'x');
    AppFace app = face(R"({"views": {"menubar": {"label": "<b>1 & 2</b>"}}})");
    // JSON allows no raw control character inside a string, so the bell goes in as an escape and
    // the parser turns it back.
    app.document = json(QStringLiteral(R"({"name": "%1", "views": {"menubar": {"label": "<b>1 & 2</b>"}}})")
                            .arg(QString(name).replace(u'\u0007', QStringLiteral("\\u0007")))
                            .toUtf8()
                            .constData());
    const StatusItemLook look = StatusItemLook::of(app, plain, memory, measure());
    // 1004 characters go in. The closing ellipsis counts towards the limit.
    EXPECT_EQ(look.name.size(), StatusItemLook::maxNameLength);
    EXPECT_TRUE(look.name.startsWith(QStringLiteral("A\uFFFDB\uFFFD")));
    EXPECT_TRUE(look.name.endsWith(QStringLiteral("…")));
    EXPECT_EQ(look.toolTipBody(), QStringLiteral("&lt;b&gt;1 &amp; 2&lt;/b&gt;"));
    // A document without a text name is named by its id.
    EXPECT_EQ(StatusItemLook::of(face(R"({"views": {"menubar": {"label": "x"}}})"), plain, memory, measure()).name,
              QStringLiteral("tea"));
}

} // namespace
} // namespace merrowby
