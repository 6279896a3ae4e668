#pragma once

// The desktop's clipboard as the cards a host draws reach it: their copy buttons find the
// writer in the environment (CardEnvironment::copyText).

#include "core/view/View.h"

namespace merrowby::ui {

// Puts the text on the clipboard as plain text; a secret copy also carries the password
// managers' hint, so clipboard histories and watchers (the program's own too) pass it by.
void copyText(const QString& text, bool secret);

// The environment with the clipboard writer and the reader of the keyboard's modifier keys,
// unless it already holds them.
view::Environment withClipboard(view::Environment environment);

} // namespace merrowby::ui
