// What the script check knows of the commands beyond their words and minimum arguments.
#include "commands/Preview.h"

namespace belfrey {

const CommandSemantics& BuiltinCommandSemantics()
{
    static const CommandSemantics semantics {
        {"VAR", "LISTREAD", "LISTINDEX", "INIREAD"},
        {"EXIT"},
        {{"SLEEP", 0}, {"LISTDELETE", 1}, {"LISTREAD", 2}, {"FILELISTDELETE", 0}},
        {{"LISTREAD", 1}, {"LISTINDEX", 1}},
    };
    return semantics;
}

} // namespace belfrey
