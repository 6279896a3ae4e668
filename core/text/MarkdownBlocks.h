#pragma once

// The block structure of Markdown text, read line by line into a flat list: paragraphs,
// headings, list items, tasks, quotes, fenced code, pipe tables and rules. Inline markup stays
// inside the blocks' text. Nothing fails and nothing nests: a list item or a quote holds one
// line, and anything unrecognised is paragraph text.
//
// The common reading knows headings of one to three "#", "- ", "* " and "• " bullets, tasks,
// "> " quotes, numbered items, tables and rules; the full reading adds fenced code, headings
// down to six "#", "+ " bullets and a lone ">" quote.

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace merrowby {

namespace MarkdownBlocks {

struct Block {
    enum class Kind { Paragraph, Heading, Bullet, Numbered, Task, Quote, Code, Table, Rule };
    Kind kind = Kind::Paragraph;
    QString text{};            // paragraph, heading, bullet, numbered, task, quote, code
    int level = 0;             // heading: 1 to 6
    QString number{};          // numbered: one to three digits, without the "."
    bool checked = false;      // task
    QString lang{};            // code: the fence's language, empty when none
    QStringList header{};      // table
    QList<QStringList> rows{}; // table: each cut or padded to the header's count

    friend bool operator==(const Block&, const Block&) = default;

    static Block paragraph(const QString& text) { return {Kind::Paragraph, text}; }
    static Block heading(int level, const QString& text) { return {Kind::Heading, text, level}; }
    static Block bullet(const QString& text) { return {Kind::Bullet, text}; }
    static Block numbered(const QString& number, const QString& text) { return {Kind::Numbered, text, 0, number}; }
    static Block task(bool checked, const QString& text) { return {Kind::Task, text, 0, {}, checked}; }
    static Block quote(const QString& text) { return {Kind::Quote, text}; }
    static Block code(const QString& lang, const QString& text) { return {Kind::Code, text, 0, {}, false, lang}; }
    static Block table(const QStringList& header, const QList<QStringList>& rows)
    {
        return {Kind::Table, {}, 0, {}, false, {}, header, rows};
    }
    static Block rule() { return {Kind::Rule}; }
};

struct TaskPrefix {
    const char16_t* prefix;
    bool checked;
};

// "- [ ] ", "- [x] ", "* [ ] ", "* [x] ", tried in this order on the lower-cased line.
const std::array<TaskPrefix, 4>& taskPrefixes();

// The blocks of a text in text order. Line ends may be "\n" or "\r\n".
std::vector<Block> blocks(const QString& text, bool full);

// The block one line makes alone (read as it stands, not trimmed), or none for a plain line.
std::optional<Block> block(const QString& line, bool full);

// True when the common reading finds any block other than a paragraph.
bool has(const QString& text);

} // namespace MarkdownBlocks
} // namespace merrowby
