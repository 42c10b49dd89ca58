// The kernel part of the API: global and local memory, files, profiles (INI files), the
// Windows directory, modules, instances and exports, resources, strings and formatting.
//
// Names, argument orders, constants and structure layouts are those of the 16-bit API.
// Where the 16-bit calls hand out segment selectors or near pointers this platform hands
// out 16-bit handles and ordinary pointers; the few changes of signature that this forces
// are noted at the declaration.  The implementation lives in platform/kernel: memory.cpp,
// files.cpp, profile.cpp, module.cpp, strings.cpp, format.cpp.
#pragma once

#include <cstdarg>

#include "win16/types.h"

// ---------------------------------------------------------------------------------------
// Global memory.  A block is a handle; GlobalLock gives its address, which stays put until
// the last GlobalUnlock (for a movable block) or for the life of the block (GMEM_FIXED).
// Sizes are 32-bit; blocks over 64 KB are fine.

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_LOWER GMEM_NOT_BANKED
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_NOTIFY 0x4000

#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// GlobalFlags results: the lock count in the low byte, and these bits.
#define GMEM_DISCARDED 0x4000
#define GMEM_LOCKCOUNT 0x00FF

HGLOBAL GlobalAlloc(UINT fuAlloc, DWORD cbAlloc);
// With GMEM_MODIFY only the flags change (GMEM_DISCARDABLE); otherwise the block gets the
// new size, its contents kept up to the smaller size; GMEM_ZEROINIT zero-fills the growth.
// A locked movable block is moved only with GMEM_MOVEABLE; a fixed block only in place.
HGLOBAL GlobalReAlloc(HGLOBAL hglb, DWORD cbNewSize, UINT fuAlloc);
// NULL on success, the handle itself when it could not be freed (unknown, or locked).
HGLOBAL GlobalFree(HGLOBAL hglb);
void FAR* GlobalLock(HGLOBAL hglb);
// FALSE when the block is no longer locked afterwards (or was not locked), else TRUE.
BOOL GlobalUnlock(HGLOBAL hglb);
DWORD GlobalSize(HGLOBAL hglb);
UINT GlobalFlags(HGLOBAL hglb);
// The block whose memory contains the address, or NULL.  (The 16-bit call takes a
// selector and returns it with the handle in one DWORD; here it takes an address, as the
// flat-memory versions of the call do.)
HGLOBAL GlobalHandle(LPCVOID pMem);
// Bytes that could still be allocated (what the heap limit leaves, or 0xFFFFFFFF bytes
// less the live ones when there is no limit).  Nothing is ever compacted.
DWORD GlobalCompact(DWORD dwMinFree);
DWORD GetFreeSpace(UINT fuFlags);
#define GlobalDiscard(h) GlobalReAlloc((h), 0L, GMEM_MOVEABLE)

// ---------------------------------------------------------------------------------------
// Local memory: the same model with 16-bit sizes.  A fixed block is still a handle here
// (the 16-bit platform's fixed local handle is a near pointer): LocalLock gives its address.

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LMEM_DISCARDABLE 0x0F00

#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND (LMEM_MOVEABLE)
#define NONZEROLPTR (LMEM_FIXED)

#define LMEM_DISCARDED 0x4000
#define LMEM_LOCKCOUNT 0x00FF

HLOCAL LocalAlloc(UINT fuAllocFlags, UINT fuAlloc);
HLOCAL LocalReAlloc(HLOCAL hloc, UINT fuNewSize, UINT fuFlags);
HLOCAL LocalFree(HLOCAL hloc);
void NEAR* LocalLock(HLOCAL hloc);
BOOL LocalUnlock(HLOCAL hloc);
UINT LocalSize(HLOCAL hloc);
UINT LocalFlags(HLOCAL hloc);
HLOCAL LocalHandle(LPCVOID pMem);
#define LocalDiscard(h) LocalReAlloc((h), 0, LMEM_MOVEABLE)

// Copies cb bytes (any size, across 64 KB boundaries).
void hmemcpy(void FAR* hpvDest, const void FAR* hpvSource, LONG cbCopy);

// ---------------------------------------------------------------------------------------
// Files.  Paths are native; `/` and `\` both separate components.  OpenFile tries the
// exact path first and then matches each component without regard to case.

#define OFS_MAXPATHNAME 128

typedef struct tagOFSTRUCT {
    BYTE cBytes;      // size of the structure
    BYTE fFixedDisk;  // non-zero: the file is on a fixed disk
    UINT nErrCode;    // DOS error code when OpenFile fails (2 file, 3 path not found, 5 denied)
    BYTE reserved[4];
    char szPathName[OFS_MAXPATHNAME];  // the full path of the file
} OFSTRUCT, FAR* LPOFSTRUCT;
static_assert(sizeof(OFSTRUCT) == 136, "OFSTRUCT has the 16-bit layout");

#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040
#define OF_PARSE 0x0100
#define OF_DELETE 0x0200
#define OF_VERIFY 0x0400
#define OF_CANCEL 0x0800
#define OF_CREATE 0x1000
#define OF_PROMPT 0x2000
#define OF_EXIST 0x4000
#define OF_REOPEN 0x8000

// _lopen modes.
#define READ 0
#define WRITE 1
#define READ_WRITE 2

// The handle of the file opened, or HFILE_ERROR.  OF_EXIST closes the file again and
// returns the handle it had; OF_PARSE only fills szPathName; OF_DELETE deletes the file;
// OF_REOPEN opens szPathName of the structure.
HFILE OpenFile(LPCSTR lpszFileName, OFSTRUCT FAR* lpOpenBuff, UINT fuMode);
// Creates the file (emptying one that exists) for reading and writing.  iAttribute 0 is a
// normal file, 1 read-only (created without write permission).
HFILE _lcreat(LPCSTR lpszFilename, INT fnAttribute);
HFILE _lopen(LPCSTR lpszFilename, INT fnOpenMode);
// 16-bit counts: the bytes moved, or HFILE_ERROR (0xFFFF as UINT) on error.  _lwrite with
// 0 bytes truncates the file at the current position.
UINT _lread(HFILE hf, void FAR* hpvBuffer, UINT cbBuffer);
UINT _lwrite(HFILE hf, const void FAR* hpvBuffer, UINT cbBuffer);
// 32-bit counts, for data over 64 KB; -1 on error.
LONG _hread(HFILE hf, void FAR* hpvBuffer, LONG cbBuffer);
LONG _hwrite(HFILE hf, const void FAR* hpvBuffer, LONG cbBuffer);
// Origin 0 from the start, 1 from the current position, 2 from the end.  The new position,
// or -1 (HFILE_ERROR) on error.  Seeking past the end is allowed.
LONG _llseek(HFILE hf, LONG lOffset, INT nOrigin);
// 0 on success, HFILE_ERROR for a handle that is not open.
HFILE _lclose(HFILE hf);

// The DOS drive and directory services, mapped onto this machine.  There is one drive,
// C: (number 2), whose root is the root of the file system.
// Select disk: makes `drive` (0 = A:) current when it exists; returns the number of drives
// (DOS reports the highest drive letter + 1).
UINT DosSelectDisk(UINT drive);
// Get current disk: 0 = A:.
UINT DosGetCurrentDisk(void);
// Change directory: 0 on success, else the DOS error code (3, path not found).
UINT DosChangeDirectory(LPCSTR lpszPath);

// ---------------------------------------------------------------------------------------
// Profiles.  WIN.INI lives in the Windows directory, as does a private profile given by a
// bare file name; a name with a directory is used as given.  Sections and keys match
// without regard to case.  A write keeps every other byte of the file, takes a lock and
// replaces the file atomically; FALSE on any failure, the old file untouched.
//
// Reading with a NULL key copies every key of the section, and with a NULL section every
// section name, each NUL-terminated, with one more NUL at the end.  The result is the
// number of characters copied, without the last terminator; when the buffer is too small,
// the text is cut and the result is cbReturnBuffer - 1 (cbReturnBuffer - 2 for lists).

UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, INT default_value);
INT GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault, LPSTR lpszReturnBuffer,
                     INT cbReturnBuffer);
// A NULL entry deletes the section, a NULL string deletes the entry.
BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszString);

UINT GetPrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, INT default_value, LPCSTR lpszFilename);
INT GetPrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault, LPSTR lpszReturnBuffer,
                            INT cbReturnBuffer, LPCSTR lpszFilename);
BOOL WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszString, LPCSTR lpszFilename);

// The Windows directory, without a trailing separator; creates it (and its WIN.INI) on
// first use.  The result is the length of the path; when cbSysPath is too small, the
// buffer is left alone and the result is the size needed, terminator included.  0 on error.
UINT GetWindowsDirectory(LPSTR lpszSysPath, UINT cbSysPath);

// ---------------------------------------------------------------------------------------
// Modules, instances and exports.

// The entry point of a program.  The platform's loader defines `main` and calls it with
// hPrevInstance NULL, the arguments joined by single blanks, and SW_SHOWNORMAL.
INT PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, INT nCmdShow);

// The module of that name (without regard to case), or NULL.  NULL as the name gives the
// running program's module.
HMODULE GetModuleHandle(LPCSTR lpszModuleName);
// The full path of the program file.  The result is the number of characters copied.
INT GetModuleFileName(HINSTANCE hinst, LPSTR lpszFilename, INT cbFileName);
INT GetModuleFileName(HMODULE hmod, LPSTR lpszFilename, INT cbFileName);
// An export by name (without regard to case) or by MAKEINTRESOURCE(ordinal), or NULL.
FARPROC GetProcAddress(HINSTANCE hinst, LPCSTR lpszProcName);
FARPROC GetProcAddress(HMODULE hmod, LPCSTR lpszProcName);
// A callable instance of the procedure for the instance: the procedure itself, recorded
// so that FreeProcInstance can tell a known instance from an unknown one.  NULL when the
// procedure or instance is NULL.
FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE hinst);
void FreeProcInstance(FARPROC lpProc);

#define WF_PMODE 0x0001
#define WF_CPU286 0x0002
#define WF_CPU386 0x0004
#define WF_CPU486 0x0008
#define WF_STANDARD 0x0010
#define WF_WIN286 0x0010
#define WF_ENHANCED 0x0020
#define WF_WIN386 0x0020
#define WF_CPU086 0x0040
#define WF_CPU186 0x0080
#define WF_LARGEFRAME 0x0100
#define WF_SMALLFRAME 0x0200
#define WF_80x87 0x0400
#define WF_PAGING 0x0800

// Protected (enhanced) mode on a 486 with coprocessor, or real mode with
// WIN16_REAL_MODE=1.
DWORD GetWinFlags(void);
// Version 3.10: the low byte is the major version (3), the next the minor (10).
DWORD GetVersion(void);

// ---------------------------------------------------------------------------------------
// Resources of a module (the const tables of resources.h).  LockResource gives the
// address of the table, which is read-only.  FIXME: SizeofResource is not offered; the
// tables carry no byte size of their own.

HRSRC FindResource(HINSTANCE hinst, LPCSTR lpszName, LPCSTR lpszType);
HGLOBAL LoadResource(HINSTANCE hinst, HRSRC hrsrc);
void FAR* LockResource(HGLOBAL hglb);
BOOL FreeResource(HGLOBAL hglbResource);
#define UnlockResource(h) GlobalUnlock(h)

// ---------------------------------------------------------------------------------------
// Strings of 8-bit characters (the ANSI character set, Latin-1).

LPSTR lstrcpy(LPSTR lpszString1, LPCSTR lpszString2);
// Copies at most cchMax - 1 characters and always terminates (when cchMax > 0).
LPSTR lstrcpyn(LPSTR lpszString1, LPCSTR lpszString2, INT cchMax);
LPSTR lstrcat(LPSTR lpszString1, LPCSTR lpszString2);
INT lstrlen(LPCSTR lpszString);
// Negative, 0 or positive.  lstrcmpi compares the ANSI upper-case forms.
INT lstrcmp(LPCSTR lpszString1, LPCSTR lpszString2);
INT lstrcmpi(LPCSTR lpszString1, LPCSTR lpszString2);
// Converts the string in place and returns it.  A "pointer" at most 0xFFFF carries one
// character in its low byte instead: the converted character is returned the same way.
LPSTR AnsiUpper(LPSTR lpszString);
LPSTR AnsiLower(LPSTR lpszString);
UINT AnsiUpperBuff(LPSTR lpszString, UINT cbString);
UINT AnsiLowerBuff(LPSTR lpszString, UINT cbString);
// The next character (not past the terminator) and the previous one (not before start).
LPSTR AnsiNext(LPCSTR lpchCurrentChar);
LPSTR AnsiPrev(LPCSTR lpchStart, LPCSTR lpchCurrentChar);

// Formats into lpszOutput, which must hold 1024 bytes (the platform's limit): the output is
// cut to 1023 characters and always terminated.  The result is the number of characters
// stored, without the terminator.
//
//   %[-][0][width][.precision][l]type, type one of d i u x X c s, and %% for a percent sign.
//   d i  signed 16-bit          ld li  signed 32-bit
//   u    unsigned 16-bit        lu     unsigned 32-bit
//   x X  hexadecimal 16-bit     lx lX  hexadecimal 32-bit
//   c    one character
//   s ls a string of 8-bit characters (the l marks a far pointer, not a wide string);
//        the precision is the most characters taken from it; NULL prints "(null)"
//
// The arguments are C varargs with their C++ promotions: a 16-bit INT, WORD or char arrives
// as int and %d %u %x %c take its low 16 (8) bits; %ld takes a LONG or DWORD (32 bits, also
// passed as an int-sized value); %s takes a char*.
INT wsprintf(LPSTR lpszOutput, LPCSTR lpszFormat, ...);
// The same with an argument list.  (The 16-bit call takes a pointer to the arguments as
// they lie on its stack; here that is a va_list.)
INT wvsprintf(LPSTR lpszOutput, LPCSTR lpszFormat, va_list lpvArgList);

// Sounds the alert of the given MessageBox type (0 or -1: the plain beep) on the host.
void MessageBeep(UINT uAlert);
