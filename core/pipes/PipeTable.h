#pragma once

// The one table of pipes: a row per pipe holds everything the program knows of it. The
// dispatcher's routing table, the family entry points, the argument checks, the names the
// validator knows, how often a text of the time must redraw and the agent catalogue's
// formatters section are all read from it. A new pipe is a row here and its handler in a file
// of its own. Every pipe of the table is built: none is in the table of what this build lacks.

#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace merrowby {

namespace Formatters {

namespace detail {
struct PipeCall;
using Handler = JSONValue (*)(const PipeCall&);
} // namespace detail

// What a pipe is given when the value is null.
enum class Stage {
    SeesNull, // the value as it is, null included
    NullRule, // nothing: a null value gives null without running the pipe
};

// The families of pipes, one file of handlers each.
enum class Family {
    PlainText, // default, truncate, upper, lower, url, encode, decode, hash, flag
    Json,      // json, pick
    Numbers,
    Dates,
    Lists,
    Tables,    // map, tone, hue
    TextTools, // the developer text tools, behind applyTextTool
    Detection, // detect, sensitive, mask, behind applyDetection
};

// The check of a pipe's arguments as written, for the validator (Formatters::argumentProblem
// maps each to its sentences).
enum class ArgumentCheck {
    NoArguments,
    Decimals,        // a whole number 0...10
    MaxCharacters,   // a whole number 0...maxCount
    CharactersShown, // a whole number 0...20
    Wrap,
    Replace,
    Matches,
    Case,
    Diff,
    Parse,
    Field,     // at most one field name
    NeedField, // exactly one field name
    Separator, // at most one separator
    Sort,
    Json,
    Until,
    Duration,
    Seconds,
    Limit,
    Join,
    Add,
    Times,
    Pick,
    Default,
    Currency,
    Encoding,
    Decoding,
    Digest,
    Time,
    Hour,
    Offset,
    Zone,
    Through,
    Start,
    Date,
    Search,
    Filter,
    Map,
    Hue,
    Tone,
};

// Whether the pipe's text of the current time changes every second, so that a binding of $now
// through it redraws each second rather than each minute (read by core/expr's LiveNow).
enum class ShowsSeconds {
    Never,
    Always,
    WhenAsked, // when its second argument is 'seconds'
};

struct PipeRow {
    QString name;
    // Other names that run the same pipe; names() and the catalogue show only the name.
    QStringList aliases = {};
    Family family;
    Stage stage;
    detail::Handler handler;
    ArgumentCheck check;
    // 0 when no argument may be a binding; otherwise the pipe's place, from 1, in
    // bindingArgs(), whose order messages and the guide print.
    int bindingArgsPlace = 0;
    ShowsSeconds showsSeconds = ShowsSeconds::Never;
    // The agent catalogue's words: what the pipe gives, and a binding that uses it.
    QString summary;
    QString example;
};

// Every pipe, in the order the catalogue and messages list them.
const std::vector<PipeRow>& pipeRows();

// The row of a pipe's name or alias (exact, case-sensitive); nullptr for any other name.
const PipeRow* findPipe(QStringView name);

} // namespace Formatters
} // namespace merrowby
