// System location and identity texts over the platform's services.
#pragma once

#include <string>
#include <vector>

namespace belfrey {

class Platform;

// The per-user folder of that name followed by "/"; never empty: an unknown folder gives "/" alone.
std::string GetShellFolder(Platform& platform, const std::string& folderName);
std::string GetUserNameString(Platform& platform);
std::string GetComputerNameString(Platform& platform);
std::string GetSystemDirectoryString(Platform& platform);
std::string GetWindowsDirectoryString(Platform& platform);

// Every macro in braces that expansion replaces, as the script writes it (matched without regard to case).
const std::vector<std::string>& ExpandedMacroNames();

// Whether expansion may turn the text into another: it holds a variable ("$" and a digit), an environment
// reference (two "%") or a macro in braces. False means the engine sees the text exactly as written.
bool ExpansionMayChange(const std::string& text);

} // namespace belfrey
