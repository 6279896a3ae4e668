// The translator on this computer: the tables against each other and against ICU, a pair's
// availability over a modes folder of the test's own, and the real apertium and libexttextcat
// through the program's translator.

#include "app/intelligence/Apertium.h"
#include "app/intelligence/LocalIntelligence.h"
#include "core/async/ActionErrors.h"
#include "core/catalogue/StepKinds.h"
#include "core/json/JSONValue.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using Status = Translate::Availability::Status;

QString failureOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const Error& error) {
        return error.message;
    }
    return QStringLiteral("ran");
}

TEST(ApertiumTables, EveryPackagedModeReadsAsAPairOfNamedLanguages)
{
    QSet<QString> codes;
    for (const Apertium::Language& language : Apertium::languages()) {
        const QString code = QString::fromLatin1(language.code);
        EXPECT_FALSE(codes.contains(code)) << language.code;
        codes.insert(code);
        // ICU names every language the table holds in English.
        EXPECT_NE(Translate::languageName(code), code) << language.code;
    }
    for (const Apertium::Language& language : Apertium::languages()) {
        if (language.broader) {
            EXPECT_TRUE(codes.contains(QString::fromLatin1(language.broader))) << language.code;
        }
    }
    QSet<QString> modes;
    for (const Apertium::Package& package : Apertium::packages()) {
        EXPECT_TRUE(QString::fromLatin1(package.name).startsWith(QLatin1String("apertium-"))) << package.name;
        for (const char* mode : package.modes) {
            SCOPED_TRACE(mode);
            EXPECT_FALSE(modes.contains(QString::fromLatin1(mode)));
            modes.insert(QString::fromLatin1(mode));
            const std::optional<std::pair<QString, QString>> pair = Apertium::pairOfMode(QString::fromLatin1(mode));
            ASSERT_TRUE(pair);
            EXPECT_NE(pair->first, pair->second);
        }
    }
    // The sides' names, as modes write them, read as the steps' codes.
    for (const auto& [name, code] :
         std::initializer_list<std::pair<const char*, const char*>>{{"eng", "en"},
                                                                    {"en", "en"},
                                                                    {"spa", "es"},
                                                                    {"cat", "ca"},
                                                                    {"fra", "fr"},
                                                                    {"pt_BR", "pt-BR"},
                                                                    {"eng_US", "en-US"},
                                                                    {"hbs", "sh"},
                                                                    {"hbs_HR", "hr"},
                                                                    {"cat_valencia", "ca-valencia"},
                                                                    {"nob", "nb"}}) {
        EXPECT_EQ(Apertium::codeOfName(QString::fromLatin1(name)), QString::fromLatin1(code)) << name;
    }
    for (const char* unread : {"deu", "eng_", "eng_u", "eng_US_x", "nno_e"})
        EXPECT_EQ(Apertium::codeOfName(QString::fromLatin1(unread)), std::nullopt) << unread;
    for (const char* unread : {"eo-en-bytecode", "Cyrl-Latn", "eng", "eco-es-fr"})
        EXPECT_EQ(Apertium::pairOfMode(QString::fromLatin1(unread)), std::nullopt) << unread;
    // The steps' codes as the tables spell them.
    for (const auto& [written, code] :
         std::initializer_list<std::pair<const char*, const char*>>{{"pt_br", "pt-BR"},
                                                                    {"EN", "en"},
                                                                    {"eng", "en"},
                                                                    {"zh_hant_tw", "zh-Hant-TW"},
                                                                    {"ca-Valencia", "ca-valencia"}})
        EXPECT_EQ(Apertium::normalised(QString::fromLatin1(written)), QString::fromLatin1(code)) << written;
    // libexttextcat's names.
    for (const auto& [name, code] : std::initializer_list<std::pair<const char*, std::optional<QString>>>{
             {"pt--utf8", QStringLiteral("pt")},
             {"zh-CN-utf8", QStringLiteral("zh-CN")},
             {"az-cyrillic-utf8", QStringLiteral("az")},
             {"haw-utf8", QStringLiteral("haw")},
             {"UNKNOWN", std::nullopt},
             {"SHORT", std::nullopt}})
        EXPECT_EQ(Apertium::codeOfRecognised(QString::fromLatin1(name)), code) << name;
}

TEST(ApertiumTables, APairIsInstalledSupportedOrUnsupportedAndNeverChained)
{
    const QStringList installed{"eng-spa", "spa-eng", "spa-eng_US", "es-pt", "es-pt_BR", "eng-cat_iec2017", "cat-eng"};
    const struct Case {
        const char* source;
        const char* target;
        Translate::Availability expected;
    } cases[] = {
        {"en", "es", {Status::Installed, "eng-spa", ""}},
        {"en-GB", "es-MX", {Status::Installed, "eng-spa", ""}},
        {"eng", "spa", {Status::Installed, "eng-spa", ""}},
        // A target's region finds its own mode first, then the language's.
        {"es", "en-US", {Status::Installed, "spa-eng_US", ""}},
        {"es", "en", {Status::Installed, "spa-eng", ""}},
        {"es", "pt_BR", {Status::Installed, "es-pt_BR", ""}},
        {"es", "pt-PT", {Status::Installed, "es-pt", ""}},
        // An installed mode the table doesn't list still counts, read by its names.
        {"en", "ca-iec2017", {Status::Installed, "eng-cat_iec2017", ""}},
        // Packaged but not installed: its package, whichever direction.
        {"pt", "es", {Status::Supported, "", "apertium-es-pt"}},
        {"eo", "en", {Status::Supported, "", "apertium-eo-en"}},
        {"en", "eo", {Status::Supported, "", "apertium-eo-en"}},
        {"en", "ca-valencia", {Status::Supported, "", "apertium-eng-cat"}},
        // Croatian through the Serbo-Croatian analyser, and as its own target.
        {"hr", "en", {Status::Supported, "", "apertium-hbs-eng"}},
        {"en", "hr", {Status::Supported, "", "apertium-hbs-eng"}},
        {"nob", "nn", {Status::Supported, "", "apertium-nno-nob"}},
        // English to Portuguese would need two pairs: none is made up.
        {"en", "pt", {}},
        {"en", "fr", {}},
        {"de", "en", {}},
        {"ca", "en-US", {Status::Installed, "cat-eng", ""}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.source) + " to " + test.target);
        EXPECT_EQ(Apertium::availability(QString::fromLatin1(test.source), QString::fromLatin1(test.target), installed),
                  test.expected);
    }
}

// libexttextcat's fingerprints place a text only when they are sure: a sentence, in one language;
// a text too short to tell, or as likely in several languages, is in none.
TEST(ApertiumRecognise, OnlyATextTheFingerprintsAreSureOfHasALanguage)
{
    ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/share/libexttextcat/fpdb.conf")))
        << "libexttextcat-data isn't installed (scripts/deps)";
    const struct {
        const char* text;
        std::optional<QString> language;
    } cases[] = {
        {"Where is the train station, please?", QStringLiteral("en")},
        {"¿Dónde está la estación de tren, por favor?", QStringLiteral("es")},
        {"Je voudrais une tasse de café, s'il vous plaît.", QStringLiteral("fr")},
        // Too short: the fingerprints' best guesses were Slovak, Danish and Haitian.
        {"ok", std::nullopt},
        {"Good morning everyone", std::nullopt},
        {"I love you", std::nullopt},
        // Long enough, but as likely English as Scots, Manx or Afrikaans.
        {"Hello, how are you doing this fine morning?", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Apertium::recognise(QString::fromUtf8(c.text)), c.language) << c.text;
}

// Apertium's data folder of the test's own: the modes named, copied from the real ones (which
// name their data files by absolute paths), and others as given.
class ApertiumHere : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestLoop::ensureApp();
        ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/bin/apertium"))) << "apertium isn't installed (scripts/deps)";
        ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("modes"))));
    }
    void copyMode(const QString& mode)
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/apertium/modes/") + mode + QStringLiteral(".mode"),
                                data.filePath(QStringLiteral("modes/") + mode + QStringLiteral(".mode"))))
            << mode.toStdString() << " isn't installed (scripts/deps)";
    }
    void writeMode(const QString& mode, const QByteArray& pipeline)
    {
        QFile file(data.filePath(QStringLiteral("modes/") + mode + QStringLiteral(".mode")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pipeline);
    }
    QString translate(const char* text, std::optional<QString> from, const char* to)
    {
        return TestLoop::wait(translator.translate({QString::fromUtf8(text), std::move(from), QString::fromUtf8(to)}),
                              60000);
    }

    QTemporaryDir data;
    LocalIntelligence translator{data.filePath(QStringLiteral("settings.ini")), data.path()};
};

TEST_F(ApertiumHere, TheRealApertiumTranslatesTheTextUntrimmed)
{
    copyMode(QStringLiteral("eng-spa"));
    copyMode(QStringLiteral("fr-es"));
    EXPECT_EQ(translate("  The dog.\nThe house ", QStringLiteral("en"), "es"), "  El perro.\nLa casa ");
    // An unknown word stays as written, unmarked.
    EXPECT_EQ(translate("The xyzzyq house", QStringLiteral("en"), "es"), "El xyzzyq casa");
    // Signs the tool's own format uses pass through as text.
    EXPECT_EQ(translate("a ^cat$ [dog] \\ /e/", QStringLiteral("en"), "es"), "Un ^gato$ [perro] \\ /e/");
    // Without from, libexttextcat tells the language.
    EXPECT_EQ(translate("Bonjour tout le monde, comment allez-vous aujourd'hui?", std::nullopt, "es"),
              "Buenos días todo el mundo, cómo íos hoy?");
    // A text in no language, one the fingerprints can't place or are unsure of, asks for from.
    for (const char* unplaced : {"12345 67890", "!!!! ????", "ok", "Hello, how are you doing this fine morning?"})
        EXPECT_EQ(failureOf([&] { translate(unplaced, std::nullopt, "es"); }),
                  "translate couldn't tell which language the text is in: give 'from', like \"en\"")
            << unplaced;
}

TEST_F(ApertiumHere, APairOnlyDebianHasNamesItsPackageAndAnyOtherNamesTheLanguages)
{
    copyMode(QStringLiteral("eng-spa"));
    EXPECT_EQ(failureOf([&] { translate("La gato", QStringLiteral("eo"), "en"); }),
              "translate_unavailable: install Esperanto and English for translation first: the Debian package "
              "apertium-eo-en");
    EXPECT_EQ(failureOf([&] { translate("Hello", QStringLiteral("en"), "pt-BR"); }),
              "translate_unavailable: this computer can't translate English to Portuguese (Brazil)");
    EXPECT_EQ(failureOf([&] { translate("Hallo Welt", QStringLiteral("de"), "ja"); }),
              "translate_unavailable: this computer can't translate German to Japanese");
    // The catalogue's example translates here, from English, the language agents write in.
    const std::optional<JSONValue> example = JSONValue::parse(QByteArray(StepKinds::find("translate")->example));
    ASSERT_TRUE(example);
    const QString to = (*example)["to"].plainText();
    EXPECT_EQ(Apertium::availability(QStringLiteral("en"), to,
                                     Apertium::installedModes(QStringLiteral("/usr/share/apertium")))
                  .status,
              Status::Installed)
        << to.toStdString();
    // The real modes folder holds the pairs scripts/deps installs.
    for (const auto& [source, target] : std::initializer_list<std::pair<const char*, const char*>>{{"en", "es"},
                                                                                                   {"es", "en"},
                                                                                                   {"en", "ca"},
                                                                                                   {"ca", "en"},
                                                                                                   {"fr", "es"},
                                                                                                   {"es", "fr"},
                                                                                                   {"es", "pt"},
                                                                                                   {"pt", "es"}})
        EXPECT_EQ(Apertium::availability(QString::fromLatin1(source), QString::fromLatin1(target),
                                         Apertium::installedModes(QStringLiteral("/usr/share/apertium")))
                      .status,
                  Status::Installed)
            << source << " to " << target;
}

TEST_F(ApertiumHere, TheToolsOwnFailureIsPassedOnAndAStoppedRunEndsIt)
{
    writeMode(QStringLiteral("eng-spa"), "echo 'the analyser broke' >&2; exit 3\n");
    EXPECT_EQ(failureOf([&] { translate("The dog", QStringLiteral("en"), "es"); }),
              "apertium exited with status 3: the analyser broke");

    writeMode(QStringLiteral("fr-es"), "sleep 60\n");
    CancelToken stop;
    QTimer::singleShot(300, [stop] { stop.cancel(); });
    QElapsedTimer took;
    took.start();
    EXPECT_THROW(
        TestLoop::wait(translator.translate({QStringLiteral("Le chien"), QStringLiteral("fr"), "es"}, stop), 30000),
        TaskCancelled);
    EXPECT_LT(took.elapsed(), 20000);
}

} // namespace
} // namespace merrowby
