// Modules, instances, exports, procedure instances, resources, system flags and the beep.
// Start reading at register_module() and start_program().
//
// A module is a handle-table object holding its definition (module.h) and its file path;
// it has one instance for each running copy of the program (tasks of one module file share
// the module, each with its own instance and its own copy of the program's code and data).  Procedure instances are the
// procedures themselves (there is no data segment to bind on this platform), counted per procedure so that freeing one
// that was never made, or freeing it twice, is reported.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "kernel/ansi.h"
#include "kernel/handle_table.h"
#include "kernel/loader.h"
#include "kernel/memory.h"
#include "kernel/paths.h"
#include "kernel/proc_instances.h"
#include "kernel/settings.h"
#include "kernel/task.h"

namespace win16 {
namespace {

// One registered program file, shared by its running instances. It is owned by the handle table
// and goes when unregister_module() drops the last instance. The definition is only pointed to, so
// it must outlive the module or be replaced by that of another live instance.
struct ModuleObject : HandleObject {
    const ModuleDefinition* m_definition = nullptr;
    std::string m_file;
    // register_instance() takes the back entry as the previous instance before it appends the new
    // one, so the order matters.
    std::vector<HINSTANCE> m_instances;  // oldest first
    // WinMain gets a pointer into this string, so it must not change while the program runs.
    std::string m_command_line;
    std::vector<HRSRC> m_resource_handles;  // one per resource, made on first FindResource
};

// One running copy of a program. It refers to its module by handle, not by pointer, so a module
// that is gone is found out as a failed lookup.
struct InstanceObject : HandleObject {
    HMODULE m_module;
    const ModuleDefinition* m_definition = nullptr;  // of this instance's copy
    const void* m_code_base = nullptr;               // the copy's load address; null: the executable
    bool m_job_failed = false;                       // a job this instance started failed
};

// What an HRSRC stands for: a pointer to data in the definition's resource table, which this
// object does not own.
struct ResourceObject : HandleObject {
    const void* m_data = nullptr;
};

// The running instance when no task is current; current_instance() asks the task first.
HINSTANCE g_current;
std::function<void(UINT)> g_beep;
std::function<void(const std::string&)> g_failed_job;
// Live procedure instances by procedure. An entry is erased when its count reaches 0, so a key
// that is present means at least one MakeProcInstance is still unmatched.
std::map<FARPROC, size_t> g_proc_instances;
size_t g_bad_frees = 0;

// Goes from instance to module in two lookups, and gives null when either handle is stale or of
// another kind.
ModuleObject* module_object(HINSTANCE instance) {
    auto* inst = lookup<InstanceObject>(instance);
    return inst ? lookup<ModuleObject>(inst->m_module) : nullptr;
}

ModuleObject* module_object(HMODULE module) { return lookup<ModuleObject>(module); }

// "#123" is the number 123; returns false for anything else.
bool parse_number_name(LPCSTR s, WORD& out) {
    // A lone "#" has no digits and is a name, not the number 0.
    if (s[0] != '#' || !s[1]) return false;
    unsigned long v = 0;
    for (const char* p = s + 1; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + unsigned(*p - '0');
        // Checked after each digit, so v cannot overflow however long the string is: "#65535"
        // passes, "#65536" is refused. `out` is left untouched on failure.
        if (v > 0xFFFF) return false;
    }
    out = WORD(v);
    return true;
}

}  // namespace

std::string program_file_of(const char* argv0) {
    // A name without a slash was found through the search path and says nothing of the directory,
    // so the system is asked for the executable instead.
    if (argv0 && std::strchr(argv0, '/')) return absolute_path(argv0);
    std::vector<char> buffer(4096);
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // readlink() writes no terminator, so the string is built from the returned length.
    if (n > 0) return std::string(buffer.data(), size_t(n));
    return absolute_path(argv0 ? argv0 : "");
}

namespace {

// The name argument is either a string or an ordinal carried in the pointer itself. Ordinals are
// compared as 16-bit numbers, names without regard to case; an export without a name can be found
// by ordinal only. The first match in table order wins.
FARPROC find_export(const ModuleDefinition* definition, LPCSTR name) {
    if (!definition || !name) return nullptr;
    for (const ModuleExport& e : definition->exports) {
        if (IS_INTRESOURCE(name)) {
            if (e.ordinal == WORD(uintptr_t(name))) return e.proc;
        } else if (e.name && ansi_equal_nocase(e.name, name)) {
            return e.proc;
        }
    }
    return nullptr;
}

INT copy_file_name(ModuleObject* module, LPSTR out, INT size) {
    if (!module || !out || size <= 0) return 0;
    // One byte is kept for the terminator: with size 8, "/a/prog.exe" is stored as "/a/prog" and 7
    // is returned.
    size_t n = std::min(module->m_file.size(), size_t(size) - 1);
    std::memcpy(out, module->m_file.data(), n);
    out[n] = '\0';
    return INT(n);
}

}  // namespace

// Compares two resource types or names, each of which may be a number in the pointer or a string.
// The number 5 equals the string "#5". Two strings are compared as text, so "#5" and "#05" differ.
bool resource_id_equal(LPCSTR a, LPCSTR b) {
    bool a_number = IS_INTRESOURCE(a), b_number = IS_INTRESOURCE(b);
    WORD n = 0;
    if (a_number && b_number) return a == b;
    if (a_number) return parse_number_name(b, n) && n == WORD(uintptr_t(a));
    if (b_number) return parse_number_name(a, n) && n == WORD(uintptr_t(b));
    return ansi_equal_nocase(a, b);
}

namespace {

// Tries every handle value, since the table has no index by kind; lookup() gives null for values
// of other kinds. Both the absolute path and the module name must agree, and two definitions
// without a name count as agreeing.
HMODULE find_module_file(const ModuleDefinition& definition, const std::string& file) {
    for (uint32_t v = 1; v < HandleTable::kSlots; ++v) {
        auto* module = lookup<ModuleObject>(HMODULE(uint16_t(v)));
        if (!module || module->m_file != file) continue;
        const char* a = module->m_definition->name;
        const char* b = definition.name;
        if ((a && b && ansi_equal_nocase(a, b)) || (!a && !b)) return HMODULE(uint16_t(v));
    }
    return HMODULE();
}

InstanceObject* instance_object(HINSTANCE instance) { return lookup<InstanceObject>(instance); }

}  // namespace

HINSTANCE register_instance(const ModuleDefinition& definition, const std::string& file_path, const void* code_base,
                            HINSTANCE& previous) {
    // Cleared first, so that the caller sees no previous instance on a failure or for a new
    // module.
    previous = HINSTANCE();
    const std::string file = absolute_path(file_path);
    HMODULE hmod = find_module_file(definition, file);
    bool made = false;
    if (!hmod) {
        auto module = std::make_unique<ModuleObject>();
        module->m_definition = &definition;
        module->m_file = file;
        // One empty slot per resource. FindResource indexes this vector by resource number without
        // a further check, so its size must match the table.
        module->m_resource_handles.resize(definition.resources.size());
        hmod = add_handle<ModuleObject, HandleKind::Module>(std::move(module));
        if (!hmod) return HINSTANCE();
        made = true;
    }
    auto instance = std::make_unique<InstanceObject>();
    instance->m_module = hmod;
    instance->m_definition = &definition;
    instance->m_code_base = code_base;
    HINSTANCE hinst = add_handle<InstanceObject, HandleKind::Instance>(std::move(instance));
    // Looked up afresh, because the module may have existed already, and a new one was moved into
    // the table.
    ModuleObject* module = lookup<ModuleObject>(hmod);
    if (!hinst) {
        // Only a module made by this call is taken back; an older one still belongs to its other
        // instances.
        if (made) remove_handle<ModuleObject>(hmod);
        return HINSTANCE();
    }
    // Must be read before the push below, or the new instance would be given as its own
    // predecessor.
    if (!module->m_instances.empty()) previous = module->m_instances.back();
    module->m_instances.push_back(hinst);
    return hinst;
}

// Unlike register_instance(), this does not look for a module of the same file, and it leaves the
// instance's code base null, so instance_proc() returns procedures unchanged for it.
HINSTANCE register_module(const ModuleDefinition& definition, const std::string& file_path) {
    // Each registration through here is a module of its own, as a program started alone.
    auto module = std::make_unique<ModuleObject>();
    module->m_definition = &definition;
    module->m_file = absolute_path(file_path);
    module->m_resource_handles.resize(definition.resources.size());
    HMODULE hmod = add_handle<ModuleObject, HandleKind::Module>(std::move(module));
    if (!hmod) return HINSTANCE();
    auto instance = std::make_unique<InstanceObject>();
    instance->m_module = hmod;
    instance->m_definition = &definition;
    HINSTANCE hinst = add_handle<InstanceObject, HandleKind::Instance>(std::move(instance));
    if (!hinst) {
        remove_handle<ModuleObject>(hmod);
        return HINSTANCE();
    }
    lookup<ModuleObject>(hmod)->m_instances.push_back(hinst);
    return hinst;
}

void unregister_module(HINSTANCE instance) {
    auto* inst = lookup<InstanceObject>(instance);
    if (!inst) return;
    if (ModuleObject* module = lookup<ModuleObject>(inst->m_module)) {
        // The instance leaves the list first, so that an empty list means it was the last one. Its
        // object stays alive until the end of the function, because inst is still read below.
        std::erase(module->m_instances, instance);
        if (module->m_instances.empty()) {
            // Resource handles belong to the module and not to an instance, so they are freed only
            // here. Slots that FindResource never filled are null.
            for (HRSRC h : module->m_resource_handles) {
                if (h) remove_handle<ResourceObject>(h);
            }
            remove_handle<ModuleObject>(inst->m_module);
        } else if (module->m_definition == inst->m_definition) {
            // The module's definition is a live instance's.
            module->m_definition = instance_object(module->m_instances.front())->m_definition;
        }
    }
    remove_handle<InstanceObject>(instance);
    if (g_current == instance) g_current = HINSTANCE();
}

// Translates by offset: with copies loaded at 0x10000 and 0x50000, a procedure at 0x11234 in the
// first is 0x51234 in the second. This relies on both copies having the same layout, which is why
// only instances of the same module are searched.
FARPROC instance_proc(HINSTANCE instance, FARPROC proc) {
    InstanceObject* to = instance_object(instance);
    if (!to || !to->m_code_base || !proc) return proc;
    Dl_info info{};
    // dladdr() tells which loaded object contains the procedure; its base address is matched
    // against the instances' code bases.
    if (!dladdr(reinterpret_cast<const void*>(proc), &info) || !info.dli_fbase) return proc;
    if (info.dli_fbase == to->m_code_base) return proc;
    ModuleObject* module = lookup<ModuleObject>(to->m_module);
    if (!module) return proc;
    for (HINSTANCE other : module->m_instances) {
        InstanceObject* from = instance_object(other);
        if (!from || from->m_code_base != info.dli_fbase) continue;
        auto offset = reinterpret_cast<uintptr_t>(proc) - reinterpret_cast<uintptr_t>(from->m_code_base);
        return reinterpret_cast<FARPROC>(reinterpret_cast<uintptr_t>(to->m_code_base) + offset);
    }
    return proc;
}

HINSTANCE other_instance(HINSTANCE instance) {
    ModuleObject* module = module_object(instance);
    if (!module) return HINSTANCE();
    // Searched from the newest, so the latest of the remaining instances is returned.
    for (auto it = module->m_instances.rbegin(); it != module->m_instances.rend(); ++it)
        if (*it != instance) return *it;
    return HINSTANCE();
}

// Registers, sets the command line and makes the instance current before calling winmain, so that
// the program can already ask for its own module and resources. Returns 1 when registration fails.
int start_program(const ModuleDefinition& definition, int argc, char** argv, WinMainProc winmain) {
    HINSTANCE instance = register_module(definition, program_file_of(argc > 0 ? argv[0] : nullptr));
    if (!instance) {
        std::fprintf(stderr, "%s: the module cannot be registered\n", definition.name);
        return 1;
    }
    ModuleObject* module = module_object(instance);
    for (int i = 1; i < argc; ++i) {
        // The blank goes before every argument but the first, so "a" and "b" become "a b". No
        // quotes are added around an argument that holds blanks itself.
        if (i > 1) module->m_command_line += ' ';
        module->m_command_line += argv[i];
    }
    set_current_instance(instance);
    constexpr INT kShowNormal = 1;  // SW_SHOWNORMAL
    int code = winmain(instance, HINSTANCE(), module->m_command_line.data(), kShowNormal);
    // Only a result of 0 is replaced; the program's own failure code is kept.
    if (code == 0 && job_failed(instance)) code = kExitJobFailed;
    return code;
}

HINSTANCE current_instance() {
    // With tasks, each has its own instance, so the current task decides; set_current_instance()
    // affects only the fallback.
    if (Task* task = current_task()) return task_instance(task);
    return g_current;
}
void set_current_instance(HINSTANCE instance) { g_current = instance; }

// Gives the definition of the instance's own copy, which may differ from the module's when several
// copies run.
const ModuleDefinition* module_definition(HINSTANCE instance) {
    InstanceObject* inst = instance_object(instance);
    return inst ? inst->m_definition : nullptr;
}

HMODULE module_of(HINSTANCE instance) {
    auto* inst = lookup<InstanceObject>(instance);
    return inst ? inst->m_module : HMODULE();
}

const void* find_resource(HINSTANCE instance, LPCSTR type, LPCSTR id) {
    const ModuleDefinition* definition = module_definition(instance);
    if (!definition || !type || !id) return nullptr;
    for (const ModuleResource& r : definition->resources) {
        if (resource_id_equal(r.type, type) && resource_id_equal(r.id, id)) return r.data;
    }
    return nullptr;
}

void set_beep_handler(std::function<void(UINT)> handler) { g_beep = std::move(handler); }

// Marks the running instance, then reports the line with the file's base name in front: "/x/draw"
// and "no paper" give "draw: no paper". Without a running instance nothing is marked and the text
// goes out without a prefix.
void report_failed_job(const std::string& text) {
    std::string line = text;
    const HINSTANCE instance = current_instance();
    if (InstanceObject* inst = instance_object(instance)) inst->m_job_failed = true;
    if (ModuleObject* module = module_object(instance)) {
        std::string_view file = module->m_file;
        size_t slash = file.find_last_of('/');
        line = std::string(slash == std::string_view::npos ? file : file.substr(slash + 1)) + ": " + text;
    }
    if (g_failed_job) {
        g_failed_job(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void set_failed_job_handler(std::function<void(const std::string&)> handler) { g_failed_job = std::move(handler); }

bool job_failed(HINSTANCE instance) {
    InstanceObject* inst = instance_object(instance);
    return inst && inst->m_job_failed;
}

// Sums the counts, so a procedure made twice and freed once still adds one.
size_t live_proc_instances() {
    size_t n = 0;
    for (const auto& [proc, count] : g_proc_instances) n += count;
    return n;
}

size_t bad_proc_instance_frees() { return g_bad_frees; }

}  // namespace win16

using namespace win16;

HMODULE GetModuleHandle(LPCSTR lpszModuleName) {
    if (!lpszModuleName) return module_of(current_instance());
    // A file name counts by its base name without extension.
    std::string_view name = lpszModuleName;
    std::string_view base =
        name.substr(name.find_last_of("/\\:") == std::string_view::npos ? 0 : name.find_last_of("/\\:") + 1);
    // Cut at the first dot: "C:\APP\SHELL.EXE" becomes "SHELL". The name as given is also tried
    // below, so a module name that contains a dot can still match.
    base = base.substr(0, base.find('.'));
    for (uint32_t v = 1; v < HandleTable::kSlots; ++v) {
        auto* module = lookup<ModuleObject>(HMODULE(uint16_t(v)));
        if (!module || !module->m_definition->name) continue;
        if (ansi_equal_nocase(module->m_definition->name, name) ||
            ansi_equal_nocase(module->m_definition->name, base)) {
            return HMODULE(uint16_t(v));
        }
    }
    return HMODULE();
}

INT GetModuleFileName(HINSTANCE hinst, LPSTR lpszFilename, INT cbFileName) {
    return copy_file_name(module_object(hinst), lpszFilename, cbFileName);
}

INT GetModuleFileName(HMODULE hmod, LPSTR lpszFilename, INT cbFileName) {
    return copy_file_name(module_object(hmod), lpszFilename, cbFileName);
}

FARPROC GetProcAddress(HINSTANCE hinst, LPCSTR lpszProcName) {
    return find_export(module_definition(hinst), lpszProcName);
}

FARPROC GetProcAddress(HMODULE hmod, LPCSTR lpszProcName) {
    // The running instance's copy when it is one of the module's, as its data is.
    HINSTANCE running = current_instance();
    if (hmod && module_of(running) == hmod) return find_export(module_definition(running), lpszProcName);
    // For a module that is not the running one, its own definition serves; unregister_module()
    // keeps that pointing at a live instance's.
    ModuleObject* module = module_object(hmod);
    return find_export(module ? module->m_definition : nullptr, lpszProcName);
}

// Returns the procedure itself and counts the call. Each successful call needs its own
// FreeProcInstance; the count is per procedure, whichever instance was given.
FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE hinst) {
    if (!lpProc || !lookup<InstanceObject>(hinst)) return nullptr;
    ++g_proc_instances[lpProc];
    return lpProc;
}

void FreeProcInstance(FARPROC lpProc) {
    auto it = g_proc_instances.find(lpProc);
    if (it == g_proc_instances.end()) {
        ++g_bad_frees;
        std::fprintf(stderr, "win16: FreeProcInstance of a procedure instance that is not live\n");
        return;
    }
    // Erasing at 0 is what makes one free too many take the branch above.
    if (--it->second == 0) g_proc_instances.erase(it);
}

DWORD GetWinFlags(void) {
    DWORD cpu = WF_CPU486 | WF_80x87;
    return settings().real_mode ? cpu : cpu | WF_PMODE | WF_ENHANCED;
}

DWORD GetVersion(void) {
    // The words order their bytes differently: 0x0616 has the major 6 in its high byte and 0x16 =
    // 22 in the low one, while 0x0A03 has the major 3 in its low byte and 0x0A = 10 in the high
    // one.
    return 0x06160A03;  // DOS 6.22 in the high word, version 3.10 in the low word
}

// Takes the name before the type, the reverse of find_resource(). Repeated calls for one resource
// return the same handle, so a program that asks often does not use up handle values.
HRSRC FindResource(HINSTANCE hinst, LPCSTR lpszName, LPCSTR lpszType) {
    ModuleObject* module = module_object(hinst);
    if (!module || !lpszName || !lpszType) return HRSRC();
    const auto& resources = module->m_definition->resources;  // the same in every copy
    for (size_t i = 0; i < resources.size(); ++i) {
        if (!resource_id_equal(resources[i].type, lpszType) || !resource_id_equal(resources[i].id, lpszName)) {
            continue;
        }
        // A reference, so that the new handle is stored in the module's slot. If the table is full
        // it stays null, and the next call tries again.
        HRSRC& h = module->m_resource_handles[i];
        if (!h) {
            auto object = std::make_unique<ResourceObject>();
            object->m_data = resources[i].data;
            h = add_handle<ResourceObject, HandleKind::Resource>(std::move(object));
        }
        return h;
    }
    return HRSRC();
}

// Makes a new global block on each call, over the resource's data without copying it, so each
// result needs its own FreeResource.
HGLOBAL LoadResource(HINSTANCE hinst, HRSRC hrsrc) {
    auto* resource = lookup<ResourceObject>(hrsrc);
    if (!module_object(hinst) || !resource) return HGLOBAL();
    return global_over_external(resource->m_data);
}

void FAR* LockResource(HGLOBAL hglb) { return GlobalLock(hglb); }

BOOL FreeResource(HGLOBAL hglbResource) {
    // GlobalUnlock returns TRUE while locks remain: with three locks it gives TRUE, TRUE, then
    // FALSE with the count at 0. GlobalFree refuses a locked movable block, and these blocks are
    // movable, so the locks must go first.
    while (GlobalUnlock(hglbResource)) {}
    // GlobalFree returns a null handle on success, so FALSE here means that the block was freed.
    return GlobalFree(hglbResource) ? TRUE : FALSE;
}

void MessageBeep(UINT uAlert) {
    if (g_beep) g_beep(uAlert);
}
