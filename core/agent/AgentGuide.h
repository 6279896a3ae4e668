#pragma once

// The guide for coding agents: one Markdown document, compiled into the library, that teaches
// an agent how to build and change apps with the agent tools. It restates the rules the
// validator, the tools and the runtime enforce, so its numbers must agree with theirs.

#include <QString>

namespace merrowby {

namespace AgentGuide {

// The whole guide: a front matter block of four lines ("---", "name: …", "description: …",
// "---"), an empty line, then the body.
const QString& text();

// The guide without its front matter; it begins with the level-1 heading.
QString body();

// The body of any guide text: everything after the front matter's closing "---" line, with line
// breaks trimmed from both ends; the whole text when it has no front matter or it never closes.
QString body(const QString& text);

} // namespace AgentGuide
} // namespace merrowby
