// The `main` of every program of this platform: join the shared screen of its display, or
// start the program's module and run its WinMain (the program's own, or the framework's)
// alone.  Linked into programs only.
#include "kernel/share.h"

int main(int argc, char** argv) { return win16::program_main(win16_module, argc, argv, WinMain); }
