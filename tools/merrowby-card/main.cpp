// merrowby-card: draws a card of an app document, with a given state, into a PNG.
//
//   merrowby-card app.json [--card ID] [--state state.json] [--set key=JSON]... [--width default]
//                 [--dark] [--now 2026-01-01T09:00:00Z] [--scale 2] [--texts] -o card.png
//
// The card is laid out at its width class, surrounded by a 14-point margin on the window colour,
// and drawn offscreen. Actions, links and writes do nothing. --texts prints the card's texts
// and buttons, one per line, as tests read them.

#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "core/cards/Design.h"
#include "core/cards/PosterLook.h"
#include "core/expr/AppScope.h"
#include "core/json/JSONValue.h"
#include "core/platform/AppSettings.h"
#include "core/platform/FileInput.h"
#include "core/shell/AppLook.h"
#include "core/time/TimeZones.h"
#include "core/validate/Validator.h"
#include "core/view/Inspect.h"
#include "ui/picture/CardSnapshot.h"
#include "ui/view/Fonts.h"
#include "ui/view/Offscreen.h"

#include <QCommandLineParser>
#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QTimeZone>

#include <cstdio>

using namespace merrowby;

namespace {

// The margin around the card: the same as the preview picture's.
constexpr double margin = ui::CardSnapshot::margin;

int fail(const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 2;
}

std::optional<JSONValue> readJSON(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Can't read %1").arg(path);
        return std::nullopt;
    }
    JSONParseError parseError;
    auto value = JSONValue::parse(file.readAll(), &parseError);
    if (!value)
        *error = QStringLiteral("%1 is not JSON").arg(path);
    return value;
}

void addOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral("Draws a card of an app document into a PNG."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("app"), QStringLiteral("The app document (JSON)."));
    parser.addOption({{QStringLiteral("c"), QStringLiteral("card")}, QStringLiteral("Card id."), QStringLiteral("id")});
    parser.addOption({{QStringLiteral("s"), QStringLiteral("state")},
                      QStringLiteral("State object (JSON file)."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("set"), QStringLiteral("One state key: key=JSON."), QStringLiteral("key=value")});
    parser.addOption({QStringLiteral("setting"),
                      QStringLiteral("One setting as the user saved it: key=JSON (the others keep their defaults)."),
                      QStringLiteral("key=value")});
    parser.addOption({{QStringLiteral("w"), QStringLiteral("width")},
                      QStringLiteral("narrow, default or wide."),
                      QStringLiteral("class"),
                      QStringLiteral("default")});
    parser.addOption({QStringLiteral("dark"), QStringLiteral("Dark colour scheme.")});
    parser.addOption(
        {QStringLiteral("now"), QStringLiteral("The time the card shows (ISO 8601)."), QStringLiteral("time")});
    parser.addOption(
        {QStringLiteral("scale"), QStringLiteral("Pixels per point."), QStringLiteral("factor"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("locale"),
                      QStringLiteral("The locale the card draws in (de_DE, en-GB); the environment's by default, as "
                                     "the program's."),
                      QStringLiteral("name")});
    parser.addOption({QStringLiteral("texts"), QStringLiteral("Print the card's texts and buttons.")});
    parser.addOption({{QStringLiteral("o"), QStringLiteral("output")},
                      QStringLiteral("PNG file to write."),
                      QStringLiteral("file")});
}

// Still drawn, as far as it goes: the picture may be what shows the fault.
void warnIfInvalid(const JSONValue& document, const QString& path)
{
    const ValidationResult checked = Validator::check(document, {});
    if (checked.ok)
        return;
    std::fprintf(stderr, "warning: %s does not validate:\n", qPrintable(path));
    for (const Issue& issue : checked.errors)
        std::fprintf(stderr, "  %s: %s (%s)\n",
                     qPrintable(issue.path.isEmpty() ? QStringLiteral("(document)") : issue.path),
                     qPrintable(issue.message), qPrintable(issue.code));
}

// The named card, else the one an app shows first; none when a name matches no card.
const JSONValue* chosenCard(const JSONValue& document, const QString& cardID)
{
    const JSONValue* card = AppFace::cardOf(document, cardID.isEmpty() ? std::nullopt : std::optional<QString>(cardID));
    if (!card || !card->isObject() || (!cardID.isEmpty() && (*card)["id"].stringValue() != cardID))
        return nullptr;
    return card;
}

// The declared defaults, under the object of the --state file.
std::optional<JSONObject> stateOf(const QCommandLineParser& parser, const JSONValue& document, QString* error)
{
    JSONObject state = AppScope::defaults(document);
    if (parser.isSet(QStringLiteral("state"))) {
        const auto given = readJSON(parser.value(QStringLiteral("state")), error);
        if (!given)
            return std::nullopt;
        if (!given->objectValue()) {
            *error = QStringLiteral("The state must be a JSON object");
            return std::nullopt;
        }
        for (const auto& m : *given->objectValue())
            state.insert(m.key, m.value);
    }
    return state;
}

// --set and --setting both take key=JSON.
bool readPairs(const QCommandLineParser& parser, const QString& option, JSONObject& into, QString* error)
{
    for (const QString& pair : parser.values(option)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            *error = QStringLiteral("--%1 wants key=JSON, not %2").arg(option, pair);
            return false;
        }
        const auto value = JSONValue::parse(pair.mid(eq + 1));
        if (!value) {
            *error = QStringLiteral("The value of %1 is not JSON").arg(pair.left(eq));
            return false;
        }
        into.insert(pair.left(eq), *value);
    }
    return true;
}

bool readScale(const QCommandLineParser& parser, std::optional<double>& scale, QString* error)
{
    if (!parser.isSet(QStringLiteral("scale")))
        return true;
    bool number = false;
    scale = parser.value(QStringLiteral("scale")).toDouble(&number);
    if (!number || !(*scale > 0 && *scale <= 8)) {
        *error = QStringLiteral("--scale is a number of pixels per point, above 0 and at most 8");
        return false;
    }
    return true;
}

// The program draws in the locale the environment names (LC_ALL, LANG, …); so does the card.
bool readLocale(const QCommandLineParser& parser, QLocale& locale, QString* error)
{
    if (!parser.isSet(QStringLiteral("locale")))
        return true;
    const QString name = parser.value(QStringLiteral("locale"));
    locale = QLocale(name);
    if (locale.language() == QLocale::C && name != QLatin1String("C") && name != QLatin1String("POSIX")) {
        *error = QStringLiteral("--locale names no locale: %1 (try de_DE or en-GB)").arg(name);
        return false;
    }
    return true;
}

// The time given, else now.
bool readNow(const QCommandLineParser& parser, QDateTime& now, QString* error)
{
    now = QDateTime::currentDateTimeUtc();
    if (!parser.isSet(QStringLiteral("now")))
        return true;
    now = QDateTime::fromString(parser.value(QStringLiteral("now")), Qt::ISODate);
    if (!now.isValid()) {
        *error = QStringLiteral("--now is not an ISO 8601 time");
        return false;
    }
    return true;
}

// A picture never runs anything: every callback does nothing.
CardContext pictureContext(const Scope& scope, CardWidth width, const CardContext::Style& style,
                           const QString& documentPath)
{
    CardContext context = CardContext::inert(scope, width, style);
    // The files the app carries (its "assets/" pictures) lie beside its document, as in its
    // folder in the store.
    context.appFolder = QFileInfo(documentPath).absolutePath();
    // Links look as they do in the app's windows; opening one does nothing here.
    context.detectsLinks = true;
    // Drop zones too: they look ready to take files, and nothing is ever handed over.
    context.onFiles = [](FileInput::FileDrop) -> QCoro::Task<FileInput::FileDropOutcome> {
        co_return FileInput::FileDropOutcome{false, 0, std::nullopt};
    };
    return context;
}

// A poster's fill covers the card as a window shows it, its content inset by the margin.
view::View cardBody(const JSONValue& card, const CardContext& context)
{
    const JSONValue layout = card["layout"];
    std::optional<JSONValue> footer, toolbar;
    if (const JSONValue* f = card.member(QStringLiteral("footer")))
        footer = *f;
    if (const JSONValue* t = card.member(QStringLiteral("toolbar")))
        toolbar = *t;
    const view::View content = CardView(layout, footer, toolbar, context, {}).body();
    return context.poster ? PosterSurface{context.poster, Design::Radius::card, true}.body(content.padding(margin))
                          : content;
}

void printTexts(const view::View& body, const view::Environment& env, const QDateTime& now)
{
    view::Inspector inspector(body, env, now);
    for (const QString& t : inspector.texts())
        std::printf("text: %s\n", qPrintable(t));
    for (const view::ButtonInfo& b : inspector.buttons())
        std::printf("button: %s%s\n", qPrintable(b.label), b.enabled ? "" : " (disabled)");
    for (const QString& k : inspector.notBuilt())
        std::printf("not built: %s\n", qPrintable(k));
}

bool writePicture(const view::View& body, double width, const view::Environment& env, const QDateTime& now,
                  std::optional<double> scale, const QString& path)
{
    ui::RenderOptions options;
    options.width = width;
    options.environment = env;
    options.clock = [now] { return now; };
    options.scale = scale;
    const QImage image = ui::renderImage(body.padding(margin), options);
    return ui::writePng(image, path);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::useSoftwareRendering();
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(MERROWBY_VERSION));
    ui::installFonts(); // before the card asks for its font

    QCommandLineParser parser;
    addOptions(parser);
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.size() != 1)
        return fail(QStringLiteral("Usage: merrowby-card app.json -o card.png (see --help)"));
    if (!parser.isSet(QStringLiteral("output")) && !parser.isSet(QStringLiteral("texts")))
        return fail(QStringLiteral("Give -o card.png, --texts or both."));

    QString error;
    const auto document = readJSON(args[0], &error);
    if (!document)
        return fail(error);
    warnIfInvalid(*document, args[0]);
    const JSONValue* card = chosenCard(*document, parser.value(QStringLiteral("card")));
    if (!card)
        return fail(QStringLiteral("%1 has no such card").arg(args[0]));

    std::optional<JSONObject> state = stateOf(parser, *document, &error);
    if (!state)
        return fail(error);
    JSONObject savedSettings;
    if (!readPairs(parser, QStringLiteral("set"), *state, &error)
        || !readPairs(parser, QStringLiteral("setting"), savedSettings, &error))
        return fail(error);

    const auto width = CardWidth::fromRaw(parser.value(QStringLiteral("width")));
    if (!width)
        return fail(QStringLiteral("--width is narrow, default or wide"));
    std::optional<double> scale;
    QLocale locale;
    QDateTime now;
    if (!readScale(parser, scale, &error) || !readLocale(parser, locale, &error) || !readNow(parser, now, &error))
        return fail(error);

    // Settings as a running app sees them: the declared defaults, under what --setting saved.
    const JSONObject roots =
        AppScope::roots(*document, *state, AppSettings::initial(*document, savedSettings), {}, {}, std::nullopt);
    const Scope scope(roots, locale, TimeZones::system(), now);
    // The card's own style, else the document's.
    const CardContext::Style style = CardContext::style(card->member(QStringLiteral("style")) ? *card : *document);
    CardContext context = pictureContext(scope, *width, style, args[0]);
    // A poster card is painted in its fill, its text in the colour that reads on it.
    context.poster = PosterLook::of(card->member(QStringLiteral("style")), scope, style.accent);
    const bool poster = context.poster.has_value();
    const view::View body = cardBody(*card, context);

    view::Environment env;
    env.colorScheme = parser.isSet(QStringLiteral("dark")) ? view::ColorScheme::Dark : view::ColorScheme::Light;

    if (parser.isSet(QStringLiteral("texts")))
        printTexts(body, env, now);
    const QString output = parser.value(QStringLiteral("output"));
    if (parser.isSet(QStringLiteral("output"))
        && !writePicture(body, width->points() + (poster ? 4 : 2) * margin, env, now, scale, output))
        return fail(QStringLiteral("Can't write %1").arg(output));
    return 0;
}
