// The `dlgopena` module: CHDIR, which changes the current drive and directory through the
// operating system's own drive and directory services (select disk, get current disk,
// change directory).  The viewer's file dialog (dlgopen) calls it for every name typed or
// chosen, to tell a drive or directory from a file name or a pattern list.
#pragma once

#include <win16/windows.h>

// `path` is "d:" (a drive), "d:dir" (a drive and a directory on it) or "dir".  TRUE when
// the drive and the directory were made current; FALSE when the drive does not exist (the
// current drive stays) or the directory does not (the drive named has been made current).
BOOL CHDIR(LPCSTR path);
