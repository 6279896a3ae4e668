#pragma once

// Values that many sections share: the args a caller passes to an action, values that must give
// a list or a number, and pictures the app carries under "assets/".

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"

#include <optional>

namespace merrowby {

class ValueChecker final {
public:
    explicit ValueChecker(CheckContext& context);

    // The args a caller passes to an existing action (`args` null when the caller has no
    // "args" member), held against its declared args; `path` is the caller's object.
    void checkActionArgs(const JSONValue* args, const QString& action, const CheckWords::MemberPath& path,
                         const BindingContext& context);
    // A binding to a list, or a literal array whose texts are checked.
    void checkListValue(const JSONValue& value, const CheckWords::MemberPath& path, const BindingContext& context);
    // A number, or a text starting with "$" checked as a binding.
    void checkNumberOrBinding(const JSONValue& value, const QString& path, const BindingContext& context);
    // A picture the app carries under "assets/", as written in the document.
    void checkImagePath(const QString& image, const QString& path);
    // The "on_change" of a part (`part` its members) that runs an action with the new and the
    // old value as $args.value and $args.previous.
    void checkOnChange(const JSONValue& value, const QString& path, const JSONObject& part);
    // The "on_end" of a countdown timer (`timer` its members), which runs an action once with no
    // args; `inTemplate` when the timer stands in a list's row template.
    void checkOnEnd(const JSONValue& value, const QString& path, const JSONObject& timer, bool inTemplate);

    // A "platforms" list: the text entries in order (repeated and unknown ones included), or
    // none when the value is not an array.
    std::optional<QStringList> checkPlatformList(const JSONValue& value, const QString& path);
    // What a clipboard reader reads: {} for everything, or a list of "text", "image", "files".
    // `reader` names it at the start of a sentence ("A clipboard source").
    void checkClipboardKinds(const JSONValue& value, const QString& path, const QString& reader);
    // The setting key a text names as one whole "$settings.<key>" binding without pipes.
    static std::optional<QString> settingReference(const QString& text);
    // The key of the folder setting that the value names as "$settings.<key>", or none after
    // recording why not. `user` names what needs the folder ("A folder source").
    std::optional<QString> checkFolderSetting(const JSONValue& value, const QString& path, const QString& user);
    // Records the need to use a folder setting: files.write when the use writes or when the
    // app already declares writing to it, files.read otherwise.
    void needFolder(const QString& key, bool writes, const QString& path);

private:
    CheckContext& m_context;
    TextChecker m_texts;
};
} // namespace merrowby
