#pragma once

// What a module hands the program. A module is a shared library the program opens on first use
// (app/modules/Modules.h); it exports one C function, `merrowby_module`, that answers the
// version of the interface it was built against and its one object, made on the first call and
// kept until the process exits. The interfaces (one header per module here) hold only pure
// virtual functions and plain records of Qt and std types, so a module carries none of the program's own code.

namespace merrowby {

class Module {
public:
    virtual ~Module() = default;
};

// The entry's type: `version` is set to the interface version the module was built against.
using ModuleEntry = Module* (*)(int* version);

} // namespace merrowby

// Defines a module's entry for its implementation `Type` (a class of one interface, whose
// `version` it answers). Put it once in the module's sources. The object goes at the process's
// exit, before the module's libraries' own statics (they were made first, when it was opened).
#define MERROWBY_MODULE(Type)                                                                                          \
    extern "C" __attribute__((visibility("default"))) merrowby::Module* merrowby_module(int* version)                  \
    {                                                                                                                  \
        *version = Type::version;                                                                                      \
        static Type object;                                                                                            \
        return &object;                                                                                                \
    }
