// The words of the catalogue's "formatters" section: what each pipe gives and a binding that
// uses it. Pipes follow a value with "|", take arguments after ":" and never fail at run time.

#include "core/catalogue/AgentCatalogueTexts_p.h"

namespace merrowby {

namespace AgentCatalogueTexts {

const std::vector<Entry>& formatters()
{
    static const std::vector<Entry> list{
        {"number", "A number in the user's locale; the argument is the fraction digits (0 when missing).",
         "$total | number:2"},
        {"compact", "A number shortened with k, M, B, T (12.3k).", "$followers | compact"},
        {"currency", "An amount of money; the argument is a currency code (USD when missing); 'full' keeps the cents.",
         "$mrr | currency:'EUR'"},
        {"percent", "A fraction as a percentage (0.25 is 25.0%); the argument is the fraction digits (1 when missing).",
         "$share | percent:0"},
        {"delta", "A change as a percentage after ▲ or ▼.", "$change | delta"},
        {"duration", "A number of seconds as a length of time (2h 5m); 'clock' gives 2:05:00, 'signed' keeps the sign.",
         "$elapsed | duration:'clock'"},
        {"ago", "The time from a date to now in words (5 minutes ago).", "$updated | ago"},
        {"until", "The time left until a date as a timer text; 'short' for a short form. Empty when there is no date.",
         "$ends_at | until"},
        {"date",
         "The calendar day of a date: a style (short, medium, long, day, year, iso) or a template such as 'EEE d MMM'; "
         "a second argument names a time zone.",
         "$due | date:'medium'"},
        {"bytes", "A byte count as a file size (1.2 MB).", "$item.size | bytes"},
        {"truncate", "The text cut to a length (40 when missing) with …", "$title | truncate:30"},
        {"upper", "The text in upper case.", "$code | upper"},
        {"lower", "The text in lower case.", "$name | lower"},
        {"map", "Picks a value by case: an object from values to results, with else for any other value.",
         "$status | map:{ up: 'Online', down: 'Offline', else: 'Unknown' }"},
        {"tone",
         "A tone word for a value: without a table, good above zero, bad below, neutral at zero; with conditions, the "
         "first tone whose condition holds ({ good: '< 50', warn: '< 80', else: 'bad' }); or a map of values to tones.",
         "$load | tone:{ good: '< 50', warn: '< 80', else: 'bad' }"},
        {"hue",
         "A hue name for a value, from a map of values to hues (else for the rest); without a match, a hue that stays "
         "the same for the same text.",
         "$item.kind | hue:{ bug: 'red', feature: 'green' }"},
        {"default", "The value, or the fallback when it is missing or empty.", "$nickname | default:'Anonymous'"},
        {"count", "The number of characters, list elements or object members; 0 for null.", "$tasks | count"},
        {"add", "The sum with a number (also a binding).", "$count | add:1"},
        {"time", "The time of day of a date; the argument names a time zone, 'seconds' adds seconds.",
         "$meeting | time:'Europe/Paris'"},
        {"offset", "The difference between two time zones at a date, such as +5h 30m.",
         "$now | offset:'Europe/London':'Asia/Kolkata'"},
        {"hour", "The hour of day in a time zone as a number, the minutes as hundredths (14.5).",
         "$now | hour:'America/New_York'"},
        {"zone", "The name of a time zone at a date; forms short, city and name.", "$now | zone:'Asia/Tokyo':'city'"},
        {"flag", "The flag emoji of a two-letter country code.", "$item.country | flag"},
        {"url", "The text percent-encoded for a URL component: build fetch addresses with it.",
         "https://example.com/search?q={$query | url}"},
        {"where", "The elements of a list that hold: a key (truthy), a key and a value, or an object of conditions.",
         "$tasks | where:'done':false"},
        {"share", "The fraction of a list's elements that where would keep; feed it to progress.",
         "$tasks | share:'done'"},
        {"times", "The product with a number (also a binding).", "$price | times:1.2"},
        {"pick", "A member, an element or a dotted path of the value.", "$response | pick:'data.items'"},
        {"encode", "The text encoded: base64, base64url, hex, wifi, vcard, html, backslash, php.",
         "$text | encode:'base64'"},
        {"decode", "The text decoded: base64, base64url, hex, url, html, backslash; null when it does not decode.",
         "$payload | decode:'base64'"},
        {"hash", "The digest in lowercase hex: sha256 (default), sha1, md5, sha512.", "$text | hash:'sha256'"},
        {"seconds",
         "The number of seconds a written length stands for (90s, 5m, 1h 30m); 'rest' gives the words after it.",
         "$item.text | seconds"},
        {"sum", "The sum of a list's numbers, or of one field of its objects; 0 for none.", "$expenses | sum:'amount'"},
        {"avg", "The mean of a list's numbers or of one field; null for none.", "$checks | avg:'ms'"},
        {"min", "The smallest of a list's numbers or of one field; null for none.", "$checks | min:'ms'"},
        {"max", "The largest of a list's numbers or of one field; null for none.", "$checks | max:'ms'"},
        {"sort", "The list sorted, by a field when given; '-' before the field sorts descending.",
         "$items | sort:'-updated'"},
        {"limit", "The first n elements or characters; a negative n takes the last.", "$history | limit:-10"},
        {"pluck", "The list of one member of each element.", "$checks | pluck:'ms'"},
        {"flat", "The list with inner lists spread out one level.", "$groups | pluck:'items' | flat"},
        {"unique", "The list without repeated elements.", "$tags | unique"},
        {"join", "The elements' texts joined by a separator (\", \" when missing).", "$names | join:' · '"},
        {"split", "A text split into trimmed, non-empty pieces (by line when no separator is given).",
         "$csv | split:','"},
        {"round", "The number rounded to 0 to 10 fraction digits.", "$temp | round:1"},
        {"json", "The value as JSON text; 'line' keeps it on one line.", "$state | json"},
        {"search",
         "The elements that hold every word of a query in any of their values, or only in the fields named "
         "('title,body'); pair it with a search field.",
         "$notes | search:$query:'title,body'"},
        {"through",
         "How far through a period a date lies: units year, quarter, month, week, day; forms day, days, left.",
         "$now | through:'year'"},
        {"start", "The start of the period holding a date: year, quarter, month, week or day, in a time zone.",
         "$now | start:'week'"},
        {"trim", "The text without white space and line breaks at its ends.", "$input | trim"},
        {"wrap", "The text between a before and an after text: wrap:'(':')'.", "$count | wrap:'(':')'"},
        {"replace",
         "Every occurrence of a text replaced; with 'regex' the first is a pattern and the second a template.",
         "$path | replace:'/':' › '"},
        {"matches", "The matches of a regular expression as a list of { text, start, end, groups }.",
         "$log | matches:'ERROR.*'"},
        {"case", "The text in a case style: title, sentence, camel, pascal, snake, kebab, constant.",
         "$key | case:'title'"},
        {"reverse", "A text's characters or a list's elements in reverse order.", "$history | reverse"},
        {"diff", "The line difference from the text to another, as a unified diff for a code part with diff true.",
         "$before | diff:$after"},
        {"parse",
         "Structured data from text: json, yaml, toml, jwt, url, query, php, date, color, cron, uuid, ulid, feed; "
         "'error' (json, yaml, toml) says what is wrong instead of null. jwt shows what a token claims without "
         "checking its signature: it is not authentication.",
         "$raw | parse:'json'"},
        {"detect", "The kind word of a text or number (an email, a URL, a JWT, JSON, a colour …).", "$clip | detect"},
        {"sensitive", "True when the text looks like a secret (a key, a token, a password).", "$clip | sensitive"},
        {"mask", "The text masked, showing only the number of characters given.", "$token | mask:4"},
    };
    return list;
}

} // namespace AgentCatalogueTexts
} // namespace merrowby
