#include "core/expr/Scope.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

Scope makeScope(JSONObject roots)
{
    return Scope(std::move(roots), QLocale(QLocale::French, QLocale::France), QTimeZone("Europe/Paris"),
                 QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()));
}

TEST(Scope, WithPutsRootsInAndLeavesTheOriginalAlone)
{
    const Scope base = makeScope({{"item", 0}, {"count", 3}});
    const Scope row = base.with({{"item", 1}, {"index", 4}});

    EXPECT_EQ(*row.root("item"), JSONValue(1));
    EXPECT_EQ(*row.root("index"), JSONValue(4));
    EXPECT_EQ(*row.root("count"), JSONValue(3));
    EXPECT_EQ(*base.root("item"), JSONValue(0));
    EXPECT_EQ(base.root("index"), nullptr);
    EXPECT_EQ(row.root("missing"), nullptr);

    EXPECT_EQ(row.locale, base.locale);
    EXPECT_EQ(row.timeZone, base.timeZone);
    EXPECT_EQ(row.now, base.now);

    const JSONObject merged = row.roots();
    EXPECT_EQ(merged, (JSONObject{{"item", 1}, {"count", 3}, {"index", 4}}));
    EXPECT_EQ(base.roots(), (JSONObject{{"item", 0}, {"count", 3}}));
    EXPECT_EQ(base.with({}).roots(), base.roots());
}

// Nested lists and action steps add roots scope over scope; every layer stays readable and the
// latest value of a name wins, however many layers there are.
TEST(Scope, RepeatedWithKeepsEveryRoot)
{
    Scope scope = makeScope({{"count", 3}});
    std::vector<Scope> steps;
    for (int i = 0; i < 40; ++i) {
        scope = scope.with({{QStringLiteral("step%1").arg(i), i}, {"item", i}});
        steps.push_back(scope);
    }
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const JSONValue* step = scope.root(QStringLiteral("step%1").arg(i));
        EXPECT_NE(step, nullptr) << i;
        if (!step)
            continue;
        EXPECT_EQ(*step, JSONValue(i));
        EXPECT_EQ(*steps[size_t(i)].root("item"), JSONValue(i));
        EXPECT_EQ(steps[size_t(i)].root(QStringLiteral("step%1").arg(i + 1)), nullptr);
    }
    EXPECT_EQ(*scope.root("item"), JSONValue(39));
    EXPECT_EQ(*scope.root("count"), JSONValue(3));
    EXPECT_EQ(scope.roots().size(), 42);
}

TEST(Scope, RootNamesCompareByCanonicalEquivalence)
{
    const QString composed = QString::fromUtf8("caf\u00e9");
    const QString decomposed = QString::fromUtf8("cafe\u0301");
    const Scope scope = makeScope({{composed, 1}});
    ASSERT_NE(scope.root(decomposed), nullptr);
    EXPECT_EQ(*scope.root(decomposed), JSONValue(1));
    EXPECT_EQ(*scope.with({{decomposed, 2}}).root(composed), JSONValue(2));
    EXPECT_EQ(scope.with({{decomposed, 2}}).roots().size(), 1);
}

} // namespace
} // namespace merrowby
