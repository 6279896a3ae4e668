#pragma once

// The words that name another system, its services or its places, as if this computer had them:
// the words the program's texts (tests/structure/LinuxWords_test.cpp) and what it tells agents
// (tests/app/agent/AgentWords_test.cpp) are held to. Both tests read this one list.
//
// Whole words, matched with their case, so stored keys and document values ("macos", "mac", the
// `menubar` view, com.apple.dock, Terminal=false in a desktop entry) don't count. The pattern is
// read by std::regex (ECMAScript, over UTF-8 bytes) and by QRegularExpression alike, so it keeps
// to what both read the same way: the key symbols stand outside the word boundaries, each one a
// whole sequence of its own (a bracket of them would be a bracket of bytes to std::regex).

namespace merrowby::SystemWords {

inline constexpr const char* pattern =
    R"(\b(Mac|Macs|macOS|Finder|Xcode|Swift|SwiftUI|Apple|iCloud|Siri|Spotlight|Face ID|Touch ID|Touch Bar|)"
    R"(passcode|Keychain|AirDrop|AirPlay|iMessage|FaceTime|Launchpad|Mission Control|Control Cent(er|re)|)"
    R"(Notification Cent(er|re)|System Settings|System Preferences|Activity Monitor|App Store|[Mm]enu[- ][Bb]ar|)"
    R"([Ss]hare [Ss]heet|in Terminal)\b|⌘|⌥|⌃)";

// What to say in place of the words.
inline constexpr const char* insteadSay =
    "say what Linux has: this computer, the desktop, the file manager, the desktop's panel and its tray, "
    "a desktop app, the share menu, the keyring, the local model server, a terminal, Ctrl, Alt and Super, "
    "the player's own name";

// A phrase that may hold one of the words, in the files named (none: in any text), and why. A
// phrase that no longer occurs fails the source test, so that none outlives its text.
struct Allowance {
    const char* file;
    const char* phrase;
    const char* why;
};

inline constexpr Allowance allowances[] = {
    {nullptr, R"("a menu bar app")", "what a user may ask for, quoted, to say that it means the tray"},
};

} // namespace merrowby::SystemWords
