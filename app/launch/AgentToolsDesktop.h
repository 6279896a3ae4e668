#pragma once

// What the agent tools and the install flow ask of the desktop, bound into the program's context:
// the store root of the tools' records, the accesses this desktop gates and, where windows are
// drawn, the question panel, the approval sheet (the library's reviews ask on the same one), the
// setup and ready panels, and the installs of the card sources' cards through the same flow.

#include <QString>

namespace merrowby {

class Library;
class PopOutWindows;
class ProgramWindows;
class RelayClient;
class StoreFiles;
struct Program;
struct ShellOperations;
struct WindowContext;

class AgentToolsDesktop {
public:
    struct Parts {
        Program& program;
        Library& library;
        WindowContext& windows;
        ShellOperations& shell; // takes the setup sheet
        RelayClient& relay;     // the ready panel's offer to the other devices
        PopOutWindows& popOuts;
        ProgramWindows& programWindows;
        const StoreFiles& store;
        QString settingsPath; // where the System Access window reads the gated accesses
    };

    explicit AgentToolsDesktop(Parts parts);

    // Fills the program's install services and question panel, the library's approval sheet and
    // the card sources' installer; without windows only the store root and the accesses.
    void equip();

private:
    Parts m_parts;
};

} // namespace merrowby
