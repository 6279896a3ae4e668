#pragma once

// The actions a part tree runs on one platform, and whether it shows anything there, for the
// checks and reports that ask which buttons of a card work where.

#include "core/json/JSONValue.h"

#include <QString>
#include <QStringView>

#include <functional>

namespace merrowby {

namespace Checker {

// The path of the part (or item) that runs an action: the path handed to visitActions with the
// steps down to the use appended as they are (".column[1]", ".items[0]"). Its text is put
// together only when asked for, as most uses never show a path. It lives only for the visit.
class ActionPath {
public:
    explicit ActionPath(const QString& base) : m_base(&base) {}
    // One step further down: ".name", or ".name[index]" when index is not negative.
    ActionPath(const ActionPath& up, QStringView name, qsizetype index = -1)
        : m_base(up.m_base),
          m_up(&up),
          m_name(name),
          m_index(index)
    {}
    ActionPath(const ActionPath&) = delete;
    ActionPath& operator=(const ActionPath&) = delete;

    QString text() const;

private:
    const QString* m_base;
    const ActionPath* m_up = nullptr;
    QStringView m_name;
    qsizetype m_index = -1;
};

// Called with an action's name and the path of the part (or item) that runs it.
using ActionVisitor = std::function<void(const QString& action, const ActionPath& path)>;

// Visits every action use of every part of the tree present on the platform, depth first:
// a part's own on, on_select, on_submit and on_change, its items, then its containers, row
// template, children, tabs, context menu, swipe sides and leading and trailing parts. Parts
// whose "platforms" leave the platform out are skipped with all they hold. Child paths are
// appended to `path` (see ActionPath).
void visitActions(const JSONValue& part, const QString& path, const QString& platform, const ActionVisitor& visit);

// Whether the part shows nothing on the platform: its own "platforms" leave the platform out, or
// the first of its row, column and grid (else its tabs' children) holds parts and every one of
// them is blank. An empty container, and any part of another kind, shows something.
bool isBlank(const JSONValue& part, const QString& platform);

} // namespace Checker
} // namespace merrowby
