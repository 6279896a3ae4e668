#pragma once

// The actions a part tree runs on one platform, and whether it shows anything there, for the
// checks and reports that ask which buttons of a card work where.

#include "core/catalogue/Issue.h"
#include "core/json/JSONValue.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <span>

namespace merrowby {

namespace Checker {

// Called with an action's name and the path of the part (or item) that runs it: the path handed
// to visitActions with the steps down to the use appended (".column[1]", ".items[0]").
using ActionVisitor = std::function<void(const QString& action, const IssuePlace& path)>;

// Visits every action use of every part of the tree present on the platform, depth first:
// a part's own on, on_select, on_submit and on_change, its items, then its containers, row
// template, children, tabs, context menu, swipe sides and leading and trailing parts. Parts
// whose "platforms" leave the platform out are skipped with all they hold. Child paths are
// appended to `path`.
void visitActions(const JSONValue& part, const QString& path, const QString& platform, const ActionVisitor& visit);

// The same walk for several platforms at once, each the i-th bit of a set: every use present on
// any of them is visited once, in the order each platform's walk meets it, with the platforms it
// is present on. Gives the platforms on which the part is blank, as isBlank tells.
using PlatformsActionVisitor = std::function<void(const QString& action, const IssuePlace& path, unsigned presentOn)>;
unsigned walkActions(const JSONValue& part, const QString& path, std::span<const QString> platforms,
                     const PlatformsActionVisitor& visit);

// Whether the part shows nothing on the platform: its own "platforms" leave the platform out, or
// the first of its row, column and grid (else its tabs' children) holds parts and every one of
// them is blank. An empty container, and any part of another kind, shows something.
bool isBlank(const JSONValue& part, const QString& platform);

} // namespace Checker
} // namespace merrowby
