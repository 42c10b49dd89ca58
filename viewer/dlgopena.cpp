// The `dlgopena` module; dlgopena.h says what CHDIR does.  The drive letter is checked here
// (a character that is no letter names no drive); everything else is the kernel's.
#include "viewer/dlgopena.h"

BOOL CHDIR(LPCSTR path) {
    if (!path || !path[0]) return FALSE;
    if (path[1] == ':') {
        const char letter = static_cast<char>(path[0] | 0x20);  // lower case
        if (letter < 'a' || letter > 'z') return FALSE;
        const UINT drive = static_cast<UINT>(letter - 'a');
        DosSelectDisk(drive);
        if (DosGetCurrentDisk() != drive) return FALSE;
        path += 2;
        if (!*path) return TRUE;
    }
    return DosChangeDirectory(path) == 0 ? TRUE : FALSE;
}
