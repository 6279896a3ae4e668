#pragma once

// The file steps: saving, listing, describing, keeping, renaming, moving and picking files, the
// folder permissions each needs, and what a picker or a drop zone accepts.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class FileStepChecker final {
public:
    explicit FileStepChecker(CheckContext& context);

    // The value of the step's kind at `path` (the step's path joined with the kind).
    void checkStep(const QString& kind, const JSONValue& value, const CheckWords::MemberPath& path,
                   const BindingContext& context);
    // "accept", "multiple", "max" and "max_mb" of a picker or a drop zone (`members`) at `path`.
    void checkAccept(const JSONObject& members, const CheckWords::MemberPath& path);

private:
    void checkFilesSave(const JSONValue& value, const CheckWords::MemberPath& path, const BindingContext& context);
    void checkFilesList(const JSONValue& value, const CheckWords::MemberPath& path);
    void checkFilesInfo(const JSONValue& value, const CheckWords::MemberPath& path, const BindingContext& context);
    void checkFilesRename(const JSONValue& value, const CheckWords::MemberPath& path, const BindingContext& context);
    void checkFilesMove(const JSONValue& value, const CheckWords::MemberPath& path, const BindingContext& context);
    void checkFilesPick(const JSONValue& value, const CheckWords::MemberPath& path, const BindingContext& context);
    // A file name checked as text, whose literal text must stay inside its folder; `message`
    // is what a name that leaves it gets.
    void checkFileName(const JSONValue& value, const CheckWords::MemberPath& path, const BindingContext& context,
                       const QString& message);
    // The keys of the declared files.write permissions, in declaration order, each once.
    QStringList writableFolders() const;

    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
};
} // namespace merrowby
