// The `dlgopen` module; dlgopen.h says what the dialog is and how it is run.
//
// The dialog keeps its state in the private statics below and in its controls.  OK takes
// the field's text as, in this order: a drive or directory (made current, then the pattern
// list is listed there), a pattern list (listed, and kept as the new one), or a file name
// (upper-cased, given the default extension and opened with the caller's OpenFile style).
//
// Choices of this implementation:
// - Every name the dialog copies is bounded: the field and the name buffer by 127
//   characters, the pattern buffer likewise; DlgOpenFile refuses a longer pattern list.
//   Directory parts and patterns are held in buffers of the field's size, so any text the
//   field can hold is listed whole (long native paths included).  A default extension
//   longer than 19 characters, or one with a wild card ("*.*"), is no default extension: a
//   cut or wild extension would name another file.
// - When the pattern list the dialog starts with has a directory part, that directory is
//   made current and the list keeps only its pattern part, as after a pattern typed with a
//   directory part; the default extension and the field then come from the patterns.
// - A name ending in a separator loses it, unless the separator stands for the root ("/",
//   "\" or "c:\"), so that the root can be typed.
// - A name's own extension is a dot in its last component; a dot in a directory name
//   does not count.
// - A "Format>>" press in a template without the edge markers 107 and 108 does nothing.
#include "viewer/dlgopen.h"

#include <cstring>
#include <string_view>

#include "viewer/dlgopena.h"

// ---------------------------------------------------------------------------------------
// Module state: the dialog's parameters, set by DlgOpenFile before the dialog is created.

// The depth bits that a compression does not allow, by (control id & 0x0FFF) >> 4: 1 for
// RLE 4 (only 4 bpp), 2 for RLE 8 (only 8 bpp), 4 for RGB (all depths).
static const WORD BITCOUNTMASK[5] = {0, 0x000D, 0x000B, 0, 0};

static DWORD flags;       // options in the high word, OpenFile style in the low word
static LPSTR szExt;       // the pattern list, DLGOPEN_CBEXTBUF bytes
static LPSTR szFileName;  // the caller's name buffer, DLGOPEN_CBNAMEBUF bytes
static WORD fOpt;         // the format option word
static LPCSTR szTitle;    // the caption, or null

// ---------------------------------------------------------------------------------------
// The templates, in dialog units.  The format panel lies right of control 108; the dialog
// starts collapsed to 108's left edge and "Format>>" widens it to 107's.

#define LIST_STYLE (WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT)
#define RADIO_STYLE (WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON)
#define TEXT_STYLE (WS_CHILD | WS_VISIBLE | SS_LEFT)
#define DLG_STYLE (WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT)

// clang-format off
//   class      text        id                          style                                                   x    y    cx   cy
static const win16::DialogItemTemplate kDlgOpenItems[] = {
    {"EDIT",    "",         IDD_FILENAME,               WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL,
                                                                                                            45,  6,   130, 12},
    {"STATIC",  "",         IDD_PATH,                   TEXT_STYLE,                                         70,  22,  110, 9},
    {"LISTBOX", "",         IDD_FILES,                  LIST_STYLE,                                         5,   24,  60,  78},
    {"LISTBOX", "",         IDD_DIRS,                   LIST_STYLE,                                         70,  32,  60,  69},
    {"BUTTON",  "Ok",       IDOK,                       WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 136, 41, 45,  14},
    {"BUTTON",  "Cancel",   IDCANCEL,                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 136, 61,  45,  14},
    {"BUTTON",  "Format>>", IDD_FORMAT,                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 136, 81,  45,  14},
    {"BUTTON",  "1 bpp",    FOPT_CONTROL | FOPT_1BPP,   RADIO_STYLE | WS_GROUP | WS_TABSTOP,                195, 11,  50,  12},
    {"BUTTON",  "4 bpp",    FOPT_CONTROL | FOPT_4BPP,   RADIO_STYLE,                                        195, 23,  50,  12},
    {"BUTTON",  "8 bpp",    FOPT_CONTROL | FOPT_8BPP,   RADIO_STYLE,                                        195, 35,  50,  12},
    {"BUTTON",  "24 bpp",   FOPT_CONTROL | FOPT_24BPP,  RADIO_STYLE,                                        195, 47,  50,  12},
    {"STATIC",  "",         0xFFFF,                     WS_CHILD | WS_VISIBLE | WS_GROUP | SS_BLACKRECT,    192, 64,  47,  1},
    {"BUTTON",  "RLE 4",    FOPT_CONTROL | FOPT_RLE4,   RADIO_STYLE | WS_GROUP | WS_TABSTOP,                195, 67,  50,  12},
    {"BUTTON",  "RLE 8",    FOPT_CONTROL | FOPT_RLE8,   RADIO_STYLE,                                        195, 79,  50,  12},
    {"BUTTON",  "RGB",      FOPT_CONTROL | FOPT_RGB,    RADIO_STYLE,                                        195, 91,  50,  12},
    {"STATIC",  "Filename:", 0xFFFF,                    TEXT_STYLE | WS_GROUP,                              5,   7,   40,  10},
    {"STATIC",  "",         IDD_COLLAPSED,              TEXT_STYLE,                                         190, 2,   8,   10},
    {"STATIC",  "",         IDD_EXPANDED,               TEXT_STYLE,                                         236, 2,   11,  10},
};
// clang-format on

const win16::DialogTemplate kDlgOpenBox = {
    DLG_STYLE, 30, 35, 247, 120, "File Open", "Helv", 8, kDlgOpenItems,
};

// clang-format off
//   class      text        id                          style                                                   x    y    cx   cy
static const win16::DialogItemTemplate kXDlgOpenItems[] = {
    {"EDIT",    "",         IDD_FILENAME,               WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL,
                                                                                                            45,  15,  130, 12},
    {"STATIC",  "x",        IDD_PATH,                   TEXT_STYLE,                                         70,  34,  110, 9},
    {"LISTBOX", "",         IDD_FILES,                  LIST_STYLE,                                         5,   34,  60,  74},
    {"LISTBOX", "",         IDD_DIRS,                   LIST_STYLE,                                         70,  50,  60,  74},
    {"BUTTON",  "Ok",       IDOK,                       WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 136, 50, 45,  14},
    {"BUTTON",  "Cancel",   IDCANCEL,                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 136, 70,  45,  14},
    {"BUTTON",  "Format>>", IDD_FORMAT,                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 136, 90,  45,  14},
    {"BUTTON",  "1 bpp",    FOPT_CONTROL | FOPT_1BPP,   RADIO_STYLE | WS_GROUP | WS_TABSTOP,                195, 20,  50,  12},
    {"BUTTON",  "4 bpp",    FOPT_CONTROL | FOPT_4BPP,   RADIO_STYLE,                                        195, 32,  50,  12},
    {"BUTTON",  "8 bpp",    FOPT_CONTROL | FOPT_8BPP,   RADIO_STYLE,                                        195, 44,  50,  12},
    {"BUTTON",  "24 bpp",   FOPT_CONTROL | FOPT_24BPP,  RADIO_STYLE,                                        195, 56,  50,  12},
    {"BUTTON",  "RLE",      FOPT_CONTROL | FOPT_RLE4,   RADIO_STYLE | WS_GROUP | WS_TABSTOP,                195, 80,  50,  12},
    {"BUTTON",  "RGB",      FOPT_CONTROL | FOPT_RGB,    RADIO_STYLE,                                        195, 92,  50,  12},
    {"STATIC",  "Filename:", 0xFFFF,                    TEXT_STYLE | WS_GROUP,                              5,   15,  40,  12},
    {"STATIC",  "x",        IDD_COLLAPSED,              TEXT_STYLE,                                         190, 9,   3,   10},
    {"STATIC",  "x",        IDD_EXPANDED,               TEXT_STYLE,                                         250, 3,   3,   8},
};
// clang-format on

const win16::DialogTemplate kXDlgOpenBox = {
    DLG_STYLE, 9, 10, 183, 118, "File Open", "Helv", 8, kXDlgOpenItems,
};

// ---------------------------------------------------------------------------------------
// Helpers.

// The control of a format bit, as the dialog calls take control ids.
static INT OptControl(WORD bit) { return static_cast<INT>(static_cast<WORD>(FOPT_CONTROL | bit)); }

static BOOL IsSeparator(char c) { return c == '\\' || c == '/'; }

// Makes the dialog reach from its left edge to the screen position xRight, its height and
// place unchanged.
static void SizeDialogTo(HWND hwnd, INT xRight) {
    RECT rc;
    GetWindowRect(hwnd, &rc);
    SetWindowPos(hwnd, HWND(), 0, 0, static_cast<INT>(xRight - rc.left), static_cast<INT>(rc.bottom - rc.top),
                 SWP_NOMOVE | SWP_NOZORDER);
}

// The left edge of a control on the screen; FALSE when the dialog has no such control.
static BOOL ControlLeft(HWND hwnd, INT id, INT* pxLeft) {
    HWND hctl = GetDlgItem(hwnd, id);
    if (!hctl) return FALSE;
    RECT rc;
    GetWindowRect(hctl, &rc);
    *pxLeft = rc.left;
    return TRUE;
}

// Removes a trailing separator, except one that stands for the root.
static void StripSeparator(LPSTR sz) {
    INT len = lstrlen(sz);
    if (len == 0 || !IsSeparator(sz[len - 1])) return;
    if (len == 1 || (len == 3 && sz[1] == ':')) return;
    sz[len - 1] = '\0';
}

// The field shows the pattern list, or nothing with DLGOPEN_NOSHOWSPEC.
static void ShowPatterns(HWND hwnd) { SetDlgItemText(hwnd, IDD_FILENAME, (flags & DLGOPEN_NOSHOWSPEC) ? "" : szExt); }

// ---------------------------------------------------------------------------------------
// The dialog procedure.

static void InitDialog(HWND hwnd) {
    if (szTitle && *szTitle) SetWindowText(hwnd, szTitle);
    if (flags & DLGOPEN_SAVE) SetDlgItemText(hwnd, IDOK, "&Save");
    if (flags & DLGOPEN_OPEN) SetDlgItemText(hwnd, IDOK, "&Open");
    if (flags & DLGOPEN_NOFORMAT) {
        if (HWND hFormat = GetDlgItem(hwnd, IDD_FORMAT)) EnableWindow(hFormat, FALSE);
    }

    INT xCollapsed;
    if (ControlLeft(hwnd, IDD_COLLAPSED, &xCollapsed)) SizeDialogTo(hwnd, xCollapsed);

    LPSTR pchPatterns = FillListBox(hwnd, szExt);
    if (pchPatterns != szExt) std::memmove(szExt, pchPatterns, std::strlen(pchPatterns) + 1);

    if ((flags & DLGOPEN_SAVE) && szFileName[0]) {
        SetDlgItemText(hwnd, IDD_FILENAME, szFileName);
        SendDlgItemMessage(hwnd, IDD_FILES, LB_SELECTSTRING, 0, reinterpret_cast<LPARAM>(szFileName));
    } else {
        ShowPatterns(hwnd);
    }
    SendDlgItemMessage(hwnd, IDD_FILENAME, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
    DlgCheckOkEnable(hwnd, IDD_FILENAME, EN_CHANGE);  // OK starts enabled only with a name

    for (int i = 0; i < 16; ++i) {
        const WORD bit = static_cast<WORD>(1u << i);
        if (GetDlgItem(hwnd, OptControl(bit))) CheckDlgButton(hwnd, OptControl(bit), (fOpt & bit) ? 1 : 0);
    }
}

static void PressOk(HWND hwnd) {
    GetDlgItemText(hwnd, IDD_FILENAME, szFileName, DLGOPEN_CCHNAME);
    StripSeparator(szFileName);

    // A drive or directory: it is current now; list the patterns there.
    if (CHDIR(szFileName)) lstrcpyn(szFileName, szExt, DLGOPEN_CCHNAME);

    if (FSearchSpec(szFileName)) {
        lstrcpyn(szExt, FillListBox(hwnd, szFileName), DLGOPEN_CBEXTBUF);
        ShowPatterns(hwnd);
        return;
    }

    AnsiUpper(szFileName);
    AddExt(szFileName, szExt, DLGOPEN_CBNAMEBUF);
    OFSTRUCT of;
    const HFILE fh = OpenFile(szFileName, &of, LOWORD(flags));
    if (fh != HFILE_ERROR) {
        lstrcpyn(szFileName, of.szPathName, DLGOPEN_CCHNAME);
    } else if (flags & DLGOPEN_MUSTOPEN) {
        MessageBeep(0);
        return;
    }

    for (int i = 0; i < 16; ++i) {
        const WORD bit = static_cast<WORD>(1u << i);
        if (GetDlgItem(hwnd, OptControl(bit)) && IsDlgButtonChecked(hwnd, OptControl(bit)))
            fOpt = static_cast<WORD>(fOpt | bit);
        else fOpt = static_cast<WORD>(fOpt & ~bit);
    }
    EndDialog(hwnd, fh);
}

// A list's selection goes into the field: a directory without its separator, a drive as
// "d:." (its current directory).
static void TakeSelection(HWND hwnd, INT idList) {
    DlgDirSelect(hwnd, szFileName, idList);
    const INT len = lstrlen(szFileName);
    if (len > 0 && IsSeparator(szFileName[len - 1])) szFileName[len - 1] = '\0';
    else if (len > 0 && szFileName[len - 1] == ':' && len + 1 < DLGOPEN_CCHNAME) lstrcat(szFileName, ".");
    SetDlgItemText(hwnd, IDD_FILENAME, szFileName);
}

// "Format>>": collapses the dialog when the panel shows, else expands it.
static void ToggleFormat(HWND hwnd) {
    HWND hExpanded = GetDlgItem(hwnd, IDD_EXPANDED);
    INT xCollapsed;
    if (!hExpanded || !ControlLeft(hwnd, IDD_COLLAPSED, &xCollapsed)) return;
    RECT rcDlg, rc;
    GetWindowRect(hwnd, &rcDlg);
    GetWindowRect(hExpanded, &rc);
    const BOOL bShown = rc.left <= rcDlg.right && rc.top <= rcDlg.bottom;
    SizeDialogTo(hwnd, bShown ? xCollapsed : rc.left);
}

// A compression button: the depths it does not allow are disabled, and a checked one gives
// its check to the depth the compression needs.
static void ChooseCompression(HWND hwnd, WORD id) {
    const WORD mask = BITCOUNTMASK[(id & 0x0FFF) >> 4];
    for (WORD f = FOPT_1BPP; f <= FOPT_24BPP; f = static_cast<WORD>(f << 1)) {
        HWND hDepth = GetDlgItem(hwnd, OptControl(f));
        if (!hDepth) continue;
        const BOOL bAllowed = (f & mask) == 0;
        EnableWindow(hDepth, bAllowed);
        if (!bAllowed && IsDlgButtonChecked(hwnd, OptControl(f))) {
            CheckDlgButton(hwnd, OptControl(f), 0);
            CheckDlgButton(hwnd, OptControl(static_cast<WORD>((id & 0x0FFF) >> 3)), 1);
        }
    }
}

BOOL DlgfnOpen(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG: InitDialog(hwnd); return TRUE;

        case WM_COMMAND: {
            const WORD id = static_cast<WORD>(wParam);
            const WORD code = HIWORD(lParam);
            switch (id) {
                case IDOK:
                    if (IsWindowEnabled(GetDlgItem(hwnd, IDOK))) PressOk(hwnd);
                    break;
                case IDCANCEL: EndDialog(hwnd, 0); break;
                case IDD_FILENAME: DlgCheckOkEnable(hwnd, IDD_FILENAME, code); break;
                case IDD_FILES:
                case IDD_DIRS:
                    if (code == LBN_SELCHANGE) TakeSelection(hwnd, static_cast<INT>(id));
                    else if (code == LBN_DBLCLK) PostMessage(hwnd, WM_COMMAND, IDOK, 0);
                    break;
                case IDD_FORMAT: ToggleFormat(hwnd); break;
                case FOPT_CONTROL | FOPT_RLE4:
                case FOPT_CONTROL | FOPT_RLE8:
                case FOPT_CONTROL | FOPT_RGB: ChooseCompression(hwnd, id); break;
                default: break;
            }
            return FALSE;
        }

        default: return FALSE;
    }
}

void DlgCheckOkEnable(HWND hwnd, INT idEdit, UINT message) {
    if (message != EN_CHANGE) return;
    const LRESULT len = SendDlgItemMessage(hwnd, idEdit, WM_GETTEXTLENGTH, 0, 0);
    if (HWND hOk = GetDlgItem(hwnd, IDOK)) EnableWindow(hOk, len != 0);
}

// ---------------------------------------------------------------------------------------
// Names and pattern lists.

BOOL AddExt(LPSTR pch, LPCSTR ext, WORD cbMax) {
    // The default extension: the first pattern's, from its "." up to ";" or the end.
    char acExt[DLGOPEN_CCHEXT] = "";
    const char* pchDot = std::strchr(ext, '.');
    if (pchDot) {
        const size_t n = std::strcspn(pchDot, ";");
        const std::string_view cand(pchDot, n);
        if (n < sizeof acExt && cand.find_first_of("*?") == std::string_view::npos) {
            std::memcpy(acExt, pchDot, n);
            acExt[n] = '\0';
        }
    }

    // Leading "." and ".." parts are not extensions.
    const char* pchRest = pch;
    while (*pchRest == '.') {
        ++pchRest;
        if (pchRest[0] == '.' && IsSeparator(pchRest[1])) pchRest += 2;
        if (IsSeparator(*pchRest)) ++pchRest;
    }
    // The name's own extension is a dot in its last component.
    const char* pchName = pchRest;
    for (const char* p = pchRest; *p; ++p)
        if (IsSeparator(*p)) pchName = p + 1;
    if (std::strchr(pchName, '.')) return TRUE;

    const size_t len = std::strlen(pch), lenExt = std::strlen(acExt);
    if (len + lenExt + 1 > cbMax) return FALSE;
    std::memcpy(pch + len, acExt, lenExt + 1);
    return TRUE;
}

BOOL FSearchSpec(LPCSTR sz) {
    for (; *sz; ++sz)
        if (*sz == '*' || *sz == '?') return TRUE;
    return FALSE;
}

LPSTR FillListBox(HWND hDlg, LPSTR pFile) {
    char ach[DLGOPEN_CCHNAME];

    // The directory part ends at the last separator before the first pattern's end; the
    // first character is not looked at.
    LPSTR pchEnd = pFile + std::strcspn(pFile, ";");
    LPSTR pchSep = nullptr;
    for (LPSTR p = pchEnd - 1; p > pFile; --p) {
        if (IsSeparator(*p)) {
            pchSep = p;
            break;
        }
    }
    if (pchSep) {
        *pchSep = '\0';
        lstrcpyn(ach, pFile, sizeof ach);
        pFile = pchSep + 1;
    } else {
        lstrcpy(ach, ".");
    }
    DlgDirList(hDlg, ach, IDD_DIRS, IDD_PATH, DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY);

    HWND hFiles = GetDlgItem(hDlg, IDD_FILES);
    SendMessage(hFiles, LB_RESETCONTENT, 0, 0);
    SendMessage(hFiles, WM_SETREDRAW, FALSE, 0);
    for (const char* p = pFile; *p;) {
        while (*p == ' ') ++p;
        size_t n = std::strcspn(p, ";");
        const char* pchNext = p + n;
        while (n > 0 && p[n - 1] == ' ') --n;  // blanks before a ";" are no part of it
        if (n > 0 && n < sizeof ach) {
            std::memcpy(ach, p, n);
            ach[n] = '\0';
            SendMessage(hFiles, LB_DIR, 0, reinterpret_cast<LPARAM>(ach));
        }
        p = *pchNext ? pchNext + 1 : pchNext;
    }
    SendMessage(hFiles, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hFiles, nullptr, TRUE);
    return pFile;
}

// ---------------------------------------------------------------------------------------
// The opener.

INT DlgOpenFile(HINSTANCE hInstance, HWND hwndOwner, LPCSTR lpszTemplate, DWORD dwFlags, LPSTR lpszExt,
                LPSTR lpszFileName, WORD FAR* lpfOpt, LPCSTR lpszTitle) {
    if (!lpszExt || !lpszFileName || lstrlen(lpszExt) >= DLGOPEN_CBEXTBUF) return HFILE_ERROR;
    flags = dwFlags;
    szExt = lpszExt;
    szFileName = lpszFileName;
    fOpt = lpfOpt ? *lpfOpt : 0;
    szTitle = lpszTitle;

    FARPROC lpfn = MakeProcInstance(reinterpret_cast<FARPROC>(DlgfnOpen), hInstance);
    if (!lpfn) return HFILE_ERROR;
    const INT result = DialogBox(hInstance, lpszTemplate, hwndOwner, reinterpret_cast<DLGPROC>(lpfn));
    FreeProcInstance(lpfn);
    if (lpfOpt) *lpfOpt = fOpt;
    return result;
}
