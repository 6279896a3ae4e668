#pragma once

// A system backend for tests: answers each read and apply with what the test set, and counts the
// calls it was given.

#include "core/services/SystemService.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace merrowby {

class FakeSystem : public SystemService {
public:
    SystemControls::Change change;            // what apply reports
    JSONValue reading;                        // what read answers
    std::vector<QString> applied;             // steps applied, in order
    std::vector<JSONValue> values;            // their values
    std::vector<QString> readWords;           // words read
    std::vector<SystemAccess> asked;          // accesses asked for
    std::vector<SystemControls::Change> told; // changes the host was told of
    std::function<void(SystemAccess)> onAsk;  // what asking does (a person allowing it)

    QCoro::Task<void> ask(SystemAccess access) override
    {
        asked.push_back(access);
        if (onAsk)
            onAsk(access);
        co_return;
    }
    QCoro::Task<JSONValue> read(QString word) override
    {
        readWords.push_back(word);
        co_return JSONValue(reading); // a copy: co_return of an lvalue moves from it
    }
    QCoro::Task<SystemControls::Change> apply(QString step, JSONValue value) override
    {
        applied.push_back(step);
        values.push_back(value);
        SystemControls::Change reported = change;
        reported.step = step;
        co_return reported;
    }
    QCoro::Task<void> changed(SystemControls::Change change) override
    {
        told.push_back(std::move(change));
        co_return;
    }
};
} // namespace merrowby
