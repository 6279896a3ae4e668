#pragma once

// Hands every event of the object it is installed on to a function before any of that object's
// own handlers or its items see it: a window's keys and clicks to the class that owns the
// window. The function's answer says whether the event stops there.
//
// It lives as long as `owner`, whose members the function may use.

#include <QEvent>
#include <QObject>

#include <functional>

namespace merrowby {

class EventForward : public QObject {
public:
    EventForward(QObject* owner, std::function<bool(QEvent*)> handle) : QObject(owner), m_handle(std::move(handle)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override { return m_handle(event); }

private:
    std::function<bool(QEvent*)> m_handle;
};

} // namespace merrowby
