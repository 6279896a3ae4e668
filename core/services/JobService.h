#pragma once

// What a run of a job tells and asks the job registry: its progress, and stopping another job
// of the same app.

#include <QCoroTask>
#include <QString>

namespace merrowby {

// The base is a run outside any job: progress goes nowhere and no job can be stopped.
class JobService {
public:
    virtual ~JobService() = default;

    // `done` of `total` items.
    virtual QCoro::Task<void> progress(int done, int total);
    // Stops the running job `action`; false when none was running.
    virtual QCoro::Task<bool> cancel(QString action);
};
} // namespace merrowby
