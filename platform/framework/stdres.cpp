// The framework's own resources: the standard strings that come with every framework
// program (window-command prompts, file-dialog titles, error prompts).  They live in a
// module of their own, registered with the kernel on first use; AfxLoadString looks in the
// program's resources first, so a program can replace any of them.
#include <cstring>

#include "framework/state.h"
#include "kernel/loader.h"

namespace {

// id, text
const win16::StringResource kStrings[] = {
    {AFX_IDS_SCSIZE, "Change the window size"},
    {AFX_IDS_SCMOVE, "Change the window position"},
    {AFX_IDS_SCMINIMIZE, "Reduce the window to an icon"},
    {AFX_IDS_SCMAXIMIZE, "Enlarge the window to full size"},
    {AFX_IDS_SCNEXTWINDOW, "Switch to the next document window"},
    {AFX_IDS_SCPREVWINDOW, "Switch to the previous document window"},
    {AFX_IDS_SCCLOSE, "Close the active window and prompt to save the documents"},
    {AFX_IDS_SCRESTORE, "Restore the window to normal size"},
    {AFX_IDS_SCTASKLIST, "Activate the Task List"},
    {AFX_IDS_OPENFILE, "Open"},
    {AFX_IDS_SAVEFILE, "Save As"},
    {AFX_IDS_ALLFILTER, "All Files (*.*)"},
    {AFX_IDS_UNTITLED, "Untitled"},
    {AFX_IDP_INVALID_FILENAME, "Invalid filename."},
    {AFX_IDP_FAILED_TO_OPEN_DOC, "Failed to open document."},
    {AFX_IDP_FAILED_TO_SAVE_DOC, "Failed to save document."},
    {AFX_IDP_ASK_TO_SAVE, "Save changes to %1?"},
    {AFX_IDP_FAILED_TO_CREATE_DOC, "Failed to create empty document."},
    {AFX_IDP_FILE_TOO_LARGE, "The file is too large to open."},
};
const win16::StringTable kStringTable = kStrings;

// type, id, data
const win16::ModuleResource kResources[] = {
    {RT_STRING, MAKEINTRESOURCE(1), &kStringTable},
};

const win16::ModuleDefinition kFrameworkModule = {
    "AFXRES", "application framework resources", 0, 0, {}, kResources,
};

HINSTANCE framework_resources() {
    static const HINSTANCE instance = win16::register_module(kFrameworkModule, "afxres");
    return instance;
}

}  // namespace

INT AfxLoadString(UINT nID, LPSTR lpszBuf, INT nMaxBuf) {
    if (lpszBuf == nullptr || nMaxBuf <= 0) return 0;
    lpszBuf[0] = '\0';
    if (HINSTANCE program = AfxGetInstanceHandle()) {
        INT n = LoadString(program, nID, lpszBuf, nMaxBuf);
        if (n > 0) return n;
    }
    return LoadString(framework_resources(), nID, lpszBuf, nMaxBuf);
}

std::string AfxFormatString1(UINT nID, LPCSTR lpsz1) {
    char text[512];
    INT n = AfxLoadString(nID, text, (INT)sizeof text);
    std::string result(text, n > 0 ? (size_t)n : 0);
    const std::string with = lpsz1 ? lpsz1 : "";
    for (size_t at = result.find("%1"); at != std::string::npos; at = result.find("%1", at + with.size()))
        result.replace(at, 2, with);
    return result;
}

INT AfxMessageBox(UINT nIDPrompt, UINT nType) {
    char text[512];
    AfxLoadString(nIDPrompt, text, (INT)sizeof text);
    return AfxMessageBox(text, nType);
}
