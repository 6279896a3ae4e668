#include "core/expr/Bindings.h"
#include "core/expr/Scope.h"

#include <gtest/gtest.h>

#include <thread>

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

// What a drawing read, root and path: the same values at those paths in a later scope leave it
// unchanged, whatever else moved; a value read that changed, a root read whole or all roots read
// at once make it change.
TEST(ScopeReads, AChangeCountsOnlyWhereADrawingRead)
{
    const JSONObject roots{{"feed", JSONValue{{"n", 1}, {"path", "/a"}}},
                           {"meta", JSONValue{{"feed", JSONValue{{"status", "ok"}, {"updated", 10}}}}},
                           {"seen", 2},
                           {"items", JSONValue(JSONArray{"a", "b"})}};
    const auto changed = [&roots](const char* key, JSONValue value) {
        JSONObject next = roots;
        next.insert(QString::fromUtf8(key), std::move(value));
        return makeScope(next);
    };

    auto reads = std::make_shared<ScopeReads>();
    Scope drawn = makeScope(roots);
    drawn.recordReads(reads);
    // A row's own roots are not the drawing's: only what they came from is.
    const Scope row = drawn.with({{"item", "a"}});
    EXPECT_EQ(Bindings::evaluate("{$feed.n} at {$meta.feed.updated} of {$item}{$missing.x}", row),
              JSONValue("1 at 10 of a"));
    EXPECT_EQ(Bindings::evaluate("$items.1", drawn), JSONValue("b"));
    // Nor are those of rows nested deeper than a scope keeps apart without merging.
    Scope nested = drawn;
    for (int i = 0; i < 20; ++i)
        nested = nested.with({{QStringLiteral("level%1").arg(i), i}});
    EXPECT_EQ(Bindings::evaluate("{$level0}{$level19}", nested), JSONValue("019"));
    reads->settle({});

    EXPECT_TRUE(reads->unchangedIn(makeScope(roots)));
    EXPECT_TRUE(reads->unchangedIn(changed("seen", 3)));
    EXPECT_TRUE(reads->unchangedIn(changed("feed", JSONValue{{"n", 1}, {"path", "/b"}})));
    EXPECT_TRUE(
        reads->unchangedIn(changed("meta", JSONValue{{"feed", JSONValue{{"status", "running"}, {"updated", 10}}}})));
    EXPECT_TRUE(reads->unchangedIn(changed("item", "z")));
    EXPECT_TRUE(reads->unchangedIn(changed("items", JSONValue(JSONArray{"z", "b"}))));

    EXPECT_FALSE(reads->unchangedIn(changed("feed", JSONValue{{"n", 2}, {"path", "/a"}})));
    EXPECT_FALSE(
        reads->unchangedIn(changed("meta", JSONValue{{"feed", JSONValue{{"status", "ok"}, {"updated", 11}}}})));
    EXPECT_FALSE(reads->unchangedIn(changed("missing", JSONValue{{"x", 1}})));
    EXPECT_FALSE(reads->unchangedIn(changed("items", JSONValue(JSONArray{"a"}))));

    // A root read whole counts whole; all roots read count for everything.
    auto whole = std::make_shared<ScopeReads>();
    Scope counted = makeScope(roots);
    counted.recordReads(whole);
    ASSERT_NE(counted.root("feed"), nullptr);
    EXPECT_FALSE(whole->unchangedIn(changed("feed", JSONValue{{"n", 1}, {"path", "/b"}})));
    EXPECT_TRUE(whole->unchangedIn(changed("seen", 3)));
    counted.roots();
    EXPECT_FALSE(whole->unchangedIn(makeScope(roots)));
}

// After the drawing settles, only a read it never made before calls back; reads on another thread
// are not the drawing's.
TEST(ScopeReads, ANewReadAfterTheDrawingCallsBack)
{
    auto reads = std::make_shared<ScopeReads>();
    Scope drawn = makeScope({{"a", 1}, {"b", 2}});
    drawn.recordReads(reads);
    Bindings::evaluate("$a", drawn);
    Bindings::evaluate("$a", drawn);
    int calls = 0;
    reads->settle([&calls] { ++calls; });
    Bindings::evaluate("$a", drawn);
    EXPECT_EQ(calls, 0);
    Bindings::evaluate("$b", drawn);
    EXPECT_EQ(calls, 1);
    Bindings::evaluate("$b", drawn);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(reads->unchangedIn(makeScope({{"a", 1}, {"b", 3}})));

    std::thread([drawn] { Bindings::evaluate("$c", drawn); }).join();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(reads->unchangedIn(makeScope({{"a", 1}, {"b", 2}, {"c", 3}})));
}

} // namespace

TEST(ScopeReads, APartsReadsCountAroundItAndItsConfirmedRootsAreReadFromThen)
{
    auto card = std::make_shared<ScopeReads>();
    Scope drawnThen = makeScope({{"a", 1}, {"b", 2}});
    drawnThen.recordReads(card);
    auto part = std::make_shared<ScopeReads>();
    part->setOuter(card);
    Scope partScope = drawnThen;
    partScope.recordReads(part);
    EXPECT_EQ(Bindings::evaluate("$a", partScope), JSONValue(1));
    part->settle({});
    // The card counts what its part read.
    EXPECT_FALSE(card->unchangedIn(makeScope({{"a", 5}, {"b", 2}})));
    EXPECT_TRUE(card->unchangedIn(makeScope({{"a", 1}, {"b", 7}})));

    // The part is kept in a later scope where what it read is the same: a read made later
    // through its old scope (a press) finds the values of that scope, and counts around it.
    const Scope now = makeScope({{"a", 1}, {"b", 9}});
    ASSERT_TRUE(part->unchangedIn(now));
    auto cardNow = std::make_shared<ScopeReads>();
    part->setOuter(cardNow);
    part->confirmIn(now);
    EXPECT_EQ(Bindings::evaluate("$b", partScope), JSONValue(9));
    EXPECT_FALSE(part->unchangedIn(makeScope({{"a", 1}, {"b", 2}})));
    EXPECT_FALSE(cardNow->unchangedIn(makeScope({{"a", 1}, {"b", 2}})));
    EXPECT_TRUE(cardNow->unchangedIn(makeScope({{"a", 3}, {"b", 9}})));
}

} // namespace merrowby
