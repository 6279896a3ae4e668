#pragma once

// What a listener or a delivery rule answers when it turns a message away: the HTTP status
// and one sentence without a final full stop, ending with a code in parentheses where a
// program should tell cases apart ("(blocked)", "(not_accepting)").

#include <QString>

namespace merrowby {

struct Refusal {
    int status = 0;
    QString reason;

    friend bool operator==(const Refusal&, const Refusal&) = default;
};

} // namespace merrowby
