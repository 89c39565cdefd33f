// "Preview Selected" of the command list editor: the entries run as a dry run, the lines collected.
#pragma once

#include "base/Text.h"

#include <string>

namespace belfrey {

class Platform;

// Runs the entries as the command list runner would, with every effect on the world said instead of done
// (a document entry too: "would open F"); messages and notices as the console prints them, the mass
// deletions last. One line each; a failure that would end the run is the last line ("error: ...").
std::string PreviewCommandList(Platform& platform, const StringList& entries);

} // namespace belfrey
