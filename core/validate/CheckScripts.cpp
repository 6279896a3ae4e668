/*
 * Checks the scripts a document carries, inline or as files, and how its steps and sources run
 * programs. The two script checks look for bad names, size, secrets, duplicates and scripts
 * nothing runs. They read usedScripts from the shared CheckContext, so whatever fills that set has
 * to run first, or scripts in use are reported as unused. The other checks look at single items
 * and step lists: one suggests a fetch in place of a keyless curl, and one warns when an inbox
 * event's contents reach a command line.
 */
#include "core/catalogue/Catalogue.h"
#include "core/catalogue/StepKinds.h"
#include "core/validate/CheckScripts_p.h"
#include "core/validate/CheckWords_p.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace merrowby {

using CheckWords::joinPath;

namespace {

// The slash belongs to the prefix: "scripts/kill-port.sh" is cut to "kill-port.sh", while a file
// called "scripts.txt" isn't in the folder.
const QString scriptsFolder = QStringLiteral("scripts/");

QString unusedMessage(const QString& name)
{
    return QStringLiteral("Script '") + name + QStringLiteral("' is never run by a source or step");
}

// The text of bytes that are wholly UTF-8; none for anything else.
std::optional<QString> utf8Text(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error, where a stateful decoder would wait
    // for more bytes. The result is stored as a QString on purpose: decode() returns a lazy
    // object, and hasError() means something only after the conversion has run.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The word curl started as a command: at the start or after whitespace, "/", "(", "|", ";"
// or "&", and followed by whitespace (any Unicode whitespace, not only ASCII).
bool runsCurl(const QString& script)
{
    // "/usr/bin/curl -s" and "$(curl -s" match, while "mycurl -s" and a "curl" that ends the
    // script don't. The "^" is the start of the whole script, and later lines match through the
    // newline before the word. This is a text search, so a curl in a shell comment counts as well.
    static const QRegularExpression pattern(QStringLiteral("(^|[\\s/(|;&])curl\\s"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(script).hasMatch();
}

} // namespace

ScriptChecker::ScriptChecker(CheckContext& context) : m_context(context), m_secrets(context) {}

bool ScriptChecker::isScriptName(const QString& name)
{
    return Catalogue::isScriptName(name);
}

// MARK: - Scripts

void ScriptChecker::checkScripts(const JSONValue& scripts)
{
    const QString path = QStringLiteral("scripts");
    const JSONObject* members = m_context.object(scripts, path, QStringLiteral("an object"));
    if (!members)
        return;
    // Going by code point order keeps the messages in the same order however the document lists
    // its scripts.
    for (const JSONObject::Member* member : members->byCodePoints()) {
        const QString& name = member->key;
        const QString scriptPath = joinPath(path, name);
        // A bad name is recorded and the script's text is still checked.
        if (!isScriptName(name))
            m_context.error(scriptPath, QStringLiteral("invalid_name"),
                            QStringLiteral("Script name '") + name
                                + QStringLiteral("' must be a file name like \"kill-port.sh\" (letters, digits, '.', "
                                                 "'_', '-'; no '/')"));
        const JSONValue& value = member->value;
        const std::optional<QString> text = value.stringValue();
        if (!text) {
            // Without text there is nothing to measure or search, so the remaining checks are
            // skipped, the one for unused scripts included.
            m_context.wrongType(scriptPath, QStringLiteral("text"), value);
            continue;
        }
        // The limit is in UTF-8 bytes, not characters: "é" counts as 2.
        const qsizetype bytes = text->toUtf8().size();
        if (bytes > Catalogue::maxScriptBytes)
            // Joined rather than filled in with arg(): a name may hold "%1" itself.
            m_context.error(scriptPath, QStringLiteral("too_large"),
                            QStringLiteral("Script '") + name + QStringLiteral("' is ") + QString::number(bytes / 1024)
                                + QStringLiteral(" KB; the limit is ")
                                + QString::number(Catalogue::maxScriptBytes / 1024) + QStringLiteral(" KB"));
        // An inline script is part of the document, which is shared and synced like any text.
        m_secrets.checkSecret(*text, scriptPath);
        if (!m_context.usedScripts.contains(name))
            m_context.warning(scriptPath, QStringLiteral("unused_script"), unusedMessage(name));
    }
}

// Goes over the files twice, scripts first and then the rest, so messages about scripts come
// before those about other files.
void ScriptChecker::checkScriptFiles(const JSONObject& inlineScripts)
{
    // Script files by name (the map keeps file names in order, and the folder prefix is shared).
    for (auto file = m_context.files.cbegin(); file != m_context.files.cend(); ++file) {
        if (!file.key().startsWith(scriptsFolder))
            continue;
        const QString name = file.key().mid(scriptsFolder.size());
        const QString path = QStringLiteral("files.") + file.key();
        // The folder prefix is already cut off, so the file "scripts/a.sh" clashes with an inline
        // script named "a.sh".
        if (inlineScripts.contains(name))
            m_context.error(path, QStringLiteral("duplicate_script"),
                            QStringLiteral("Script '") + name
                                + QStringLiteral("' is both inline in \"scripts\" and a file. Keep one"));
        if (!m_context.usedScripts.contains(name))
            m_context.warning(path, QStringLiteral("unused_script"), unusedMessage(name));
        // fromUtf8 puts a replacement character in place of bad bytes, so a script file is
        // searched even when it isn't wholly UTF-8. The other files are skipped in that case.
        m_secrets.checkSecret(QString::fromUtf8(file.value()), path);
    }
    // Every other text file; pictures and other binary files are skipped.
    for (auto file = m_context.files.cbegin(); file != m_context.files.cend(); ++file) {
        // Files in the folder were searched above, and a second search would report their secrets
        // twice.
        if (file.key().startsWith(scriptsFolder))
            continue;
        if (const std::optional<QString> text = utf8Text(file.value()))
            m_secrets.checkSecret(*text, QStringLiteral("files.") + file.key());
    }
}

// MARK: - Curl and untrusted input

void ScriptChecker::checkCurl(const JSONValue& item, const QString& path, const JSONObject& inlineScripts)
{
    if (runsCurlWithoutKey(item, inlineScripts))
        useFetch(path);
}

// True when the item runs curl, either as its 'cli' or within an inline script, and no env value
// names a connection. An item that isn't an object gives false.
bool ScriptChecker::runsCurlWithoutKey(const JSONValue& item, const JSONObject& inlineScripts)
{
    const JSONObject* members = item.objectValue();
    if (!members)
        return false;
    static constexpr QStringView keys[] = {u"cli", u"script", u"env"};
    // The names on the left take the results in the order of keys, so the two lists must be
    // changed together.
    const auto [cli, scriptName, envMember] = CheckWords::findEach(*members, keys);
    // The comparison is with an optional, so a 'cli' that isn't text simply compares as unequal.
    bool curl = cli && cli->stringValue() == QStringLiteral("curl");
    if (!curl && scriptName) {
        if (const std::optional<QString> script = scriptName->stringValue()) {
            // Only inline text is searched here. A script kept as a file isn't opened.
            const std::optional<QString> text = inlineScripts.value(*script).stringValue();
            curl = text && runsCurl(*text);
        }
    }
    if (!curl)
        return false;
    // A connection in its env means the call carries a key, which a fetch can't do for it here.
    if (const JSONObject* env = envMember ? envMember->objectValue() : nullptr) {
        // One such value is enough: an env of { "KEY": "connection:weather" } returns false,
        // whatever else it holds.
        for (const JSONObject::Member& member : *env) {
            if (member.value.stringValue().value_or(QString()).startsWith(QStringLiteral("connection:")))
                return false;
        }
    }
    return true;
}

void ScriptChecker::useFetch(const QString& path)
{
    m_context.warning(path, QStringLiteral("use_fetch"),
                      QStringLiteral("This runs curl without a key. Use a fetch source instead: { \"fetch\": "
                                     "\"https://…\", \"raw\": true } writes { status, ms } and needs only net:<host>, "
                                     "no script approval"),
                      QStringList{QStringLiteral("fetch")});
}

// Walks a list of steps and calls itself for nested lists, extending the path on the way: the
// third step of a list at "p" is reported at "p[2]".
void ScriptChecker::checkUntrustedInput(const JSONArray& steps, const QString& path)
{
    static const QString event = QStringLiteral("$args.event");
    for (size_t i = 0; i < steps.size(); ++i) {
        const JSONValue& step = steps[i];
        const QString stepPath = path + u'[' + QString::number(i) + u']';
        const JSONObject* members = step.objectValue();
        if (!members)
            continue;
        // A step that runs a command line.
        static const QStringList commands =
            StepKinds::names([](const StepKind& kind) { return kind.family == StepFamily::Command; });
        if (std::ranges::any_of(commands, [&](const QString& kind) { return members->contains(kind); })) {
            // Gathers the texts that reach the program: arguments, env values and the working
            // directory. Entries that aren't text are passed over.
            QStringList texts;
            if (const JSONArray* args = step[QStringLiteral("args")].arrayValue()) {
                for (const JSONValue& arg : *args)
                    if (const std::optional<QString> text = arg.stringValue())
                        texts.append(*text);
            }
            if (const JSONObject* env = step[QStringLiteral("env")].objectValue()) {
                for (const JSONObject::Member& member : *env)
                    if (const std::optional<QString> text = member.value.stringValue())
                        texts.append(*text);
            }
            if (const std::optional<QString> cwd = step[QStringLiteral("cwd")].stringValue())
                texts.append(*cwd);
            // The search is for "$args.event" anywhere in a text, so "$args.event.title" and
            // "id={$args.event.id}" both count. A step gets one warning, however many of its texts
            // match.
            if (std::any_of(texts.begin(), texts.end(), [](const QString& text) { return text.contains(event); }))
                m_context.warning(stepPath, QStringLiteral("untrusted_input"),
                                  QStringLiteral("This step passes an inbox event's contents to a program (an "
                                                 "argument, env or cwd). Events come from outside: copy only an id "
                                                 "you expect into state first and look the rest up in your own "
                                                 "state"));
        }
        // Done for every step, not just those that run a command, since a branch or loop may hold
        // such a step further down.
        for (const char* nested : {"then", "else", "do"}) {
            const QString key = QString::fromLatin1(nested);
            if (const JSONArray* list = step[key].arrayValue())
                checkUntrustedInput(*list, joinPath(stepPath, key));
        }
    }
}
} // namespace merrowby
