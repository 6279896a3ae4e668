#pragma once

// Blocking work (the disk, a scan of /proc) run on a thread of its own, so it never holds up
// the event loop of the thread that waits for it.

#include <QCoroTask>
#include <QCoroThread>
#include <QThread>

#include <memory>

namespace merrowby {

// Runs `work` on a new thread and resumes the caller when it is done. The work may reach the
// caller's locals: the caller stays suspended until the thread has finished.
template <typename Work>
QCoro::Task<void> offThread(Work work)
{
    std::unique_ptr<QThread> thread(QThread::create(std::move(work)));
    thread->start(QThread::LowPriority);
    co_await qCoro(thread.get()).waitForFinished();
}

} // namespace merrowby
