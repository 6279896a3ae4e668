// The hints of the catalogue's "steps" section for step keys besides the kind key; what each
// kind does, its example and the permission it needs are the kind's row (StepKinds.cpp). A step
// is an object keyed by its kind; "as" keeps its result.

#include "core/catalogue/AgentCatalogueTexts_p.h"

namespace merrowby {

namespace AgentCatalogueTexts {

const std::vector<Entry>& stepKeyHints()
{
    static const std::vector<Entry> list{
        {"as", "a name under which the step's result is kept for the following steps ($<as>)"},
        {"push.max", "the most items the list keeps"},
        {"push.at", "\"end\" to append; the front otherwise"},
        {"increment.min", "the smallest value"},
        {"increment.max", "the largest value"},
        {"random.length", "text: how many characters"},
        {"random.chars", "text: alphanumeric, letters, lower, upper, digits, hex or symbols"},
        {"random.min", "number: the smallest"},
        {"random.max", "number: the largest"},
        {"random.count", "how many values (a list)"},
        {"args", "a list of arguments, one element each (bindings allowed)"},
        {"cwd", "the working folder"},
        {"env", "environment variables as an object (PATH, HOME and loaders are refused)"},
        {"parse", "how to read the output: json, text, lines or feed"},
        {"select", "a dotted path into the parsed output"},
        {"timeout", "seconds to wait at most"},
        {"method", "GET, POST, PUT, PATCH, DELETE or HEAD"},
        {"headers", "an object of request headers (no secrets: use auth)"},
        {"body", "the request body: an object is sent as JSON"},
        {"auth", "a connection setting whose secret signs the request, e.g. \"$settings.api\""},
        {"raw", "true: the result is { status, ms, body } and a failed status is not an error"},
        {"language", "a language code like en-GB"},
        {"expires", "whole seconds after which the saved file is removed"},
        {"file", "a file that travels with the value"},
        {"alert", "a notification text shown on the receiving device"},
        {"to", "device ids to send to; every other device when absent"},
        {"app", "another app's id: the send goes to that app's inbox"},
        {"translate.from", "the source language, or auto"},
        {"translate.to", "the target language, e.g. fr"},
        {"input", "a text handed to the Shortcut"},
        {"open_card.args", "values the opened card reads as $params"},
        {"then", "the steps run when the condition is true"},
        {"else", "the steps run otherwise"},
        {"do", "the steps run for each item"},
        {"each.max", "how many items are handled (200 by default, at most 1000)"},
    };
    return list;
}

} // namespace AgentCatalogueTexts
} // namespace merrowby
