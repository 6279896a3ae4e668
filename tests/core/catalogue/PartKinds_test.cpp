// The part kinds' table: one row per kind, the components before the containers, and each row's
// view and check reached through the renderer's and the validator's own entries.

#include "core/cards/PartView.h"
#include "core/catalogue/Catalogue.h"
#include "core/catalogue/PartKinds.h"
#include "core/platform/Availability.h"
#include "core/validate/Validator.h"
#include "core/view/Inspect.h"
#include "tests/core/cards/CardTesting.h"

#include <QSet>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

JSONValue example(const PartKind& kind)
{
    return JSONValue::parse(QByteArray(kind.example)).value_or(JSONValue());
}

} // namespace

TEST(PartKinds, OneRowPerKindWithTheContainersLast)
{
    QSet<QString> names;
    bool containers = false;
    for (const PartKind& kind : PartKinds::all()) {
        SCOPED_TRACE(kind.name.toStdString());
        EXPECT_FALSE(names.contains(kind.name)) << "listed twice";
        names.insert(kind.name);
        EXPECT_EQ(PartKinds::find(kind.name), &kind);
        // The kind a part is drawn as follows the table; the containers come after every
        // component, as the catalogue lists them.
        EXPECT_TRUE(kind.container || !containers) << "a component after a container";
        containers = containers || kind.container;
    }
    EXPECT_EQ(PartKinds::find(QStringLiteral("Text")), nullptr);
    EXPECT_EQ(Catalogue::partKinds(), PartKinds::names());
    EXPECT_EQ(Availability::unavailableParts(), PartKinds::names([](const PartKind& kind) { return !kind.built(); }));
}

// A part of every kind, written as the catalogue's example, is drawn by its family's view, or
// as the not-built marker naming it when the build has none.
TEST(PartKinds, EveryKindIsDrawnByItsFamilyOrMarkedNotBuilt)
{
    const auto calls = std::make_shared<CardTesting::Calls>();
    for (const PartKind& kind : PartKinds::all()) {
        SCOPED_TRACE(kind.name.toStdString());
        const view::Inspector drawn(PartView{example(kind), CardTesting::context(calls)}.body());
        if (kind.built())
            EXPECT_FALSE(drawn.notBuilt().contains(kind.name)) << drawn.notBuilt().join(u' ').toStdString();
        else
            EXPECT_EQ(drawn.notBuilt(), QStringList{kind.name});
    }
}

// The validator knows every row: a part of every kind, as the catalogue writes it, is one part
// of that kind with keys the kind takes.
TEST(PartKinds, TheValidatorKnowsEveryKind)
{
    for (const PartKind& kind : PartKinds::all()) {
        SCOPED_TRACE(kind.name.toStdString());
        const JSONValue document{{"schema", "merrowby/v0"},
                                 {"app", "every-part"},
                                 {"name", "Every part"},
                                 {"permissions", JSONArray()},
                                 {"cards", JSONArray{JSONValue{{"id", "main"}, {"layout", example(kind)}}}}};
        for (const Issue& issue : Validator::check(document, {}).errors) {
            if (issue.path != QStringLiteral("cards[0].layout"))
                continue;
            EXPECT_NE(issue.code, QStringLiteral("unknown_component")) << issue.message.toStdString();
            EXPECT_NE(issue.code, QStringLiteral("ambiguous_component")) << issue.message.toStdString();
            EXPECT_NE(issue.code, QStringLiteral("unknown_key")) << issue.message.toStdString();
        }
    }
}

} // namespace merrowby
