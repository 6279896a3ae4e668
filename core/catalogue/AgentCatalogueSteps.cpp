// The hints of the catalogue's "steps" section for step keys besides the kind key that every kind
// taking the key shares; what each kind does, its example, the permission it needs and its own
// hints are the kind's row (StepKinds.cpp). A step is an object keyed by its kind; "as" keeps its
// result.

#include "core/catalogue/AgentCatalogueTexts_p.h"

namespace merrowby {

namespace AgentCatalogueTexts {

const std::vector<Entry>& stepKeyHints()
{
    static const std::vector<Entry> list{
        {"as", "a name under which the step's result is kept for the following steps ($<as>)"},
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
        {"input", "a text handed to the Shortcut"},
        {"then", "the steps run when the condition is true"},
        {"else", "the steps run otherwise"},
        {"do", "the steps run for each item"},
    };
    return list;
}

} // namespace AgentCatalogueTexts
} // namespace merrowby
