// Whether the arguments of a pipe, as written in a document, are ones the pipe can use. At run
// time a pipe silently ignores what it can't use, so these sentences are the only way an author
// learns of a mistake: each says what the pipe takes and, mostly, shows a working example.

#include "core/pipes/Formatters.h"
#include "core/pipes/PipeChecks_p.h"
#include "core/pipes/PipeTable.h"
#include "core/text/Unicode.h"

#include <QSet>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace Formatters {

namespace {

using Args = std::vector<PipeArg>;
using Problem = std::optional<QString>;
using Kind = PipeArg::Kind;

// Turns a pipe's name and arguments into nothing, when the pipe can use them, or into one sentence
// about the mistake. argumentProblem and textToolProblem look the pipe up in the table, and
// checked picks the validator that its row names. A validator returns at the first problem it
// meets, so the order of its tests decides which sentence the author sees. The small predicates
// come first because the validators lean on them: the typed getters give a null pointer for
// another kind, and the predicates test for that.
QString quoted(const QString& text)
{
    return u'\'' + text + u'\'';
}

// Empty text counts as text here; callers that need content use isNonEmptyText.
bool isTextOrBinding(const PipeArg& arg)
{
    return arg.kind() == Kind::String || arg.kind() == Kind::Binding;
}

bool isNonEmptyText(const PipeArg& arg)
{
    const QString* text = arg.stringValue();
    return text && !text->isEmpty();
}

bool isNonEmptyObject(const PipeArg& arg)
{
    const PipeArg::Object* entries = arg.objectValue();
    return entries && !entries->empty();
}

// The comparison is exact, so case and surrounding spaces matter.
bool isWord(const PipeArg& arg, const QString& word)
{
    const QString* text = arg.stringValue();
    return text && *text == word;
}

bool isTextIn(const PipeArg& arg, const QStringList& words)
{
    const QString* text = arg.stringValue();
    return text && words.contains(*text);
}

// A number without a fraction; NaN and the infinities never are.
bool isWhole(const PipeArg& arg)
{
    const double* number = arg.numberValue();
    // The finite test is needed because an infinity equals its own rounding. Negative whole
    // numbers pass, so callers test the range themselves.
    return number && std::isfinite(*number) && std::round(*number) == *number;
}

// The time-zone test: whether a zone pipe would find a zone for the argument. The fallback
// zone is only handed back, so which one is passed does not change the answer.
bool namesZone(const Args& args, qsizetype index)
{
    return zoneArgument(args, index, QTimeZone::utc()).has_value();
}

// MARK: - Shared shapes

Problem noArguments(const QString& name, const Args& args)
{
    if (args.empty())
        return std::nullopt;
    return quoted(name) + QStringLiteral(" takes no arguments");
}

// The argument may be left out. The maximum is inclusive and the label says in the sentence what
// is being counted.
Problem wholeNumber(const QString& name, const Args& args, const QString& label, int maximum)
{
    if (args.empty())
        return std::nullopt;
    if (args.size() > 1)
        return quoted(name) + QStringLiteral(" takes at most one argument (") + label + u')';
    const double* number = args[0].numberValue();
    // isWhole comes first because it also proves that the pointer is not null. With a maximum of
    // 10, both 0 and 10 pass, while 11, -1, 1.5 and the text '2' do not.
    if (isWhole(args[0]) && *number >= 0 && *number <= maximum)
        return std::nullopt;
    return quoted(name) + QStringLiteral(" takes a whole number from 0 to ") + QString::number(maximum)
           + QStringLiteral(" (") + label + QStringLiteral("), e.g. ") + name + QStringLiteral(":1");
}

// MARK: - Field names and separators

// Field, NeedField (pluck) or Separator (split).
Problem fieldOrSeparator(const QString& name, const Args& args, ArgumentCheck check)
{
    // When neither flag is set the check is Field, the case of the pipes that take a list of
    // numbers or one field of each item.
    const bool pluck = check == ArgumentCheck::NeedField;
    const bool split = check == ArgumentCheck::Separator;
    const QString example = pluck   ? QStringLiteral("pluck:'name' (the name of each item)")
                            : split ? QStringLiteral("split:',' (default: a line break)")
                                    : name + QStringLiteral(" (a list of numbers) or ") + name
                                          + QStringLiteral(":'amount' (one field of each item)");
    // Of the three checks, pluck's alone insists on an argument.
    if (args.empty()) {
        if (pluck)
            return QStringLiteral("'pluck' needs a field name, e.g. ") + example;
        return std::nullopt;
    }
    // Empty text fails here, so split:'' is reported, while join:'' is accepted by joinProblem.
    if (args.size() == 1 && isNonEmptyText(args[0]))
        return std::nullopt;
    return quoted(name) + QStringLiteral(" takes ") + (pluck ? QStringLiteral("one") : QStringLiteral("at most one"))
           + u' ' + (split ? QStringLiteral("separator") : QStringLiteral("field name"))
           + QStringLiteral(" as text, e.g. ") + example;
}

// MARK: - Fixed words

Problem sortProblem(const QString&, const Args& args)
{
    // '-' alone passes as text that isn't empty. '--' is refused by name, because it would ask for
    // a descending sort by a field called '-'.
    if (args.empty() || (args.size() == 1 && isNonEmptyText(args[0]) && !isWord(args[0], QStringLiteral("--"))))
        return std::nullopt;
    return QStringLiteral("'sort' takes no argument (smallest first), '-' (largest first), 'field' "
                          "or '-field' (items by a field), e.g. sort:'-ms'");
}

Problem jsonProblem(const QString&, const Args& args)
{
    // The count is tested before args[0] is read, as in the other fixed-word checks.
    if (args.empty() || (args.size() == 1 && isWord(args[0], QStringLiteral("line"))))
        return std::nullopt;
    return QStringLiteral("'json' takes no argument (indented, one field per line) or 'line' (all "
                          "on one line), e.g. json:'line'");
}

Problem untilProblem(const QString&, const Args& args)
{
    // The count has its own sentence, so two arguments are reported as too many even when the
    // first is a good word.
    if (args.size() > 1)
        return QStringLiteral("'until' takes at most one argument: 'short', e.g. until:'short'");
    if (args.size() == 1 && !isWord(args[0], QStringLiteral("clock")) && !isWord(args[0], QStringLiteral("short")))
        return QStringLiteral("'until' takes 'clock' (4:05, the default) or 'short' (12m), e.g. "
                              "until:'short'");
    return std::nullopt;
}

Problem durationProblem(const QString&, const Args& args)
{
    // The two words exclude each other: duration:'signed':'clock' has two arguments and gets the
    // sentence below.
    if (args.empty()
        || (args.size() == 1
            && (isWord(args[0], QStringLiteral("signed")) || isWord(args[0], QStringLiteral("clock")))))
        return std::nullopt;
    return QStringLiteral("'duration' takes no argument, 'signed' to put + before a positive "
                          "length (+2h 10m), or 'clock' for a stopwatch face (4:30, 01:30:00), "
                          "e.g. duration:'clock'");
}

Problem secondsProblem(const QString&, const Args& args)
{
    // One word at most, and it must be 'rest'; a binding or a number fails the word test as well.
    if (args.empty() || (args.size() == 1 && isWord(args[0], QStringLiteral("rest"))))
        return std::nullopt;
    return QStringLiteral("'seconds' takes no argument (the length typed, in seconds), or 'rest' "
                          "for the words left over (the name), e.g. seconds:'rest'");
}

// MARK: - Numbers, keys and separators

static constexpr double maxLimit = 100000;

Problem limitProblem(const QString&, const Args& args)
{
    // isWhole guards the dereference on the next line.
    if (args.size() == 1 && isWhole(args[0])) {
        const double number = *args[0].numberValue();
        // The sign chooses the end of the list, so the bound applies to the size: 100000 and
        // -100000 pass, 100001 and 0 do not.
        if (number != 0 && std::abs(number) <= maxLimit)
            return std::nullopt;
    }
    return QStringLiteral("'limit' takes one whole number that isn't 0: limit:5 (the first five) "
                          "or limit:-5 (the last five)");
}

Problem joinProblem(const QString&, const Args& args)
{
    if (args.size() > 1)
        return QStringLiteral("'join' takes at most one argument, the separator, e.g. join:' · ' "
                              "(default ', ')");
    // Empty text is a usable separator. A number or a binding is not, even when it is the only
    // argument.
    if (args.size() == 1 && args[0].kind() != Kind::String)
        return QStringLiteral("'join' takes the separator as text, e.g. join:' · ' (default ', ')");
    return std::nullopt;
}

// add and times: one number or binding.
Problem operand(const QString& name, const Args& args, const QString& example)
{
    if (args.size() != 1)
        return quoted(name) + QStringLiteral(" takes one number or binding, e.g. ") + example;
    // Fractions and negative numbers pass. A number written as text, such as '5', does not, and
    // the sentence then names the kind that was found.
    if (args[0].kind() == Kind::Number || args[0].kind() == Kind::Binding)
        return std::nullopt;
    return quoted(name) + QStringLiteral(" takes a number or a binding, e.g. ") + example + QStringLiteral("; found ")
           + args[0].kindName();
}

Problem pickProblem(const QString&, const Args& args)
{
    if (args.size() != 1)
        return QStringLiteral("'pick' takes one key, e.g. pick:'EUR', pick:0 or pick:$to");
    // Wider than operand by one kind, text, since a key may be a name, a list position or a
    // binding.
    if (args[0].kind() == Kind::Number || isTextOrBinding(args[0]))
        return std::nullopt;
    return QStringLiteral("'pick' takes a key as text, a number (a list position) or a binding, "
                          "e.g. pick:$to; found ")
           + args[0].kindName();
}

Problem defaultProblem(const QString&, const Args& args)
{
    if (args.size() > 1)
        return QStringLiteral("'default' takes one argument: the text to show, e.g. default:'None'");
    // An object is the one kind refused. Leaving the argument out is accepted too.
    if (args.size() == 1 && args[0].kind() == Kind::Object)
        return QStringLiteral("'default' takes text or a number, e.g. default:'None'");
    return std::nullopt;
}

// Three capital ASCII letters and nothing else.
bool isCurrencyCode(const QString& text)
{
    // The length is tested first, so 'EURO' and empty text fail, and so does the lower-case 'eur'.
    return text.size() == 3 && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
}

Problem currencyProblem(const QString&, const Args& args)
{
    // The arguments are tested before they are counted, so a bad word is reported even when there
    // are too many. Their order is free: 'full' may come before or after the code.
    for (const PipeArg& arg : args) {
        const QString* text = arg.stringValue();
        const bool fine =
            arg.kind() == Kind::Binding || (text && (*text == QStringLiteral("full") || isCurrencyCode(*text)));
        if (!fine)
            return QStringLiteral("'currency' takes an ISO code like 'EUR' or a binding like $to, "
                                  "and/or 'full' (2 decimals), e.g. currency:'EUR':'full'");
    }
    if (args.size() > 2)
        return QStringLiteral("'currency' takes at most two arguments: an ISO code and 'full'");
    return std::nullopt;
}

// MARK: - encode, decode and hash

// Encoding, Decoding or Digest (hash, whose algorithm may be left out).
Problem oneOf(const QString& name, const Args& args, const QStringList& words, ArgumentCheck check)
{
    // hash may go without an argument; encode and decode may not.
    if (check == ArgumentCheck::Digest && args.empty())
        return std::nullopt;
    if (args.size() == 1 && isTextIn(args[0], words))
        return std::nullopt;
    // Someone who writes encode:'url' is pointed to the pipe that does it rather than shown the
    // list of words. The emptiness test must come before args[0].
    if (check == ArgumentCheck::Encoding && !args.empty() && isWord(args[0], QStringLiteral("url")))
        return QStringLiteral("For a URL use the 'url' formatter: {$x | url}");
    QStringList quotedWords;
    for (const QString& word : words)
        quotedWords.append(quoted(word));
    // words.first() is the sample in the sentence, so the list passed in must not be empty.
    return quoted(name) + QStringLiteral(" takes one of ") + words.join(QStringLiteral(", "))
           + QStringLiteral(", e.g. ") + name + u':' + quoted(words.first()) + QStringLiteral(" (one of ")
           + quotedWords.join(QStringLiteral(", ")) + u')';
}

// MARK: - Time zones

// Time, Hour, Offset or Zone: at most `most` arguments.
Problem zoneProblem(const QString& name, const Args& args, ArgumentCheck check, int most, const QString& example)
{
    const bool time = check == ArgumentCheck::Time;
    const bool zone = check == ArgumentCheck::Zone;
    // The size is cast to a signed type so that it compares cleanly with the signed maximum.
    if (qsizetype(args.size()) > most)
        return quoted(name) + QStringLiteral(" takes at most ") + QString::number(most)
               + (most == 1 ? QStringLiteral(" argument, e.g. ") : QStringLiteral(" arguments, e.g. ")) + example;
    // An empty list passes for time, hour and zone: the loop below has nothing to look at. offset
    // has to name a zone.
    if (check == ArgumentCheck::Offset && args.empty())
        return QStringLiteral("'offset' needs a time zone, e.g. ") + example;
    // Each argument is taken as a zone, except the second one of time and of zone, which is a
    // fixed word. So both arguments of offset go through the zone test.
    for (qsizetype i = 0; i < qsizetype(args.size()); ++i) {
        const PipeArg& arg = args[size_t(i)];
        // The second place of 'time' never reaches the zone lookup: time:'UTC':'Asia/Tokyo' gets
        // the sentence about 'seconds', not one about zones.
        if (time && i == 1) {
            if (!isWord(arg, QStringLiteral("seconds")))
                return QStringLiteral("The second argument of 'time' can only be 'seconds' "
                                      "(16:13:05), e.g. ")
                       + example;
            continue;
        }
        // The same for 'zone', whose second place is one of zoneForms.
        if (zone && i == 1) {
            if (!isTextIn(arg, zoneForms()))
                return QStringLiteral("The second argument of 'zone' is 'short' (PST or GMT+9, "
                                      "the default), 'city' (Tokyo) or 'name' (Japan Standard "
                                      "Time), e.g. ")
                       + example;
            continue;
        }
        // Only the first argument gets this far for time. The test must precede the zone lookup,
        // or time:'seconds' would merely be told that 'seconds' is not a time zone.
        if (time && isWord(arg, QStringLiteral("seconds")))
            return QStringLiteral("'seconds' goes after the zone: time:'local':'seconds' for "
                                  "this device, or time:$item.tz:'seconds'");
        // The matching case for zone: zone:'city' is answered with zone:'local':'city', built from
        // the word the author wrote.
        if (zone && isTextIn(arg, zoneForms())) {
            const QString form = quoted(*arg.stringValue());
            return form + QStringLiteral(" goes after the zone: zone:'local':") + form
                   + QStringLiteral(" for this device, or zone:$item.tz:") + form;
        }
        // A binding has no value to look up yet, so it is accepted unseen; null is accepted as
        // well.
        if (arg.kind() == Kind::Binding || arg.kind() == Kind::Null)
            continue;
        if (const QString* text = arg.stringValue()) {
            // Passes the position, not the text, because zoneArgument reads the argument from the
            // list itself.
            if (namesZone(args, i))
                continue;
            return quoted(*text)
                   + QStringLiteral(" is not a time zone. Use an IANA name like "
                                    "'Europe/Warsaw', 'America/Los_Angeles' or 'UTC', 'local' "
                                    "for this device, or a binding like $item.tz");
        }
        // What is left is neither text, a binding nor null, for example a number or an object.
        return quoted(name) + QStringLiteral(" takes a time zone as text or a binding, e.g. ") + example;
    }
    return std::nullopt;
}

// MARK: - Calendar pipes

Problem throughProblem(const QString&, const Args& args)
{
    static const QString example =
        QStringLiteral("through:'year' (0.9 when 90% of the year has gone), through:'month':'left' (days left "
                       "after today) or through:'year':'day' (day 329)");
    if (args.empty() || args.size() > 2)
        return QStringLiteral("'through' takes a stretch of the calendar and an optional form, e.g. ") + example;
    // The same list of units serves startProblem, so a unit added to throughUnits is accepted by
    // both; periodOf needs a branch for it too.
    if (!isTextIn(args[0], throughUnits()))
        return QStringLiteral("'through' takes 'year', 'quarter', 'month', 'week' or 'day' first, e.g. ") + example;
    if (args.size() == 1)
        return std::nullopt;
    // Passing this test proves that the second argument is text, which the dereference further
    // down depends on.
    if (!isTextIn(args[1], throughForms()))
        return QStringLiteral("The second argument of 'through' is 'day' (which day of it this is), "
                              "'days' (how many days it has) or 'left' (the days after this one), "
                              "e.g. ")
               + example;
    // A day has no days of its own to count.
    if (isWord(args[0], QStringLiteral("day")))
        return QStringLiteral("through:'day' has no ") + quoted(*args[1].stringValue())
               + QStringLiteral(": a day is one day. Use through:'day' alone for how much of today "
                                "has gone");
    return std::nullopt;
}

// The optional second argument of `start` and `date`: a known zone name, a binding or null.
// The two pipes name different sample zones in their sentence.
Problem secondZoneProblem(const QString& pipe, const Args& args, const QString& sampleZones, const QString& example)
{
    // Other counts are no problem here: the callers have already refused more than two, and one
    // argument means that no zone was given.
    if (args.size() != 2)
        return std::nullopt;
    const PipeArg& zone = args[1];
    if (const QString* text = zone.stringValue()) {
        // Index 1 is the zone's place; the first argument of both pipes is a unit or a style.
        if (namesZone(args, 1))
            return std::nullopt;
        return quoted(*text) + QStringLiteral(" is not a time zone. Use an IANA name like ") + sampleZones
               + QStringLiteral(", 'local' for this device, or a binding like $item.tz");
    }
    // Tested after the text case, so the sentence below is left for numbers, objects and other
    // kinds that can't name a zone.
    if (zone.kind() == Kind::Binding || zone.kind() == Kind::Null)
        return std::nullopt;
    return QStringLiteral("The second argument of '") + pipe
           + QStringLiteral("' is a time zone as text or a binding, e.g. ") + example;
}

Problem startProblem(const QString&, const Args& args)
{
    static const QString example =
        QStringLiteral("start:'day' (midnight today, as unix seconds), start:'month' or start:'day':'UTC'");
    // Unlike date, start has no default, so an empty list is refused together with one that is too
    // long.
    if (args.empty() || args.size() > 2)
        return QStringLiteral("'start' takes a stretch of the calendar and an optional time zone, e.g. ") + example;
    if (!isTextIn(args[0], throughUnits()))
        return QStringLiteral("'start' takes 'year', 'quarter', 'month', 'week' or 'day' first, e.g. ") + example;
    // By now there are one or two arguments and the first is good, so only the zone can still be
    // wrong.
    return secondZoneProblem(QStringLiteral("start"), args, QStringLiteral("'Europe/Warsaw', 'UTC'"), example);
}

Problem dateProblem(const QString&, const Args& args)
{
    static const QString example =
        QStringLiteral("date:'short', date:'day' (Tue, Nov 24), date:'year' (2026), date:'iso' (2026-11-24, for "
                       "an API) or date:'day':$item.tz (the day it is in that zone)");
    // The three tests go from count to style to zone. date:'tiny':'Nowhere' is therefore reported
    // for its style, and the zone comes up once that is mended.
    if (args.size() > 2)
        return QStringLiteral("'date' takes at most two arguments: a style ('short', 'medium', "
                              "'long', 'day', 'year' or 'iso') and a time zone, e.g. ")
               + example;
    // Without arguments the pipe falls back on its own style, so there is nothing to check. This
    // must stand before args[0] is read.
    if (args.empty())
        return std::nullopt;
    if (!isTextIn(args[0], dateStyles()))
        return QStringLiteral("'date' takes 'short', 'medium', 'long', 'day', 'year' or 'iso' "
                              "first, e.g. ")
               + example;
    return secondZoneProblem(QStringLiteral("date"), args, QStringLiteral("'Europe/Warsaw'"), example);
}

// MARK: - search

// At least one character that is neither a comma nor white space (line breaks included).
bool namesAField(const QString& text)
{
    // Whole code points are tested, so a character outside the basic plane is seen as one and not
    // as two surrogates. ",data" passes on the strength of its letters; " , " and empty text do
    // not.
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.begin(), codePoints.end(),
                       [](uint c) { return c != u',' && !u_isUWhiteSpace(UChar32(c)); });
}

Problem searchProblem(const QString&, const Args& args)
{
    static const QString example =
        QStringLiteral("search:$query (items with every word of the query in any of their values) or "
                       "search:$query:'label,data' (in these fields)");
    if (args.empty() || args.size() > 2)
        return QStringLiteral("'search' takes the query and an optional field name, e.g. ") + example;
    // The query may be empty text, since only its kind is tested.
    if (!isTextOrBinding(args[0]))
        return QStringLiteral("'search' takes the query as a binding or text first, e.g. ") + example
               + QStringLiteral("; found ") + args[0].kindName();
    if (args.size() == 2) {
        // A binding has no string value, so field names must be written out even though the query
        // may be a binding.
        const QString* fields = args[1].stringValue();
        if (!fields || !namesAField(*fields))
            return QStringLiteral("The second argument of 'search' is a field name, or several "
                                  "separated by commas, e.g. ")
                   + example;
    }
    return std::nullopt;
}

// MARK: - Item filters

Problem filterProblem(const QString& name, const Args& args)
{
    // The pipe's name is a parameter, so the samples in the sentence show the pipe that the author
    // actually used.
    const QString example = name + QStringLiteral(":'done' (items whose done is true), ") + name
                            + QStringLiteral(":{done:false} (items whose fields equal these) or ") + name
                            + QStringLiteral(":'id':$params.id (items whose field equals a value "
                                             "or binding)");
    // With one argument, text names a field that must be true and an object lists fields with the
    // values they must equal.
    if (args.size() == 1) {
        const PipeArg& first = args[0];
        if (isNonEmptyText(first))
            return std::nullopt;
        if (isNonEmptyObject(first)) {
            const PipeArg::Object& entries = *first.objectValue();
            // Checked before the values, so of two mistakes in one object the repeated key is
            // reported first.
            if (Problem repeated = repeatedKeyProblem(entries))
                return repeated;
            for (const PipeArgEntry& entry : entries) {
                // A field is compared with a plain value, so an object within the object is
                // refused.
                if (entry.value().kind() == Kind::Object)
                    return QStringLiteral("In ") + name + QStringLiteral(":{…}, ") + quoted(entry.key)
                           + QStringLiteral(" must be text, a number, true, false or null");
            }
            return std::nullopt;
        }
        // Gets its own sentence with "first" in it: a binding is welcome here, but as the second
        // argument, after a field name.
        if (first.kind() == Kind::Binding)
            return quoted(name) + QStringLiteral(" takes a field name or an object of fields first, e.g. ") + example;
        return quoted(name) + QStringLiteral(" takes a field name or an object of fields, e.g. ") + example;
    }
    // With two arguments the first must be a field name. The second is the value to compare with,
    // and an object is the one kind refused; a binding, null or empty text passes.
    if (args.size() == 2) {
        if (isNonEmptyText(args[0])) {
            if (args[1].kind() == Kind::Object)
                return name + u':' + quoted(*args[0].stringValue())
                       + QStringLiteral(":… takes text, a number, true, false, null or a binding "
                                        "as its value");
            return std::nullopt;
        }
        return QStringLiteral("With two arguments, ") + quoted(name)
               + QStringLiteral(" takes a field name first, e.g. ") + name + QStringLiteral(":'id':$params.id");
    }
    // Reached with no arguments or with three and more.
    return quoted(name) + QStringLiteral(" takes one or two arguments, e.g. ") + example;
}

// MARK: - Tables

Problem mapProblem(const QString&, const Args& args)
{
    // An empty object is refused, since it maps nothing. The values are not looked at; a repeated
    // key is the one mistake reported inside the table.
    if (args.size() == 1 && isNonEmptyObject(args[0]))
        return repeatedKeyProblem(*args[0].objectValue());
    return QStringLiteral("'map' takes one object, e.g. map:{finished:'Live', failed:'Failed', "
                          "else:'Unknown'}");
}

Problem hueProblem(const QString&, const Args& args)
{
    if (args.empty())
        return std::nullopt;
    if (args.size() == 1 && isNonEmptyObject(args[0])) {
        const PipeArg::Object& entries = *args[0].objectValue();
        // The hues are tested before the keys, the other way round from toneProblem, so a wrong
        // hue is reported ahead of a repeated key. An 'else' entry is tested like the rest.
        for (const PipeArgEntry& entry : entries) {
            if (!isTextIn(entry.value(), hues()))
                return QStringLiteral("In hue:{…}, ") + quoted(entry.key) + QStringLiteral(" must map to a hue: ")
                       + hues().join(QStringLiteral(", "));
        }
        return repeatedKeyProblem(entries);
    }
    return QStringLiteral("'hue' takes no argument (a stable hue from the text), or a map like "
                          "hue:{design:'pink', eng:'blue', else:'gray'}");
}

Problem toneProblem(const QString&, const Args& args)
{
    if (args.empty())
        return std::nullopt;
    // Null when the first argument is not an object. The test above has made sure that there is a
    // first argument.
    const PipeArg::Object* entries = args[0].objectValue();
    if (args.size() == 1 && isNonEmptyObject(args[0])) {
        // Comes before the tables are told apart, so it covers thresholds and plain maps alike.
        if (Problem repeated = repeatedKeyProblem(*entries))
            return repeated;
        const QString allowed = tones().join(QStringLiteral(", "));
        // A thresholds table has its tone words as keys already; only the fallback can be wrong.
        if (isConditionsTable(*entries)) {
            for (const PipeArgEntry& entry : *entries) {
                // Conditions such as '<300' are not examined here. An 'else' entry, when there is
                // one, must give a tone.
                if (entry.key == QStringLiteral("else") && !isTextIn(entry.value(), tones()))
                    return QStringLiteral("In tone thresholds, 'else' must be a tone: ") + allowed;
            }
            return std::nullopt;
        }
        for (const PipeArgEntry& entry : *entries) {
            if (isTextIn(entry.value(), tones()))
                continue;
            // The wrong value is quoted as plain text: tone:{failed:'red'} says that 'failed' maps
            // to 'red'. A value with no text reads as "nothing" instead of a pair of empty quotes.
            const QString text = entry.value().asJSON().plainText();
            return QStringLiteral("In tone:{…}, ") + quoted(entry.key) + QStringLiteral(" maps to ")
                   + (text.isEmpty() ? QStringLiteral("nothing") : quoted(text))
                   + QStringLiteral(", which is not a tone. Allowed: ") + allowed;
        }
        return std::nullopt;
    }
    // Gets here with an empty object, or with an object followed by more arguments. A repeated key
    // in it is still the more precise thing to say.
    if (entries) {
        if (Problem repeated = repeatedKeyProblem(*entries))
            return repeated;
    }
    return QStringLiteral("'tone' takes no argument (sign of a number), thresholds like "
                          "tone:{good:'<300', warn:'<800', else:'bad'}, or a map like "
                          "tone:{finished:'good', failed:'bad'}");
}

// MARK: - The checks the pipe table names

Problem checked(ArgumentCheck check, const QString& name, const Args& args)
{
    // There is no default branch. A new ArgumentCheck without a case drops to the return after the
    // switch, and its arguments then pass unchecked.
    switch (check) {
    case ArgumentCheck::NoArguments:
        return noArguments(name, args);
    case ArgumentCheck::Decimals:
        // The whole-number checks differ only in the label and the inclusive maximum.
        return wholeNumber(name, args, QStringLiteral("decimals"), 10);
    case ArgumentCheck::MaxCharacters:
        return wholeNumber(name, args, QStringLiteral("max characters"), maxCount);
    case ArgumentCheck::CharactersShown:
        return wholeNumber(name, args, QStringLiteral("characters shown at the end"), 20);
    case ArgumentCheck::Wrap:
        // This and the five checks after it are not given the pipe's name, unlike the validators
        // of this file.
        return detail::wrapProblem(args);
    case ArgumentCheck::Replace:
        return detail::replaceProblem(args);
    case ArgumentCheck::Matches:
        return detail::matchesProblem(args);
    case ArgumentCheck::Case:
        return detail::caseProblem(args);
    case ArgumentCheck::Diff:
        return detail::diffProblem(args);
    case ArgumentCheck::Parse:
        return detail::parseProblem(args);
    case ArgumentCheck::Field:
    case ArgumentCheck::NeedField:
    case ArgumentCheck::Separator:
        // One validator serves three checks, so it is handed the check to tell them apart.
        return fieldOrSeparator(name, args, check);
    case ArgumentCheck::Sort:
        return sortProblem(name, args);
    case ArgumentCheck::Json:
        return jsonProblem(name, args);
    case ArgumentCheck::Until:
        return untilProblem(name, args);
    case ArgumentCheck::Duration:
        return durationProblem(name, args);
    case ArgumentCheck::Seconds:
        return secondsProblem(name, args);
    case ArgumentCheck::Limit:
        return limitProblem(name, args);
    case ArgumentCheck::Join:
        return joinProblem(name, args);
    case ArgumentCheck::Add:
        // add and times share their rules; the sample is all that differs.
        return operand(name, args, QStringLiteral("add:3600 or add:$shift"));
    case ArgumentCheck::Times:
        return operand(name, args, QStringLiteral("times:100 or times:$amount"));
    case ArgumentCheck::Pick:
        return pickProblem(name, args);
    case ArgumentCheck::Default:
        return defaultProblem(name, args);
    case ArgumentCheck::Currency:
        return currencyProblem(name, args);
    case ArgumentCheck::Encoding:
        // The word lists are passed in, so a word added to one of them is accepted and shown in
        // the sentence without a change here.
        return oneOf(name, args, encodings(), check);
    case ArgumentCheck::Decoding:
        return oneOf(name, args, decodings(), check);
    case ArgumentCheck::Digest:
        return oneOf(name, args, hashes(), check);
    case ArgumentCheck::Time:
        // At most two arguments: a zone and 'seconds'.
        return zoneProblem(name, args, check, 2,
                           QStringLiteral("time (this device's zone), time:'Asia/Tokyo', time:$item.tz or "
                                          "time:$item.tz:'seconds'"));
    case ArgumentCheck::Hour:
        // hour has no second form, hence one argument at most.
        return zoneProblem(name, args, check, 1,
                           QStringLiteral("hour (this device's zone), hour:'Asia/Tokyo' or hour:$item.tz"));
    case ArgumentCheck::Offset:
        // Two again, but here both are zones.
        return zoneProblem(name, args, check, 2,
                           QStringLiteral("offset:'Asia/Tokyo' or offset:$item.tz (against this device), or "
                                          "offset:$item.tz:'Europe/London'"));
    case ArgumentCheck::Zone:
        return zoneProblem(name, args, check, 2,
                           QStringLiteral("zone:$item.tz (GMT+9, PST), zone:'local':'city' (London) or "
                                          "zone:$item.tz:'name' (Japan Standard Time)"));
    case ArgumentCheck::Through:
        return throughProblem(name, args);
    case ArgumentCheck::Start:
        return startProblem(name, args);
    case ArgumentCheck::Date:
        return dateProblem(name, args);
    case ArgumentCheck::Search:
        return searchProblem(name, args);
    case ArgumentCheck::Filter:
        return filterProblem(name, args);
    case ArgumentCheck::Map:
        return mapProblem(name, args);
    case ArgumentCheck::Hue:
        return hueProblem(name, args);
    case ArgumentCheck::Tone:
        return toneProblem(name, args);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> repeatedKeyProblem(const PipeArg::Object& entries)
{
    // Keys as an object holds them: canonically equal keys are the same key.
    QSet<QString> seen;
    for (const PipeArgEntry& entry : entries) {
        // Normalising makes é written as one code point and é written as e with a combining accent
        // the same key, so the pair is caught.
        const QString key = Unicode::nfc(entry.key);
        // The sentence shows the key as the author spelled it, not its normal form, and names the
        // first repetition met.
        if (seen.contains(key))
            return QStringLiteral("Key ") + quoted(entry.key) + QStringLiteral(" appears twice in {…}");
        seen.insert(key);
    }
    return std::nullopt;
}

std::optional<QString> argumentProblem(const QString& name, const std::vector<PipeArg>& args)
{
    // Null for a name that is not in the table. The binding test then still applies, because such
    // a pipe is not known to take bindings.
    const PipeRow* row = findPipe(name);
    // Binding arguments are rare: the list of pipes that take them is written out only for one.
    if ((!row || row->bindingArgsPlace == 0)
        && std::any_of(args.begin(), args.end(), [](const PipeArg& arg) { return arg.kind() == Kind::Binding; }))
        return quoted(name) + QStringLiteral(" takes no $binding arguments; only ")
               + bindingArgs().join(QStringLiteral(", ")) + QStringLiteral(" do. Write the value itself");
    // An unknown name is not reported here, so an empty answer does not prove that the pipe
    // exists.
    if (!row)
        return std::nullopt;
    // The binding test has run by now. A validator that accepts bindings therefore sees one only
    // for a pipe whose row allows them, and need not ask again.
    return checked(row->check, name, args);
}

std::optional<QString> textToolProblem(const QString& name, const std::vector<PipeArg>& args)
{
    // Makes no binding test of its own, unlike argumentProblem. The answer is also empty for an
    // unknown pipe or one of another family, so it speaks only about text tools.
    const PipeRow* row = findPipe(name);
    // trim and reverse take nothing: this is the check of the text tools that take arguments.
    if (!row || row->family != Family::TextTools || row->check == ArgumentCheck::NoArguments)
        return std::nullopt;
    return checked(row->check, name, args);
}

} // namespace Formatters
} // namespace merrowby
