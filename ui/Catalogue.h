// The bfScript vocabulary the script editor offers: the command templates and macro names of its two
// pickers and the word lists of its highlighter. Every template inserts a command the engine runs, and
// the highlighter's keywords are the words of the engine's command table.
#pragma once

#include <string>
#include <vector>

namespace belfrey {

// The templates of cboCommands, in the order the picker shows them, their irregular spots kept. DIRDELETE,
// which deletes a whole tree, has none.
const std::vector<std::string>& CommandTemplates();
// The names of cboMacros: the variables $0 to $9 and the macros, in the order the picker shows them.
const std::vector<std::string>& MacroNames();

// What synBelfreyScript draws as keywords (the engine's command words) and as constants, compared
// without regard to letter case.
const std::vector<std::string>& HighlighterKeywords();
const std::vector<std::string>& HighlighterConstants();
// The characters of a word for the highlighter; "$" followed by them is a variable.
extern const char* const kIdentifierCharacters;
// The highlighter's file filter: a description and a pattern.
extern const char* const kHighlighterFilterName;
extern const char* const kHighlighterFilterPattern;

} // namespace belfrey
