// System location and identity texts over the platform's services.
#pragma once

#include <string>

namespace belfrey {

class Platform;

// The per-user folder of that name followed by "/"; never empty: an unknown folder gives "/" alone.
std::string GetShellFolder(Platform& platform, const std::string& folderName);
std::string GetUserNameString(Platform& platform);
std::string GetComputerNameString(Platform& platform);
std::string GetSystemDirectoryString(Platform& platform);
std::string GetWindowsDirectoryString(Platform& platform);

} // namespace belfrey
