// How a program describes itself to the platform's loader: its module definition (name,
// description, exports by name and ordinal, heap and stack sizes) and its resources.
//
// A program defines exactly one `const win16::ModuleDefinition win16_module` at namespace
// scope; the loader's `main` (platform/kernel) registers it as the program's module, makes
// the instance, and calls the program's WinMain (or the framework's start-up).  Resources
// are const C++ tables (see resources.h) named by number or by name, as on the 16-bit
// platform: an id whose pointer value is at most 0xFFFF is a number made by MAKEINTRESOURCE.
#pragma once

#include <span>

#include "win16/types.h"

#define MAKEINTRESOURCE(i) ((LPCSTR)(uintptr_t)(WORD)(i))
#define IS_INTRESOURCE(p) (((uintptr_t)(p)) <= 0xFFFF)

// Resource types, with the numbers of the file format.
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_VERSION MAKEINTRESOURCE(16)

namespace win16 {

// One exported callback.  `proc` is the function itself, cast to FARPROC.
struct ModuleExport {
    const char* name;
    WORD ordinal;
    FARPROC proc;
};

// One resource: its type (RT_*), its id (a name or MAKEINTRESOURCE(n)) and its data, which
// points at the resources.h structure of that type.
struct ModuleResource {
    LPCSTR type;
    LPCSTR id;
    const void* data;
};

struct ModuleDefinition {
    const char* name;         // module name, e.g. "QUILMET"
    const char* description;  // the description text of the module definition
    WORD heap_size;           // initial local heap, bytes
    WORD stack_size;          // stack, bytes
    std::span<const ModuleExport> exports;
    std::span<const ModuleResource> resources;
};

// True when two resource ids (name or number) name the same resource: numbers compare
// equal, names compare without regard to case, and a name "#n" equals the number n.
bool resource_id_equal(LPCSTR a, LPCSTR b);

}  // namespace win16

// Defined by each program.
extern const win16::ModuleDefinition win16_module;
