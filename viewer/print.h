// The `print` module: the printer session around the viewer's one print job.  It opens a
// device context on the default printer named in WIN.INI, starts the job with an abort
// procedure and the modeless "Cancel Printing" dialog (resource PRTDLG), and closes the job,
// which always posts the quit message: a viewer that has started a print job ends with it.
//
// The Print command drives it in this order: GetPrinterDC; metrics and SET_BOUNDS;
// InitPrinting; only if that returned TRUE: PrintDIB (drawdib), NEWFRAME, TermPrinting; then
// DeleteDC in every case.
//
// The session's state is module-level, as the rest of the viewer's, and is described here;
// the printer description buffer szPrinter is private to print.cpp.  Start reading at
// InitPrinting in print.cpp.
#pragma once

#include <win16/windows.h>

// ---------------------------------------------------------------------------------------
// Session state.  Written only here (PrintDlgProc sets bUserAbort and clears hDlgPrint).

extern FARPROC lpfnAbortProc;     // the callable instance of AbortProc for this job
extern FARPROC lpfnPrintDlgProc;  // the callable instance of PrintDlgProc for this job
extern HWND hWndParent;           // the window that owns the abort dialog, disabled meanwhile
extern HWND hDlgPrint;            // the abort dialog; 0 before the job and after a cancel
extern BOOL bError;               // SETABORTPROC or STARTDOC failed: no ENDDOC at the end
extern BOOL bUserAbort;           // the user cancelled: the abort procedure stops the job

// The abort dialog's template (listed as "PRTDLG" among the viewer's resources).
extern const win16::DialogTemplate kPrintDialog;

// ---------------------------------------------------------------------------------------
// Operations.

// A device context on the printer of WIN.INI's [windows] device= entry ("name,driver,port"),
// or 0 when the entry is missing, has fewer than three parts, or the printer cannot be
// opened.
HDC GetPrinterDC(void);
// Shows the abort dialog titled `msg`, disables hWnd and starts the job "msg".  TRUE when
// the dialog exists (bError tells whether the job started); FALSE when the dialog could
// not be made: then nothing was sent, hWnd stays enabled and TermPrinting is not called.
BOOL InitPrinting(HDC hDC, HWND hWnd, HINSTANCE hInstance, LPCSTR msg);
// Ends the job (ENDDOC unless it never started, ABORTDOC after a cancel), gives back the
// parent and the callable instances, and posts the quit message with exit code 0.
void TermPrinting(HDC hDC);

// The abort dialog's procedure (exported as PRINTDLGPROC): any command cancels the job.
BOOL PrintDlgProc(HWND hDlg, UINT iMessage, WPARAM wParam, LPARAM lParam);
// The abort procedure (exported as ABORTPROC): dispatches what is queued, without waiting,
// and says whether to go on printing.
BOOL AbortProc(HDC hPrnDC, INT nCode);
