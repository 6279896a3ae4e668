/*
 * Pins down the JSON and the wording behind submitting an app to the Directory, with literals in
 * place of a server. Replies go in as bytes or parsed JSON and come out as Status or Request
 * values; in the other direction an app's bundle or a yes or no becomes a request body. Reading is
 * lenient throughout: an element that doesn't fit is dropped by itself, and a reply of the wrong
 * shape gives an empty result. The tests share no fixture or state, so they can run in any order.
 */
#include "core/shell/DirectorySubmit.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

using DirectorySubmit::Request;
using DirectorySubmit::Status;

TEST(DirectorySubmit, StatusLabels)
{
    // The update flag changes the label only for "listed": "in_review" has it set too and keeps
    // its plain text. A status without wording of its own, such as "paused", is shown as it came
    // after "Directory: ".
    const struct {
        Status status;
        const char* label;
    } cases[] = {
        {{"listed", std::nullopt, std::nullopt, true}, "In the Directory · new version in review"},
        {{"listed", std::nullopt, std::nullopt, false}, "In the Directory"},
        {{"in_review", std::nullopt, std::nullopt, true}, "In review for the Directory"},
        {{"not_accepted", std::nullopt, std::nullopt, false}, "Not accepted for the Directory"},
        {{"paused", std::nullopt, std::nullopt, false}, "Directory: paused"},
    };
    for (const auto& one : cases)
        EXPECT_EQ(one.status.label(), QString::fromUtf8(one.label)) << one.status.status.toStdString();
}

TEST(DirectorySubmit, StatusesKeepTheEntriesThatRead)
{
    const QString longNote(300, u'n');
    // The raw string is closed and reopened around the note so that the 300 letters can be spliced
    // in.
    const QByteArray reply = QByteArray(R"({"directory": {
        "notes": {"status": "listed", "url": "https://example.org/d/notes", "update_in_review": true},
        "texty": {"status": "listed", "update_in_review": "true", "url": 4},
        "noted": {"status": "not_accepted", "note": ")")
                             + longNote.toUtf8() + R"("},
        "number": {"status": 3},
        "plain": "listed"
    }})";
    const QHash<QString, Status> read = DirectorySubmit::statuses(reply);
    // Five entries go in and three stay: "number" has a status that isn't text and "plain" isn't
    // an object. A wrong type in an optional member costs "texty" only that member.
    ASSERT_EQ(read.size(), 3);
    EXPECT_EQ(read.value("notes"),
              (Status{"listed", QStringLiteral("https://example.org/d/notes"), std::nullopt, true}));
    // A flag given as text is no flag; a url that isn't text is none.
    EXPECT_EQ(read.value("texty"), (Status{"listed", std::nullopt, std::nullopt, false}));
    // A status note is cut to 250 characters, half the limit that applies to notes in requests and
    // bodies.
    EXPECT_EQ(read.value("noted").note, QString(250, u'n'));

    for (const QByteArray& unreadable : {QByteArray("not json"), QByteArray(R"({"directory": [{"status": "listed"}]})"),
                                         QByteArray("{}"), QByteArray(R"([{"directory": {}}])")})
        EXPECT_TRUE(DirectorySubmit::statuses(unreadable).isEmpty()) << unreadable.toStdString();
}

TEST(DirectorySubmit, SubmittedReadsTheReplysDirectoryMember)
{
    EXPECT_EQ(DirectorySubmit::submitted(*JSONValue::parse(QByteArray(R"({"directory": {"status": "in_review"}})"))),
              (Status{"in_review", std::nullopt, std::nullopt, false}));
    // In turn: no "directory" member, one that isn't an object, one without a "status", and a
    // reply that is an array. Each parses as JSON, which the dereference needs.
    for (const QByteArray& none : {QByteArray(R"({"status": "in_review"})"), QByteArray(R"({"directory": "listed"})"),
                                   QByteArray(R"({"directory": {"state": "listed"}})"), QByteArray("[]")})
        EXPECT_EQ(DirectorySubmit::submitted(*JSONValue::parse(none)), std::nullopt) << none.toStdString();
}

TEST(DirectorySubmit, BodyCarriesTheBundleSenderAndATrimmedNote)
{
    const auto read = [](const QByteArray& body) { return *JSONValue::parse(body); };
    // Invalid UTF-8 in the bundle is replaced, never dropped with the rest of the text.
    const JSONValue plain = read(DirectorySubmit::body(QByteArray("{\"quillet\":2}\xff"), std::nullopt, "mac"));
    // The bundle travels as one JSON string, not as a nested object. Comparing the whole value
    // also shows that no note leaves no "note" member at all, rather than a null one.
    EXPECT_EQ(plain, JSONValue({{"bundle", QStringLiteral("{\"quillet\":2}\uFFFD")}, {"from", "mac"}}));

    // A note that is empty once trimmed counts as no note.
    EXPECT_EQ(read(DirectorySubmit::body("{}", QStringLiteral(" \n\t \n"), "mac")).member("note"), nullptr);
    EXPECT_EQ(read(DirectorySubmit::body("{}", QString(), "mac")).member("note"), nullptr);
    EXPECT_EQ(read(DirectorySubmit::body("{}", QStringLiteral("\n  Please look  \n"), "mac"))["note"],
              JSONValue("Please look"));
    // Trimming comes before cutting. The other way round, the two leading spaces would use up part
    // of the 500 and leave 498 letters.
    const JSONValue cut = read(DirectorySubmit::body("{}", QStringLiteral("  ") + QString(600, u'x'), "mac"));
    EXPECT_EQ(cut["note"], JSONValue(QString(500, u'x')));
    // Counted in characters as shown: 499 letters and a flag (four UTF-16 units) fit whole.
    const QString flag = QStringLiteral("\U0001F1F3\U0001F1F1");
    // A cut at 500 UTF-16 units would keep only the first unit of the flag, half a surrogate pair.
    const JSONValue flagged =
        read(DirectorySubmit::body("{}", QString(499, u'a') + flag + QStringLiteral("bcd"), "mac"));
    EXPECT_EQ(flagged["note"], JSONValue(QString(499, u'a') + flag));
    // Compact, keys sorted.
    EXPECT_EQ(DirectorySubmit::body("b", QStringLiteral("n"), "mac"),
              QByteArray(R"({"bundle":"b","from":"mac","note":"n"})"));
}

TEST(DirectorySubmit, SubmitTexts)
{
    const DirectorySubmit::Question asked = DirectorySubmit::question(QStringLiteral("Tea Timer"), "merrowby.app");
    EXPECT_EQ(asked.title, "Submit Tea Timer to the Merrowby Directory?");
    EXPECT_EQ(asked.message,
              QString::fromUtf8("It's sent to merrowby.app without end-to-end encryption and reviewed by "
                                "hand. If it's approved, anyone can see it and add it. Your settings, "
                                "data and keys are never included."));
    EXPECT_EQ(DirectorySubmit::sent(QStringLiteral("Tea Timer")),
              QString::fromUtf8("Tea Timer is waiting for review. You'll get an email when it's reviewed, and its ⋯ "
                                "shows where it stands."));
    EXPECT_EQ(DirectorySubmit::answerBody(true), QByteArray(R"({"answer":"submit"})"));
    EXPECT_EQ(DirectorySubmit::answerBody(false), QByteArray(R"({"answer":"decline"})"));
}

TEST(DirectorySubmit, RequestsKeepWellFormedElements)
{
    // Of the ten elements, 7, 8 and 13 stay. An id has to be a whole number within limits: 9e15 is
    // refused on either side of zero, although a double still holds it exactly.
    const QByteArray reply = QByteArray(R"({"requests": [
        {"id": 7, "app_id": "notes", "name": "Notes", "from": "Hazel", "note": "", "asked_at": 1700000000},
        {"id": 8, "app_id": "tea", "name": ")")
                             + QByteArray(130, 'n') + R"(", "asked_at": 12.5, "from": 3},
        {"id": 9.5, "app_id": "frac", "name": "Fraction"},
        {"id": 9e15, "app_id": "big", "name": "Too big"},
        {"id": -9e15, "app_id": "small", "name": "Too small"},
        {"id": "10", "app_id": "text", "name": "Text id"},
        {"id": 11, "app_id": "noname"},
        {"id": 12, "name": "No app"},
        "stray",
        {"id": 13, "app_id": "last", "name": "Last", "note": ")"
                             + QByteArray(600, 'x') + R"("}
    ]})";
    const std::vector<Request> read = DirectorySubmit::requests(reply);
    ASSERT_EQ(read.size(), 3u);
    // An empty note stays present here, unlike one that is missing, and the question below words
    // the two differently.
    EXPECT_EQ(read[0], (Request{7, "notes", "Notes", "Hazel", QString(), 1700000000}));
    EXPECT_EQ(read[0].key(), "7@1700000000");
    // No text sender: "An agent"; an asking time with a fraction counts as absent.
    EXPECT_EQ(read[1], (Request{8, "tea", QString(120, u'n'), "An agent", std::nullopt, std::nullopt}));
    // Without an asking time the key takes 0 in its place. The name above was cut from 130 letters
    // to 120.
    EXPECT_EQ(read[1].key(), "8@0");
    // The elements kept stay in the order of the reply.
    EXPECT_EQ(read[2].id, 13);
    EXPECT_EQ(read[2].note, QString(500, u'x'));

    for (const QByteArray& unreadable :
         {QByteArray("<html>"), QByteArray(R"({"requests": {"id": 1}})"), QByteArray("{}")})
        EXPECT_TRUE(DirectorySubmit::requests(unreadable).empty()) << unreadable.toStdString();
}

TEST(DirectorySubmit, RequestQuestionQuotesANoteOnlyWhenThereIsOne)
{
    Request request{7, "notes", "Notes", "Hazel", std::nullopt, std::nullopt};
    const QString tail = QString::fromUtf8(" If you say yes, the copy on merrowby.app is sent without end-to-end "
                                           "encryption and reviewed by hand. If it's approved, anyone can see it and "
                                           "add it. Your settings, data and keys are never included.");
    DirectorySubmit::Question asked = DirectorySubmit::question(request, "merrowby.app");
    EXPECT_EQ(asked.title, "Submit Notes to the Merrowby Directory?");
    EXPECT_EQ(asked.message, "Hazel, an agent you connected, asks to submit it." + tail);

    // A null QString still fills the optional, so the quote appears with nothing in it. Only
    // nullopt leaves the sentence out.
    request.note = QString();
    EXPECT_EQ(DirectorySubmit::question(request, "merrowby.app").message,
              QString::fromUtf8("Hazel, an agent you connected, asks to submit it. It says: “”.") + tail);
    request.note = QStringLiteral("It's ready");
    EXPECT_EQ(DirectorySubmit::question(request, "merrowby.app").message,
              QString::fromUtf8("Hazel, an agent you connected, asks to submit it. It says: “It's ready”.") + tail);
}

} // namespace
} // namespace merrowby
