// The `print` module; print.h says what it holds and in which order the Print command
// calls it.
//
// A job: InitPrinting makes the callable instances, shows the abort dialog over the disabled
// main window and starts the document; while the image is drawn and the page ejected, the
// printing layer calls AbortProc, which dispatches the viewer's messages (the dialog's
// through the dialog manager) and reports whether the user has pressed Cancel.
// TermPrinting closes the document and ends the viewer.
#include "viewer/print.h"

#include <cstring>

// ---------------------------------------------------------------------------------------
// Module state.

FARPROC lpfnAbortProc;
FARPROC lpfnPrintDlgProc;
HWND hWndParent;
HWND hDlgPrint;
BOOL bError = FALSE;
BOOL bUserAbort = FALSE;

// WIN.INI's printer description; the device, driver and port names cut from it point into
// it and live until the next GetPrinterDC.
static char szPrinter[80];

// clang-format off
// ---------------------------------------------------------------------------------------
// The abort dialog, in dialog units: system font, empty caption (the document name is put
// there when the job starts).
//   class     text               id        style                                          x   y   cx   cy
static const win16::DialogItemTemplate kPrintDialogItems[] = {
    {"STATIC", "Cancel Printing", 0xFFFF,   WS_CHILD | WS_VISIBLE | SS_CENTER,                4,  6,  120, 12},
    {"BUTTON", "Cancel",          IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                                                                               44, 22, 32,  14},
};
// clang-format on

const win16::DialogTemplate kPrintDialog = {
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 40, 40, 120, 40, "", nullptr, 0, kPrintDialogItems,
};

// ---------------------------------------------------------------------------------------
// The printer.

HDC GetPrinterDC(void) {
    LPSTR pszDevice, pszDriver, pszOutput;

    GetProfileString("windows", "device", "", szPrinter, static_cast<INT>(sizeof(szPrinter)));

    // Only a comma ends the device name, which may hold blanks; the driver and the port end
    // at a comma or a blank.  Delimiters ahead of a token are skipped.
    pszDevice = std::strtok(szPrinter, ",");
    pszDriver = pszDevice ? std::strtok(nullptr, ", ") : nullptr;
    pszOutput = pszDriver ? std::strtok(nullptr, ", ") : nullptr;
    if (!pszDevice || !pszDriver || !pszOutput) return HDC();

    return CreateDC(pszDriver, pszDevice, pszOutput, nullptr);
}

// ---------------------------------------------------------------------------------------
// The session.

BOOL InitPrinting(HDC hDC, HWND hWnd, HINSTANCE hInstance, LPCSTR msg) {
    bError = FALSE;
    bUserAbort = FALSE;
    hWndParent = hWnd;

    lpfnPrintDlgProc = MakeProcInstance(reinterpret_cast<FARPROC>(PrintDlgProc), hInstance);
    lpfnAbortProc = MakeProcInstance(reinterpret_cast<FARPROC>(AbortProc), hInstance);

    hDlgPrint = lpfnPrintDlgProc
                    ? CreateDialog(hInstance, "PRTDLG", hWndParent, reinterpret_cast<DLGPROC>(lpfnPrintDlgProc))
                    : HWND();
    if (!hDlgPrint) {
        // TermPrinting will not run for this job, so the instances go back here; a session
        // that could not start leaves nothing behind.
        if (lpfnAbortProc) FreeProcInstance(lpfnAbortProc);
        if (lpfnPrintDlgProc) FreeProcInstance(lpfnPrintDlgProc);
        lpfnAbortProc = nullptr;
        lpfnPrintDlgProc = nullptr;
        return FALSE;
    }

    SetWindowText(hDlgPrint, msg);
    EnableWindow(hWndParent, FALSE);

    // The document starts only when the abort procedure was accepted; either failure leaves
    // bError set and the job to TermPrinting, which then sends no ENDDOC.
    INT nResult = Escape(hDC, SETABORTPROC, 0, reinterpret_cast<LPCSTR>(lpfnAbortProc), nullptr);
    if (nResult > 0) nResult = Escape(hDC, STARTDOC, lstrlen(msg), msg, nullptr);
    bError = nResult > 0 ? FALSE : TRUE;

    return TRUE;
}

void TermPrinting(HDC hDC) {
    if (!bError) Escape(hDC, ENDDOC, 0, nullptr, nullptr);

    if (bUserAbort) {
        // PrintDlgProc has already enabled the parent and destroyed the dialog.
        Escape(hDC, ABORTDOC, 0, nullptr, nullptr);
    } else {
        EnableWindow(hWndParent, TRUE);
        DestroyWindow(hDlgPrint);
        hDlgPrint = HWND();
    }

    FreeProcInstance(lpfnAbortProc);
    FreeProcInstance(lpfnPrintDlgProc);
    lpfnAbortProc = nullptr;
    lpfnPrintDlgProc = nullptr;

    PostQuitMessage(0);
}

// ---------------------------------------------------------------------------------------
// Callbacks.

BOOL PrintDlgProc(HWND hDlg, UINT iMessage, WPARAM, LPARAM) {
    switch (iMessage) {
        case WM_INITDIALOG:
            // Only the button leaves the dialog.
            EnableMenuItem(GetSystemMenu(hDlg, FALSE), SC_CLOSE, MF_GRAYED);
            return TRUE;

        case WM_COMMAND:
            // Cancel, or Enter and Esc, which the dialog manager turns into commands.
            bUserAbort = TRUE;
            EnableWindow(hWndParent, TRUE);
            DestroyWindow(hDlg);
            hDlgPrint = HWND();
            return TRUE;

        default: return FALSE;
    }
}

BOOL AbortProc(HDC, INT) {
    MSG msg;

    // bUserAbort is tested before each fetch, so a cancel stops the pumping at once; the
    // loop never waits, so it returns as soon as the queue is empty.
    while (!bUserAbort && PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) {
        if (hDlgPrint && IsDialogMessage(hDlgPrint, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return bUserAbort ? FALSE : TRUE;
}
