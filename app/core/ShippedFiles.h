// Where the program finds the files that ship with it (the windowed module, the chime).
#pragma once

#include <string>
#include <vector>

namespace belfrey {

// The running program's own path, from /proc/self/exe; "" when it cannot be read.
std::string ProgramPath();

// The places a shipped file may be, in the order they are tried: beside the program (a build tree), the
// install folder reached from the program's folder by fromProgramFolder (an installation made with any
// prefix, or moved), and installFolder, the absolute install folder chosen when belfrey was built.
std::vector<std::string> ShippedFileCandidates(const std::string& name, const std::string& fromProgramFolder,
                                               const std::string& installFolder);

} // namespace belfrey
