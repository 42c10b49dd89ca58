// The `dlgopen` module: the viewer's own modal file dialog, beside the platform's common
// dialogs.  A file-name field, a list of the files that match a set of wild-card patterns,
// a list of subdirectories and drives, a line with the current directory, and a panel of
// save-format choices (bit depth and compression) that "Format>>" shows and hides.  Two
// templates carry it: DLGOPENBOX (with RLE 4 and RLE 8) and the smaller XDLGOPENBOX (one
// "RLE" button, for RLE 4).  The dialog procedure is exported as DLGFNOPEN (ordinal 98).
//
// Nothing in the viewer opens it.  Its parameters are private statics of dlgopen.cpp; the
// one way in is DlgOpenFile, which sets them, runs the dialog from the template it is given
// and hands the results back.  The file handle that the dialog returns belongs to the caller
// of DlgOpenFile, who closes it with _lclose.
//
// Typing a directory or a drive, or choosing one and pressing OK, changes the process's
// current drive and directory at once (CHDIR of dlgopena), as does listing a pattern with a
// directory part.
//
// Start reading at DlgOpenFile, then DlgfnOpen, in dlgopen.cpp.
#pragma once

#include <win16/windows.h>

// ---------------------------------------------------------------------------------------
// The format option word: one bit per bit depth and per compression.  The radio button of
// each choice has the control id 0xF000 | bit.  1-24 bpp are one group, the compressions
// another.
#define FOPT_1BPP 0x0001
#define FOPT_4BPP 0x0002
#define FOPT_8BPP 0x0004
#define FOPT_24BPP 0x0008
#define FOPT_RLE4 0x0010
#define FOPT_RLE8 0x0020
#define FOPT_RGB 0x0040
#define FOPT_CONTROL 0xF000  // control id = FOPT_CONTROL | bit

// The dialog's controls.
#define IDD_FILENAME 101   // edit: the file name or pattern list
#define IDD_FILES 102      // list box: the files that match
#define IDD_DIRS 103       // list box: subdirectories and drives
#define IDD_PATH 104       // static: the current directory
#define IDD_FORMAT 106     // push button "Format>>"
#define IDD_EXPANDED 107   // static: the right edge of the expanded dialog
#define IDD_COLLAPSED 108  // static: the right edge of the collapsed dialog

// Options in the high 16 bits of the flags; the low 16 bits are the OpenFile style of OK.
#define DLGOPEN_MUSTOPEN 0x00010000L    // a file that cannot be opened beeps, the dialog stays
#define DLGOPEN_NOSHOWSPEC 0x00020000L  // the field starts and returns empty, not the patterns
#define DLGOPEN_SAVE 0x00040000L        // OK reads "&Save"; the given name is shown and selected
#define DLGOPEN_OPEN 0x00080000L        // OK reads "&Open" (wins over DLGOPEN_SAVE)
#define DLGOPEN_NOFORMAT 0x00100000L    // "Format>>" is disabled

// The sizes the dialog relies on: the file-name field and every name it copies hold at most
// 127 characters and a terminator; the default extension at most 19 and a terminator.  The
// caller's name buffer must hold a name and its default extension, the pattern buffer a
// pattern list of the field's size.
#define DLGOPEN_CCHNAME 128
#define DLGOPEN_CCHEXT 20
#define DLGOPEN_CBNAMEBUF (DLGOPEN_CCHNAME + DLGOPEN_CCHEXT)
#define DLGOPEN_CBEXTBUF DLGOPEN_CCHNAME

// The templates (listed as "DLGOPENBOX" and "XDLGOPENBOX" among the viewer's resources).
extern const win16::DialogTemplate kDlgOpenBox;
extern const win16::DialogTemplate kXDlgOpenBox;

// Runs the dialog modally from template `lpszTemplate` ("DLGOPENBOX" or "XDLGOPENBOX") of
// `hInstance`, owned by `hwndOwner`.
//   dwFlags       options (above) and, in the low word, the OpenFile style used on OK
//   lpszExt       in: the pattern list ("*.BMP;*.DIB", optionally led by a directory part);
//                 out: its pattern part, or the pattern list the user typed last.  A buffer
//                 of DLGOPEN_CBEXTBUF bytes.
//   lpszFileName  in: the name to show with DLGOPEN_SAVE; out: the full path of the file
//                 opened, or the name tried when it could not be opened.  A buffer of
//                 DLGOPEN_CBNAMEBUF bytes.
//   lpfOpt        in: the format choices shown checked; out: those checked on OK (bits
//                 without a control in the template are cleared).  May be null.
//   lpszTitle     the caption, or null or empty for the template's.
// The result: the handle of the file opened, HFILE_ERROR (-1) when it could not be opened
// (or the dialog could not be made), 0 for Cancel.
INT DlgOpenFile(HINSTANCE hInstance, HWND hwndOwner, LPCSTR lpszTemplate, DWORD dwFlags, LPSTR lpszExt,
                LPSTR lpszFileName, WORD FAR* lpfOpt, LPCSTR lpszTitle);

// The dialog procedure (exported as DLGFNOPEN): TRUE for WM_INITDIALOG, else FALSE.
BOOL DlgfnOpen(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// On EN_CHANGE of control idEdit, enables OK exactly when the control holds text.
void DlgCheckOkEnable(HWND hwnd, INT idEdit, UINT message);

// Appends to `pch` (a buffer of cbMax bytes) the default extension of the pattern list
// `ext` (from its first "." up to ";" or the end) when the name has none of its own; the dots
// of leading "." and ".." parts are not an extension.  FALSE when the extension does not fit
// in the buffer: the name is then left as it was.
BOOL AddExt(LPSTR pch, LPCSTR ext, WORD cbMax);

// TRUE when `sz` holds a wild card ("*" or "?").
BOOL FSearchSpec(LPCSTR sz);

// Lists the pattern list `pFile` (writable) in the dialog: its directory part becomes
// current and its subdirectories and the drives fill IDD_DIRS; the files that match any of
// its patterns fill IDD_FILES.  Cuts `pFile` at the separator after its directory part and
// returns a pointer to its pattern part.
LPSTR FillListBox(HWND hDlg, LPSTR pFile);
