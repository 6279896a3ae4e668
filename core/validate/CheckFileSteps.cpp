/*
 * Checks the file steps of an app and the keys that say which files a picker or drop zone takes.
 * checkStep sends a step's value to the check for its kind; that check tests the value's shape
 * and, where a folder is involved, passes the permission it relies on to the shared CheckContext.
 * Bindings go through m_texts and folder settings through m_values, both built on that same
 * context, so findings from every route gather in one place. Saving and renaming share the file
 * name rule, while renaming and moving share the list of writable folders. Nothing here touches a
 * real file: the checks work on the written JSON and the app's declarations.
 */
#include "core/catalogue/Catalogue.h"
#include "core/platform/FileInput.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckFileSteps_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::indexed;
using CheckWords::joinPath;

namespace {

// The setting keys of the given types, in ascending order.
QStringList settingsOfType(const Declarations& declared, const QStringList& types)
{
    // The declared settings are filtered by type and sorted at the end, so the suggestions, and
    // the first key that checkFilesSave puts in its message, don't depend on the container's
    // iteration order.
    QStringList keys;
    for (auto setting = declared.settingTypes.cbegin(); setting != declared.settingTypes.cend(); ++setting) {
        if (types.contains(setting.value()))
            keys.append(setting.key());
    }
    return Unicode::sortedByCodePoints(keys);
}

// Turns bare keys into the form an author writes, for the suggestions of an error: "$settings."
// with the keys "done" and "inbox" gives "$settings.done" and "$settings.inbox". An empty list
// stays empty.
QStringList prefixed(const QString& prefix, const QStringList& keys)
{
    QStringList out;
    for (const QString& key : keys)
        out.append(prefix + key);
    return out;
}

// The text a file name has whatever its bindings give: the literal, or a template's literal
// parts; none for a value that gave no expression.
std::optional<QString> literalText(const Expression* expression)
{
    // No expression gives nullopt, which is distinct from empty text: it tells checkFileName that
    // there is no name to test.
    if (!expression)
        return std::nullopt;
    if (const QString* literal = expression->literalText())
        return *literal;
    // Template parts that hold a binding have no text and are passed over, so "shot-{$now}.png"
    // gives "shot-.png". An expression that is neither a literal nor a template gives empty text.
    QString text;
    if (const std::vector<TemplatePart>* parts = expression->templateParts()) {
        for (const TemplatePart& part : *parts) {
            if (const QString* piece = part.text())
                text += *piece;
        }
    }
    return text;
}

// A name that would leave the folder it is written into.
bool leavesFolder(const QString& name)
{
    // Both kinds of slash count on every platform. ".." is refused anywhere in the name and not
    // just as a whole path segment, so "a..b" fails too. A '.' or '~' on its own matters only in
    // front: ".profile" and "~tmp" fail, "a.png" and "a~1" pass.
    return name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral("..")) || name.startsWith(u'.')
           || name.startsWith(u'~');
}

// Shown to the author beside an error in 'accept'. The last two entries are patterns for
// open-ended choices, so an entry can't be validated by looking it up here;
// FileInput::isAcceptEntry decides that. The list is built on the first call and then shared by
// reference.
const QStringList& acceptAllowed()
{
    static const QStringList value =
        FileInput::kinds()
        + QStringList{QStringLiteral(".<ext>"), QStringLiteral("<type identifier like public.json>")};
    return value;
}

} // namespace

// The context is held by reference, so it must outlive this checker.
FileStepChecker::FileStepChecker(CheckContext& context) : m_context(context), m_texts(context), m_values(context) {}

// A kind that matches no branch returns without an error, so a new file kind needs a branch here
// or its value goes unchecked. files.keep takes a single text or binding and asks for no
// permission, which is why it has no method of its own.
void FileStepChecker::checkStep(const QString& kind, const JSONValue& value, const CheckWords::MemberPath& path,
                                const BindingContext& context)
{
    if (kind == u"files.save")
        checkFilesSave(value, path, context);
    else if (kind == u"files.list")
        checkFilesList(value, path);
    else if (kind == u"files.info")
        checkFilesInfo(value, path, context);
    else if (kind == u"files.keep")
        m_texts.checkTextOrBinding(value, path, context);
    else if (kind == u"files.rename")
        checkFilesRename(value, path, context);
    else if (kind == u"files.move")
        checkFilesMove(value, path, context);
    else if (kind == u"files.pick")
        checkFilesPick(value, path, context);
}

// Built from the permissions the app declares and not from its settings, so a folder setting
// without files.write is absent. The result is a fresh list, which lets checkFilesMove take the
// target out of its copy.
QStringList FileStepChecker::writableFolders() const
{
    QStringList keys;
    for (const CheckContext::DeclaredPermission& declared : m_context.permissions) {
        if (declared.permission.kind == Permission::Kind::FilesWrite && !keys.contains(declared.permission.value))
            keys.append(declared.permission.value);
    }
    return keys;
}

void FileStepChecker::checkFileName(const JSONValue& value, const CheckWords::MemberPath& path,
                                    const BindingContext& context, const QString& message)
{
    // Only the text written in the app can be judged here; what a binding supplies is not part of
    // it. If the value gives no expression, the folder test is skipped.
    const std::optional<QString> literal = literalText(m_texts.checkTextOrBinding(value, path, context));
    if (literal && leavesFolder(*literal))
        m_context.error(path, QStringLiteral("invalid_file_name"), message);
}

void FileStepChecker::checkFilesSave(const JSONValue& value, const CheckWords::MemberPath& path,
                                     const BindingContext& context)
{
    const JSONObject* members = m_context.object(
        value, path,
        QStringLiteral("{ \"data\": \"$img\", \"to\": \"$settings.folder\", \"name\": \"shot-{$now}.png\" }"));
    if (!members)
        return;
    const QString data = QStringLiteral("data");
    const QString to = QStringLiteral("to");
    const QString name = QStringLiteral("name");
    const QString word = QStringLiteral("files.save");
    m_context.unknownKeys(*members, {data, to, name}, path, word);
    // Missing members are reported here, so the lookups below simply skip what they don't find.
    // Each member is checked on its own, and one pass can report a bad 'name' and a bad 'to'
    // together.
    m_context.requireKeys(*members, {data, to, name}, path, word);
    if (const JSONValue* saved = members->find(data))
        m_texts.checkTextOrBinding(*saved, MemberPath(path, data), context);
    if (const JSONValue* file = members->find(name))
        checkFileName(*file, MemberPath(path, name), context,
                      QStringLiteral("'name' is a plain file name like \"shot-{$now}.png\": no '/', '..', '~' or "
                                     "leading '.'. The file always goes into the chosen folder"));
    const JSONValue* folder = members->find(to);
    if (!folder)
        return;
    const MemberPath toPath(path, to);
    // 'to' is read as plain text and not as a general binding, because it has to name one declared
    // setting whose key can be matched with a permission.
    const std::optional<QString> text = m_context.text(*folder, toPath);
    if (!text)
        return;
    const QStringList places = {QStringLiteral("folder"), QStringLiteral("storage")};
    // A reference to an undeclared setting looks up an empty type, which is not among the places,
    // so it ends in the same error as a setting of the wrong type or text that is no reference.
    if (const std::optional<QString> key = ValueChecker::settingReference(*text);
        key && places.contains(m_context.declared.settingTypes.value(*key))) {
        // The permission is tied to this one key: files.write for another folder doesn't cover it.
        m_context.need(PermissionNeed::exact(Permission::filesWrite(*key)), toPath);
        return;
    }
    const QStringList keys = settingsOfType(m_context.declared, places);
    // With the folder settings "done" and "inbox" declared, the message names "$settings.done" and
    // both are suggested. With none declared, "dest" serves as the sample key in the message and
    // again in the settings entry it proposes, so the two match.
    const QString first = keys.isEmpty() ? QStringLiteral("dest") : keys.first();
    QString message = QStringLiteral("'to' must be a folder or storage setting like \"$settings.") + first
                      + QStringLiteral("\" (the user picks where files go).");
    if (keys.isEmpty())
        message += QStringLiteral(" Add \"settings\": { \"") + first
                   + QStringLiteral("\": { \"type\": \"folder\", \"label\": \"Save to\" } }, or { \"type\": "
                                    "\"storage\", … } to let the user pick a folder or an S3-compatible bucket");
    m_context.error(toPath, QStringLiteral("invalid_folder"), message, prefixed(QStringLiteral("$settings."), keys));
}

void FileStepChecker::checkFilesList(const JSONValue& value, const CheckWords::MemberPath& path)
{
    // Without a usable setting key there is no folder to tie a permission to, so the second check
    // is skipped.
    if (const std::optional<QString> key = m_values.checkFolderSetting(value, path, QStringLiteral("files.list")))
        m_values.needFolder(*key, false, path);
}

void FileStepChecker::checkFilesInfo(const JSONValue& value, const CheckWords::MemberPath& path,
                                     const BindingContext& context)
{
    m_texts.checkTextOrBinding(value, path, context);
    // The file may sit in any folder the app was given, so every folder permission is used.
    for (const CheckContext::DeclaredPermission& declared : m_context.permissions) {
        // Reading and writing both count, since either one gives the app a folder. Only
        // permissions already declared are passed on, so an app with none gets no error from this
        // loop, unlike in checkFilesRename.
        const Permission::Kind kind = declared.permission.kind;
        if (kind == Permission::Kind::FilesWrite || kind == Permission::Kind::FilesRead)
            m_context.need(PermissionNeed::exact(declared.permission), path);
    }
}

void FileStepChecker::checkFilesRename(const JSONValue& value, const CheckWords::MemberPath& path,
                                       const BindingContext& context)
{
    const JSONObject* members =
        m_context.object(value, path, QStringLiteral("{ \"file\": \"$item.path\", \"name\": \"Invoice {$index}\" }"));
    if (!members)
        return;
    const QString file = QStringLiteral("file");
    const QString name = QStringLiteral("name");
    m_context.unknownKeys(*members, {file, name}, path, QStringLiteral("files.rename"));
    m_context.requireKeys(*members, {file, name}, path, QStringLiteral("a files.rename step"));
    if (const JSONValue* renamed = members->find(file))
        m_texts.checkTextOrBinding(*renamed, MemberPath(path, file), context);
    if (const JSONValue* newName = members->find(name))
        checkFileName(*newName, MemberPath(path, name), context,
                      QStringLiteral("'name' is a plain file name like \"Invoice {$index}.pdf\": no '/', '..', '~' "
                                     "or leading '.'. The file stays in its folder"));
    // The file is usually given by a binding, so its folder can't be told from the step. One
    // writable folder is enough to pass, and each of them is then marked as needed, because the
    // file may be in any of them.
    const QStringList folders = writableFolders();
    // Only settings of type "folder" are offered: with a folder "inbox" and a storage "bucket",
    // the suggestion is "files.write:inbox" alone.
    if (folders.isEmpty())
        m_context.error(
            path, QStringLiteral("missing_permission"),
            QStringLiteral("files.rename changes a file in a folder the person chose, so the app needs "
                           "'files.write:<folder setting>' for it"),
            prefixed(QStringLiteral("files.write:"), settingsOfType(m_context.declared, {QStringLiteral("folder")})));
    for (const QString& key : folders)
        m_context.need(PermissionNeed::exact(Permission::filesWrite(key)), path);
}

void FileStepChecker::checkFilesMove(const JSONValue& value, const CheckWords::MemberPath& path,
                                     const BindingContext& context)
{
    const JSONObject* members =
        m_context.object(value, path, QStringLiteral("{ \"file\": \"$item.path\", \"to\": \"$settings.done\" }"));
    if (!members)
        return;
    const QString file = QStringLiteral("file");
    const QString to = QStringLiteral("to");
    m_context.unknownKeys(*members, {file, to}, path, QStringLiteral("files.move"));
    m_context.requireKeys(*members, {file, to}, path, QStringLiteral("a files.move step"));
    if (const JSONValue* moved = members->find(file))
        m_texts.checkTextOrBinding(*moved, MemberPath(path, file), context);
    // Stays empty when 'to' is missing or gives no folder setting. The source check below then
    // raises no permission error, as it can't tell the target from the source.
    std::optional<QString> target;
    if (const JSONValue* folder = members->find(to)) {
        const MemberPath toPath(path, to);
        target = m_values.checkFolderSetting(*folder, toPath, QStringLiteral("files.move"));
        if (target)
            m_values.needFolder(*target, true, toPath);
    }
    QStringList sources = writableFolders();
    // The permission for the target can't also stand for the source. If "done" is the target and
    // the only writable folder, nothing is left and the error below follows; if "inbox" is
    // writable too, "inbox" remains and the step passes.
    if (target)
        sources.removeAll(*target);
    if (target && sources.isEmpty()) {
        // The target is left out of the suggestions, since declaring it again would not give the
        // move a source.
        QStringList others = settingsOfType(m_context.declared, {QStringLiteral("folder")});
        others.removeAll(*target);
        m_context.error(path, QStringLiteral("missing_permission"),
                        QStringLiteral("files.move takes a file out of a folder the person chose, so the app also "
                                       "needs 'files.write' for the folder it comes from"),
                        prefixed(QStringLiteral("files.write:"), others));
    }
    // Runs for an unknown target too, so the writable folders still count as used by this step.
    for (const QString& key : sources)
        m_context.need(PermissionNeed::exact(Permission::filesWrite(key)), path);
}

void FileStepChecker::checkFilesPick(const JSONValue& value, const CheckWords::MemberPath& path,
                                     const BindingContext& context)
{
    const JSONObject* members =
        m_context.object(value, path, QStringLiteral("{} or { \"accept\": [\"image\"], \"multiple\": true }"));
    if (!members)
        return;
    // All keys are optional, so {} is valid and there is no requireKeys call. The allowed keys
    // come from the catalogue; one added there also needs a check here or in checkAccept.
    m_context.unknownKeys(*members, Catalogue::filesPickKeys(), path, QStringLiteral("files.pick"));
    checkAccept(*members, path);
    if (const JSONValue* prompt = members->find(QStringLiteral("prompt")))
        m_texts.checkTextOrBinding(*prompt, MemberPath(path, u"prompt"), context);
}

// Reads just its own four keys and says nothing of others, because a drop zone may carry different
// members from a picker. Refusing unknown keys is left to the caller.
void FileStepChecker::checkAccept(const JSONObject& members, const CheckWords::MemberPath& path)
{
    if (const JSONValue* accept = members.find(QStringLiteral("accept"))) {
        const MemberPath acceptPath(path, u"accept");
        if (const JSONArray* entries =
                m_context.array(*accept, acceptPath, QStringLiteral("a list like [\"image\", \".heic\"]"))) {
            if (entries->empty())
                m_context.error(acceptPath, QStringLiteral("invalid_value"),
                                QStringLiteral("'accept' lists at least one kind, extension or type. Leave it out to "
                                               "take any file"),
                                acceptAllowed());
            // Entries are judged one by one under their own index, so a bad one doesn't hide those
            // after it. In ["image", 5] the number is reported at index 1 as a wrong type.
            for (size_t i = 0; i < entries->size(); ++i) {
                const JSONValue& entry = (*entries)[i];
                const MemberPath entryPath = MemberPath::element(acceptPath, i);
                const std::optional<QString> text = entry.stringValue();
                if (!text)
                    m_context.wrongType(entryPath, QStringLiteral("text"), entry);
                else if (!FileInput::isAcceptEntry(*text))
                    m_context.error(entryPath, QStringLiteral("invalid_value"),
                                    u'\'' + *text + QStringLiteral("' isn't a kind (")
                                        + FileInput::kinds().join(QStringLiteral(", "))
                                        + QStringLiteral("), an extension like \".heic\" or a type identifier like "
                                                         "\"public.json\""),
                                    acceptAllowed());
            }
        }
    }
    // Kept beyond its own check because 'max' depends on it.
    const JSONValue* multiple = members.find(QStringLiteral("multiple"));
    if (multiple)
        m_context.boolean(*multiple, MemberPath(path, u"multiple"));
    if (const JSONValue* max = members.find(QStringLiteral("max"))) {
        const MemberPath maxPath(path, u"max");
        m_context.number(*max, maxPath, 1, FileInput::maxFiles, true);
        // Anything but a literal true counts as a single file, so { "max": 5 } is refused, and so
        // is 'max' beside "multiple": false. This is separate from the range check, and one value
        // can fail both.
        if (!multiple || multiple->boolValue() != true)
            m_context.error(maxPath, QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'max' caps how many files come at once, so it goes with \"multiple\": "
                                           "true"));
    }
    // Unlike 'max', this limit doesn't depend on "multiple".
    if (const JSONValue* megabytes = members.find(QStringLiteral("max_mb")))
        m_context.number(*megabytes, MemberPath(path, u"max_mb"), FileInput::minMegabytes, FileInput::maxMegabytes);
}
} // namespace merrowby
