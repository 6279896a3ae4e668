#pragma once

// The loader of the program's modules: each is `libmerrowby-<name>.so` in `../lib/merrowby/`
// beside the executable's folder (build/bin, build/tests and an install all sit beside it),
// opened on first use and never at start, once per process, from any thread.

#include "app/modules/Module.h"

#include <QString>

namespace merrowby {

class CapabilityFailure;

namespace Modules {

// A module's object, or why it can't be had: `missing` when its file isn't there, otherwise
// `problem` says what went wrong (the loader's message, for the log).
struct Opened {
    Module* object = nullptr;
    bool missing = false;
    QString problem;
};

// Opens module `name` (once; later calls answer the same) and checks that it was built against
// interface version `version`.
Opened open(const QString& name, int version);

// Why the module of `what` ("text recognition") can't be had, for the end of its service's own
// sentence: "text recognition isn't installed" (or "couldn't be opened").
QString reason(const QString& what, const Opened& opened);

// The object of `Interface`'s module (`Interface::module`, `Interface::version`); when it can't
// be had, throws `Failure` with `sentence` followed by reason(what, …) ("Couldn't read text: " and
// "text recognition"), the detail logged.
template <class Interface, class Failure = CapabilityFailure>
Interface& require(const QString& sentence, const QString& what);

// The object of `Interface`'s module, or none when it can't be had (the detail logged), for a
// service that has its own sentence for being absent.
template <class Interface>
Interface* find();

// The folder modules are looked for in.
QString folder();

namespace Testing {
// Looks for modules in `folder` from now on (an empty string: the usual place again) and forgets
// what was opened, so the next use looks again. For tests only.
void lookIn(const QString& folder);
} // namespace Testing

template <class Interface, class Failure>
Interface& require(const QString& sentence, const QString& what)
{
    const Opened opened = open(QString::fromLatin1(Interface::module), Interface::version);
    if (!opened.object)
        throw Failure(sentence + reason(what, opened));
    // Each module's object implements exactly its one interface.
    return *static_cast<Interface*>(opened.object);
}

template <class Interface>
Interface* find()
{
    return static_cast<Interface*>(open(QString::fromLatin1(Interface::module), Interface::version).object);
}

} // namespace Modules
} // namespace merrowby
