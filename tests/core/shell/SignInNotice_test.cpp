/*
 * A widget that lacks sign-ins shows a notice with one row per missing key, named from the
 * document's oauth entry, and these tests cover its texts and its problem line. A press hands the
 * key and a Report callback to the starter, and that callback may be called later, with a problem
 * text or with nullopt. The tests keep the Report and call it by hand to step through the life of
 * the problem line.
 */
#include "core/shell/SignInNotice.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// cal has no name, to test the fallback to the key. The raw string leaves the escape in odd's name
// alone, so it is the JSON parser that turns it into the bidi control.
const JSONValue document = *JSONValue::parse(QByteArray(R"({"oauth": {
    "gh": {"name": "Hub", "authorize": "https://hub.example/a"},
    "cal": {"authorize": "https://cal.example/a"},
    "odd": {"name": "Odd\u202eName"}}})"));

} // namespace

TEST(SignInNotice, OneRowPerMissingSignInInOrderNamedByTheDocument)
{
    // The keys come in the reverse of the document's order, so rows that followed the document
    // would fail here.
    const SignInNeededView notice{{"cal", "gh"}, document, {}};
    view::Inspector ins(notice.body());
    // A sign-in without a name shows its key in both texts.
    EXPECT_EQ(ins.texts(), (QStringList{"Sign in with cal to use this widget.", "Sign in with cal",
                                        "Sign in with Hub to use this widget.", "Sign in with Hub"}));
    ASSERT_EQ(ins.buttons().size(), 2u);
    EXPECT_EQ(ins.buttons()[0].label, "Sign in with cal");
    EXPECT_NE(ins.find("sign-in-button/gh"), nullptr);

    // The document's name is drawn as plain visible characters.
    view::Inspector odd(SignInNeededView{{"odd"}, document, {}}.body());
    EXPECT_FALSE(odd.texts().join(u' ').contains(QChar(0x202e)));
}

TEST(SignInNotice, TheLastAttemptsProblemShowsUntilTheNextPress)
{
    QStringList started;
    SignInNeededView::Report report;
    const SignInNeededView notice{{"gh"}, document, [&](const QString& key, SignInNeededView::Report given) {
                                      started.append(key);
                                      // Kept beyond the press so that the test can report at a
                                      // moment of its choosing.
                                      report = std::move(given);
                                  }};
    view::Inspector ins(notice.body());
    ASSERT_TRUE(ins.press("Sign in with Hub"));
    EXPECT_EQ(started, QStringList{"gh"});
    EXPECT_EQ(ins.find("sign-in-problem"), nullptr);

    report(QStringLiteral("Already signing in: finish or close the sign-in window first"));
    ins.refresh();
    ASSERT_NE(ins.find("sign-in-problem"), nullptr);
    EXPECT_EQ(ins.texts().last(), "Already signing in: finish or close the sign-in window first");
    // The row stays; pressing again clears the line before the new attempt reports.
    EXPECT_TRUE(ins.button("Sign in with Hub"));
    ASSERT_TRUE(ins.press("Sign in with Hub"));
    EXPECT_EQ(ins.find("sign-in-problem"), nullptr);

    // A cancelled attempt reports none: no line.
    report(QStringLiteral("Couldn't sign in: no reply"));
    ins.refresh();
    EXPECT_NE(ins.find("sign-in-problem"), nullptr);
    report(std::nullopt);
    ins.refresh();
    EXPECT_EQ(ins.find("sign-in-problem"), nullptr);
}

} // namespace merrowby
