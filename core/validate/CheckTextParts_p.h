#pragma once

// Parts that show text and small marks: text, stat, badge, icon, markdown, code, tree, qr, and
// the bare divider and spacer.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckParts_p.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class TextPartChecker final {
public:
    explicit TextPartChecker(CheckContext& context);

    // Text, stat and badge share one reading: each option is read wherever it stands, so a key
    // another of the three owns still has its value checked beside the walk's unknown_key.
    void checkTextual(const PartChecker::Site& site);
    void checkIcon(const PartChecker::Site& site);
    void checkMarkdown(const PartChecker::Site& site);
    void checkTree(const PartChecker::Site& site);
    void checkQR(const PartChecker::Site& site);
    void checkCode(const PartChecker::Site& site);
    // Divider and spacer: the value is true.
    void checkMark(const PartChecker::Site& site);

private:
    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
};
} // namespace merrowby
