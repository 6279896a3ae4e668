/*
 * Checks the steps that record sound or screen, transcribe speech and use the clipboard. Each case
 * runs one step in a scope prepared with the names its bindings use, then compares two results:
 * the errors found, and the permissions the step needs with the path that needs them. A separate
 * test calls the language code check directly, since the step cases cover few of its forms.
 */
#include "core/services/SpeechToText.h"
#include "core/validate/CheckRecordingSteps_p.h"
#include "tests/core/validate/StepCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;

const QString badTarget = QStringLiteral("'target' is \"pick\" (pick an area or a window, the default), \"display\", "
                                         "\"area\", or an id from the displays or windows source like \"$item.id\"");
// Lists just the fixed words; ids such as display:2 are accepted as well but can't be listed, so
// the message describes them.
const QStringList targets{"pick", "display", "area"};
const QStringList clipKinds{"text", "image", "files"};
// Expected both when no kind is given and when two are.
const QString oneOf = QStringLiteral("clipboard.write takes exactly one of 'text', 'image' or 'files'");
const QString badLanguage =
    QStringLiteral("'language' is a language code like \"en-GB\", \"en\" or \"pl\" (or a binding such as "
                   "\"$settings.language\"). Leave it out to use the device's language");

TEST(CheckRecordingStepsTest, Findings)
{
    struct Case {
        std::string step;
        std::vector<Expected> expected;
        // Written as "<permission> @ <path>". A step with faulty options still records its needs,
        // as with max_seconds 3601, but a screen.record.start whose value is an array records
        // none.
        std::vector<std::string> needs;
    };
    // Builds 101 entries: indexes 0 to 99 are "a" with a comma after, and index 100 is an object
    // without one, which keeps the JSON valid. The bad entry sits just past the limit of 100, so
    // an error at files[100] shows that checking goes on beyond it.
    std::string files101 = R"({"clipboard.write": {"files": [)";
    for (int i = 0; i < 101; ++i)
        files101 += i == 100 ? "{}" : "\"a\",";
    files101 += "]}}";
    // The 'sound' option decides whether mic.record is needed next to screen.record: false or a
    // missing key doesn't ask for it, while "$item.id" does, and so does the refused text "True".
    // Targets must match in case and carry a number, so "window:-7" passes but "Window:3" and
    // "display:" don't. One value can earn two errors: "plain": "yes" beside an image has the
    // wrong type and also belongs to another kind.
    const Case cases[] = {
        {R"({"mic.record.start": {"max_seconds": 3600}})", {}, {"mic.record @ s.mic.record.start"}},
        {R"({"mic.record.start": {"max_seconds": 3601, "x": 1}})",
         {{"s.mic.record.start.x", "unknown_key", "Unknown key 'x' in mic.record.start.", QStringList{"max_seconds"}},
          {"s.mic.record.start.max_seconds", "out_of_range", "3601 is too large; the maximum is 3600"}},
         {"mic.record @ s.mic.record.start"}},
        {R"({"mic.record.stop": "now", "as": "rec"})",
         {{"s.mic.record.stop", "wrong_type", "Expected {}, found string 'now'"}},
         {}},
        {R"({"screen.record.stop": {}})", {}, {"screen.record @ s.screen.record.stop"}},
        // Targets: the words, display:/window: with a whole number, or a binding.
        {R"({"screen.record.start": {"target": "display:2", "sound": false, "quality": "high"}})",
         {},
         {"screen.record @ s.screen.record.start"}},
        {R"({"screen.record.start": {"target": "window:-7", "sound": "$item.id", "cursor": "$show"}})",
         {},
         {"mic.record @ s.screen.record.start", "screen.record @ s.screen.record.start"}},
        {R"({"screen.record.start": {"target": "display:"}})",
         {{"s.screen.record.start.target", "invalid_value", badTarget, targets}},
         {"screen.record @ s.screen.record.start"}},
        {R"({"screen.record.start": {"target": "Window:3"}})",
         {{"s.screen.record.start.target", "invalid_value", badTarget, targets}},
         {"screen.record @ s.screen.record.start"}},
        {R"({"screen.record.start": {"target": 2}})",
         {{"s.screen.record.start.target", "invalid_value", badTarget, targets}},
         {"screen.record @ s.screen.record.start"}},
        {R"({"screen.record.start": {"sound": "True", "system_audio": "$my flag", "quality": "low"}})",
         {{"s.screen.record.start.sound", "wrong_type",
           "'sound' is true or false (no quotes), or a microphone's id from the audio source",
           QStringList{"true", "false", "$item.id"}},
          {"s.screen.record.start.system_audio", "wrong_type",
           "'system_audio' is true or false (no quotes), or a binding to one like \"$system_audio\"",
           QStringList{"true", "false", "$system_audio"}},
          {"s.screen.record.start.quality", "invalid_value", "'low' is not allowed here.",
           QStringList{"medium", "high"}}},
         {"mic.record @ s.screen.record.start", "screen.record @ s.screen.record.start"}},
        {R"({"screen.record.start": []})",
         {{"s.screen.record.start", "wrong_type",
           "Expected {} or { \"target\": \"pick\", \"sound\": true }, found an array"}},
         {}},
        {R"({"speech.transcribe": "$rec.path", "language": "pt_BR"})", {}, {"speech.transcribe @ s.speech.transcribe"}},
        {R"({"speech.transcribe": "a.m4a", "language": "zh-Hant"})", {}, {"speech.transcribe @ s.speech.transcribe"}},
        {R"({"speech.transcribe": 5, "language": "english"})",
         {{"s.speech.transcribe", "wrong_type",
           "speech.transcribe takes an audio file path, usually \"$rec.path\" from mic.record.stop's 'as'",
           QStringList{"$<step result>.path", "$args.file"}},
          {"s.language", "invalid_value", badLanguage, QStringList{"en-GB", "en-US", "pl", "de-DE"}}},
         {"speech.transcribe @ s.speech.transcribe"}},
        {R"({"clipboard.write": {"text": "$rec.path", "plain": true}})", {}, {"clipboard.write @ s.clipboard.write"}},
        {R"({"clipboard.write": {"text": 1, "image": {}}})",
         {{"s.clipboard.write", "invalid_value", oneOf, clipKinds},
          {"s.clipboard.write.image", "wrong_type", "Expected text or a binding, found an object"}},
         {"clipboard.write @ s.clipboard.write"}},
        {R"({"clipboard.write": {"image": "a.png", "plain": "yes"}})",
         {{"s.clipboard.write.plain", "wrong_type", "Expected true or false, found string 'yes'"},
          {"s.clipboard.write.plain", "not_for_this_kind", "'plain' goes with 'text'"}},
         {"clipboard.write @ s.clipboard.write"}},
        {R"({"clipboard.write": {}})",
         {{"s.clipboard.write", "invalid_value", oneOf, clipKinds}},
         {"clipboard.write @ s.clipboard.write"}},
        // Too many files: one finding, and every entry is still checked.
        {files101,
         {{"s.clipboard.write.files", "invalid_value", "'files' lists 1 to 100 files"},
          {"s.clipboard.write.files[100]", "wrong_type", "Expected text or a binding, found an object"}},
         {"clipboard.write @ s.clipboard.write"}},
        {R"({"clipboard.read": ["text", "image"], "as": "clip"})", {}, {"clipboard.read @ s.clipboard.read"}},
        {R"({"clipboard.read": []})",
         {{"s.clipboard.read", "wrong_type",
           "clipboard.read takes a list of what to read, like [\"text\", \"image\"] (from text, image, files), or {} "
           "for all of them",
           clipKinds}},
         {"clipboard.read @ s.clipboard.read"}},
        {R"({"clipboard.read": ["text", "txt", "text"]})",
         {{"s.clipboard.read[1]", "invalid_value",
           "'txt' isn't something on the clipboard to read. Did you mean 'text'?", clipKinds},
          {"s.clipboard.read[2]", "duplicate", "'text' is listed twice"}},
         {"clipboard.read @ s.clipboard.read"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // A new context for each case, since errors and needs collect in it and would otherwise
        // carry over to the next.
        CheckContext context;
        // The 'cursor' case binds to $show, which has to be declared as a bool to be accepted
        // without an error.
        context.declared.stateTypes.insert(QStringLiteral("show"), QStringLiteral("bool"));
        BindingContext scope;
        // Stands for a step inside a repeated item, for the cases that bind to "$item.id".
        scope.inTemplate = true;
        // Stands for an earlier step saved as 'rec', for the cases that read "$rec.path".
        scope.results = {QStringLiteral("rec")};
        StepCases::run(context, c.step.c_str(), scope);
        EXPECT_EQ(lines(context.errors), lines(c.expected));
        // Compared apart from the errors, so a step without errors still fails if it asks for the
        // wrong permission.
        EXPECT_EQ(StepCases::needLines(context), c.needs);
    }
}

TEST(CheckRecordingStepsTest, LanguageCodes)
{
    // The language itself has two or three letters. The parts after it, joined by '-' or '_', are
    // tried here at lengths from 2 up to 8 characters, and there may be more than one.
    for (const char* code : {"en", "pol", "en-GB", "pt_BR", "zh-Hant", "sr-Latn-RS", "de-12345678"})
        EXPECT_TRUE(SpeechToText::isLanguage(QString::fromUtf8(code))) << code;
    // These fall just outside those lengths: 1 and 4 letters for the language, and 0, 1 and 9
    // characters for the part after it. Spaces are refused too. Decoded from UTF-8, "ęn" has two
    // letters, so it fails for the letter ę and not for its length.
    for (const char* code : {"e", "engl", "en-", "en-G", "en-123456789", " en", "en GB", "ęn"})
        EXPECT_FALSE(SpeechToText::isLanguage(QString::fromUtf8(code))) << code;
}

} // namespace
} // namespace merrowby
