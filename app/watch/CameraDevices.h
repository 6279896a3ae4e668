#pragma once

// Cameras in use, from the video device nodes: opening or closing one (by any program) and a
// device coming or going are change notices (inotify on /dev and on each /dev/video*); whether
// one is in use is read from the open files of the processes this user may see.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class CameraDevices {
public:
    // The process's watcher, made on first use; none when inotify can't be had.
    static CameraDevices* shared();
    ~CameraDevices();

    // Calls `changed` at every open, close, arrival or removal of a video device. Once.
    void watch(std::function<void()> changed);
    // Whether a process holds a video device open now.
    static bool inUse(const QString& proc = QStringLiteral("/proc"));

    struct Impl;

private:
    explicit CameraDevices(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace merrowby
