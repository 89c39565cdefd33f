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

} // namespace belfrey
