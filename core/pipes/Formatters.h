#pragma once

// The pipe library: one value and one pipe in, one value out. Pipes never fail: whatever the
// value and the arguments, a pipe gives a value; wrong arguments are the validator's to report,
// with the sentences of `argumentProblem` and `textToolProblem` (PipeArguments.cpp). `names()`,
// `bindingArgs()` and the other word lists are the pipe vocabulary the catalogue and the
// validator read; the readers and writers several pipes share (numbers, zones, dates, colours,
// conditions) are declared here too.
//
// Formatters.cpp holds the dispatcher: a small open-addressed table of the rows' names and
// aliases, built once, since this lookup runs for every pipe of every binding shown. The text
// tools go through `applyTextTool` (TextTools.cpp), the detection pipes through
// `applyDetection` (Detection.cpp).

#include "core/json/JSONValue.h"
#include "core/syntax/Expression.h"
#include "core/time/Instant.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace merrowby {

namespace Formatters {

// What a result is for. A drawn one may be a placeholder (the dash `default` gives a missing value
// without a fallback); one handed on (stored, sent, passed to an action) never is: there `default`
// without a fallback leaves the missing value as it was.
enum class Use {
    Drawn,
    HandedOn,
};

// Applies one pipe to one value. Pure: reads nothing but its arguments.
JSONValue apply(const JSONValue& value, const Pipe& pipe, const QLocale& locale, const QTimeZone& timeZone,
                const QDateTime& now, Use use = Use::Drawn);

// The text pipes (trim, wrap, replace, matches, case, reverse, diff, parse) and the detection
// pipes (detect, sensitive, mask), each family behind one entry point that runs the pipe of
// that name as it is, a null value included. Any other name gives the value unchanged.
JSONValue applyTextTool(const JSONValue& value, const QString& name, const std::vector<PipeArg>& args,
                        const QDateTime& now, const QTimeZone& timeZone);
JSONValue applyDetection(const JSONValue& value, const QString& name, const std::vector<PipeArg>& args);

// Fixed vocabularies, in the order that messages print them. The first two are read from the
// pipe table (PipeTable.h).
const QStringList& names();        // every pipe name (60)
const QStringList& bindingArgs();  // pipes whose arguments may be bindings (17)
const QStringList& dateStyles();   // first argument of date
const QStringList& zoneForms();    // second argument of zone
const QStringList& throughUnits(); // first argument of start and through
const QStringList& throughForms(); // second argument of through
const QStringList& encodings();    // encode
const QStringList& decodings();    // decode
const QStringList& hashes();       // hash
// The tone words and hue names that pipes give and parts read; the catalogue shares these lists.
const QStringList& tones();
const QStringList& hues();

// Value readers. The strict reader is for pipes that compute with a value: a finite number, or
// a trimmed text that wholly matches -?[0-9]+(\.[0-9]+)?, read as a double (so a run of digits
// beyond the double range gives an infinity). The loose reader is for pipes that only format a
// value: any number (NaN and infinities too), or a trimmed text read wholly as a C
// floating-point literal ("1e3", "+1", ".5", "0x10", "inf", "nan").
std::optional<double> decimalNumber(const JSONValue& value);
std::optional<double> looseNumber(const JSONValue& value);

// The base-32 alphabet of ULIDs: digits and capitals without I, L, O and U; a character's value
// is its position.
inline constexpr char crockfordAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// The 26-character ULID of a time (milliseconds since 1970, clamped to 0...2^48 - 1) followed by
// 16 and 64 random bits. Never fails.
QString makeULID(const QDateTime& at, quint16 randomHigh16, quint64 randomLow64);

// Argument readers: none for an index outside the list or an argument of another kind; no
// conversion between kinds.
std::optional<QString> textArgument(const std::vector<PipeArg>& args, qsizetype index);
// A finite number argument clamped to 0...maxCount, its fraction dropped.
std::optional<int> countArgument(const std::vector<PipeArg>& args, qsizetype index);
static constexpr int maxCount = 10000;

// The strict numbers of a list, in order; with a text first argument, of that field of each
// object element. Anything unreadable or not finite is skipped; a non-list gives an empty list.
std::vector<double> numbers(const JSONValue& value, const std::vector<PipeArg>& args);
JSONArray withoutNulls(const JSONArray& values);
QStringList nonEmpty(const QStringList& texts);
// The value's compact JSON encoding as text.
QString compactJSON(const JSONValue& value);

// The time zone named by the argument at an index. No argument, null, an empty or blank text
// and 'local' in any letter case give the given zone; another text gives the zone with that
// identifier (trimmed) when the system's zone database holds it (TimeZones::named); anything
// else gives none.
std::optional<QTimeZone> zoneArgument(const std::vector<PipeArg>& args, qsizetype index, const QTimeZone& timeZone);

// Texts of moments and places. The date reader itself, Formatters::readDate, is declared with
// the moments in core/time/Instant.h.
//
// The name of a zone in a form of zoneForms(): "city" the last piece of a two-piece-or-longer
// identifier that is not under Etc/, with "_" as spaces; "name" the locale's long name, the
// daylight-saving one when that is in force at the moment (the identifier when the locale has
// none); "short" and any other form zoneAbbreviation.
QString zoneText(const QTimeZone& zone, Instant at, const QString& form, const QLocale& locale);
// The moment written with the pattern "zzz" in the locale and zone ("PST", "GMT+2"); the
// identifier when that is empty.
QString zoneAbbreviation(const QTimeZone& zone, Instant at, const QLocale& locale);
// The flag of a two-letter country code (trimmed, upper-cased, exactly two letters A-Z).
std::optional<QString> flag(const QString& text);
// The locale's short, numeric relative text of a moment from now ("5 min. ago", "in 1 day");
// within 10 seconds either way its word for the present ("now").
QString ago(Instant date, Instant now, const QLocale& locale);
// The locale's long relative text of a moment from now with named days where it has them
// ("yesterday", "3 days ago", "in 2 hours"); within 10 seconds either way "now".
QString agoNamed(Instant date, Instant now, const QLocale& locale);
// The Gregorian calendar day of a moment in a zone as yyyy-MM-dd, whatever the locale.
QString dayText(Instant date, const QTimeZone& zone);

// A fraction as the locale's percent text with no fraction digits (0.42 is "42%" in US English;
// the sign, its place and spacing follow the locale). A value that is not finite gives the
// locale's text of 0.
QString percentText(double fraction, const QLocale& locale);
// A byte count as a file size in decimal units ("12 bytes", "1.5 MB"), the bytes pipe's text.
QString fileSize(qint64 count, const QLocale& locale);

// Number texts in a locale. decimals: exactly `places` fraction digits, or 0 to 2 without;
// compactNumber: one decimal at most with k, M, B or T (1.5k); durationText: the two largest
// units of days, hours, minutes and seconds that aren't zero, in the locale's narrow unit words
// (1m 30s), '-' before a negative length; a length that is not finite or is 9e15 s or more is
// written as its number.
QString decimals(double value, std::optional<int> places, const QLocale& locale);
QString compactNumber(double value, const QLocale& locale);
QString durationText(double seconds, const QLocale& locale);
// The texts as the locale writes a list of things that all hold ("Notes, Timer and To-Do" in
// British English); the one text alone; empty for none.
QString listText(const QStringList& texts, const QLocale& locale);

// Calendar periods (a unit of throughUnits()) in a Gregorian calendar in the zone, weeks as the
// locale starts them. periodStart: the period's first moment as seconds since 1970; through: the
// fraction of the period gone at the date, or with a form of throughForms() the date's day number
// in it, its number of days, or the days after the date's day. Null when nothing fits.
JSONValue periodStart(Instant date, const QString& unit, const QLocale& locale, const QTimeZone& timeZone);
JSONValue through(Instant date, const QString& unit, const std::optional<QString>& form, const QLocale& locale,
                  const QTimeZone& timeZone);

// The elements of a list that the where condition of the arguments keeps: a key alone (truthy),
// a key and a value (loosely equal: numbers by value, anything else by text form), or an object
// of such conditions. Empty for a value that is not a list and for arguments of no such form.
JSONArray filtered(const JSONValue& value, const std::vector<PipeArg>& args);
// A list ordered by itself or by a field ('-field' descending): numbers by value first, then
// texts by the locale's order ignoring case with digits as numbers, then nulls; stable. Any other
// value unchanged.
JSONValue sorted(const JSONValue& value, const std::vector<PipeArg>& args, const QLocale& locale);
// The elements of a list that contain every word of the query (the first argument), ignoring
// case, accents and width; in the named fields only with a second argument ('name, email').
// A value that is not a list gives the empty list; a query without words the list itself.
JSONValue search(const JSONValue& value, const std::vector<PipeArg>& args);
// What search looks in: scalars' text forms, a list's elements and an object's values by key
// order, joined by line feeds.
QString searchText(const JSONValue& value);

// Tables an author writes: map gives the value of the entry the value's text names (or 'else');
// tone a tone word (from a number's sign, a conditions table, or a choice table); hue a hue name
// (a table's choice, else stableHue of the value's text).
JSONValue mapped(const JSONValue& value, const std::vector<PipeArg>& args);
JSONValue tone(const JSONValue& value, const std::vector<PipeArg>& args);
QString hue(const JSONValue& value, const std::vector<PipeArg>& args);
// A hue name from the 32-bit FNV-1a hash of the text's UTF-8 bytes: the same text always gets
// the same hue.
QString stableHue(const QString& text);

// Threshold conditions such as '<7 or >=23': alternatives, each an operator and a number.
enum class ConditionOperator { LessOrEqual, GreaterOrEqual, NotEqual, Less, Greater, Equal };
struct ConditionClause {
    ConditionOperator op;
    double number;
};
using Condition = std::vector<ConditionClause>;
// The clauses of a condition text, never empty; none when any part does not read.
std::optional<Condition> parseConditions(const QString& text);
// Whether a tone object maps tone words to conditions (thresholds) rather than values to tones:
// at least one entry besides 'else', and every such entry a tone word keyed to a condition text.
bool isConditionsTable(const PipeArg::Object& entries);
// Whether any clause holds for the number (only '!=' holds for NaN).
bool anyConditionHolds(const Condition& condition, double number);

// The case styles of the case pipe and the formats of the parse pipe, in message order.
const QStringList& caseStyles();
const QStringList& parseFormats();

// The case styles: full Unicode case mapping, not tied to a locale. A style outside
// caseStyles() leaves the text as it is.
QString cased(const QString& text, const QString& style);
// The words of a text for the joined styles: runs of letters and numbers, split where a lower-
// case letter meets an upper-case one and before the last capital of a run of capitals that a
// lower-case letter follows ("parseXMLResponse" gives parse, XML, Response).
QStringList words(const QString& text);

// The reader behind the parse pipe: a format of parseFormats() applied to a text, a number's
// plain text or (json, yaml, toml) a list or object as it is. Null for whatever a format can't
// read; with reportErrors, json, yaml and toml give why a text isn't valid (null when it is).
JSONValue parse(const JSONValue& value, const QString& format, bool reportErrors, const QDateTime& now,
                const QTimeZone& timeZone);
// A JSON text (already trimmed): the value it holds, or why it isn't JSON; exactly one is set.
struct JSONReading {
    std::optional<JSONValue> value;
    std::optional<QString> message;
};
JSONReading readJSON(const QString& text);

// The readers of web texts. A JWT's parts as it claims them: {header, payload, signature,
// expires, issued, expired}; the signature is never checked, so nothing read here says who
// made the token. A URL's components {scheme, user, password, host, port, path, query, params,
// fragment}, or null without a scheme. A query text's keys, always an object.
JSONValue readJWT(const QString& text, const QDateTime& now);
JSONValue readURL(const QString& text);
JSONValue readQuery(const QString& text);
// The pairs of a query text ("+" as space, percent escapes read as UTF-8, empty keys dropped)
// and the object of them (a key given more than once holds the list of its values).
std::vector<std::pair<QString, QString>> queryPairs(const QString& text);
JSONValue queryObject(const std::vector<std::pair<QString, QString>>& pairs);

// Colours: a CSS hexadecimal, rgb(), rgba(), hsl() or hsla() text read into {hex, rgb, hsl, r,
// g, b, h, s, l, alpha}, or null.
struct RGBA {
    double red = 0, green = 0, blue = 0; // 0...255
    double alpha = 1;                    // 0...1
};
struct HSL {
    double hue = 0; // degrees, 0 up to 360
    double saturation = 0, lightness = 0;
};
JSONValue readColor(const QString& text);
std::optional<RGBA> hexColor(const QString& text);
RGBA hslToRGB(double hue, double saturation, double lightness);
HSL rgbToHSL(double red, double green, double blue);

// Identifiers: a UUID's canonical text with its version, variant and (versions 1, 6 and 7) time;
// a ULID's normal text with its time and its 128 bits as a UUID. Null for anything else.
JSONValue readUUID(const QString& text);
JSONValue readULID(const QString& text);
// A five-field cron expression (or an alias such as @daily): {text: the schedule in one English
// sentence, next: its next five runs after now in the zone, as seconds since 1970, found within
// four years and a day}; null when the expression can't be read.
JSONValue readCron(const QString& text, const QDateTime& now, const QTimeZone& timeZone);

// Argument checks for the validator. They see the arguments as written (a binding stays a
// binding) and give one sentence for the document's author, or none when nothing is wrong; the
// check of a pipe is the one its row names.
std::optional<QString> argumentProblem(const QString& name, const std::vector<PipeArg>& args);
// "Key '<key>' appears twice in {…}" for the first key that repeats an earlier one.
std::optional<QString> repeatedKeyProblem(const PipeArg::Object& entries);
// The check of the text pipes that take arguments (wrap, replace, matches, case, diff, parse);
// none for any other name.
std::optional<QString> textToolProblem(const QString& name, const std::vector<PipeArg>& args);

// HTML character references and backslash escapes. Only the backslash reader can fail: a
// malformed \u or \x escape, or a lone surrogate, gives none for the whole text.
QString decodeEntities(const QString& text);
QString escapeHTML(const QString& text);
QString escapeBackslashes(const QString& text);
std::optional<QString> unescapeBackslashes(const QString& text);

// The encodings of encode and decode, and the digests of hash, over the text's UTF-8 bytes. An
// unknown form leaves the text as it is (encode) or gives none (decode); an unknown algorithm
// is SHA-256. The MD5 and SHA-1 digests are for showing, never for trust.
QString encode(const QString& text, const QString& form);
std::optional<QString> decode(const QString& text, const QString& form);
QString hash(const QString& text, const QString& algorithm);

// PHP's serialisation format. The reader refuses nesting past maxPHPDepth, counts above
// maxPHPCount and anything left over after the one value.
inline constexpr int maxPHPDepth = 63;
inline constexpr qint64 maxPHPCount = 1000000;
std::optional<JSONValue> readPHP(const QString& text);
QString phpText(const JSONValue& value);

// JSON text of a value: on one line with no indent, else one member or element a line, the
// indent being the current level's (each level adds two spaces).
QString jsonText(const JSONValue& value, const std::optional<QString>& indent);
// The member, element or dotted path a key picks out of a value; null when nothing is there.
JSONValue pick(const JSONValue& value, const JSONValue& key);

// Regular expressions (ICU syntax) under fixed limits: a text longer than textToolLimit UTF-16
// units is not searched, a run longer than regexSeconds is abandoned, and matches gives at most
// matchLimit matches. A failed run gives null (matches) or none (replacingMatches).
inline constexpr qsizetype textToolLimit = 100000;
inline constexpr double regexSeconds = 0.1;
inline constexpr int matchLimit = 1000;
// A list of {text, start, end, groups} with positions in characters, or null.
JSONValue matches(const QString& text, const QString& pattern);
// Every match replaced by the template expanded for it ($0 the match, $1 the first group, a
// backslash makes the next character literal).
std::optional<QString> replacingMatches(const QString& text, const QString& pattern, const QString& templateText);

// Every line of both texts once, marked kept ("  "), removed ("- ") or added ("+ "); none when
// either text has more than diffLineLimit lines.
inline constexpr int diffLineLimit = 1000;
std::optional<QString> lineDiff(const QString& before, const QString& after);

// What a text is, whether it looks like a secret, and masking.
const QStringList& secretPrefixes(); // access-token prefixes of well-known services (20)
inline constexpr int maskShown = 4;
QString detect(const QString& text);
bool isSensitive(const QString& text);
bool looksLikeCode(const QString& text);
bool looksLikeCardNumber(const QString& text);

} // namespace Formatters
} // namespace merrowby
