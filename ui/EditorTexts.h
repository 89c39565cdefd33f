// The script editor's own texts and its line rule, plain C++.
#pragma once

#include <string>
#include <string_view>

namespace belfrey {

extern const char* const kFileChangedQuestion; // "File has changed, save first?"

// One line of Terminate Lines: trailing characters of code 32 and below go; a line that holds "@"
// anywhere gets ";" at its end unless it already ends with one; then both ends are trimmed.
std::string TerminateLine(std::string_view line);

// The Script Notes, shown by About bfScript: fifteen lines, separated by LF CR except the one after the
// environment-variable line, which ends with CR LF; no break after the last line.
const std::string& ScriptNotesText();

} // namespace belfrey
