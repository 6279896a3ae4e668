/*
 * Runs one cli or script step as a sandboxed process and turns its output into a value. run()
 * drives it: prepare() resolves the arguments, refuses what must not start and builds the request,
 * Sandbox::run() carries it out, parseOutput() reads the output, an optional select picks a part
 * of it, and connection keys are redacted last. Arguments keeps, beside each resolved text, what
 * the document itself wrote; the checks on cli steps rest on that difference between written and
 * bound text. What prepare() refuses is thrown before any process starts.
 */
#include "core/process/Commands.h"

#include "core/catalogue/Catalogue.h"
#include "core/expr/Bindings.h"
#include "core/grants/Binaries.h"
#include "core/grants/Grants.h"
#include "core/network/Connections.h"
#include "core/network/Parse.h"
#include "core/process/Sandbox.h"
#include "core/text/Unicode.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <unistd.h>

#include <cmath>

namespace merrowby {

namespace Commands {

namespace {

QString quoted(const char* text)
{
    return QLatin1Char('"') + QString::fromUtf8(text) + QLatin1Char('"');
}

// The same text goes into MERROWBY_PID and PELLINOR_PID and is what prepare() looks for among the
// arguments, so both uses must keep this one form.
QString ownPid()
{
    return QString::number(qint64(::getpid()));
}

// One document text with bindings, evaluated; a text that doesn't parse gives "".
QString resolveText(const QString& text, const Scope& scope)
{
    const Bindings::ParseResult parsed = Bindings::parse(text);
    if (!parsed)
        return QString();
    return Bindings::resolve(*parsed.expression, scope).plainText();
}

// Three parallel lists with one entry per element of args; prepare() uses positions in resolved to
// index literal.
struct Arguments {
    QStringList resolved;
    // Whether the document itself fixes how the argument starts, so that a binding can't turn it
    // into an option.
    std::vector<bool> authored;
    // The document's own text when no binding has a part in it; none otherwise, even for a
    // template whose start is fixed.
    std::vector<std::optional<QString>> literal;
};

Arguments arguments(const JSONValue& args, const Scope& scope)
{
    Arguments out;
    // Anything but an array counts as no arguments; a single text isn't taken as one.
    const JSONArray* elements = args.arrayValue();
    if (!elements)
        return out;
    for (const JSONValue& element : *elements) {
        const std::optional<QString> text = element.stringValue();
        // Only a text can hold a binding, so any other element's plain text is both its resolved
        // and its written form.
        if (!text) {
            out.resolved << element.plainText();
            out.authored.push_back(true);
            out.literal.push_back(element.plainText());
            continue;
        }
        const Bindings::ParseResult parsed = Bindings::parse(*text);
        // A text that doesn't parse keeps its place as "", so the arguments after it keep their
        // positions, and it counts as bound.
        if (!parsed) {
            out.resolved << QString();
            out.authored.push_back(false);
            out.literal.push_back(std::nullopt);
            continue;
        }
        const Expression& expression = *parsed.expression;
        out.resolved << Bindings::resolve(expression, scope).plainText();
        // Each kind must add one entry to authored and one to literal, or the lists fall out of
        // step with resolved.
        switch (expression.kind()) {
        case Expression::Kind::Literal:
            out.authored.push_back(true);
            out.literal.push_back(*text);
            break;
        case Expression::Kind::Binding:
            out.authored.push_back(false);
            out.literal.push_back(std::nullopt);
            break;
        case Expression::Kind::Template: {
            // The document fixes the first characters only with a lead of more than dashes.
            const std::vector<TemplatePart>& parts = *expression.templateParts();
            // A lead of "--out=" fixes which option this is; "-" or "--" leaves that to the
            // binding, so it counts as bound, as does a template with no lead.
            const QString* lead = parts.empty() ? nullptr : parts.front().text();
            const bool fixed = lead && std::any_of(lead->begin(), lead->end(), [](QChar c) { return c != u'-'; });
            out.authored.push_back(fixed);
            out.literal.push_back(std::nullopt);
            break;
        }
        }
    }
    return out;
}

// The program as the exec guards know it: lower case, a versioned interpreter by its family.
QString programKey(const QString& binary)
{
    const QString lower = Unicode::toLower(binary);
    // The first family name that begins the word wins, in catalogue order. "Python3.11" ends as
    // "python" if the catalogue counts it as an interpreter and lists that family.
    if (Catalogue::isInterpreter(lower))
        for (const QString& name : Catalogue::interpreters())
            if (lower.startsWith(name))
                return name;
    return lower;
}

// A refused program or an interpreter told to run inline code; the document checks refuse
// both, and a run never relies on that alone.
void refuseLaunchers(const QString& binary, const Arguments& args)
{
    const QString key = programKey(binary);
    if (Catalogue::deniedBinaries().contains(key))
        throw ProcessFailure(QStringLiteral("'") + binary
                             + QStringLiteral("' runs arbitrary command strings, which apps can't do. Merrowby "
                                              "refused to run it"));
    if (!Catalogue::isInterpreter(key))
        return;
    // Only arguments written in full by the document are compared, each as a whole and in its
    // exact letter case.
    for (const std::optional<QString>& literal : args.literal)
        if (literal && Catalogue::inlineCodeFlags().contains(*literal))
            throw ProcessFailure(QStringLiteral("'") + binary + QLatin1Char(' ') + *literal
                                 + QStringLiteral("' runs inline code. Merrowby refused to run it"));
}

} // namespace

// Lets boundFlag() pass a bound "-5" or "-.5e3" as a value instead of an option. A text without
// the minus gives false, and so does "-1e999", which fits the pattern but is too large for a
// double.
bool isNegativeNumber(const QString& text)
{
    // Plain decimal only: no "inf", "nan", hexadecimal or other forms the C reader would take.
    static const QRegularExpression decimal(
        QStringLiteral("\\A-(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\z"));
    // The pattern ends in \z because $ would also accept a newline after the number.
    if (!decimal.match(text).hasMatch())
        return false;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

// Returns the refusal for the first argument whose leading '-' may come from a binding, or none
// when the arguments can go on. With a written "-n" and a bound "-rf" the sentence names argument
// 2, counting from 1; a bound "-3" passes.
std::optional<QString> boundFlag(const QStringList& args, const std::vector<bool>& authored,
                                 const std::vector<std::optional<QString>>& literal, const QString& binary)
{
    const bool find = Unicode::toLower(binary) == QLatin1String("find");
    for (qsizetype i = 0; i < args.size(); ++i) {
        const std::optional<QString>& written = size_t(i) < literal.size() ? literal[size_t(i)] : std::nullopt;
        // Tested before authored, since a written "--" is itself authored and would be skipped
        // there. By convention it ends the options, so bound texts after it may start with '-'.
        // find still reads such words as its expression, so for find the search goes on.
        if (!find && written && *written == QLatin1String("--"))
            return std::nullopt;
        // A position missing from authored counts as bound, the stricter reading.
        if (size_t(i) < authored.size() && authored[size_t(i)])
            continue;
        if (!args[i].startsWith(QLatin1Char('-')) || isNegativeNumber(args[i]))
            continue;
        QString sentence = QStringLiteral("Argument ") + QString::number(i + 1)
                           + QStringLiteral(" comes from a binding and starts with '-', so ") + binary
                           + QStringLiteral(" would read it as an option. Merrowby refused to run it.");
        if (find)
            sentence += QStringLiteral(" Keep ") + binary + QStringLiteral("'s options literal");
        else
            sentence += QStringLiteral(" Put a literal ") + quoted("--")
                        + QStringLiteral(" before bound arguments in args, or keep options literal");
        return sentence;
    }
    return std::nullopt;
}

// A cwd that isn't a text means the home folder. Whether the folder exists isn't checked here.
QString workingFolder(const JSONValue& cwd, const Scope& scope)
{
    const std::optional<QString> written = cwd.stringValue();
    if (!written)
        return QDir::homePath();
    QString folder = resolveText(*written, scope);
    // An unset setting, or a text that doesn't parse, ends here instead of silently running in
    // another folder. The sentence quotes the text as written, since the resolved one is empty.
    if (folder.isEmpty())
        throw ProcessFailure(QStringLiteral("The working folder '") + *written
                             + QStringLiteral("' is empty: set it up in the app's settings first"));
    // The home form is expanded first, while it still leads the path; a folder that is relative
    // after that is taken from Merrowby's current directory.
    return QDir::current().absoluteFilePath(Sandbox::expandHome(folder));
}

// Starts from a small fixed set, with LANG the one variable copied from Merrowby's own
// environment, then adds the step's members. A member that passes the checks replaces a default of
// the same name.
QMap<QString, QString> environment(const JSONValue& env, const Scope& scope, const GrantSubject& app)
{
    const QString home = QDir::homePath();
    QMap<QString, QString> variables;
    variables.insert(QStringLiteral("PATH"), Binaries::searchPath(home).join(QLatin1Char(':')));
    variables.insert(QStringLiteral("HOME"), home);
    const QString lang = qEnvironmentVariable("LANG");
    variables.insert(QStringLiteral("LANG"), lang.isEmpty() ? QStringLiteral("en_US.UTF-8") : lang);
    variables.insert(QStringLiteral("MERROWBY_PID"), ownPid());
    variables.insert(QStringLiteral("PELLINOR_PID"), ownPid());
    const JSONObject* members = env.objectValue();
    if (!members)
        return variables;
    for (const JSONObject::Member& member : *members) {
        const std::optional<QString> value = member.value.stringValue();
        // A number or bool sets no variable; only texts do.
        if (!value)
            continue;
        if (Catalogue::isDeniedEnv(member.key))
            throw ProcessFailure(QStringLiteral("The env var ") + member.key
                                 + QStringLiteral(" can make the command run other code, so apps can't set it. "
                                                  "Remove it from ")
                                 + quoted("env"));
        // The prefix is 11 characters: "connection:mail" leaves "mail". A name starting with '$'
        // is resolved first and goes through the check for picked connections, a written one
        // through the check for fixed names.
        if (value->startsWith(QLatin1String("connection:"))) {
            const QString name = value->mid(11);
            variables.insert(member.key, name.startsWith(QLatin1Char('$'))
                                             ? Grants::checkPickedConnection(app, resolveText(name, scope))
                                             : Grants::checkConnection(app, name));
        } else {
            variables.insert(member.key, resolveText(*value, scope));
        }
    }
    return variables;
}

// Collects the keys behind the step's connection variables so that run() can redact them. It must
// recognise and resolve names just as environment() does, or a key could reach the command without
// being redacted from its results.
QStringList secrets(const JSONValue& env, const Scope& scope, const GrantSubject& app)
{
    QStringList keys;
    const JSONObject* members = env.objectValue();
    if (!members || !app.secrets || !app.secrets->read)
        return keys;
    for (const JSONObject::Member& member : *members) {
        const std::optional<QString> value = member.value.stringValue();
        if (!value || !value->startsWith(QLatin1String("connection:")))
            continue;
        QString name = value->mid(11);
        if (name.startsWith(QLatin1Char('$')))
            name = resolveText(name, scope);
        if (const std::optional<QString> key = app.secrets->read(name))
            keys << *key;
    }
    return keys;
}

// Builds the request without starting anything. The arguments are resolved once, so the texts that
// are checked are the very ones the process gets.
ProcessRequest prepare(const JSONValue& entry, const Scope& scope, const GrantSubject& app,
                       const std::optional<QString>& scripts)
{
    const Arguments args = arguments(entry[QStringLiteral("args")], scope);
    const QString pid = ownPid();
    // Applies to cli and script steps alike, whether the number was written or bound: with process
    // id 4242, an argument "4242" stops the step.
    if (args.resolved.contains(pid))
        throw ProcessFailure(pid
                             + QStringLiteral(" is Merrowby's own process, which apps can't target. Leave "
                                              "$MERROWBY_PID out of process lists"));
    ProcessRequest request;
    const JSONValue* cliMember = entry.member(QStringLiteral("cli"));
    const std::optional<QString> cli = cliMember ? cliMember->stringValue() : std::nullopt;
    if (cliMember) {
        const QString binary = cli.value_or(QString());
        if (const std::optional<QString> refusal = boundFlag(args.resolved, args.authored, args.literal, binary))
            throw ProcessFailure(*refusal);
    }
    if (cli) {
        // A program without an entry gets an empty list, so the loop below refuses nothing for it.
        const QStringList words = Catalogue::execWords().value(programKey(*cli));
        for (qsizetype i = 0; i < args.resolved.size(); ++i) {
            // Texts with any bound part are searched, templates with a fixed start included,
            // because the word could stand anywhere in them.
            if (args.literal[size_t(i)])
                continue;
            const QString lower = Unicode::toLower(args.resolved[i]);
            for (const QString& word : words)
                if (lower.contains(Unicode::toLower(word)))
                    throw ProcessFailure(QStringLiteral("Argument ") + QString::number(i + 1)
                                         + QStringLiteral(" comes from a binding and contains '") + word
                                         + QStringLiteral("', which would make ") + *cli
                                         + QStringLiteral(" run a command. Merrowby refused to run it"));
        }
        // Comes before the grant check, so a denied program is refused whether or not the app
        // holds a grant for it.
        refuseLaunchers(*cli, args);
        // The process runs the file that the grant check returns, not the word the document wrote.
        request.executable = Grants::checkCLI(app, *cli, args.literal).toLocalFile();
        request.args = args.resolved;
    } else {
        const std::optional<QString> script = entry[QStringLiteral("script")].stringValue();
        if (!script)
            throw ProcessFailure(QStringLiteral("Not a cli or script step"));
        Grants::check(app, Permission::script(*script));
        if (!scripts)
            throw ProcessFailure(QStringLiteral("This app has no scripts folder"));
        // Only a bare file name of the scripts folder: never a path out of it, never hidden.
        const QString name = script->section(QLatin1Char('/'), -1);
        if (!Catalogue::isScriptName(name))
            throw ProcessFailure(QStringLiteral("Script '") + *script + QStringLiteral("' is missing"));
        // With scripts at "/s", "tools/tidy.sh" becomes "/s/tidy.sh", while the permission above
        // was checked for the text as written.
        const QString file = *scripts + QLatin1Char('/') + name;
        Grants::checkScriptFile(app, name, file);
        if (!QFileInfo::exists(file))
            throw ProcessFailure(QStringLiteral("Script '") + *script + QStringLiteral("' is missing"));
        // The shell reads the file itself, so the script needs no execute bit and its first line
        // doesn't choose the interpreter.
        request.executable = QStringLiteral("/bin/sh");
        // The file must come first: the shell takes what follows as the script's $1, $2 and so on,
        // not as its own options.
        request.args = QStringList{file} + args.resolved;
    }
    request.cwd = workingFolder(entry[QStringLiteral("cwd")], scope);
    request.env = environment(entry[QStringLiteral("env")], scope, app);
    const std::optional<double> timeout = entry[QStringLiteral("timeout")].numberValue();
    // The document can shorten the time but not go beyond maxTimeout; without a number the default
    // applies.
    request.timeout = timeout ? std::min(*timeout, maxTimeout) : defaultTimeout;
    return request;
}

JSONValue parseOutput(const ProcessOutput& output, const std::optional<QString>& mode, const QString& name)
{
    // Text and lines keep what was read; a feed that breaks off gives the items completed before
    // the cut. Any other cut document would read as something it isn't, or not at all.
    const bool readsCut =
        mode == QLatin1String("text") || mode == QLatin1String("lines") || mode == QLatin1String("feed");
    // A cut output without a mode fails too, since an absent mode equals none of the three. The
    // sentence spells out its size, so it must change along with ProcessRunner::maxStdout.
    if (output.truncated && !readsCut)
        throw ProcessFailure(name
                             + QStringLiteral(" wrote more than 2 MiB to its output, which is more than Merrowby "
                                              "reads. Its result was cut off, so it can't be read as a whole"));
    // The same reading as every other output an app names a mode for.
    return Parse::output(output.out, mode);
}

// The parameters are taken by value because the coroutine may outlive the caller's arguments while
// it waits for the process.
QCoro::Task<JSONValue> run(JSONValue entry, Scope scope, GrantSubject app, std::optional<QString> scripts,
                           CancelToken cancel)
{
    ProcessRequest request = prepare(entry, scope, app, scripts);
    // Read after prepare(), so the connection checks have already passed for these names.
    const QStringList keys = secrets(entry[QStringLiteral("env")], scope, app);
    const JSONValue* cliMember = entry.member(QStringLiteral("cli"));
    const QString name = cliMember ? cliMember->stringValue().value_or(QString())
                                   : entry[QStringLiteral("script")].stringValue().value_or(QString());
    std::optional<ProcessOutput> output;
    std::optional<QString> failed;
    try {
        // app isn't moved along with the request, since its log is needed after the wait.
        output = co_await Sandbox::run(std::move(request), app, cliMember != nullptr, std::move(cancel));
    } catch (const ProcessFailure& failure) {
        failed = failure.message;
    }
    // Once past this point output holds a value: the one caught failure leaves here, with the keys
    // taken out of its sentence, and any other exception has already left.
    if (failed)
        throw ProcessFailure(Connections::redact(*failed, keys));

    const JSONValue& parse = entry[QStringLiteral("parse")];
    const std::optional<QString> mode = parse.stringValue();
    JSONValue value;
    try {
        value = parseOutput(*output, mode, name);
    } catch (const ProcessFailure& failure) {
        throw ProcessFailure(Connections::redact(failure.message, keys));
    }
    // Only text, lines and feed get here with a cut output; parseOutput() has thrown for the rest.
    // The log records that the app received a part.
    if (output->truncated && app.log)
        app.log->append(QStringLiteral("command.output_cut"), app.app, name,
                        JSONValue{{QStringLiteral("kept_bytes"), double(ProcessRunner::maxStdout)}},
                        Origin::textOf(app.via), QDateTime::currentDateTime());
    if (const std::optional<QString> path = entry[QStringLiteral("select")].stringValue())
        value = Bindings::select(*path, value);
    // Redaction comes last, so it covers whichever value is returned, the whole output or the
    // selected part.
    co_return Connections::redact(value, keys);
}

} // namespace Commands
} // namespace merrowby
