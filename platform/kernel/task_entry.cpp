// The entry of a program module (the program built as a shared object, loaded once for each
// of its tasks): what the task loader looks up in each private copy.  Linked into program
// modules only, as loader_main.cpp is into programs.
#include "kernel/task.h"

extern "C" {
extern const win16::TaskEntry win16_task_entry;
const win16::TaskEntry win16_task_entry{&win16_module, &WinMain};
}
