// Functions of a library loaded on first use (dlopen), bound by name with their own types.
#pragma once

#include <dlfcn.h>

namespace belfrey {

// Binds function to the symbol name of library; false when the library lacks it.
template <typename Function> bool BindSymbol(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

} // namespace belfrey
