#pragma once

// What parts write into state and what canvases draw: the bind target of fields, checklists,
// lists and canvases, the canvas part with its id, background, tools and tones, the canvas a
// canvas.clear step names, and the rule that one state key has one writer.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class CanvasChecker final {
public:
    explicit CanvasChecker(CheckContext& context);

    // A member that names the state key a part writes ("bind", "select"): one plain binding of
    // a declared state key (in show_ui, "$ui.<name>"). Records nothing.
    void checkBind(const JSONValue& value, const CheckWords::MemberPath& path, const QString& member);
    // A canvas part: `id` is its "canvas" value, `part` its members. Records the id and the key
    // it binds.
    void checkCanvas(const JSONValue& id, const JSONObject& part, const CheckWords::MemberPath& path,
                     const BindingContext& context);
    // The canvas a canvas.clear step names.
    void checkCanvasName(const JSONValue& value, const CheckWords::MemberPath& path);
    // A list of distinct words from `allowed`; `noun` is their plural ("tools").
    void checkWordList(const JSONValue& value, const QStringList& allowed, const CheckWords::MemberPath& path,
                       const QString& noun);
    // Two canvases, or a canvas and a field, writing one state key.
    void checkBindConflicts();

    static constexpr int maxCanvases = 4;
    static const QStringList& heights();
    static const QStringList& backgrounds();
    static const QStringList& tools();
    static const QStringList& tones();

private:
    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
};
} // namespace merrowby
