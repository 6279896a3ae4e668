// The source kinds' table: one row per kind, and each row's runner and check reached through
// the source runner's and the validator's own entries.

#include "core/catalogue/Catalogue.h"
#include "core/catalogue/SourceKinds.h"
#include "core/sources/Sources.h"
#include "core/validate/Validator.h"
#include "tests/core/async/TestLoop.h"

#include <QSet>
#include <gtest/gtest.h>

#include <exception>

namespace merrowby {

namespace {

JSONValue example(const SourceKind& kind)
{
    return JSONValue::parse(QByteArray(kind.example)).value_or(JSONValue());
}

// Awaits the run inside a coroutine that keeps its error.
QCoro::Task<void> settle(QCoro::Task<Fetch::Outcome> task, Fetch::Outcome* outcome, std::exception_ptr* failure)
{
    try {
        *outcome = co_await std::move(task);
    } catch (...) {
        *failure = std::current_exception();
    }
}

// What one run of a declaration comes to, in words: its value, or its failure. The services
// that would reach the network, start programs or read the system answer with their own name.
QString outcome(const JSONValue& declaration)
{
    Sources::Inputs in(Scope(JSONObject{}, QLocale::c(), QTimeZone::utc(), QDateTime::fromSecsSinceEpoch(1700000000)),
                       GrantSubject("demo-app", {}, {}, std::nullopt, Origin::source(QStringLiteral("x"))));
    in.services.fetch = [](JSONValue, Scope, GrantSubject, std::optional<QString>,
                           std::shared_ptr<HTTPSession>) -> QCoro::Task<Fetch::Outcome> {
        co_return Fetch::Outcome::newValue("fetch service");
    };
    in.services.command = [](JSONValue, Scope, GrantSubject, std::optional<QString>) -> QCoro::Task<JSONValue> {
        co_return JSONValue("command service");
    };
    in.services.system = [](JSONValue, GrantSubject, std::shared_ptr<SystemService>) -> QCoro::Task<JSONValue> {
        co_return JSONValue("system service");
    };
    Fetch::Outcome result;
    std::exception_ptr failure;
    TestLoop::run(settle(Sources::run(declaration, in), &result, &failure));
    if (!failure)
        return result.value.plainText();
    try {
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        return error.message;
    }
    return QString();
}

} // namespace

TEST(SourceKinds, OneRowPerKindAndTheListsFollowTheRows)
{
    QSet<QString> names;
    for (const SourceKind& kind : SourceKinds::all()) {
        SCOPED_TRACE(kind.name.toStdString());
        EXPECT_FALSE(names.contains(kind.name)) << "listed twice";
        names.insert(kind.name);
        EXPECT_EQ(SourceKinds::find(kind.name), &kind);
        // A key no source takes is refused before the kind's own keys are looked at.
        for (const QString& key : kind.allKeys())
            EXPECT_TRUE(Catalogue::sourceKeys().contains(key)) << key.toStdString();
    }
    EXPECT_EQ(SourceKinds::find(QStringLiteral("Fetch")), nullptr);
    EXPECT_EQ(Catalogue::sourceKinds(), SourceKinds::names());
}

// Every kind reaches a runner of its own family, and a declaration holding two kinds runs as the
// one whose family comes first.
TEST(SourceKinds, EveryKindRunsThroughItsFamilyTheFirstFamilyWinning)
{
    const std::vector<SourceKind>& kinds = SourceKinds::all();
    QHash<SourceFamily, QString> byFamily;
    for (const SourceKind& kind : kinds) {
        SCOPED_TRACE(kind.name.toStdString());
        const QString alone = outcome(JSONValue{{kind.name, "x"}});
        EXPECT_FALSE(alone.isEmpty());
        const auto seen = byFamily.constFind(kind.family);
        if (seen == byFamily.constEnd()) {
            for (const QString& other : byFamily)
                EXPECT_NE(alone.toStdString(), other.toStdString()) << "two families run alike";
            byFamily.insert(kind.family, alone);
        }
    }
    EXPECT_EQ(outcome(JSONValue{{"inbox", "x"}}).toStdString(), "Inbox sources are pushed to, not run");
    for (const SourceKind& a : kinds)
        for (const SourceKind& b : kinds) {
            if (a.family >= b.family)
                continue;
            SCOPED_TRACE((a.name + u'+' + b.name).toStdString());
            EXPECT_EQ(outcome(JSONValue{{a.name, "x"}, {b.name, "x"}}).toStdString(),
                      outcome(JSONValue{{a.name, "x"}}).toStdString());
        }
}

// The validator knows every row: a source of every kind, as the catalogue writes it, is a
// source of that one kind with keys the kind takes.
TEST(SourceKinds, TheValidatorKnowsEveryKind)
{
    for (const SourceKind& kind : SourceKinds::all()) {
        SCOPED_TRACE(kind.name.toStdString());
        const JSONValue document{{"schema", "merrowby/v0"},
                                 {"app", "every-source"},
                                 {"name", "Every source"},
                                 {"permissions", JSONArray()},
                                 {"sources", JSONValue{{"reading", example(kind)}}},
                                 {"cards", JSONArray{JSONValue{{"id", "main"}, {"layout", JSONValue{{"text", "x"}}}}}}};
        for (const Issue& issue : Validator::check(document, {}).errors) {
            EXPECT_NE(issue.code, QStringLiteral("source_kind")) << issue.message.toStdString();
            EXPECT_NE(issue.code, QStringLiteral("unknown_key")) << issue.message.toStdString();
            EXPECT_NE(issue.code, QStringLiteral("not_for_this_kind")) << issue.message.toStdString();
        }
    }
}

} // namespace merrowby
