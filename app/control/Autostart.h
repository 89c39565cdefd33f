// Starting belfrey at login: the XDG autostart entry that `belfrey --autostart on|off` writes or removes.
#pragma once

#include <string>

namespace belfrey {

// One argument of a launcher's Exec line: quoted where the Desktop Entry rules reserve a character, "%"
// doubled, and escaped as a string value of the file (so a backslash inside quotes becomes four).
std::string DesktopExecArgument(const std::string& argument);

// A string value of a desktop entry file: backslashes doubled.
std::string DesktopStringValue(const std::string& text);

// The autostart entry that starts the program at programPath in tray mode.
std::string AutostartEntry(const std::string& programPath);

// $XDG_CONFIG_HOME/autostart/<application ID>.desktop, the folder ~/.config when the variable is unset or
// not absolute.
std::string AutostartFileName();

// Writes the entry for the running program (on) or removes it (off), saying on standard output what was
// done, or on standard error why it failed. Returns the exit status: 0 done, 1 failed.
int SetAutostart(bool on);

} // namespace belfrey
