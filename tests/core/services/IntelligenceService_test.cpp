/*
 * Tests the checks on ai.generate and translate requests and then the runs themselves. The checks
 * are tables of inputs with the exact failure message, caught by failureOf. For the runs, two
 * subclasses of IntelligenceService replace its protected steps: GatedModel holds answers back
 * until a test releases them, and StandInTranslator reports languages and pairs as told, while the
 * plain base class plays a computer with neither. OnDeviceAI::Running::shared() is common to all
 * runs, so an app left marked there would be refused in later ones.
 */
#include "core/async/ActionErrors.h"
#include "core/services/IntelligenceService.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Gives the message of the ActionFailure that make throws, or a fixed text when it throws nothing,
// so a missing failure shows up in the comparison. Other exceptions are not caught: an error that
// generate let through unwrapped would fail the test.
template <typename Make>
QString failureOf(Make make)
{
    try {
        make();
    } catch (const ActionFailure& failure) {
        return failure.message;
    }
    return QStringLiteral("(no failure)");
}

TEST(OnDeviceAIRequest, ThePromptAndShapeAreCheckedInTurn)
{
    const QString many = QStringLiteral("x").repeated(8193);
    // A value that is no object is the prompt itself: text is trimmed, and a list is written out
    // as compact JSON. An object without a prompt counts as an empty one, and a shape of null as
    // no shape.
    const struct Case {
        JSONValue value;
        QString failure; // none: accepted
        QString prompt;
        bool shaped;
    } cases[] = {
        {JSONValue("  Summarise this\n"), {}, "Summarise this", false},
        {json(R"({"prompt": 42, "shape": null})"), {}, "42", false},
        {json(R"([1, 2])"), {}, "[1,2]", false},
        {json(R"({"prompt": "p", "shape": {"b": "text", "a": "int"}})"), {}, "p", true},
        {JSONValue(" \n\t "), "ai.generate's prompt is empty", {}, false},
        {json(R"({"shape": "text"})"), "ai.generate's prompt is empty", {}, false},
        {json(R"({"prompt": null})"), "ai.generate's prompt is empty", {}, false},
        {JSONValue(QStringLiteral("x").repeated(8192)), {}, QStringLiteral("x").repeated(8192), false},
        {JSONValue(many),
         "ai.generate's prompt is 8193 bytes; the most is 8192. Send less text, like the first part",
         {},
         false},
        // Bytes of UTF-8, not characters: 2731 three-byte characters are 8193 bytes.
        {JSONValue(QStringLiteral("€").repeated(2731)),
         "ai.generate's prompt is 8193 bytes; the most is 8192. Send less text, like the first part",
         {},
         false},
        // The prompt is checked before the shape.
        {json(R"({"prompt": "", "shape": {}})"), "ai.generate's prompt is empty", {}, false},
        {json(R"({"prompt": "p", "shape": {}})"),
         "ai.generate's shape: An object shape needs at least one key, like { \"summary\": \"text\" }",
         {},
         false},
        {json(R"({"prompt": "p", "shape": ["text", "int"]})"),
         "ai.generate's shape: A list shape holds one shape for every item, like [\"text\"] or [{ \"title\": \"text\" "
         "}]",
         {},
         false},
        {json(R"({"prompt": "p", "shape": {"items": [{"n": 5}]}})"),
         "ai.generate's shape at items[0].n: A shape is a type name like \"text\", an object of them, or a list of one",
         {},
         false},
    };
    for (const Case& test : cases) {
        // Cut to 60 characters, since some prompts here run to thousands.
        SCOPED_TRACE(test.value.plainText().left(60).toStdString());
        if (!test.failure.isNull()) {
            EXPECT_EQ(failureOf([&] { OnDeviceAI::request(test.value, "notes"); }), test.failure);
            continue;
        }
        const OnDeviceAI::Request request = OnDeviceAI::request(test.value, "notes");
        EXPECT_EQ(request.app, "notes");
        EXPECT_EQ(request.prompt, test.prompt);
        EXPECT_EQ(request.shape.has_value(), test.shaped);
    }
    const OnDeviceAI::Request shaped =
        OnDeviceAI::request(json(R"({"prompt": "p", "shape": {"b": "text", "a": "int"}})"), "notes");
    ASSERT_TRUE(shaped.shape);
    ASSERT_EQ(shaped.shape->fields.size(), 2u);
    // Fields are in name order, so a comes first although the shape was written with b first.
    EXPECT_EQ(shaped.shape->fields[0].name, "a");
}

// A model that answers what it is told to, once its answers are let through or the wait stopped.
class GatedModel : public IntelligenceService {
public:
    QString answer = QStringLiteral("fine");
    std::function<void()> fails; // thrown instead of answering
    // While this is false, new requests wait. A test may set it back to false after a release to
    // hold the next request.
    bool open = false;
    // Counts requests as they arrive, before any wait, so it tells whether a call got as far as
    // the model.
    int asked = 0;

    // Lets every waiting and later request answer.
    void release()
    {
        // Set before the gates fire, so a request that arrives meanwhile answers at once and adds
        // no gate to the list being walked.
        open = true;
        for (const Wakeup& gate : m_waiting)
            gate.fire();
        // The gate of a stopped request also stays in the list until here, so it can be fired a
        // second time.
        m_waiting.clear();
    }

protected:
    // Plays the model's part in generate: it counts the request, waits at a gate while the model
    // is closed, and then stops, fails or answers, in that order.
    QCoro::Task<QString> respond(OnDeviceAI::Request, CancelToken cancel) override
    {
        ++asked;
        if (!open) {
            // The copies in the list and in the cancel callback stand for the same gate: firing
            // either of them ends the wait on this one.
            const Wakeup gate;
            m_waiting.push_back(gate);
            // Kept in a variable so that the registration lasts as long as the wait. Without the
            // callback, a stopped request would wait until the next release.
            const CancelToken::Registration stop = cancel.onCancel([gate] { gate.fire(); });
            co_await gate;
        }
        // The gate tells only that the wait is over, not why. After a cancel this throws, and
        // after a release the request goes on. It comes before fails, so a stopped request is
        // reported as stopped.
        cancel.throwIfCancelled();
        if (fails)
            fails();
        // A copy: the task's promise may move from what it is handed.
        co_return QString(answer);
    }

private:
    std::vector<Wakeup> m_waiting;
};

// Builds the request through OnDeviceAI::request, so the shape is parsed and checked just as in
// the tests above. Without a shape the answer is expected back as plain text.
OnDeviceAI::Request ask(const char* app, std::optional<const char*> shape = std::nullopt)
{
    JSONObject value{{"prompt", "Tell me"}};
    if (shape)
        value.insert("shape", json(*shape));
    return OnDeviceAI::request(JSONValue(std::move(value)), QString::fromUtf8(app));
}

TEST(OnDeviceAIGenerate, OneGenerationPerAppAtATimeWhateverWayItEnds)
{
    TestLoop::ensureApp();
    const auto model = std::make_shared<GatedModel>();
    const QString busy =
        QStringLiteral("ai.generate is already running here: wait for it to finish (show $running.<action>)");

    // The task has already run up to the gate when generate returns, which is why the app is
    // marked before anything waits for the task.
    QCoro::Task<JSONValue> first = model->generate(ask("notes"));
    EXPECT_TRUE(OnDeviceAI::Running::shared().contains("notes"));
    // A second of the same app fails at once without reaching the model; another app's runs.
    EXPECT_EQ(failureOf([&] { TestLoop::wait(model->generate(ask("notes"))); }), busy);
    QCoro::Task<JSONValue> other = model->generate(ask("tasks"));
    // The first request for notes and the one for tasks; the refused second one for notes is not
    // counted.
    EXPECT_EQ(model->asked, 2);
    model->release();
    EXPECT_EQ(TestLoop::wait(std::move(first), 10000), JSONValue("fine"));
    EXPECT_EQ(TestLoop::wait(std::move(other), 10000), JSONValue("fine"));
    EXPECT_FALSE(OnDeviceAI::Running::shared().contains("notes"));

    // Stopped while it waits: the step says so, and the app may generate again.
    model->open = false;
    CancelToken stop;
    QCoro::Task<JSONValue> stopped = model->generate(ask("notes"), stop);
    // This fires the gate, respond throws at its cancel check, and generate turns that into the
    // message about being stopped. No release is needed.
    stop.cancel();
    EXPECT_EQ(failureOf([&] { TestLoop::wait(std::move(stopped), 10000); }), "ai.generate was stopped");
    EXPECT_FALSE(OnDeviceAI::Running::shared().contains("notes"));

    // A failure of the model clears it too; a failure not of the engine's own gets the prefix.
    model->release();
    // The release has left the model open, so the following runs reach fails without waiting at a
    // gate.
    model->fails = [] { throw std::runtime_error("disk full"); };
    EXPECT_EQ(failureOf([&] { TestLoop::wait(model->generate(ask("notes")), 10000); }),
              "ai.generate failed: disk full");
    model->fails = [] { throw ActionFailure("ai.generate: Apple's model declined this prompt"); };
    EXPECT_EQ(failureOf([&] { TestLoop::wait(model->generate(ask("notes")), 10000); }),
              "ai.generate: Apple's model declined this prompt");
    EXPECT_FALSE(OnDeviceAI::Running::shared().contains("notes"));

    // This system's own model: none, and the app isn't left marked as busy. Its sentence stands
    // also in a run that was stopped meanwhile: the engine's own failures pass unchanged.
    IntelligenceService none;
    EXPECT_EQ(failureOf([&] { TestLoop::wait(none.generate(ask("notes"))); }),
              "ai_unavailable: the local model isn't available");
    EXPECT_FALSE(OnDeviceAI::Running::shared().contains("notes"));
    // Stopped before generate is even called, so both reasons for a failure are present and the
    // test shows which one is reported.
    CancelToken stoppedBefore;
    stoppedBefore.cancel();
    EXPECT_EQ(failureOf([&] { TestLoop::wait(none.generate(ask("notes"), stoppedBefore)); }),
              "ai_unavailable: the local model isn't available");
    EXPECT_FALSE(OnDeviceAI::Running::shared().contains("notes"));
}

TEST(OnDeviceAIGenerate, AShapedAnswerIsFittedOrRefusedWhenItIsNoJSON)
{
    TestLoop::ensureApp();
    const auto model = std::make_shared<GatedModel>();
    // Opened before the first request, so nothing in this test waits at a gate.
    model->release();
    // These words are a fine answer without a shape, and the same words are refused once a shape
    // asks for JSON.
    model->answer = QStringLiteral("plain words");
    EXPECT_EQ(TestLoop::wait(model->generate(ask("notes")), 10000), JSONValue("plain words"));
    EXPECT_EQ(failureOf([&] { TestLoop::wait(model->generate(ask("notes", R"({"n": "int"})")), 10000); }),
              "ai.generate: the model's answer wasn't in the shape. Try again, or make the shape simpler");
    // Each key tests one step of the fitting: 9.4 is brought down to the upper bound 5, "meh" is
    // no option and becomes the first one, and "more" is not in the shape and disappears.
    model->answer = QStringLiteral(R"({"score": 9.4, "mood": "meh", "more": true})");
    EXPECT_EQ(TestLoop::wait(model->generate(ask("notes", R"({"score": "int:1-5", "mood": "enum:good|bad"})")), 10000),
              json(R"({"mood": "good", "score": 5})"));
}

TEST(TranslateRequest, TextThenToThenFromAreChecked)
{
    // Both texts end with an opening quote, and each row adds the refused code and the closing
    // quote. A missing "to" therefore shows as an empty pair of quotes.
    const QString toMessage = QStringLiteral("translate's 'to' is a language code like \"fr\" or \"pt-BR\", not '");
    const QString fromMessage = QStringLiteral("translate's 'from' is \"auto\" or a language code like \"en\", not '");
    const std::optional<JSONValue> none;
    const struct Case {
        JSONValue text;
        std::optional<JSONValue> from;
        std::optional<JSONValue> to;
        QString failure; // none: accepted
        // None means that the language has to be recognised from the text. A "from" that is
        // missing, empty or "auto" leads to this.
        std::optional<QString> source;
        QString target;
    } cases[] = {
        {JSONValue("  Hello "), none, JSONValue(" \tfr "), {}, std::nullopt, "fr"},
        {JSONValue("Hello"), JSONValue("auto"), JSONValue("pt-BR"), {}, std::nullopt, "pt-BR"},
        {JSONValue("Hello"), JSONValue(""), JSONValue("fr"), {}, std::nullopt, "fr"},
        {JSONValue("Hello"), JSONValue(" en "), JSONValue("zh_Hant_TW"), {}, QStringLiteral("en"), "zh_Hant_TW"},
        {JSONValue(12), none, JSONValue("de"), {}, std::nullopt, "de"},
        {JSONValue("Hello"), none, none, toMessage + "'", {}, {}},
        {JSONValue("Hello"), none, JSONValue("french"), toMessage + "french'", {}, {}},
        // Only spaces and tabs are trimmed; a line break stays and spoils the code.
        {JSONValue("Hello"), none, JSONValue("fr\n"), toMessage + "fr\n'", {}, {}},
        {JSONValue("Hello"), JSONValue("Auto"), JSONValue("fr"), fromMessage + "Auto'", {}, {}},
        {JSONValue("Hello"), JSONValue(7), JSONValue("fr"), fromMessage + "7'", {}, {}},
        {JSONValue(QStringLiteral("a").repeated(8192)), none, JSONValue("fr"), {}, std::nullopt, "fr"},
        // The text is checked first, then "to", then "from".
        {JSONValue(QStringLiteral("a").repeated(8193)),
         JSONValue("x"),
         none,
         "translate's text is 8193 bytes; the most is 8192",
         {},
         {}},
        {JSONValue("Hello"), JSONValue("x"), JSONValue("y"), toMessage + "y'", {}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE((test.text.plainText().left(20) + " to " + (test.to ? test.to->plainText() : "-")).toStdString());
        if (!test.failure.isNull()) {
            EXPECT_EQ(failureOf([&] { Translate::request(test.text, test.from, test.to); }), test.failure);
            continue;
        }
        const Translate::Request request = Translate::request(test.text, test.from, test.to);
        // The text keeps its outer spaces, unlike the codes: "  Hello " stays as it is, while "
        // \tfr " becomes fr. A number is taken as its text.
        EXPECT_EQ(request.text, test.text.plainText());
        EXPECT_EQ(request.from, test.source);
        EXPECT_EQ(request.to, test.target);
    }
}

TEST(TranslateRun, OnlyWhatNeedsNoTranslatorSucceedsWithoutOne)
{
    TestLoop::ensureApp();
    // The base class recognises no language and has no translator, so a text comes back only when
    // there is nothing to translate.
    IntelligenceService none;
    // Fills in the request directly instead of going through Translate::request, so translate gets
    // the texts and codes exactly as written here.
    const auto run = [&](const char* text, std::optional<QString> from, const char* to) {
        return TestLoop::wait(none.translate({QString::fromUtf8(text), std::move(from), QString::fromUtf8(to)}));
    };
    // A blank text whatever the languages, and a text already in the target language.
    EXPECT_EQ(run(" \n ", std::nullopt, "fr"), "");
    // Returned with its spaces, whereas the blank text above gives an empty answer and not its own
    // spaces.
    EXPECT_EQ(run(" Hello ", QStringLiteral("en"), "en"), " Hello ");
    // A bare en matches en-US but not en-GB, which the table below lists as a pair that needs a
    // translator. The next two show that neither the separator nor the letter case of a region
    // matters.
    EXPECT_EQ(run("Hello", QStringLiteral("en-US"), "en"), "Hello");
    EXPECT_EQ(run("Olá", QStringLiteral("pt_BR"), "pt-BR"), "Olá");
    EXPECT_EQ(run("Hi", QStringLiteral("en_zz"), "en-ZZ"), "Hi");

    EXPECT_EQ(failureOf([&] { run("Hello", std::nullopt, "fr"); }),
              "translate couldn't tell which language the text is in: give 'from', like \"en\"");
    // Languages by their English names as ICU gives them, or the code where it has none.
    const QString cant = QStringLiteral("translate_unavailable: this computer can't translate ");
    // The pairs all have to fail here, because the language names are read from the refusal. A
    // code without a name stays as written, like qq, while an unknown region is shown in capitals,
    // as in French (XX).
    for (const auto& [from, to, names] : std::initializer_list<std::tuple<const char*, const char*, const char*>>{
             {"en", "fr", "English to French"},
             {"en-GB", "en", "English (United Kingdom) to English"},
             {"en", "pt-BR", "English to Portuguese (Brazil)"},
             {"en", "zh_Hant_TW", "English to Chinese (Traditional, Taiwan)"},
             {"en", "qq", "English to qq"},
             {"qq", "qz", "qq to qz"},
             {"fr-xx", "es-419", "French (XX) to Spanish (Latin America)"},
             // A known region the system keeps no data for with that language is still named.
             {"fr-us", "fr", "French (United States) to French"},
         }) {
        SCOPED_TRACE(from);
        EXPECT_EQ(failureOf([&] { run("Hello", QString::fromUtf8(from), to); }), cant + names);
    }
}

// A translator of its own: it recognises and answers as told, and records what it translated.
class StandInTranslator : public IntelligenceService {
public:
    // The answer for whatever text is given; none means that the language can't be told.
    std::optional<QString> recognised;
    // The answer for whatever pair is asked about. Left at its default, it means that the pair
    // can't be translated.
    Translate::Availability pair;
    std::vector<std::pair<QString, QString>> translated; // mode, text
    std::vector<std::pair<QString, QString>> asked;      // source, target

protected:
    std::optional<QString> recognise(const QString&) override { return recognised; }
    Translate::Availability availability(const QString& source, const QString& target) override
    {
        // Recorded before the answer, so a test can see which pair was looked up even when it is
        // then refused.
        asked.emplace_back(source, target);
        return pair;
    }
    QCoro::Task<QString> translateWith(QString mode, QString text, CancelToken) override
    {
        translated.emplace_back(mode, text);
        // The brackets tell a translated text from one that was handed back unchanged.
        co_return QStringLiteral("[") + text + QStringLiteral("]");
    }
};

TEST(TranslateRun, ThePairDecidesBetweenTranslatingAndSayingWhatToInstall)
{
    TestLoop::ensureApp();
    StandInTranslator translator;
    const auto run = [&](const char* text, std::optional<QString> from, const char* to) {
        return TestLoop::wait(translator.translate({QString::fromUtf8(text), std::move(from), QString::fromUtf8(to)}));
    };
    using Status = Translate::Availability::Status;
    // The second value is the mode that translates an installed pair. The third, used further down
    // with Supported, is the package that the refusal names.
    translator.pair = {Status::Installed, QStringLiteral("eng-spa"), QString()};
    // The text goes to the mode untrimmed; a recognised language stands in for a missing from.
    EXPECT_EQ(run("  The dog. ", QStringLiteral("en"), "es"), "[  The dog. ]");
    translator.recognised = QStringLiteral("fr");
    EXPECT_EQ(run("Le chien", std::nullopt, "es"), "[Le chien]");
    EXPECT_EQ(translator.asked.back(), std::pair(QStringLiteral("fr"), QStringLiteral("es")));
    // A given from wins over what is recognised.
    EXPECT_EQ(run("Le chien", QStringLiteral("ca"), "es"), "[Le chien]");
    // recognised is still fr from the step before, so ca can only have come from the request.
    EXPECT_EQ(translator.asked.back().first, "ca");
    // Recognised as the target language: back unchanged, nothing translated.
    const size_t before = translator.translated.size();
    // The recognised fr and the wanted fr-FR count as the same language, although the codes
    // differ.
    EXPECT_EQ(run("Le chien", std::nullopt, "fr-FR"), "Le chien");
    EXPECT_EQ(translator.translated.size(), before);

    translator.pair = {Status::Supported, QString(), QStringLiteral("apertium-eo-en")};
    EXPECT_EQ(failureOf([&] { run("Saluton", QStringLiteral("eo"), "en"); }),
              "translate_unavailable: install Esperanto and English for translation first: the Debian package "
              "apertium-eo-en");
    // Neither a mode nor a package is set now, so the message can't suggest an installation and
    // only names the two languages.
    translator.pair = {};
    EXPECT_EQ(failureOf([&] { run("Saluton", QStringLiteral("eo"), "ja"); }),
              "translate_unavailable: this computer can't translate Esperanto to Japanese");
}

} // namespace
} // namespace merrowby
