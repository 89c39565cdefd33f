// What the script check knows of the commands beyond their words and minimum arguments.
#include "commands/Preview.h"

namespace belfrey {

const CommandSemantics& BuiltinCommandSemantics()
{
    static const CommandSemantics semantics {
        {"VAR", "LISTREAD", "LISTINDEX", "INIREAD"},
        {"EXIT"},
    };
    return semantics;
}

} // namespace belfrey
