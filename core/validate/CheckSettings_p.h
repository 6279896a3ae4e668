#pragma once

// The top-level "settings": each setting's name and declaration, type by type, with the
// fields of a list setting's entries checked as smaller declarations of their own.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class SettingsChecker final {
public:
    explicit SettingsChecker(CheckContext& context);

    void checkSettings(const JSONValue& settings);
    // One declaration: a top-level setting (which may also say its platforms) or a field of a
    // list entry, of one of `types`.
    void checkSetting(const JSONValue& declaration, const QString& path, const QStringList& types, bool topLevel);

    static constexpr qsizetype maxLabelLength = 60;

private:
    void checkDefault(const JSONValue& value, const QString& type, const QString& path);
    void checkTypeKeys(const JSONObject& members, const QString& type, const QString& path);

    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
};
} // namespace merrowby
