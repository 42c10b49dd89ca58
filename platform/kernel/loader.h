// Modules and instances inside the platform: registering a program's module definition,
// starting its WinMain, and finding its resources and exports.
//
// A registered module gets an HMODULE and one HINSTANCE; the first module registered by
// start_program() is the running program (GetModuleHandle(NULL)).  The loader's `main`
// (loader_main.cpp) is start_program() with the program's own win16_module and WinMain;
// the test driver calls start_program() or register_module() with modules of its own.
#pragma once

#include <functional>
#include <string>

#include "win16/kernel.h"
#include "win16/module.h"

namespace win16 {

using WinMainProc = INT (*)(HINSTANCE, HINSTANCE, LPSTR, INT);

// Makes the module and instance handles for a definition.  `file_path` is what
// GetModuleFileName reports (made absolute when relative).  The definition must outlive
// the module.
HINSTANCE register_module(const ModuleDefinition& definition, const std::string& file_path);
// Frees the instance handle, and the module's with its last instance.
void unregister_module(HINSTANCE instance);

// Another instance of a module file already registered (the same file and module name) is
// an instance of that module: `previous` is then its latest instance (hPrevInstance), else
// none.  `code_base` is where this instance's copy of the program is loaded (null: the
// running executable), so that a procedure of one instance can be found in another's copy.
HINSTANCE register_instance(const ModuleDefinition& definition, const std::string& file_path, const void* code_base,
                            HINSTANCE& previous);
// A procedure as the given instance has it: a procedure of another instance's copy of the
// same module is the same procedure in this instance's copy; anything else is unchanged.
FARPROC instance_proc(HINSTANCE instance, FARPROC proc);
// A live instance of the same module other than this one, or none.
HINSTANCE other_instance(HINSTANCE instance);

// Registers the module (argv[0] is its file), joins argv[1..] with single blanks as the
// command line, makes the module the running program, calls winmain(hInstance, NULL,
// command line, SW_SHOWNORMAL) and returns its result (kExitJobFailed for a 0 when a job
// of the program failed, see report_failed_job).  The module stays registered.
int start_program(const ModuleDefinition& definition, int argc, char** argv, WinMainProc winmain);

// The program file a process runs: argv[0] made absolute when it names a path, else the
// executable itself.
std::string program_file_of(const char* argv0);

// The running program's instance (NULL before start_program) and a module's definition.
HINSTANCE current_instance();
void set_current_instance(HINSTANCE instance);
const ModuleDefinition* module_definition(HINSTANCE instance);
HMODULE module_of(HINSTANCE instance);

// The data of a resource of the module (the resources.h table), or null.
const void* find_resource(HINSTANCE instance, LPCSTR type, LPCSTR id);

// A job the running program started failed where the program cannot see it (a print job
// the printer layer could not complete; the program's own rules may ignore the escape
// results).  The running instance is marked, so that start_program() (and a task's end)
// gives kExitJobFailed in place of a 0 from its WinMain, and `text` (one line, no newline) goes to the handler the
// host layer installs: the headless host writes it to standard error, prefixed with the
// program's name; with no handler installed it goes to standard error all the same.
inline constexpr int kExitJobFailed = 4;
void report_failed_job(const std::string& text);
void set_failed_job_handler(std::function<void(const std::string& line)> handler);
// Whether a job this instance started failed.
bool job_failed(HINSTANCE instance);

// MessageBeep goes to this handler (installed by the host layer); none installed: silent.
void set_beep_handler(std::function<void(UINT)> handler);

}  // namespace win16
