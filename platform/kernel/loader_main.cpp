// The `main` of every program of this platform: start the program's module and run its
// WinMain (the program's own, or the framework's).  Linked into programs only.
#include "kernel/loader.h"

int main(int argc, char** argv) {
    return win16::start_program(win16_module, argc, argv, WinMain);
}
