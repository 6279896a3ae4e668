/*
 * Checks the words shown after a relay request fails: first the message a server failure composes
 * from its status and text, then the sentence problemText picks for an error. Errors reach
 * problemText as plain std::exception references, so the choice rests on the error's real type, on
 * the kind inside a transport error and on the retrying flag. The host name is an argument and
 * appears as given in the expected sentences.
 */
#include "core/async/Cancellation.h"
#include "core/messaging/RelayProblems.h"
#include "core/network/HTTPSession.h"

#include <QSet>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace merrowby {
namespace {

// The number is not what decides: "HTTPS is down" stays as it is although it never mentions 503,
// while "Bad gateway" gains "(HTTP 502)".
TEST(RelayServerFailure, TextCarriesTheStatusOnlyWhenTheMessageDoesnt)
{
    EXPECT_EQ(Relay::ServerFailure(500, QStringLiteral("HTTP 500")).message, QStringLiteral("HTTP 500"));
    EXPECT_EQ(Relay::ServerFailure(502, QStringLiteral("Bad gateway")).message,
              QStringLiteral("Bad gateway (HTTP 502)"));
    EXPECT_EQ(Relay::ServerFailure(503, QStringLiteral("HTTPS is down")).message, QStringLiteral("HTTPS is down"));
    EXPECT_EQ(Relay::ServerFailure(502, QStringLiteral("Bad gateway")),
              Relay::ServerFailure(502, QStringLiteral("Bad gateway")));
    EXPECT_FALSE(Relay::ServerFailure(502, QStringLiteral("Bad gateway"))
                 == Relay::ServerFailure(503, QStringLiteral("Bad gateway")));
    // They hash by both fields too: a set keeps one of each status and message.
    const QSet<Relay::ServerFailure> failures = {Relay::ServerFailure(502, QStringLiteral("Bad gateway")),
                                                 Relay::ServerFailure(502, QStringLiteral("Bad gateway")),
                                                 Relay::ServerFailure(503, QStringLiteral("Bad gateway")),
                                                 Relay::ServerFailure(502, QStringLiteral("Down"))};
    // Four go in and the repeated 502 "Bad gateway" collapses. That needs equal failures to have
    // equal hashes, or QSet could keep both.
    EXPECT_EQ(failures.size(), 3);
}

// Retrying changes just the ending of the composed sentences. Errors shown in their own words
// ignore it, as the Error row does, and text that looks like a raw system error gives way to a
// general sentence.
TEST(RelayProblemText, OneSentencePerKindOfFailure)
{
    using Kind = TransportError::Kind;
    struct Case {
        // A factory, not a ready error: a vector filled from braces copies its rows, and a
        // unique_ptr can't be copied.
        std::function<std::unique_ptr<std::exception>()> error;
        bool retrying;
        QString sentence;
    };
    // The inner lambda captures the kind by value because the parameter is gone when the loop
    // calls it. "raw text" is a marker that may surface for Kind::other alone.
    const auto transport = [](Kind kind) {
        return [kind] { return std::make_unique<TransportError>(kind, QStringLiteral("raw text")); };
    };
    const QString reach = QStringLiteral("Can't reach relay.example. Check this Mac's internet connection; ");
    const std::vector<Case> cases = {
        {[] { return std::make_unique<Relay::ServerFailure>(401, QStringLiteral("HTTP 401")); }, false,
         QStringLiteral("relay.example isn't answering right now. Try again in a moment.")},
        {[] { return std::make_unique<Relay::ServerFailure>(503, QStringLiteral("Down for a bit")); }, true,
         QStringLiteral("relay.example isn't answering right now. Merrowby keeps retrying.")},
        {transport(Kind::timedOut), false, reach + QStringLiteral("then try again.")},
        {transport(Kind::offline), true, reach + QStringLiteral("Merrowby keeps retrying.")},
        {transport(Kind::hostNotFound), false, reach + QStringLiteral("then try again.")},
        {transport(Kind::cannotConnect), false, reach + QStringLiteral("then try again.")},
        {transport(Kind::connectionLost), false, reach + QStringLiteral("then try again.")},
        {transport(Kind::tls), false,
         QStringLiteral("Couldn't make a secure connection to relay.example. Try again in a moment.")},
        {transport(Kind::tls), true,
         QStringLiteral("Couldn't make a secure connection to relay.example. Merrowby keeps retrying.")},
        {transport(Kind::other), false, QStringLiteral("raw text")},
        {[] { return std::make_unique<Error>(QStringLiteral("The site didn't take the file")); }, true,
         QStringLiteral("The site didn't take the file")},
        {[] { return std::make_unique<std::runtime_error>("plain words"); }, false, QStringLiteral("plain words")},
        {[] { return std::make_unique<std::runtime_error>("Error Domain=NSURLErrorDomain Code=-1"); }, false,
         QStringLiteral("Something went wrong.")},
    };
    for (const Case& test : cases) {
        // Held for the whole check, since both problemText and the failure message refer to the
        // same object.
        const std::unique_ptr<std::exception> error = test.error();
        EXPECT_EQ(Relay::problemText(*error, QStringLiteral("relay.example"), QStringLiteral("Mac"), test.retrying),
                  test.sentence)
            << error->what();
    }
}

} // namespace
} // namespace merrowby
