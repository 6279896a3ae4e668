#pragma once

// Reading an inotify descriptor: the one loop that takes every event a non-blocking descriptor
// holds, for the watchers of folders and of devices.

#include <sys/inotify.h>
#include <unistd.h>

namespace merrowby::Inotify {

// Hands each event the descriptor holds now to `onEvent`, until a read finds nothing more.
template <typename OnEvent>
void drain(int fd, OnEvent&& onEvent)
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length <= 0)
            return;
        for (const char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            onEvent(*event);
        }
    }
}

} // namespace merrowby::Inotify
