/*
 * Pins the exact sentence a user gets for wrong pipe arguments, and that good arguments get none.
 * Most tests are tables: each row's text is parsed as a pipe on $v, the parsed name and arguments
 * go to the argument check, and the result is compared word for word with the expected sentence.
 * When a row breaks several rules at once, the expected sentence also fixes which rule is tested
 * first. The last tests call the helpers behind the check directly, for repeated keys, zone
 * arguments and conditions.
 */
#include "core/expr/Bindings.h"
#include "core/pipes/Formatters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace merrowby {

namespace {

// A case is a pipe as written after "$v | " and the sentence expected, or nullptr for none.
struct Case {
    // The pipe in the binding syntax, without the leading "$v | ". It also serves as the label in
    // failure messages, so each row can be found by its own text.
    const char* pipe;
    const char* expected;
};

// Gives the first pipe of the parsed binding. A row that doesn't parse is recorded as a failure
// and gives an empty pipe, so the remaining rows still run. ADD_FAILURE is used since the fatal
// assertions of GoogleTest return without a value and can't stand in a function that returns one.
Pipe parsePipe(const char* text)
{
    const Bindings::ParseResult parsed = Bindings::parse(QStringLiteral("$v | ") + QString::fromUtf8(text));
    if (!parsed || !parsed.expression->bindingValue() || parsed.expression->bindingValue()->pipes.empty()) {
        ADD_FAILURE() << "does not parse as a pipe: " << text;
        return Pipe();
    }
    // The pipe is copied out, as the parse result that holds it ends with this function.
    return parsed.expression->bindingValue()->pipes.front();
}

// Compares one answer of the argument check with the expected sentence, where nullptr means that
// there must be no complaint. The fatal assertion inside leaves only this helper, not the calling
// test, so one wrong row doesn't hide those after it.
void expectProblem(const std::optional<QString>& got, const char* expected, const std::string& label)
{
    if (!expected) {
        // Dereferencing here is fine although the optional should be empty: the streamed parts are
        // evaluated only when the expectation fails, which is when there is a sentence to show.
        EXPECT_FALSE(got) << label << " gave: " << got->toStdString();
        return;
    }
    ASSERT_TRUE(got) << label << " gave none";
    // toStdString gives UTF-8, which is what sentences holding characters like … and · are
    // compared in.
    EXPECT_EQ(got->toStdString(), expected) << label;
}

// Only the name and the arguments are handed over, never a value for $v. The sentences therefore
// depend on how the pipe is written and not on the data it would later run on.
void expectCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        const Pipe pipe = parsePipe(c.pipe);
        expectProblem(Formatters::argumentProblem(pipe.name, pipe.args), c.expected, c.pipe);
    }
}

// Begins with the closing quote because the rejected name goes in front of it:
// notAZone("Mars/Base") starts with 'Mars/Base' is not a time zone. Two pipes, start and date,
// have shorter lists of examples, so their rows spell the sentence out.
const char* const tzWarsawOrLA =
    "' is not a time zone. Use an IANA name like 'Europe/Warsaw', 'America/Los_Angeles' or 'UTC', "
    "'local' for this device, or a binding like $item.tz";

std::string notAZone(const char* text)
{
    return std::string("'") + text + tzWarsawOrLA;
}

} // namespace

// A binding in any position is refused for pipes outside the list in the sentence, before their
// own rules are looked at. round:1:$x has one argument too many and upper:$x has one where none is
// allowed, yet both get the binding sentence. A name the check doesn't know gets no other
// complaint, so foo:5 passes here.
TEST(PipeArguments, BindingRuleComesFirstForPipesThatTakeNoBindings)
{
    // A pipe that starts or stops accepting bindings changes this list, and with it each sentence
    // built from it below.
    const std::string tail = "' takes no $binding arguments; only add, time, offset, hour, zone, date, default, times, "
                             "pick, currency, where, share, search, replace, matches, diff, start do. Write the value "
                             "itself";
    const std::string sum = "'sum" + tail, foo = "'foo" + tail, round = "'round" + tail, upper = "'upper" + tail,
                      wrap = "'wrap" + tail;
    expectCases({
        {"sum:$x", sum.c_str()},
        // A name outside every rule still meets the binding rule, and nothing else.
        {"foo:$x", foo.c_str()},
        {"foo:5", nullptr},
        {"round:1:$x", round.c_str()},
        {"upper:$x", upper.c_str()},
        // wrap has its own sentence for a binding, but the binding rule runs before it.
        {"wrap:$x", wrap.c_str()},
        {"add:$shift", nullptr},
    });
}

// A literal null still counts as an argument, so sensitive:null is refused like upper:1. The pipes
// with a whole number accept both ends of their range: 0 and 10 for decimals, 10000 for truncate,
// 20 for mask. One past the end is refused, and so are fractions, negatives and the text '2',
// which isn't converted. A second argument gets a sentence of its own, about the count.
TEST(PipeArguments, NoArgumentsAndWholeNumbers)
{
    expectCases({
        {"upper", nullptr},
        {"upper:1", "'upper' takes no arguments"},
        {"trim:'x'", "'trim' takes no arguments"},
        {"sensitive:null", "'sensitive' takes no arguments"},
        {"round", nullptr},
        {"round:2", nullptr},
        {"number:0", nullptr},
        {"number:10", nullptr},
        {"round:2.5", "'round' takes a whole number from 0 to 10 (decimals), e.g. round:1"},
        {"round:-1", "'round' takes a whole number from 0 to 10 (decimals), e.g. round:1"},
        {"round:11", "'round' takes a whole number from 0 to 10 (decimals), e.g. round:1"},
        {"round:'2'", "'round' takes a whole number from 0 to 10 (decimals), e.g. round:1"},
        {"percent:true", "'percent' takes a whole number from 0 to 10 (decimals), e.g. percent:1"},
        {"delta:null", "'delta' takes a whole number from 0 to 10 (decimals), e.g. delta:1"},
        {"round:1:2", "'round' takes at most one argument (decimals)"},
        {"truncate:10000", nullptr},
        {"truncate:10001", "'truncate' takes a whole number from 0 to 10000 (max characters), e.g. truncate:1"},
        {"truncate:1:2", "'truncate' takes at most one argument (max characters)"},
        {"mask:20", nullptr},
        {"mask:21", "'mask' takes a whole number from 0 to 20 (characters shown at the end), e.g. mask:1"},
    });
    // NaN and the infinities are never whole.
    for (double odd : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // Built in code and handed straight to the check, since these values are about the
        // whole-number test and not about how the parser reads a number.
        const auto got = Formatters::argumentProblem(QStringLiteral("number"), {PipeArg::number(odd)});
        expectProblem(got, "'number' takes a whole number from 0 to 10 (decimals), e.g. number:1", std::to_string(odd));
    }
}

// For sum, avg and max the field is optional, but an empty text isn't the same as leaving it out
// and is refused. split takes a single space as a separator, so its argument isn't trimmed before
// the test for emptiness. pluck can't do without its field and has two sentences: one when the
// field is missing and one when it is of the wrong kind.
TEST(PipeArguments, FieldNamesAndSeparators)
{
    expectCases({
        {"sum", nullptr},
        {"sum:'amount'", nullptr},
        {"split:' '", nullptr},
        {"split:','", nullptr},
        {"avg:''", "'avg' takes at most one field name as text, e.g. avg (a list of numbers) or "
                   "avg:'amount' (one field of each item)"},
        {"sum:'a':'b'", "'sum' takes at most one field name as text, e.g. sum (a list of numbers) "
                        "or sum:'amount' (one field of each item)"},
        {"max:3", "'max' takes at most one field name as text, e.g. max (a list of numbers) or "
                  "max:'amount' (one field of each item)"},
        {"split:''", "'split' takes at most one separator as text, e.g. split:',' (default: a line break)"},
        {"split:',':';'", "'split' takes at most one separator as text, e.g. split:',' (default: a line break)"},
        {"pluck", "'pluck' needs a field name, e.g. pluck:'name' (the name of each item)"},
        {"pluck:'name'", nullptr},
        {"pluck:5", "'pluck' takes one field name as text, e.g. pluck:'name' (the name of each item)"},
    });
}

// The words are compared with letter case, so 'Line' isn't 'line'. In sort a leading minus turns
// the order round: '-' alone and '-ms' pass, but '--' is refused, as a second minus doesn't count
// as a field name. Most of these pipes answer every mistake with one sentence; until is the
// exception and has a separate one for too many arguments.
TEST(PipeArguments, FixedWords)
{
    const char* sort = "'sort' takes no argument (smallest first), '-' (largest first), 'field' or "
                       "'-field' (items by a field), e.g. sort:'-ms'";
    const char* json = "'json' takes no argument (indented, one field per line) or 'line' (all on "
                       "one line), e.g. json:'line'";
    const char* untilWord = "'until' takes 'clock' (4:05, the default) or 'short' (12m), e.g. until:'short'";
    const char* duration = "'duration' takes no argument, 'signed' to put + before a positive length "
                           "(+2h 10m), or 'clock' for a stopwatch face (4:30, 01:30:00), e.g. "
                           "duration:'clock'";
    const char* seconds = "'seconds' takes no argument (the length typed, in seconds), or 'rest' for "
                          "the words left over (the name), e.g. seconds:'rest'";
    expectCases({
        {"sort", nullptr},
        {"sort:'-'", nullptr},
        {"sort:'-ms'", nullptr},
        {"sort:'field'", nullptr},
        {"sort:'--'", sort},
        {"sort:''", sort},
        {"sort:5", sort},
        {"sort:'a':'b'", sort},
        {"json", nullptr},
        {"json:'line'", nullptr},
        {"json:'Line'", json},
        {"json:'line':'x'", json},
        {"until", nullptr},
        {"until:'short'", nullptr},
        {"until:'clock'", nullptr},
        {"until:'long'", untilWord},
        {"until:5", untilWord},
        {"until:'short':'x'", "'until' takes at most one argument: 'short', e.g. until:'short'"},
        {"duration", nullptr},
        {"duration:'signed'", nullptr},
        {"duration:'clock'", nullptr},
        {"duration:'long'", duration},
        {"duration:'clock':'signed'", duration},
        {"seconds", nullptr},
        {"seconds:'rest'", nullptr},
        {"seconds:1", seconds},
        {"seconds:'rest':'x'", seconds},
    });
}

// limit counts from the start or, when negative, from the end, up to 100000 either way; 0 would
// pick neither side and is refused. For add, a wrong count and a wrong kind have different
// sentences, and the second names the kind found. join accepts an empty separator, unlike split.
// default accepts any plain value or binding, and none at all, but not an object.
TEST(PipeArguments, NumbersKeysAndSeparators)
{
    const char* limit = "'limit' takes one whole number that isn't 0: limit:5 (the first five) or "
                        "limit:-5 (the last five)";
    // The code and 'full' are both optional, and 'full' may stand alone, so the two are told apart
    // by their text. A code is three capitals from A to Z: 'eur', 'EURO' and 'ÉUR' all fail. A
    // binding may take the place of the code.
    const char* currency = "'currency' takes an ISO code like 'EUR' or a binding like $to, and/or "
                           "'full' (2 decimals), e.g. currency:'EUR':'full'";
    expectCases({
        {"limit:-5", nullptr},
        {"limit:100000", nullptr},
        {"limit:-100000", nullptr},
        {"limit", limit},
        {"limit:0", limit},
        {"limit:1.5", limit},
        {"limit:100001", limit},
        {"limit:'5'", limit},
        {"limit:1:2", limit},
        {"join", nullptr},
        {"join:''", nullptr},
        {"join:' · '", nullptr},
        {"join:5", "'join' takes the separator as text, e.g. join:' · ' (default ', ')"},
        {"join:'a':'b'", "'join' takes at most one argument, the separator, e.g. join:' · ' (default ', ')"},
        {"add:3600", nullptr},
        {"add:$shift", nullptr},
        {"add", "'add' takes one number or binding, e.g. add:3600 or add:$shift"},
        {"add:1:2", "'add' takes one number or binding, e.g. add:3600 or add:$shift"},
        {"add:null", "'add' takes a number or a binding, e.g. add:3600 or add:$shift; found null"},
        {"add:'5'", "'add' takes a number or a binding, e.g. add:3600 or add:$shift; found text"},
        {"times:100", nullptr},
        {"times", "'times' takes one number or binding, e.g. times:100 or times:$amount"},
        {"times:true", "'times' takes a number or a binding, e.g. times:100 or times:$amount; found true/false"},
        {"pick:'EUR'", nullptr},
        {"pick:0", nullptr},
        {"pick:$to", nullptr},
        {"pick", "'pick' takes one key, e.g. pick:'EUR', pick:0 or pick:$to"},
        {"pick:'a':'b'", "'pick' takes one key, e.g. pick:'EUR', pick:0 or pick:$to"},
        {"pick:true", "'pick' takes a key as text, a number (a list position) or a binding, e.g. "
                      "pick:$to; found true/false"},
        {"pick:{a:1}", "'pick' takes a key as text, a number (a list position) or a binding, e.g. "
                       "pick:$to; found object"},
        {"default", nullptr},
        {"default:'None'", nullptr},
        {"default:5", nullptr},
        {"default:true", nullptr},
        {"default:null", nullptr},
        {"default:$x", nullptr},
        {"default:{a:1}", "'default' takes text or a number, e.g. default:'None'"},
        {"default:'a':'b'", "'default' takes one argument: the text to show, e.g. default:'None'"},
        {"currency", nullptr},
        {"currency:'EUR'", nullptr},
        {"currency:'full'", nullptr},
        {"currency:'EUR':'full'", nullptr},
        {"currency:$to:'full'", nullptr},
        {"currency:'eur'", currency},
        {"currency:'EURO'", currency},
        {"currency:'ÉUR'", currency},
        // The kind check of every argument comes before the count.
        {"currency:'EUR':5:'full'", currency},
        {"currency:'EUR':'full':'full'", "'currency' takes at most two arguments: an ISO code and 'full'"},
    });
}

// encode and decode need their format, while hash may go without one. The two lists differ: php
// can be written but not decoded here, and url can be decoded while encode sends the user to the
// url pipe. That hint comes before the count, so encode:'url':'x' gets it too, whereas
// encode:'base64':'hex' gets the list. Names must match in letter case, so 'SHA256' isn't
// 'sha256'.
TEST(PipeArguments, EncodeDecodeAndHash)
{
    const char* encode = "'encode' takes one of base64, base64url, hex, wifi, vcard, html, backslash, "
                         "php, e.g. encode:'base64' (one of 'base64', 'base64url', 'hex', 'wifi', "
                         "'vcard', 'html', 'backslash', 'php')";
    const char* decode = "'decode' takes one of base64, base64url, hex, url, html, backslash, e.g. "
                         "decode:'base64' (one of 'base64', 'base64url', 'hex', 'url', 'html', "
                         "'backslash')";
    const char* hash = "'hash' takes one of sha256, sha1, md5, sha512, e.g. hash:'sha256' (one of "
                       "'sha256', 'sha1', 'md5', 'sha512')";
    const char* url = "For a URL use the 'url' formatter: {$x | url}";
    expectCases({
        {"encode:'base64'", nullptr},
        {"encode:'php'", nullptr},
        {"encode:'url'", url},
        {"encode:'url':'x'", url},
        {"encode", encode},
        {"encode:'base64':'hex'", encode},
        {"decode:'url'", nullptr},
        {"decode:'php'", decode},
        {"decode", decode},
        {"hash", nullptr},
        {"hash:'md5'", nullptr},
        {"hash:'SHA256'", hash},
        {"hash:5", hash},
    });
}

// Rules are tested in the order count, zone, second word: hour:1:2 is told about the count though
// 1 is no zone either. Blanks around a zone are ignored, and local matches in any letter case, but
// identifiers must be spelled exactly, so 'asia/tokyo' fails. Empty text and null pass as a zone.
// A binding is accepted as the zone, but not as the second word, so time:$tz:$s is refused.
TEST(PipeArguments, TimeZones)
{
    // The examples are shared by the sentences for one pipe; changing them in the check changes
    // each row that uses them.
    const char* timeE = "time (this device's zone), time:'Asia/Tokyo', time:$item.tz or time:$item.tz:'seconds'";
    const std::string timeKind = std::string("'time' takes a time zone as text or a binding, e.g. ") + timeE;
    const std::string timeSecond =
        std::string("The second argument of 'time' can only be 'seconds' (16:13:05), e.g. ") + timeE;
    const std::string timeMost = std::string("'time' takes at most 2 arguments, e.g. ") + timeE;
    const char* offsetE = "offset:'Asia/Tokyo' or offset:$item.tz (against this device), or "
                          "offset:$item.tz:'Europe/London'";
    const std::string offsetNeeds = std::string("'offset' needs a time zone, e.g. ") + offsetE;
    const std::string offsetKind = std::string("'offset' takes a time zone as text or a binding, e.g. ") + offsetE;
    const char* zoneE = "zone:$item.tz (GMT+9, PST), zone:'local':'city' (London) or zone:$item.tz:'name' "
                        "(Japan Standard Time)";
    const std::string zoneSecond = std::string("The second argument of 'zone' is 'short' (PST or GMT+9, the "
                                               "default), 'city' (Tokyo) or 'name' (Japan Standard Time), e.g. ")
                                   + zoneE;
    const std::string zoneKind = std::string("'zone' takes a time zone as text or a binding, e.g. ") + zoneE;
    const std::string mars = notAZone("Mars/Base"), secondsZone = notAZone("seconds"), nowhere = notAZone("Nowhere/X"),
                      padded = notAZone(" Mars/Base ");
    // The rows hold bare pointers, so the strings behind them must outlive the call. Those with
    // names last until the end of the test; those made in place by notAZone live until the whole
    // expectCases expression has been evaluated, which is long enough. Moving the rows into a
    // variable first would leave the in-place ones dangling.
    expectCases({
        {"time", nullptr},
        {"time:'local':'seconds'", nullptr},
        {"time:' LOCAL '", nullptr},
        {"time:''", nullptr},
        {"time:null", nullptr},
        {"time:$item.tz", nullptr},
        {"time:'Asia/Tokyo'", nullptr},
        {"time:'UTC'", nullptr},
        {"time:' Europe/Warsaw\t'", nullptr},
        // Every zone of the system's database, not only those its list of countries names.
        {"time:'Etc/GMT+5'", nullptr},
        {"hour:'Etc/UTC'", nullptr},
        {"offset:'GMT':'US/Pacific'", nullptr},
        {"zone:'EST5EDT':'name'", nullptr},
        {"start:'day':'Etc/GMT-14'", nullptr},
        // Its files that are not zones, and names reaching out of it, are not.
        {"time:'zone.tab'", notAZone("zone.tab").c_str()},
        {"time:'../zoneinfo/UTC'", notAZone("../zoneinfo/UTC").c_str()},
        {"time:'/usr/share/zoneinfo/UTC'", notAZone("/usr/share/zoneinfo/UTC").c_str()},
        {"time:'seconds'", "'seconds' goes after the zone: time:'local':'seconds' for this device, or "
                           "time:$item.tz:'seconds'"},
        {"time:'Mars/Base'", mars.c_str()},
        // The argument is quoted as written, untrimmed.
        {"time:' Mars/Base '", padded.c_str()},
        {"time:'asia/tokyo'", "'asia/tokyo' is not a time zone. Use an IANA name like 'Europe/Warsaw', "
                              "'America/Los_Angeles' or 'UTC', 'local' for this device, or a binding "
                              "like $item.tz"},
        {"time:5", timeKind.c_str()},
        {"time:'local':'minutes'", timeSecond.c_str()},
        {"time:$tz:$s", timeSecond.c_str()},
        // Arguments are tested in order: the zone before the second word.
        {"time:'Mars/Base':'minutes'", mars.c_str()},
        {"time:'a':'b':'c'", timeMost.c_str()},
        {"hour:'Europe/Warsaw'", nullptr},
        // Only time treats 'seconds' specially.
        {"hour:'seconds'", secondsZone.c_str()},
        {"hour:1:2", "'hour' takes at most 1 argument, e.g. hour (this device's zone), hour:'Asia/Tokyo' "
                     "or hour:$item.tz"},
        {"offset", offsetNeeds.c_str()},
        {"offset:'Asia/Tokyo'", nullptr},
        {"offset:$item.tz:'Europe/London'", nullptr},
        {"offset:'UTC':'Nowhere/X'", nowhere.c_str()},
        {"offset:'UTC':true", offsetKind.c_str()},
        {"zone", nullptr},
        {"zone:'local':'short'", nullptr},
        {"zone:$x:'name'", nullptr},
        {"zone:'city'", "'city' goes after the zone: zone:'local':'city' for this device, or "
                        "zone:$item.tz:'city'"},
        {"zone:$x:'long'", zoneSecond.c_str()},
        {"zone:{a:1}", zoneKind.c_str()},
    });
}

// The first argument must be one of the fixed words, in lower case, and can't be a binding:
// start:$unit is refused though start takes bindings, since only its zone may be bound. through
// needs a stretch and date needs nothing. For through, 'left' is a known form but makes no sense
// for a single day, so through:'day':'left' has a sentence that points to the plain form.
TEST(PipeArguments, CalendarPipes)
{
    const char* throughE = "through:'year' (0.9 when 90% of the year has gone), through:'month':'left' "
                           "(days left after today) or through:'year':'day' (day 329)";
    const std::string throughShape =
        std::string("'through' takes a stretch of the calendar and an optional form, e.g. ") + throughE;
    const std::string throughFirst =
        std::string("'through' takes 'year', 'quarter', 'month', 'week' or 'day' first, e.g. ") + throughE;
    const std::string throughSecond =
        std::string("The second argument of 'through' is 'day' (which day of it this is), 'days' (how "
                    "many days it has) or 'left' (the days after this one), e.g. ")
        + throughE;
    const char* startE = "start:'day' (midnight today, as unix seconds), start:'month' or start:'day':'UTC'";
    const std::string startShape =
        std::string("'start' takes a stretch of the calendar and an optional time zone, e.g. ") + startE;
    const std::string startFirst =
        std::string("'start' takes 'year', 'quarter', 'month', 'week' or 'day' first, e.g. ") + startE;
    const std::string startSecond =
        std::string("The second argument of 'start' is a time zone as text or a binding, e.g. ") + startE;
    const char* dateE = "date:'short', date:'day' (Tue, Nov 24), date:'year' (2026), date:'iso' "
                        "(2026-11-24, for an API) or date:'day':$item.tz (the day it is in that zone)";
    const std::string dateStyle =
        std::string("'date' takes 'short', 'medium', 'long', 'day', 'year' or 'iso' first, e.g. ") + dateE;
    const std::string dateMost =
        std::string("'date' takes at most two arguments: a style ('short', 'medium', 'long', 'day', "
                    "'year' or 'iso') and a time zone, e.g. ")
        + dateE;
    const std::string dateSecond =
        std::string("The second argument of 'date' is a time zone as text or a binding, e.g. ") + dateE;
    // The zone sentences here differ from the shared one: start leaves out 'America/Los_Angeles',
    // and date leaves out 'UTC' as well. For date the count is tested before the zones, so
    // date:'short':'a':'b' isn't told that 'a' is no time zone.
    expectCases({
        {"through:'year'", nullptr},
        {"through:'day'", nullptr},
        {"through:'month':'left'", nullptr},
        {"through:'day':'left'", "through:'day' has no 'left': a day is one day. Use through:'day' "
                                 "alone for how much of today has gone"},
        {"through", throughShape.c_str()},
        {"through:'a':'b':'c'", throughShape.c_str()},
        {"through:'fortnight'", throughFirst.c_str()},
        {"through:'year':'weeks'", throughSecond.c_str()},
        {"start:'day'", nullptr},
        {"start:'day':'UTC'", nullptr},
        {"start:'day':$tz", nullptr},
        {"start:'day':null", nullptr},
        {"start:'day':'Nowhere/Land'", "'Nowhere/Land' is not a time zone. Use an IANA name like "
                                       "'Europe/Warsaw', 'UTC', 'local' for this device, or a binding "
                                       "like $item.tz"},
        {"start:'day':5", startSecond.c_str()},
        {"start", startShape.c_str()},
        {"start:'hour'", startFirst.c_str()},
        {"start:$unit", startFirst.c_str()},
        {"date", nullptr},
        {"date:'iso':$item.tz", nullptr},
        {"date:'day':'local'", nullptr},
        {"date:'day':'Nowhere/Land'", "'Nowhere/Land' is not a time zone. Use an IANA name like "
                                      "'Europe/Warsaw', 'local' for this device, or a binding like $item.tz"},
        {"date:$x", dateStyle.c_str()},
        {"date:'Day'", dateStyle.c_str()},
        {"date:'short':'a':'b'", dateMost.c_str()},
        {"date:'day':true", dateSecond.c_str()},
    });
}

// The query may be empty, as it is while nothing has been typed, but it must be there. The field
// list is split at commas and blank parts don't count, so ', ,' names no field and is refused,
// while 'label,data' names two. A wrong kind of query is named at the end of the sentence, as in
// "found number".
TEST(PipeArguments, Search)
{
    const char* searchE = "search:$query (items with every word of the query in any of their values) or "
                          "search:$query:'label,data' (in these fields)";
    const std::string shape = std::string("'search' takes the query and an optional field name, e.g. ") + searchE;
    const std::string first =
        std::string("'search' takes the query as a binding or text first, e.g. ") + searchE + "; found number";
    const std::string second =
        std::string("The second argument of 'search' is a field name, or several separated by commas, e.g. ") + searchE;
    expectCases({
        {"search:''", nullptr},
        {"search:$q", nullptr},
        {"search:'x':'label,data'", nullptr},
        {"search:'x':', ,'", second.c_str()},
        // Line breaks are white space too.
        {"search:'x':' \n,\u2028'", second.c_str()},
        {"search:'x':5", second.c_str()},
        {"search:5", first.c_str()},
        {"search", shape.c_str()},
        {"search:$q:'a':'b'", shape.c_str()},
    });
}

// where and share take the same forms: a field name, an object of fields, or a field name with a
// value. A lone binding is refused, since the check can't tell what it would hold, yet a binding
// as the value after a field name is fine. Empty text and an empty object select by nothing and
// are refused. Two arguments with a binding first have a sentence of their own, as has an object
// given as the value.
TEST(PipeArguments, ItemFilters)
{
    const char* whereE = "where:'done' (items whose done is true), where:{done:false} (items whose "
                         "fields equal these) or where:'id':$params.id (items whose field equals a "
                         "value or binding)";
    const char* shareE = "share:'done' (items whose done is true), share:{done:false} (items whose "
                         "fields equal these) or share:'id':$params.id (items whose field equals a "
                         "value or binding)";
    const std::string whereShape = std::string("'where' takes a field name or an object of fields, e.g. ") + whereE;
    const std::string whereBinding =
        std::string("'where' takes a field name or an object of fields first, e.g. ") + whereE;
    const std::string shareShape = std::string("'share' takes a field name or an object of fields, e.g. ") + shareE;
    const std::string shareCount = std::string("'share' takes one or two arguments, e.g. ") + shareE;
    expectCases({
        {"where:'done'", nullptr},
        {"where:{done:false}", nullptr},
        {"where:'id':$x", nullptr},
        {"where:'id':5", nullptr},
        {"where:''", whereShape.c_str()},
        {"where:{}", whereShape.c_str()},
        {"where:$x", whereBinding.c_str()},
        {"where:'id':{a:1}", "where:'id':… takes text, a number, true, false, null or a binding as its value"},
        {"where:$x:'x'", "With two arguments, 'where' takes a field name first, e.g. where:'id':$params.id"},
        {"where:{a:1, a:2}", "Key 'a' appears twice in {…}"},
        {"share:5", shareShape.c_str()},
        {"share", shareCount.c_str()},
        {"share:'a':'b':'c'", shareCount.c_str()},
    });
    // The parser keeps objects out of objects; the check still answers for a built argument.
    PipeArg::Object nested{PipeArgEntry(QStringLiteral("a"), PipeArg::object({}))};
    // The inner object is empty, but its kind alone is enough for the refusal, and the sentence
    // names the key that holds it.
    expectProblem(Formatters::argumentProblem(QStringLiteral("where"), {PipeArg::object(nested)}),
                  "In where:{…}, 'a' must be text, a number, true, false or null", "nested object");
}

// map always needs a filled object, while hue and tone also work bare. The values of map are free;
// those of hue must be hues and those of tone must be tones, and the entry under else is held to
// the same rule. A repeated key is refused in all three. An empty object is treated as a wrong
// argument and not as an empty table.
TEST(PipeArguments, Tables)
{
    const char* map = "'map' takes one object, e.g. map:{finished:'Live', failed:'Failed', else:'Unknown'}";
    const char* hue = "'hue' takes no argument (a stable hue from the text), or a map like "
                      "hue:{design:'pink', eng:'blue', else:'gray'}";
    const char* tone = "'tone' takes no argument (sign of a number), thresholds like "
                       "tone:{good:'<300', warn:'<800', else:'bad'}, or a map like "
                       "tone:{finished:'good', failed:'bad'}";
    const char* hues = " must map to a hue: red, orange, yellow, green, mint, teal, cyan, blue, "
                       "indigo, purple, pink, brown, gray";
    const std::string taskHue = std::string("In hue:{…}, 'task'") + hues;
    const std::string elseHue = std::string("In hue:{…}, 'else'") + hues;
    const std::string aHue = std::string("In hue:{…}, 'a'") + hues;
    const char* twiceA = "Key 'a' appears twice in {…}";
    // tone first decides which kind of table it has. {good:'<300', else:'great'} holds a
    // condition, so it is read as thresholds and only else is faulted. {good:'yes'} holds none, so
    // it is read as a map from values and 'yes' is judged as a tone. Empty text and null are both
    // reported as "nothing". A repeated key is found before a surplus argument: tone:{a:'good',
    // a:'bad'}:5 gets the key sentence.
    expectCases({
        {"map", map},
        {"map:{}", map},
        {"map:'a'", map},
        {"map:{a:1}:{b:2}", map},
        {"map:{a:'x', b:'y'}", nullptr},
        {"map:{a:1, a:2}", twiceA},
        {"hue", nullptr},
        {"hue:{a:'red', else:'gray'}", nullptr},
        {"hue:{task:'crimson'}", taskHue.c_str()},
        {"hue:{a:'red', else:5}", elseHue.c_str()},
        {"hue:{a:'red', a:'blue'}", twiceA},
        // Every value is tested before the keys are.
        {"hue:{a:'crimson', a:'red'}", aHue.c_str()},
        {"hue:'red'", hue},
        {"hue:{}", hue},
        {"tone", nullptr},
        {"tone:{good:'<300', warn:'<800', else:'bad'}", nullptr},
        {"tone:{done:'good', else:'bad'}", nullptr},
        {"tone:{good:'<300', else:'great'}",
         "In tone thresholds, 'else' must be a tone: good, warn, bad, accent, neutral"},
        {"tone:{good:'yes'}",
         "In tone:{…}, 'good' maps to 'yes', which is not a tone. Allowed: good, warn, bad, accent, neutral"},
        {"tone:{done:'green'}",
         "In tone:{…}, 'done' maps to 'green', which is not a tone. Allowed: good, warn, bad, accent, neutral"},
        {"tone:{a:300}",
         "In tone:{…}, 'a' maps to '300', which is not a tone. Allowed: good, warn, bad, accent, neutral"},
        {"tone:{late:''}",
         "In tone:{…}, 'late' maps to nothing, which is not a tone. Allowed: good, warn, bad, accent, neutral"},
        {"tone:{late:null}",
         "In tone:{…}, 'late' maps to nothing, which is not a tone. Allowed: good, warn, bad, accent, neutral"},
        {"tone:{a:'good', a:'bad'}", twiceA},
        {"tone:{a:'good', a:'bad'}:5", twiceA},
        {"tone:{}", tone},
        {"tone:5", tone},
        {"tone:{a:'good'}:{b:'bad'}", tone},
    });
}

// replace reads its first argument as a pattern only when the third is 'regex', so '(' passes in
// plain mode and fails in the other. matches always reads it as one. An empty pattern and an
// invalid one have different sentences. A pattern given as a binding passes, because its text
// isn't known at this point; should it turn out invalid when the pipe runs, the result is null.
TEST(PipeArguments, TextTools)
{
    const char* wrap = "'wrap' takes the text to put on both sides, or what goes before and after: "
                       "wrap:'\"' or wrap:'(':')'";
    // A raw literal, so both backslashes are part of the sentence, just as the user is to type
    // them inside the quotes of a pipe.
    const std::string examples =
        R"(replace:'old':'new' (every copy), replace:$find:$with, or replace:'(\\w+)@':'$1 at ':'regex' ($1 is the first group))";
    const std::string replaceFirst = "'replace' takes what to find and what to put instead, e.g. " + examples;
    const std::string replaceSecond = "The second argument of 'replace' is the new text or a binding, e.g. " + examples;
    const std::string replaceThird = "The third argument of 'replace' can only be 'regex', e.g. " + examples;
    const char* invalid =
        R"('(' isn't a valid regular expression (ICU syntax, as in most languages: \d+, (\w+)@, (?i)abc))";
    const char* invalidBracket =
        R"('[' isn't a valid regular expression (ICU syntax, as in most languages: \d+, (\w+)@, (?i)abc))";
    const char* matches =
        R"('matches' takes one regular expression, as text or a binding: matches:'\\d+' or matches:$pattern)";
    const char* caseStyle = "'case' takes one of title, sentence, camel, pascal, snake, kebab, constant, "
                            "e.g. case:'snake' (hello_world)";
    const char* diff = "'diff' takes the text to compare with, usually a binding: $before | diff:$after";
    const char* parseFirst = "'parse' takes a format, e.g. parse:'json' (one of json, yaml, toml, jwt, url, "
                             "query, php, date, color, cron, uuid, ulid, feed), or parse:'json':'error' "
                             "for why it isn't valid";
    // Used when the format is known but the second argument doesn't fit it: 'error' after jwt, or
    // a word other than 'error' after json. An unknown format, or a third argument, gets the first
    // sentence instead.
    const char* parseSecond = "Only parse:'json', parse:'yaml' and parse:'toml' take a second argument, "
                              "'error' (the reason it isn't valid, or null)";
    expectCases({
        {"wrap:'*'", nullptr},
        {"wrap:'(':')'", nullptr},
        {"wrap", wrap},
        {"wrap:'a':'b':'c'", wrap},
        {"wrap:5", wrap},
        {"replace:'a'", nullptr},
        {"replace:$a:$b:'regex'", nullptr},
        {R"(replace:'(\\w+)@':'$1 at ':'regex')", nullptr},
        // A plain replace does not read its first argument as a pattern.
        {"replace:'':'x'", nullptr},
        {"replace:'(':'x'", nullptr},
        {"replace:'(':'x':'regex'", invalid},
        {"replace:'':'x':'regex'", "The pattern is empty"},
        {"replace", replaceFirst.c_str()},
        {"replace:5", replaceFirst.c_str()},
        {"replace:'a':'b':'regex':'x'", replaceFirst.c_str()},
        {"replace:'a':5", replaceSecond.c_str()},
        {"replace:'a':'b':'re'", replaceThird.c_str()},
        {R"(matches:'\\d+')", nullptr},
        {"matches:$p", nullptr},
        {"matches:''", "The pattern is empty"},
        {"matches:'['", invalidBracket},
        {"matches", matches},
        {"matches:'a':'b'", matches},
        {"case:'snake'", nullptr},
        {"case:'upper'", caseStyle},
        {"case", caseStyle},
        {"diff:$after", nullptr},
        {"diff:'x'", nullptr},
        {"diff", diff},
        {"diff:5", diff},
        {"parse:'json'", nullptr},
        {"parse:'json':'error'", nullptr},
        {"parse:'toml':'error'", nullptr},
        {"parse:'xml'", parseFirst},
        {"parse", parseFirst},
        {"parse:'json':'error':'x'", parseFirst},
        {"parse:'jwt':'error'", parseSecond},
        {"parse:'json':'errors'", parseSecond},
    });
    // On its own the text-tool check answers a binding with the pipe's sentence, and nothing for
    // names it does not check.
    const std::vector<PipeArg> binding{PipeArg::binding(Binding(QStringLiteral("x"), {}, {}))};
    // Through argumentProblem the same wrap:$x gets the binding sentence, so this answer shows
    // only when the helper is called directly.
    expectProblem(Formatters::textToolProblem(QStringLiteral("wrap"), binding), wrap, "wrap:$x");
    expectProblem(Formatters::textToolProblem(QStringLiteral("trim"), binding), nullptr, "trim:$x");
}

TEST(PipeArguments, RepeatedKeysCompareAsObjectKeysDo)
{
    // A composed and a decomposed é are one key; letter case makes another.
    PipeArg::Object entries{PipeArgEntry(QStringLiteral("b"), PipeArg::number(1)),
                            PipeArgEntry(QString::fromUtf8("\u00e9"), PipeArg::number(2)),
                            PipeArgEntry(QStringLiteral("B"), PipeArg::number(3)),
                            PipeArgEntry(QString::fromUtf8("e\u0301"), PipeArg::number(4))};
    // The sentence names the later of the two keys in the spelling it was written with, here e
    // followed by the combining accent, and not the composed form it collides with. Dropping that
    // last entry leaves b, é and B, which are three distinct keys.
    expectProblem(Formatters::repeatedKeyProblem(entries), "Key 'e\u0301' appears twice in {…}", "decomposed key");
    entries.pop_back();
    expectProblem(Formatters::repeatedKeyProblem(entries), nullptr, "distinct keys");
}

TEST(PipeArguments, ZoneArgument)
{
    // The zone to fall back on. No row names it, so getting it back can only mean that the
    // fallback was taken.
    const QTimeZone scope(QByteArrayLiteral("Asia/Kolkata"));
    struct ZoneCase {
        std::vector<PipeArg> args;
        std::optional<QByteArray> expected; // the zone's identifier, or none
    };
    // Four things mean the fallback zone: no argument at the index, empty text, null, and local in
    // any letter case. Only spaces and tabs are trimmed, so a name followed by a line break gives
    // none. Numbers and truth values give none as well; they don't fall back, so a mistake isn't
    // taken for the zone in scope.
    const std::vector<ZoneCase> cases{
        {{}, scope.id()},
        {{PipeArg::string(QString())}, scope.id()},
        {{PipeArg::string(QStringLiteral("  local "))}, scope.id()},
        {{PipeArg::string(QStringLiteral("LOCAL"))}, scope.id()},
        {{PipeArg::null()}, scope.id()},
        {{PipeArg::string(QStringLiteral("Asia/Tokyo"))}, QByteArray("Asia/Tokyo")},
        {{PipeArg::string(QStringLiteral("\tEurope/Warsaw "))}, QByteArray("Europe/Warsaw")},
        {{PipeArg::string(QStringLiteral("Mars/Base"))}, std::nullopt},
        {{PipeArg::string(QStringLiteral("Asia/Tokyo\n"))}, std::nullopt},
        {{PipeArg::number(9)}, std::nullopt},
        {{PipeArg::boolean(true)}, std::nullopt},
    };
    for (const ZoneCase& c : cases) {
        // Without arguments there is no first element to turn into a label, hence the test for
        // empty before the index.
        const std::string label = c.args.empty() ? "nothing" : c.args[0].asJSON().plainText().toStdString();
        SCOPED_TRACE(label);
        const std::optional<QTimeZone> got = Formatters::zoneArgument(c.args, 0, scope);
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << label;
        // When just one side has a zone, the expectation above has already failed, and going on
        // could dereference an empty optional.
        if (got.has_value() != c.expected.has_value())
            continue;
        if (got) {
            EXPECT_EQ(got->id(), *c.expected) << label;
        }
    }
}

// A condition text is one or more comparisons joined by the word or, and the result keeps them in
// written order: "<7 or >=23" gives Less 7 and then GreaterOrEqual 23. A text that doesn't fit
// from start to end gives no conditions at all.
TEST(PipeArguments, ConditionsAndConditionsTables)
{
    using Op = Formatters::ConditionOperator;
    const auto condition = Formatters::parseConditions(QStringLiteral("<7 or >=23"));
    ASSERT_TRUE(condition);
    // Fatal, since the indexes below would run past the end of a shorter list.
    ASSERT_EQ(condition->size(), 2u);
    EXPECT_EQ((*condition)[0].op, Op::Less);
    EXPECT_EQ((*condition)[0].number, 7);
    EXPECT_EQ((*condition)[1].op, Op::GreaterOrEqual);
    EXPECT_EQ((*condition)[1].number, 23);
    struct One {
        const char* text;
        Op op;
        double number;
    };
    // Spaces are allowed around the operator and the number. Numbers may be written with an
    // exponent or in hexadecimal: 1e3 is 1000 and 0x10 is 16.
    for (const One& c :
         {One{" >= 0.5 ", Op::GreaterOrEqual, 0.5}, One{"= 200", Op::Equal, 200}, One{"!=200", Op::NotEqual, 200},
          One{"<= 1e3", Op::LessOrEqual, 1000}, One{">0x10", Op::Greater, 16}}) {
        SCOPED_TRACE(c.text);
        const auto got = Formatters::parseConditions(QString::fromUtf8(c.text));
        EXPECT_TRUE(got && got->size() == 1) << c.text;
        if (!got || got->size() != 1)
            continue;
        EXPECT_EQ(got->front().op, c.op) << c.text;
        EXPECT_EQ(got->front().number, c.number) << c.text;
    }
    // Near misses: or in capitals, no text, a bare number, =>, ==, words after the number, an or
    // with nothing behind it, and a line break where a space would do. One bad part spoils the
    // whole text, so "<7 or" doesn't fall back to "<7".
    for (const char* text : {"<300 OR >900", "", "300", "=>5", "==5", "< 5 apples", "<7 or", "<7 or ", "<\n5"})
        EXPECT_FALSE(Formatters::parseConditions(QString::fromUtf8(text))) << text;

    // Builds the entries in the given order, without going through the parser.
    const auto table = [](std::initializer_list<std::pair<const char*, PipeArg>> entries) {
        PipeArg::Object object;
        for (const auto& [key, value] : entries)
            object.emplace_back(QString::fromUtf8(key), value);
        return object;
    };
    const auto text = [](const char* t) { return PipeArg::string(QString::fromUtf8(t)); };
    // Decides between thresholds and a map from values for tone. There must be at least one entry
    // besides else, each must be a tone name, and each must hold a condition as text.
    EXPECT_TRUE(
        Formatters::isConditionsTable(table({{"good", text("<300")}, {"warn", text("<800")}, {"else", text("bad")}})));
    // What else holds plays no part in the decision, so 5 still leaves it a conditions table; the
    // check of the arguments then judges that value.
    EXPECT_TRUE(Formatters::isConditionsTable(table({{"good", text("<300")}, {"else", PipeArg::number(5)}})));
    EXPECT_FALSE(Formatters::isConditionsTable(table({{"else", text("bad")}})));
    EXPECT_FALSE(Formatters::isConditionsTable({}));
    // One key that isn't a tone is enough to make the whole table a map from values, even though
    // good alone would qualify and "<5" is a condition.
    EXPECT_FALSE(Formatters::isConditionsTable(table({{"good", text("<300")}, {"done", text("<5")}})));
    EXPECT_FALSE(Formatters::isConditionsTable(table({{"good", text("yes")}})));
    // A plain number isn't taken as a condition, so 300 doesn't stand for "= 300".
    EXPECT_FALSE(Formatters::isConditionsTable(table({{"good", PipeArg::number(300)}})));
}
} // namespace merrowby
