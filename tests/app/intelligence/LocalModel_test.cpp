// The local model through the program's model service against tests/peers/fake-model-server.mjs,
// a fake of a model server's two calls on a loopback port: what the settings choose, whether
// the model is there, what a chat request holds, shapes, the server's errors and stopping.

#include "app/intelligence/Apertium.h"
#include "app/intelligence/LocalIntelligence.h"
#include "app/intelligence/LocalModel.h"
#include "tests/app/intelligence/FakeModelServer.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"

#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using TestJson::json;

// One server process serves the whole suite, so what it remembers would pass from test to test.
// SetUp therefore resets the model list, the log and the settings before each test, and each test
// has a settings folder of its own.
class LocalModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fake = new FakeModelServer(); }
    static void TearDownTestSuite()
    {
        delete fake;
        fake = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure here keeps the test's body from running, so no test talks to port 0.
        ASSERT_TRUE(fake->ok()) << "the fake model server didn't start (node)";
        // The order counts: with no model chosen, the first one listed is asked, here tiny:latest.
        fake->setModels({QStringLiteral("tiny:latest"), QStringLiteral("other:1b")});
        fake->control("DELETE", QStringLiteral("log"));
        choose(fake->address(), QString());
    }

    // The QSettings object ends with the function, which writes the file out before the next
    // generate. The model service is built before SetUp calls this, so the tests rely on the
    // settings being read later than at construction.
    void choose(const QString& server, const QString& model)
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(LocalModel::serverKey, server);
        settings.setValue(LocalModel::modelKey, model);
    }
    QString settingsFile() const { return dir.filePath(QStringLiteral("settings.ini")); }

    // Every request is made in the name of the app "notes", which the tests look up in
    // Running::shared() afterwards. Without a shape the key is left out altogether rather than set
    // to null.
    OnDeviceAI::Request ask(const char* prompt, const char* shape = nullptr)
    {
        JSONObject value{{QStringLiteral("prompt"), JSONValue(prompt)}};
        if (shape)
            value.insert(QStringLiteral("shape"), json(shape));
        return OnDeviceAI::request(JSONValue(value), QStringLiteral("notes"));
    }
    JSONValue generate(OnDeviceAI::Request request, CancelToken cancel = {})
    {
        return TestLoop::wait(model.generate(std::move(request), std::move(cancel)), 30000);
    }
    QString failure(OnDeviceAI::Request request)
    {
        return TestLoop::failureOf(model.generate(std::move(request)), 30000);
    }

    static inline FakeModelServer* fake = nullptr;
    // Must stay above model: members are initialised in order, and model's initialiser calls
    // settingsFile(), which reads dir.
    QTemporaryDir dir;
    LocalIntelligence model{settingsFile(), Apertium::dataFolder()};
};

TEST(LocalModelSetting, OnlyAnAddressOnThisComputerIsTaken)
{
    for (const auto& [setting, taken] : std::initializer_list<std::pair<const char*, const char*>>{
             {"http://127.0.0.1:11434", "http://127.0.0.1:11434"},
             {" 127.0.0.1:8080 ", "http://127.0.0.1:8080"},
             {"http://localhost:11434/", "http://localhost:11434/"},
             {"http://[::1]:11434", "http://[::1]:11434"},
             {"http://127.3.2.1:9", "http://127.3.2.1:9"},
             {"http://192.168.1.20:11434", nullptr},
             {"http://10.0.0.1:11434", nullptr},
             {"http://models.example.com:11434", nullptr},
             {"http://127.0.0.1.example.com:11434", nullptr},
             {"https://127.0.0.1:11434", nullptr},
             {"http://user:pw@127.0.0.1:11434", nullptr},
             {"http://127.0.0.1:11434/?x=1", nullptr},
             {"", nullptr},
         }) {
        SCOPED_TRACE(setting);
        const std::optional<QUrl> server = LocalModel::server(QString::fromUtf8(setting));
        EXPECT_EQ(server ? server->toString() : QString(), taken ? QString::fromUtf8(taken) : QString());
    }
    EXPECT_EQ(LocalModel::shown(QUrl(LocalModel::defaultServer)), "127.0.0.1:11434");
    EXPECT_EQ(LocalModel::shown(QUrl("http://[::1]:8080")), "[::1]:8080");
    // A setting that isn't taken stands for the default server.
    const QTemporaryDir dir;
    // The file doesn't exist yet, so the first check covers a missing setting and the second an
    // address outside this computer.
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    EXPECT_EQ(LocalModel::chosen(settings).server, QUrl(LocalModel::defaultServer));
    settings.setValue(LocalModel::serverKey, QStringLiteral("http://203.0.113.9:11434"));
    EXPECT_EQ(LocalModel::chosen(settings).server, QUrl(LocalModel::defaultServer));
}

TEST_F(LocalModelTest, AChatAsksTheChosenModelOnceWithThePromptAlone)
{
    EXPECT_EQ(generate(ask("  Say hi  ")), JSONValue("Hello from tiny:latest"));
    const JSONArray chats = fake->chats();
    // Fatal, because the next check reads chats[0].
    ASSERT_EQ(chats.size(), 1u);
    // The first model listed, the trimmed prompt, nothing streamed, no options or schema.
    EXPECT_EQ(chats[0]["body"], json(R"({"model": "tiny:latest", "stream": false,
                                          "messages": [{"role": "user", "content": "Say hi"}]})"));

    choose(fake->address(), QStringLiteral("other:1b"));
    EXPECT_EQ(generate(ask("Say hi")), JSONValue("Hello from other:1b"));
    // The log now holds both chats, so the newest is read from its end.
    EXPECT_EQ(fake->chats().back()["body"]["model"], JSONValue("other:1b"));
}

TEST_F(LocalModelTest, AShapeGoesAsTheFormatAndInThePromptAndTheAnswerIsFitted)
{
    // Each field breaks the shape in its own way: "meh" is neither good nor bad and becomes good,
    // 7.6 lies above the range 1-5 and becomes 5, and extra isn't in the shape and is dropped.
    fake->answerNext(json(R"({"content": "{\"mood\": \"meh\", \"score\": 7.6, \"extra\": 1}"})"));
    EXPECT_EQ(generate(ask("Rate it", R"({"score": "int:1-5", "mood": "enum:good|bad"})")),
              json(R"({"mood": "good", "score": 5})"));
    const JSONValue body = fake->chats().back()["body"];
    // The required list has mood before score although the shape gives score first.
    const JSONValue schema = json(R"({"title": "Answer1", "type": "object", "additionalProperties": false,
        "required": ["mood", "score"], "properties": {
            "mood": {"title": "Answer1_mood2", "type": "string", "enum": ["good", "bad"]},
            "score": {"type": "integer", "minimum": 1, "maximum": 5}}})");
    EXPECT_EQ(body["format"], schema);
    const JSONArray* messages = body["messages"].arrayValue();
    ASSERT_TRUE(messages && messages->size() == 1) << body.encoded().constData();
    const QString content = (*messages)[0]["content"].plainText();
    EXPECT_TRUE(content.startsWith(QStringLiteral("Rate it\n\nAnswer in JSON that follows this schema: ")))
        << content.toStdString();
    // Takes everything after the first "schema: " and parses it, so the schema in the prompt is
    // compared by value and its spacing doesn't matter.
    EXPECT_EQ(JSONValue::parse(content.section(QStringLiteral("schema: "), 1).toUtf8()), schema);

    // Fitting mends wrong values, but text that doesn't parse as JSON leaves nothing to fit and
    // fails the step.
    fake->answerNext(json(R"({"content": "not json"})"));
    EXPECT_EQ(failure(ask("Rate it", R"({"score": "int"})")),
              "ai.generate: the model's answer wasn't in the shape. Try again, or make the shape simpler");
}

TEST_F(LocalModelTest, WhatTheServerLacksOrSaysIsTheStepsSentence)
{
    // Built at run time because the port is known only once the server has started.
    const QString here = QStringLiteral("127.0.0.1:") + QString::number(fake->port());
    // The chosen model isn't there: asked before any chat.
    choose(fake->address(), QStringLiteral("gone:7b"));
    EXPECT_EQ(failure(ask("Hi")),
              "ai_unavailable: the local model server on " + here
                  + " has no model named gone:7b: pull it, or choose another in Settings › General");
    // SetUp emptied the log, so an empty one shows that the missing model was noticed before a
    // chat was sent.
    EXPECT_TRUE(fake->chats().empty());
    // With no model chosen the first listed is used again, which is why the 404 case below names
    // tiny:latest.
    choose(fake->address(), QString());

    // Two kinds of server error get a sentence of their own: a prompt over the context length, and
    // a model not found, which reads the same as one missing from the list. Other error text is
    // passed on after "ai.generate failed: ", and an answer without any gives just "failed".
    const struct {
        const char* answer;
        QString message;
    } cases[] = {
        {R"({"status": 500, "error": "the input length exceeds the context length"})",
         "ai.generate: the prompt is too long for the local model. Send less text"},
        {R"({"status": 404, "error": "model \"tiny:latest\" not found, try pulling it first"})",
         "ai_unavailable: the local model server on " + here
             + " has no model named tiny:latest: pull it, or choose another in Settings › General"},
        {R"({"status": 500, "error": "llama runner process has terminated: signal: killed"})",
         "ai.generate failed: llama runner process has terminated: signal: killed"},
        {R"({"status": 503})", "ai.generate failed: failed"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.answer);
        // An answer set this way serves one chat, so each round sets its own.
        fake->answerNext(json(each.answer));
        EXPECT_EQ(failure(ask("Hi")), each.message);
    }

    fake->setModels({});
    EXPECT_EQ(failure(ask("Hi")), "ai_unavailable: the local model server on " + here
                                      + " has no model yet: pull one into it, then try again");

    // Nothing answers there: the model is off.
    QTcpServer closed;
    // Listening without naming a port lets the system pick a free one; closing the socket again
    // leaves an address where connections are refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    choose(QStringLiteral("http://127.0.0.1:%1").arg(port), QString());
    EXPECT_EQ(failure(ask("Hi")),
              QStringLiteral("ai_unavailable: the local model is off: start a local model server, such as Ollama, on "
                             "127.0.0.1:%1")
                  .arg(port));
    // After all these failures the app must not still count as running.
    EXPECT_FALSE(OnDeviceAI::Running::shared().contains(QStringLiteral("notes")));
}

TEST_F(LocalModelTest, StoppingARunEndsTheChatAndTheAppMayAskAgain)
{
    // The chat is held open, so the run can end only through the stop or the 20 second limit.
    fake->answerNext(json(R"({"hold": true})"));
    CancelToken stop;
    // The timer fires inside the event loop that failureOf runs. The lambda holds a copy of the
    // token, and cancelling the copy has to reach the one passed to generate.
    QTimer::singleShot(300, [stop] { stop.cancel(); });
    EXPECT_EQ(TestLoop::failureOf(model.generate(ask("Think long"), stop), 20000), "ai.generate was stopped");
    EXPECT_FALSE(OnDeviceAI::Running::shared().contains(QStringLiteral("notes")));
    // An ordinary answer here shows that the stopped run blocks neither the app nor the server's
    // next chat.
    EXPECT_EQ(generate(ask("Say hi")), JSONValue("Hello from tiny:latest"));
}

} // namespace
} // namespace merrowby
