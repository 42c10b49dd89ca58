// What the printing tests share: a clean window manager (UserTest), a scratch Windows
// directory whose WIN.INI names a PNG printer writing into the scratch folder, the viewer's
// module registered (for its PRTDLG dialog), the viewer's and the session's state back at
// their start values, and readers of the escape log and of the printed pages.
#pragma once

#include <string>
#include <vector>

#include "kernel/faults.h"
#include "kernel/kernel_fixture.h"
#include "kernel/loader.h"
#include "printer/printer.h"
#include "printer/printer_fixture.h"
#include "user/user_fixture.h"
#include "viewer/print.h"
#include "viewer/quilmet.h"

namespace win16::test {

class PrintTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        printer::install();
        printer::clear_escape_log();
        printer::clear_escape_faults();
        clear_faults();
        m_env.set("WINDIR", m_scratch.path());
        set_device("PNG Printer,PNG," + page_port(), "[PNG Printer]\ndpi=72\n");
        m_instance = register_module(win16_module, "/tmp/quilmet");
        reset_viewer_state();
    }
    void TearDown() override {
        printer::clear_escape_faults();
        clear_faults();
        unregister_module(m_instance);
        UserTest::TearDown();
    }

    // WIN.INI's [windows] device= entry, and any further sections.
    void set_device(const std::string& entry, const std::string& sections = "") {
        write_file(m_scratch / "WIN.INI", "[windows]\ndevice=" + entry + "\n" + sections);
    }
    std::string page_port() const { return m_scratch / "page.png"; }
    std::string page_file(int n) const { return m_scratch / ("page-" + std::to_string(n) + ".png"); }

    static std::vector<INT> escape_codes() {
        std::vector<INT> codes;
        for (const printer::EscapeRecord& r : printer::escape_log()) codes.push_back(r.code);
        return codes;
    }

    // Whether a quit message with this code waits in the queue (it is taken out).
    static bool quit_posted(WPARAM code) {
        MSG m;
        return PeekMessage(&m, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE) && m.wParam == code;
    }

    static void reset_viewer_state() {
        bError = bUserAbort = FALSE;
        hWndParent = hDlgPrint = HWND();
        lpfnAbortProc = lpfnPrintDlgProc = nullptr;
        achFileName[0] = '\0';
        hdibCurrent = hbiCurrent = HGLOBAL();
        hpalCurrent = HPALETTE();
        hbmCurrent = HBITMAP();
        fPalColors = FALSE;
        dwOffset = 0;
        bLegitDraw = FALSE;
        SetRectEmpty(&rcClip);
        bDIBToDevice = FALSE;
    }

    ScratchFolder m_scratch;
    Environment m_env;
    HINSTANCE m_instance;
};

}  // namespace win16::test
