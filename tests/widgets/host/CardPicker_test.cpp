/*
 * Writes a widget index into a temporary folder and checks what WidgetCardQuery makes of it: the
 * whole list, the default card and lookups by identifier. The same query object is asked again
 * after the index is overwritten with broken JSON, so its answers have to follow the file on disk
 * rather than an earlier read. A query built without a folder has to give empty answers.
 */
#include "core/surfaces/WidgetSnapshots.h"
#include "tests/core/TestText.h"
#include "widgets/host/CardPicker.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby::widgets {

namespace {

using Cards = std::vector<WidgetCardEntity>;

TEST(WidgetCardQuery, ListsAndResolvesInIndexOrder)
{
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("widgets"));
    ASSERT_TRUE(WidgetSnapshots::writeIndex({{QStringLiteral("water"), QStringLiteral("Water")},
                                             {QStringLiteral("steps"), QStringLiteral("")},
                                             {QStringLiteral("water"), QStringLiteral("Water again")}},
                                            folder));
    const WidgetCardQuery query{folder};
    const Cards all{{QStringLiteral("water"), QStringLiteral("Water")},
                    {QStringLiteral("steps"), QStringLiteral("")},
                    {QStringLiteral("water"), QStringLiteral("Water again")}};
    EXPECT_EQ(query.suggestedEntities(), all);
    EXPECT_EQ(query.results(), all);
    EXPECT_EQ(query.defaultResult(), all.front());
    // An empty title comes back empty; the id "steps" doesn't stand in for it.
    EXPECT_EQ(all[1].displayTitle(), QString());

    struct Case {
        QStringList identifiers;
        Cards found;
    };
    // Matching is by exact case, so "WATER" doesn't find "water", and an unknown identifier is
    // dropped without leaving a gap.
    const Case cases[] = {
        // Duplicates both resolve, in the index's order whatever order was asked.
        {{"steps", "water"}, all},
        {{"water"}, {all[0], all[2]}},
        {{"gone", "WATER"}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.identifiers.join(u',')));
        EXPECT_EQ(query.entities(c.identifiers), c.found);
    }

    // An index that doesn't decode offers nothing.
    QFile index(folder + QStringLiteral("/index.json"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    index.write("[{\"id\": \"water\"");
    // Closing flushes the bytes, so the calls below read the broken index.
    index.close();
    EXPECT_TRUE(query.suggestedEntities().empty());
    EXPECT_FALSE(query.defaultResult());
}

TEST(WidgetCardQuery, WithoutAContainerOffersNothing)
{
    const WidgetCardQuery query{std::nullopt};
    EXPECT_TRUE(query.suggestedEntities().empty());
    EXPECT_TRUE(query.entities({QStringLiteral("water")}).empty());
    EXPECT_FALSE(query.defaultResult());
}

} // namespace
} // namespace merrowby::widgets
