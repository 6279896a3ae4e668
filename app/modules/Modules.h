#pragma once

// The loader of the program's modules: each is `libmerrowby-<name>.so` in `../lib/merrowby/`
// beside the executable's folder (build/bin, build/tests and an install all sit beside it),
// opened on first use and never at start, once per process, from any thread.

#include "app/modules/Module.h"

#include <QString>

namespace merrowby {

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

// The sentence a step fails with when the module of `service` ("Text recognition") can't be
// had: "<service> isn't available: its module isn't installed" (or "couldn't be opened").
QString unavailable(const QString& service, const Opened& opened);

// The object of `Interface`'s module (`Interface::module`, `Interface::version`); throws
// CapabilityFailure with unavailable(service, …) when it can't be had, the detail logged.
template <class Interface>
Interface& require(const QString& service);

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

// Throws the CapabilityFailure of require().
[[noreturn]] void fail(const QString& service, const Opened& opened);

template <class Interface>
Interface& require(const QString& service)
{
    const Opened opened = open(QString::fromLatin1(Interface::module), Interface::version);
    if (!opened.object)
        fail(service, opened);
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
