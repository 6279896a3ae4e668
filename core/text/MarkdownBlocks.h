#pragma once

// The block structure of Markdown text, read line by line: headings, list items, tasks,
// quotes, tables and rules. Inline markup stays inside the blocks' text.

#include <QString>

namespace merrowby {

namespace MarkdownBlocks {

// True when the text holds any block other than a paragraph under the common reading:
// a heading of one to three "#", a "- ", "* " or "• " item or task, a "> " quote, a
// numbered item, a pipe table or a rule. Fenced code and deeper headings don't count.
bool has(const QString& text);

} // namespace MarkdownBlocks
} // namespace merrowby
