/*
 * Checks how an app runs commands: the members of a cli, script or fetch command, and the list of
 * tools it requires. checkCommand goes through the surrounding keys first, gathering the literal
 * arguments on the way, and then hands over to checkBinary, checkScriptName or checkFetch by kind.
 * checkBinary uses those arguments both to refuse certain flags and to state the permission the
 * command needs, so args has to be read before it runs. Findings, permission needs and the set of
 * used scripts go into the shared CheckContext. checkRequires stands apart and records no
 * permission need.
 */
#include "core/catalogue/Catalogue.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckCommands_p.h"
#include "core/validate/CheckWords_p.h"

#include <QRegularExpression>

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::didYouMean;
using CheckWords::joinPath;

namespace {

// The index counts from 0, as in the document's array, so the third argument is reported at a path
// ending in [2].
QString indexPath(const CheckWords::MemberPath& path, size_t index)
{
    return path + u'[' + QString::number(index) + u']';
}

// [A-Za-z_][A-Za-z0-9_]*, the whole name.
bool isEnvName(const QString& name)
{
    // Without this test the loop would not run for an empty name, and the name would pass.
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        // Digits are accepted from the second character on: A1 passes, 1A fails. The ranges are
        // ASCII, so a letter like é fails too.
        if (!letter && !(i > 0 && c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

// A dotted path into a command's output, like "data.items".
bool isSelectPath(const QString& text)
{
    // \A and \z tie the match to the whole text, where $ would also accept a line break at the
    // end. "data.items" and "row-1" match, while ".items", "data..items" and "items[0]" don't.
    // Being static, the pattern is built once.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)*\\z"));
    return pattern.match(text).hasMatch();
}

} // namespace

CommandChecker::CommandChecker(CheckContext& context) : m_context(context), m_texts(context), m_secrets(context) {}

// The text is a function static, built on the first call, so the returned reference stays valid
// after the call ends.
const QString& CommandChecker::exampleAPIHost()
{
    static const QString host = QStringLiteral("api.example.com");
    return host;
}

const QString& CommandChecker::exampleHost()
{
    static const QString host = QStringLiteral("example.com");
    return host;
}

// MARK: - Command keys

void CommandChecker::checkCommand(const JSONObject& members, const QString& kind, const CheckWords::MemberPath& path,
                                  const BindingContext& context)
{
    // kind doubles as the name of the key that holds the command's main value: a cli command has
    // its binary under "cli".
    const bool fetch = kind == QStringLiteral("fetch");
    const bool cli = kind == QStringLiteral("cli");

    // Keys of the other kinds. A fetch's process keys are still checked below.
    for (const QString& key : fetch ? Catalogue::processOnlyKeys() : Catalogue::fetchOnlyKeys()) {
        if (!members.contains(key))
            continue;
        m_context.error(MemberPath(path, key), QStringLiteral("not_for_this_kind"),
                        u'\'' + key
                            + (fetch ? QStringLiteral("' only applies to cli and script, not fetch")
                                     : QStringLiteral("' only applies to fetch, not ") + kind));
    }

    // One entry per text, number or boolean argument: its text, or none when it holds a
    // binding or doesn't parse.
    std::vector<std::optional<QString>> literals;
    // The leading text of each argument that is a template starting with text.
    QStringList templateLeads;
    // literals and templateLeads are filled here and read by checkBinary at the end. If args is
    // missing or isn't an array they stay empty, and the binary is still checked.
    if (const JSONValue* args = members.find(QStringLiteral("args"))) {
        const MemberPath argsPath(path, u"args");
        if (const JSONArray* elements =
                m_context.array(*args, argsPath, QStringLiteral("an array of arguments (one element per argument)"))) {
            for (size_t i = 0; i < elements->size(); ++i) {
                const JSONValue& arg = (*elements)[i];
                const QString argPath = indexPath(argsPath, i);
                // Numbers and booleans can't hold a binding, so their plain text goes in as a
                // literal without parsing.
                if (arg.isBool() || arg.isNumber()) {
                    literals.push_back(arg.plainText());
                    continue;
                }
                const std::optional<QString> text = arg.stringValue();
                // A null, list or object adds no entry, so positions in literals can run behind
                // those in args: ["a", null, "b"] gives two entries.
                if (!text) {
                    m_context.wrongType(argPath, QStringLiteral("text or a number"), arg);
                    continue;
                }
                const Expression* parsed = m_texts.checkTextOrBinding(arg, argPath, context);
                // Stays empty unless the text parsed as a plain literal. "-l" is kept as "-l". A
                // template with "--out=" in front of a bound value leaves an empty entry and adds
                // "--out=" to templateLeads. A binding, or a template that starts with one, leaves
                // just the empty entry.
                std::optional<QString> literal;
                if (parsed && parsed->literalText()) {
                    literal = *parsed->literalText();
                } else if (parsed && parsed->templateParts()) {
                    const std::vector<TemplatePart>& parts = *parsed->templateParts();
                    if (!parts.empty() && parts.front().isText())
                        templateLeads.append(*parts.front().text());
                }
                // Pushed even when empty, to keep a place for an argument whose text isn't known
                // until the command runs.
                literals.push_back(literal);
                // Looks at the text as written, whether or not it parsed. The warning after it is
                // limited to the first argument of a cli command, and to text that parsed to
                // itself: "-l -a" warns at index 0 but not at index 1.
                m_secrets.checkSecret(*text, argPath);
                // Without a shell nothing splits an argument at its spaces.
                if (cli && i == 0 && text->contains(u' ') && literal == *text)
                    m_context.warning(argPath, QStringLiteral("spaces_in_arg"),
                                      QStringLiteral("Argument '") + *text
                                          + QStringLiteral("' contains spaces and is passed as ONE argument (no "
                                                           "shell). Split it into separate array elements if you "
                                                           "meant several"));
            }
        }
    }

    if (const JSONValue* cwd = members.find(QStringLiteral("cwd")))
        m_texts.checkTextOrBinding(*cwd, MemberPath(path, u"cwd"), context);

    if (const JSONValue* env = members.find(QStringLiteral("env")))
        checkEnv(*env, MemberPath(path, u"env"), context);

    // parse, select and timeout are checked without the binding context that cwd and env receive,
    // so their values are judged as they stand in the document.
    if (const JSONValue* parse = members.find(QStringLiteral("parse")))
        m_context.oneOf(*parse, Catalogue::parseModes(), MemberPath(path, u"parse"));

    if (const JSONValue* select = members.find(QStringLiteral("select"))) {
        const MemberPath selectPath(path, u"select");
        const std::optional<QString> text = m_context.text(*select, selectPath);
        // A select that isn't text has no value here, so this error is kept for text of the wrong
        // shape.
        if (text && !isSelectPath(*text))
            m_context.error(selectPath, QStringLiteral("invalid_value"),
                            QStringLiteral("'select' is a dotted path into the output, like \"data.items\" (no "
                                           "'$')"));
    }

    if (const JSONValue* timeout = members.find(QStringLiteral("timeout")))
        m_context.number(*timeout, MemberPath(path, u"timeout"), minTimeout, maxTimeout);

    // The other keys have been checked by now, so a command that lacks its main key still gets the
    // findings above. Nothing is reported here for the missing key itself.
    const JSONValue* value = members.find(kind);
    if (!value)
        return;
    const MemberPath valuePath(path, kind);
    // Just cli passes on the argument lists; the need for a script rests on its name alone.
    // checkFetch gets the whole object and the command's path, where the other two get one value
    // and its path.
    if (cli)
        checkBinary(*value, valuePath, literals, templateLeads);
    else if (kind == QStringLiteral("script"))
        checkScriptName(*value, valuePath);
    else if (fetch)
        checkFetch(members, path, context);
}

// Takes the variables one at a time, name first and then value. A refused name doesn't end the
// check of its variable, so one entry can get findings for its spelling, for being denied and for
// its value.
void CommandChecker::checkEnv(const JSONValue& env, const CheckWords::MemberPath& path, const BindingContext& context)
{
    const JSONObject* members = m_context.object(env, path, QStringLiteral("an object"));
    if (!members)
        return;
    for (const JSONObject::Member* member : members->byCodePoints()) {
        const QString& name = member->key;
        const MemberPath namePath(path, name);
        if (!isEnvName(name))
            m_context.error(namePath, QStringLiteral("invalid_name"),
                            QStringLiteral("Env var '") + name + QStringLiteral("' must be letters, digits and '_'"));
        if (Catalogue::isDeniedEnv(name))
            m_context.error(namePath, QStringLiteral("denied_env"),
                            QStringLiteral("Env var '") + name
                                + QStringLiteral("' can change which code a program runs, so apps can't set it. "
                                                 "Pass values as args, or use other env names"));
        const JSONValue& value = member->value;
        const std::optional<QString> text = value.stringValue();
        if (!text) {
            m_context.wrongType(namePath, QStringLiteral("text"), value);
            continue;
        }
        static const QString connectionPrefix = QStringLiteral("connection:");
        // The prefix is 11 characters long, so "connection:main" gives the reference "main" and
        // "connection:$settings.db" gives "$settings.db". The "$" picks which of the two checks
        // runs. The continue then keeps the value out of the text and secret checks below.
        if (text->startsWith(connectionPrefix)) {
            const QString reference = text->mid(connectionPrefix.size());
            if (reference.startsWith(u'$'))
                m_secrets.checkConnectionSetting(reference, namePath, connectionPrefix);
            else
                m_secrets.checkConnectionName(reference, namePath);
            continue;
        }
        m_texts.checkTextOrBinding(value, namePath, context);
        m_secrets.checkSecret(*text, namePath);
    }
}

// Goes from the name to the arguments: the shape of the name, denied names, interpreters given
// inline code, then flags inside templates. A return on the way ends the check before need() is
// reached.
void CommandChecker::checkBinary(const JSONValue& value, const CheckWords::MemberPath& path,
                                 const std::vector<std::optional<QString>>& literals, const QStringList& templateLeads)
{
    const std::optional<QString> binary = m_context.text(value, path);
    if (!binary)
        return;
    // Each refusal below also keeps the need out: no permission could ever allow it.
    if (!Permission::isBinaryName(*binary)) {
        m_context.error(path, QStringLiteral("invalid_value"),
                        QStringLiteral("'cli' is a binary name like \"lsof\" or \"cloud\", not a path or a command "
                                       "line. Put arguments in 'args'"));
        return;
    }
    // The lookups use lower case, so Tool and TOOL meet the same entry, and deniedBinaries has to
    // hold lower-case names. The spelling in the document is kept for the messages, for execFlag
    // and for the permission need.
    const QString lower = Unicode::toLower(*binary);
    if (Catalogue::deniedBinaries().contains(lower)) {
        m_context.error(path, QStringLiteral("denied_binary"),
                        u'\'' + *binary
                            + QStringLiteral("' runs arbitrary command strings, which apps can't do (no shell "
                                             "strings). Write the commands as a script in \"scripts\" and run it "
                                             "with \"script\""));
        return;
    }
    // An interpreter isn't refused as such, since it may run a file. What is refused is its
    // pairing with an inline code flag as a literal argument, at any position. Entries without a
    // literal are passed over, as their text isn't known here.
    if (Catalogue::isInterpreter(lower)) {
        for (const std::optional<QString>& literal : literals) {
            if (!literal || !Catalogue::inlineCodeFlags().contains(*literal))
                continue;
            m_context.error(path, QStringLiteral("denied_binary"),
                            u'\'' + *binary + u' ' + *literal
                                + QStringLiteral("' runs inline code. Put the code in a script file under "
                                                 "\"scripts\" (shell), or call the program with a file argument"));
            return;
        }
    }
    // A flag that runs other programs may not be glued to a bound value: no permission could
    // name it.
    for (const QString& lead : templateLeads) {
        // execFlag gets a list holding just this lead, the text in front of the template's first
        // bound value. No result means the lead names no such flag, and the next one is tried.
        const std::optional<QString> flag = Catalogue::execFlag(*binary, {lead});
        if (!flag)
            continue;
        m_context.error(path, QStringLiteral("exec_flag"),
                        u'\'' + *flag + QStringLiteral("' lets ") + *binary
                            + QStringLiteral(" run other programs, so it can't be part of a template ('") + lead
                            + QStringLiteral("…'). Write it as its own literal argument and declare it in a "
                                             "permission like 'cli:")
                            + *binary + u' ' + *flag + QStringLiteral("', or leave it out"));
        // The first such template ends the loop, so a command gets at most one exec_flag error
        // from here.
        break;
    }
    // The need covers the arguments as well as the binary. Empty entries in literals stand for
    // arguments whose text can't be told from the document.
    m_context.need(PermissionNeed::cli(*binary, literals), path);
}

void CommandChecker::checkScriptName(const JSONValue& value, const CheckWords::MemberPath& path)
{
    const std::optional<QString> name = m_context.text(value, path);
    if (!name)
        return;
    // Counted as run even when it is missing, so it is not also reported as unused.
    m_context.usedScripts.insert(*name);
    const QStringList& scripts = m_context.declared.scriptNames;
    // The comparison is exact, so a name that differs in case is unknown. A permission need is
    // recorded for a declared script alone; an unknown one gets the error with a suggestion and
    // the list of scripts.
    if (scripts.contains(*name)) {
        m_context.need(PermissionNeed::exact(Permission::script(*name)), path);
        return;
    }
    m_context.error(path, QStringLiteral("unknown_script"),
                    QStringLiteral("Script '") + *name + QStringLiteral("' isn't in \"scripts\".")
                        + didYouMean(*name, scripts),
                    scripts);
}

// MARK: - Required tools

void CommandChecker::checkRequires(const JSONValue& tools)
{
    // No tool is run or looked up here; the check is about the form of the list. An entry that
    // isn't an object is skipped, and those after it are still read.
    const QString path = QStringLiteral("requires");
    const JSONArray* elements = m_context.array(tools, path, QStringLiteral("an array"));
    if (!elements)
        return;
    static const QStringList keys = {QStringLiteral("cli"), QStringLiteral("install"), QStringLiteral("check")};
    for (size_t i = 0; i < elements->size(); ++i) {
        const QString elementPath = indexPath(path, i);
        const JSONObject* members =
            m_context.object((*elements)[i], elementPath,
                             QStringLiteral("an object like { \"cli\": \"cloud\", \"install\": \"…\", \"check\": "
                                            "[\"cloud\", \"--version\"] }"));
        if (!members)
            continue;
        m_context.unknownKeys(*members, keys, elementPath, QStringLiteral("a requirement"));
        // Just cli is required, so install and check may be left out.
        m_context.requireKeys(*members, {QStringLiteral("cli")}, elementPath, QStringLiteral("a requirement"));
        if (const JSONValue* cli = members->find(QStringLiteral("cli"))) {
            const MemberPath cliPath(elementPath, u"cli");
            const std::optional<QString> binary = m_context.text(*cli, cliPath);
            // The same name rule as in checkBinary: a bare "cloud" passes, a path to it doesn't.
            if (binary && !Permission::isBinaryName(*binary))
                m_context.error(cliPath, QStringLiteral("invalid_value"),
                                u'\'' + *binary
                                    + QStringLiteral("' is not a binary name. Use the bare name (\"cloud\"), not a "
                                                     "path"));
        }
        // Called for its check alone; the text it returns isn't used.
        if (const JSONValue* install = members->find(QStringLiteral("install")))
            m_context.text(*install, MemberPath(elementPath, u"install"));
        if (const JSONValue* check = members->find(QStringLiteral("check"))) {
            const MemberPath checkPath(elementPath, u"check");
            if (const JSONArray* words = m_context.array(*check, checkPath, QStringLiteral("an array of strings"))) {
                // The words go through the text check one by one, with no branch for numbers like
                // the one for a command's args. For an empty list the loop adds nothing.
                for (size_t j = 0; j < words->size(); ++j)
                    m_context.text((*words)[j], indexPath(checkPath, j));
            }
        }
    }
}
} // namespace merrowby
