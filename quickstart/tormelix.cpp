// The application class of TORMELIX and its one global object.
#include "tormelix.h"

#include <cstdio>
#include <new>

#include "about.h"
#include "mainfrm.h"
#include "resource.h"
#include "tormedoc.h"
#include "tormevw.h"

BEGIN_MESSAGE_MAP(CTormelixApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, CTormelixApp::OnAppAbout)
ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
END_MESSAGE_MAP()

// No name of its own: the framework takes the application title from the string table.
CTormelixApp::CTormelixApp() = default;

// The one application object, made during static initialisation and destroyed through the
// exit list.
CTormelixApp theApp;

BOOL CTormelixApp::InitInstance() {
    // A template that cannot be allocated is not reported; the entry is written anyway.
    auto* pDocTemplate = new (std::nothrow) CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CTormelixDoc),
                                                               RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CTormelixView));
    AddDocTemplate(pDocTemplate);

    // The entry is written on every run, whatever the file held.  A write that fails
    // (read-only file or folder, full disk) leaves the file as it was; it fails the start,
    // so the program ends with a non-zero code instead of reporting success, and says so on
    // standard error, as the program has no window to say it in.
    if (WritePrivateProfileString(kQuickstartSection, kQuickstartKey, kQuickstartValue, kQuickstartFile)) return TRUE;
    char windir[260] = "";
    GetWindowsDirectory(windir, sizeof windir);
    std::fprintf(stderr, "tormelix: could not write %s=%s into section [%s] of %s/%s\n", kQuickstartKey,
                 kQuickstartValue, kQuickstartSection, windir, kQuickstartFile);
    return FALSE;
}

void CTormelixApp::OnAppAbout() {
    CTormelixAbout aboutDlg;
    aboutDlg.DoModal();
}
