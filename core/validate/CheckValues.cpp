// Checks of values that many sections share: the args a caller passes to an action, values
// that must give a list or a number, and pictures the app carries under "assets/".

#include "core/catalogue/Catalogue.h"
#include "core/expr/Bindings.h"
#include "core/store/AppFiles.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckValues_p.h"
#include "core/validate/CheckWords_p.h"

#include <algorithm>

namespace merrowby {

using CheckWords::describe;
using CheckWords::didYouMean;
using CheckWords::quotedList;

namespace {

// The picture types an app may carry and show, in the order messages list them.
const QStringList& pictureTypes()
{
    // Built on the first call and handed out by reference afterwards. The entries are lower case
    // without a dot, the form extensionOf returns, so a new type must be added the same way or it
    // will never match.
    static const QStringList types{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                   QStringLiteral("gif"), QStringLiteral("webp")};
    return types;
}

// Takes the list by value, so a caller's own list keeps its order. The call inside needs its
// Unicode:: qualifier: without it the name would find this function again and recurse without end.
QStringList sortedByCodePoints(QStringList words)
{
    return Unicode::sortedByCodePoints(std::move(words));
}

// The lower-cased text after the last full stop of the path's last piece; "" when none.
QString extensionOf(const QString& path)
{
    // Looking at the last piece alone keeps a dot in a folder name from counting:
    // "assets/v1.2/logo" leaves "logo", which has no dot and gives "".
    const QString last = path.section(u'/', -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    // "assets/Logo.PNG" gives "png", so the case of the file name doesn't matter to the type test.
    // A name ending in a dot gives "" as well.
    return dot < 0 ? QString() : Unicode::toLower(last.mid(dot + 1));
}

} // namespace

// The text checker gets the same context, so its findings land beside the ones recorded here.
ValueChecker::ValueChecker(CheckContext& context) : m_context(context), m_texts(context) {}

// Works in two passes: first each passed arg is held against the declared ones, then each declared
// name is looked for among the passed ones. With "title" and "due" declared and "title" and "dew"
// passed, the first pass records unknown_arg for "dew" and the second missing_args for "due".
void ValueChecker::checkActionArgs(const JSONValue* args, const QString& action, const CheckWords::MemberPath& path,
                                   const BindingContext& context)
{
    // Most actions a click runs declare no args and are passed none.
    const QMap<QString, QString>& declared = m_context.declared.argsOf(action);
    // Both conditions are needed. Without "args" a declared arg still has to be reported as
    // missing, and with "args" on an action that declares none each passed key still has to be
    // reported as unknown.
    if (!args && declared.isEmpty())
        return;
    const QStringList& declaredNames = m_context.declared.argNames(action);
    const CheckWords::MemberPath argsPath(path, u"args");

    // Null for two reasons: no "args" at all, or "args" that isn't an object. In both cases all
    // declared args count as missing below, so a wrong type on an action with args gives a second
    // finding, missing_args.
    const JSONObject* passed = args ? args->objectValue() : nullptr;
    if (args) {
        if (passed) {
            for (const JSONObject::Member* member : passed->byCodePoints()) {
                const QString& arg = member->key;
                const CheckWords::MemberPath argPath(argsPath, arg);
                if (!declared.contains(arg))
                    m_context.error(argPath, QStringLiteral("unknown_arg"),
                                    QStringLiteral("Action '") + action + QStringLiteral("' has no arg '") + arg
                                        + QStringLiteral("'.")
                                        + (declaredNames.isEmpty() ? QStringLiteral(" Declare it in the action's "
                                                                                    "\"args\".")
                                                                   : didYouMean(arg, declaredNames)),
                                    declaredNames);
                // Runs for an undeclared arg too, so a bad binding inside it is reported in the
                // same round as the unknown name.
                m_texts.checkTextsDeep(member->value, argPath, context);
            }
        } else {
            m_context.wrongType(argsPath, QStringLiteral("an object"), *args);
        }
    }

    // Every declared arg must be passed: declarations have no defaults.
    // Passed as written: a key that is only canonically equal names another arg.
    const auto isPassed = [&](const QString& name) {
        // The null test has to come first, since the iterators are taken from the object that was
        // passed.
        return passed && std::any_of(passed->begin(), passed->end(), [&](const JSONObject::Member& member) {
                   return member.key == name;
               });
    };
    QStringList missing;
    // Missing names keep the order of the declared names, and the first one becomes the example.
    // If only "due" is missing, the message ends with "args": { "due": "$item.due" }.
    for (const QString& name : declaredNames) {
        if (!isPassed(name))
            missing.append(name);
    }
    if (missing.isEmpty())
        return;
    const QString& first = missing.first();
    // The finding sits at "args" even when the caller has no such member. Its allowed list holds
    // every declared name, while the message lists just the missing ones.
    m_context.error(argsPath, QStringLiteral("missing_args"),
                    QStringLiteral("Action '") + action + QStringLiteral("' needs args ") + quotedList(missing)
                        + QStringLiteral(", e.g. \"args\": { \"") + first + QStringLiteral("\": \"$item.") + first
                        + QStringLiteral("\" }"),
                    declaredNames);
}

// Splits on the shape of the value: a text has to parse to exactly one binding, an array has the
// texts in its elements checked, and any other type is a wrong type. An empty array passes without
// a finding.
void ValueChecker::checkListValue(const JSONValue& value, const CheckWords::MemberPath& path,
                                  const BindingContext& context)
{
    if (const std::optional<QString> text = value.stringValue()) {
        const Expression* expression = m_texts.checkTextOrBinding(value, path, context);
        // A text that doesn't parse has had its finding from the binding check.
        if (expression && expression->kind() != Expression::Kind::Binding)
            m_context.error(path, QStringLiteral("expected_binding"),
                            QStringLiteral("Expected a binding to a list like \"$items\", found '") + *text + u'\'');
    } else if (const JSONArray* elements = value.arrayValue()) {
        // Joins the path once for the whole loop; each element then adds its zero-based index, so
        // the third one is reported at a path ending in "[2]".
        const QString listPath = path;
        for (size_t i = 0; i < elements->size(); ++i)
            m_texts.checkTextsDeep((*elements)[i], listPath + QStringLiteral("[%1]").arg(i), context);
    } else {
        m_context.wrongType(path, QStringLiteral("a binding to a list, like \"$items\""), value);
    }
}

// Accepts a JSON number or a text whose first character is "$". A number written as text, like
// "12", and a text with the binding further in, like "{$count}", both end in invalid_value.
void ValueChecker::checkNumberOrBinding(const JSONValue& value, const QString& path, const BindingContext& context)
{
    if (value.isNumber())
        return;
    const std::optional<QString> text = value.stringValue();
    if (text && text->startsWith(u'$')) {
        m_texts.checkTextOrBinding(value, path, context);
        return;
    }
    // The message names the value by its key (with any index written after it).
    const QStringList pieces = path.split(u'.', Qt::SkipEmptyParts);
    // For a path like "timer.limits[1]" the name is "limits[1]". An empty path splits into no
    // pieces, and calling last() on an empty list isn't allowed, hence the test.
    const QString name = pieces.isEmpty() ? QString() : pieces.last();
    m_context.error(path, QStringLiteral("invalid_value"), u'\'' + name + QStringLiteral("' is a number or a binding"));
}

// Goes from the form of the path to its file type to whether the file exists, and returns at the
// first problem, so one image gets at most one finding.
void ValueChecker::checkImagePath(const QString& image, const QString& path)
{
    if (const std::optional<QString> problem = AppFiles::pathProblem(image)) {
        m_context.error(path, QStringLiteral("invalid_path"), *problem,
                        QStringList{QStringLiteral("assets/<name>.png"), QStringLiteral("assets/<folder>/<name>.gif")});
        return;
    }
    if (!pictureTypes().contains(extensionOf(image))) {
        // The types with their dots serve twice: joined by spaces in the message, and as the
        // allowed list of the finding.
        QStringList dotted;
        for (const QString& type : pictureTypes())
            dotted.append(u'.' + type);
        m_context.error(path, QStringLiteral("invalid_value"),
                        u'\'' + image + QStringLiteral("' isn't an image: images in assets/ are ") + dotted.join(u' ')
                            + QStringLiteral(" files"),
                        dotted);
        return;
    }
    // Without the app's files (a check of the document alone) nothing can be missing.
    if (m_context.files.isEmpty() || m_context.files.contains(image))
        return;
    // Collects what could be written instead: files under "assets/" that also have a picture type.
    // Other files the app carries are left out of the suggestions.
    QStringList pictures;
    for (auto file = m_context.files.cbegin(); file != m_context.files.cend(); ++file) {
        if (file.key().startsWith(QStringLiteral("assets/")) && pictureTypes().contains(extensionOf(file.key())))
            pictures.append(file.key());
    }
    // A warning, unlike the two errors above: the path is well formed and only the file is absent.
    // With no pictures to suggest, no allowed list is given rather than an empty one.
    m_context.warning(path, QStringLiteral("missing_asset"),
                      QStringLiteral("This image won't show: the app has no file '") + image
                          + QStringLiteral("'. Send it in create_app/update_app 'files', e.g. { \"") + image
                          + QStringLiteral("\": { \"base64\": \"…\" } }"),
                      pictures.isEmpty() ? std::nullopt : std::optional<QStringList>(sortedByCodePoints(pictures)));
}

// MARK: - Platforms, clipboard and folders

std::optional<QStringList> ValueChecker::checkPlatformList(const JSONValue& value, const QString& path)
{
    const JSONArray* elements = m_context.array(value, path, QStringLiteral("a list of platforms like [\"macos\"]"));
    if (!elements)
        return std::nullopt;
    const QStringList& platforms = Catalogue::platforms();
    // An empty list is an error but still returns an empty list; none is kept for a value that
    // isn't an array, so callers can tell the two apart.
    if (elements->empty())
        m_context.error(path, QStringLiteral("invalid_value"),
                        QStringLiteral("List at least one platform, or leave the key out"), platforms);
    QStringList texts;
    for (size_t i = 0; i < elements->size(); ++i) {
        const JSONValue& element = (*elements)[i];
        const QString elementPath = path + QStringLiteral("[%1]").arg(i);
        // An unknown platform is recorded here and still added to the result below, while an
        // element that isn't text is left out of it. Positions in the result can therefore differ
        // from positions in the document.
        m_context.oneOf(element, platforms, elementPath);
        const std::optional<QString> text = element.stringValue();
        if (!text)
            continue;
        // Must run before the append, or each text would find itself. In ["macos", "macos"] the
        // finding is at "[1]", and the first entry stays clear.
        if (texts.contains(*text))
            m_context.error(elementPath, QStringLiteral("invalid_value"),
                            u'\'' + *text + QStringLiteral("' is listed twice"));
        texts.append(*text);
    }
    return texts;
}

void ValueChecker::checkClipboardKinds(const JSONValue& value, const QString& path, const QString& reader)
{
    static const QStringList kinds{QStringLiteral("text"), QStringLiteral("image"), QStringLiteral("files")};
    // Only an object without members means everything. One with members falls through to
    // wrong_type, because it isn't an array either.
    if (const JSONObject* members = value.objectValue(); members && members->isEmpty())
        return;
    const JSONArray* elements = value.arrayValue();
    // An empty list reads nothing; only {} stands for everything.
    if (!elements || elements->empty()) {
        m_context.error(path, QStringLiteral("wrong_type"),
                        reader
                            + QStringLiteral(" takes a list of what to read, like [\"text\", \"image\"] (from "
                                             "text, image, files), or {} for all of them"),
                        kinds);
        return;
    }
    QStringList seen;
    for (size_t i = 0; i < elements->size(); ++i) {
        const JSONValue& element = (*elements)[i];
        const QString elementPath = path + QStringLiteral("[%1]").arg(i);
        const std::optional<QString> word = element.stringValue();
        // The test for no text comes first, as the list lookup reads the word. The same order
        // guards didYouMean, which gets a word only when there is one.
        if (!word || !kinds.contains(*word)) {
            m_context.error(elementPath, QStringLiteral("invalid_value"),
                            describe(element) + QStringLiteral(" isn't something on the clipboard to read.")
                                + (word ? didYouMean(*word, kinds) : QString()),
                            kinds);
            // Skipping the rest keeps unknown words out of the seen list. For ["text", "sound",
            // "sound", "text"] both "sound" entries give invalid_value and only the last "text"
            // gives duplicate.
            continue;
        }
        if (seen.contains(*word))
            m_context.error(elementPath, QStringLiteral("duplicate"),
                            u'\'' + *word + QStringLiteral("' is listed twice"));
        seen.append(*word);
    }
}

// Records nothing itself, so a caller can try a text and choose its own finding.
std::optional<QString> ValueChecker::settingReference(const QString& text)
{
    const Bindings::ParseResult parsed = Bindings::parse(text);
    if (!parsed)
        return std::nullopt;
    const Binding* binding = parsed.expression->bindingValue();
    // The root is compared without its "$". "$settings.inbox" gives "inbox";
    // "$settings.inbox.name" has two path pieces and gives none, as does any binding with a pipe.
    if (binding && binding->root == u"settings" && binding->path.size() == 1 && binding->pipes.empty())
        return binding->path.first();
    return std::nullopt;
}

std::optional<QString> ValueChecker::checkFolderSetting(const JSONValue& value, const QString& path,
                                                        const QString& user)
{
    const std::optional<QString> text = m_context.text(value, path);
    if (!text)
        return std::nullopt;
    const QString folder = QStringLiteral("folder");
    // Looking up an undeclared key gives an empty type, which isn't "folder". An unknown setting,
    // a setting of another type and a text that names no setting thus all reach the same
    // invalid_folder finding.
    if (const std::optional<QString> key = settingReference(*text);
        key && m_context.declared.settingTypes.value(*key) == folder)
        return key;
    QStringList folders;
    for (auto setting = m_context.declared.settingTypes.cbegin(); setting != m_context.declared.settingTypes.cend();
         ++setting) {
        if (setting.value() == folder)
            folders.append(setting.key());
    }
    // Sorting fixes which key the message uses as its example and the order of the allowed list.
    folders = sortedByCodePoints(folders);
    // Without a folder setting the example falls back to "inbox", the same key that the added hint
    // declares, so following both parts of the message gives a matching pair.
    QString message = user + QStringLiteral(" takes a folder setting like \"$settings.")
                      + (folders.isEmpty() ? QStringLiteral("inbox") : folders.first())
                      + QStringLiteral("\" (the person picks the folder).");
    if (folders.isEmpty())
        message += QStringLiteral(" Add \"settings\": { \"inbox\": { \"type\": \"folder\", \"label\": "
                                  "\"Folder\" } }");
    QStringList allowed;
    for (const QString& key : folders)
        allowed.append(QStringLiteral("$settings.") + key);
    m_context.error(path, QStringLiteral("invalid_folder"), message, allowed);
    return std::nullopt;
}

void ValueChecker::needFolder(const QString& key, bool writes, const QString& path)
{
    // With `writes` false, an app that declares writing to "inbox" gets the write need recorded,
    // and one that doesn't gets the read need. With `writes` true the declaration isn't consulted.
    const Permission write = Permission::filesWrite(key);
    m_context.need(PermissionNeed::exact(writes || m_context.declares(write) ? write : Permission::filesRead(key)),
                   path);
}
} // namespace merrowby
