// English speech to text against the real recogniser and model: espeak-ng speaks known words
// into a WAV file, which the recogniser reads back; silence, other languages, a missing model and
// a file that isn't sound answer their sentences.

#include "app/capture/SpeechRecogniser.h"
#include "app/modules/Modules.h"
#include "core/store/FileOps.h"
#include "tests/core/async/TestLoop.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace merrowby {

namespace {

class SpeechRecogniserTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // A WAV file of espeak-ng saying the text, with the faint noise of a microphone mixed in
    // (a synthetic voice's digital silence is nothing a microphone gives).
    QString spoken(const QString& text)
    {
        const QString voice = dir.filePath(QStringLiteral("voice.wav"));
        const QString path = dir.filePath(QStringLiteral("speech.wav"));
        QProcess speaker;
        speaker.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                                                    QStringLiteral("130"), QStringLiteral("-w"), voice, text});
        EXPECT_TRUE(speaker.waitForFinished(30000));
        EXPECT_EQ(speaker.exitCode(), 0);
        QProcess mixer;
        mixer.start(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), voice,
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("anoisesrc=a=0.003:r=22050:seed=7"), QStringLiteral("-filter_complex"),
                     QStringLiteral("[0][1]amix=inputs=2:duration=first:normalize=0"), path});
        EXPECT_TRUE(mixer.waitForFinished(30000));
        EXPECT_EQ(mixer.exitCode(), 0);
        return path;
    }

    // Seconds of silence as a WAV file (16-bit mono at 16 kHz).
    QString silence(int seconds)
    {
        const QString path = dir.filePath(QStringLiteral("silence.wav"));
        QProcess maker;
        maker.start(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                     QStringLiteral("-i"), QStringLiteral("anullsrc=r=16000:cl=mono"), QStringLiteral("-t"),
                     QString::number(seconds), QStringLiteral("-y"), path});
        EXPECT_TRUE(maker.waitForFinished(30000));
        return path;
    }

    JSONValue transcribe(const QString& file, std::optional<QString> language = std::nullopt)
    {
        return TestLoop::run([&] { return SpeechRecogniser::transcribe(file, language); });
    }

    QString failure(const QString& file, std::optional<QString> language = std::nullopt)
    {
        try {
            transcribe(file, std::move(language));
        } catch (const Error& error) {
            return error.message;
        }
        return QStringLiteral("transcribed");
    }
};

} // namespace

TEST_F(SpeechRecogniserTest, SpokenWordsComeBackWithTheirTimes)
{
    const QString file = spoken(QStringLiteral("hello world. this is a test of speech recognition."));
    for (const std::optional<QString>& language :
         {std::optional<QString>(), std::optional<QString>("en-GB"), std::optional<QString>("en_US")}) {
        SCOPED_TRACE(language.value_or("none").toStdString());
        const JSONValue result = transcribe(file, language);
        const QString text = result["text"].stringValue().value_or(QString());
        // The model hears a synthetic voice imperfectly: a few of the words, not the whole text.
        int heard = 0;
        for (const char* word : {"hello", "world", "test"})
            heard += text.split(u' ').contains(QLatin1String(word)) ? 1 : 0;
        EXPECT_GE(heard, 2) << text.toStdString();
        const JSONArray* segments = result["segments"].arrayValue();
        ASSERT_TRUE(segments && !segments->empty());
        QStringList joined;
        double last = 0;
        for (const JSONValue& segment : *segments) {
            const double start = segment["start"].numberValue().value_or(-1);
            const double end = segment["end"].numberValue().value_or(-1);
            EXPECT_GE(start, last);
            EXPECT_GT(end, start);
            // Written to a tenth of a second.
            EXPECT_DOUBLE_EQ(std::round(end * 10) / 10, end);
            last = end;
            joined.append(segment["text"].stringValue().value_or(QString()));
        }
        EXPECT_EQ(joined.join(u' '), text);
    }
}

TEST_F(SpeechRecogniserTest, SilenceIsNoText)
{
    EXPECT_EQ(transcribe(silence(2)), JSONValue({{"text", ""}, {"segments", JSONValue(JSONArray())}}));
}

TEST_F(SpeechRecogniserTest, WhatCantBeReadAnswersItsSentence)
{
    const QString notSound = dir.filePath(QStringLiteral("notes.wav"));
    QFile out(notSound);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("these are words, not sound");
    out.close();
    const QString sound = silence(1);

    EXPECT_EQ(failure(sound, QStringLiteral("fr")), "Speech to text doesn't support fr on this device");
    EXPECT_EQ(failure(sound, QStringLiteral("pt-BR")), "Speech to text doesn't support pt-BR on this device");
    EXPECT_TRUE(failure(notSound).startsWith("Couldn't open the recording: ")) << failure(notSound).toStdString();

    qputenv("MERROWBY_SPEECH_MODEL", QFile::encodeName(dir.filePath(QStringLiteral("nowhere"))));
    const QString missing = failure(sound);
    qunsetenv("MERROWBY_SPEECH_MODEL");
    EXPECT_EQ(missing, "Couldn't get the speech model for en-US: en-us is missing");

    // Without its module the step says so; with the module back, the same file is heard.
    const QTemporaryDir empty;
    Modules::Testing::lookIn(empty.path());
    const QString noModule = failure(sound);
    Modules::Testing::lookIn(QString());
    EXPECT_EQ(noModule, "Couldn't get the speech model for en-US: speech recognition isn't installed");
    EXPECT_EQ(failure(sound), "transcribed");
}

TEST(SpeechRecogniserLanguages, OnlyEnglishIsRead)
{
    for (const char* code : {"en", "EN", "en-GB", "en_US", "en-Latn-US"})
        EXPECT_TRUE(SpeechRecogniser::reads(QString::fromLatin1(code))) << code;
    for (const char* code : {"fr", "eng", "de-DE", "zh_Hant_TW", ""})
        EXPECT_FALSE(SpeechRecogniser::reads(QString::fromLatin1(code))) << code;
}

} // namespace merrowby
