// The printer session: the default printer from WIN.INI, the abort dialog over the disabled
// main window, the escapes of a job that completes, is cancelled or cannot start, and the
// abort procedure's message pump.  In-process on the headless host, with the PNG driver.
#include <gtest/gtest.h>

#include <filesystem>

#include "kernel/proc_instances.h"
#include "viewer/print_fixture.h"

namespace win16::test {
namespace {

using SessionTest = PrintTest;

// Paints the page's top-left corner: a drawing call, which lets the printing layer call
// the abort procedure.
void draw_something(HDC hdc) { fill(hdc, 0, 0, 10, 10, RGB(255, 0, 0)); }

TEST_F(SessionTest, PrinterEntryIsCutIntoDeviceDriverAndPort) {
    // The page setup is read from the section named by the device, so a printer whose
    // resolution is that section's was opened under the full device name.
    const std::string section = "[Colour Printer No 2]\ndpi=150\n";
    struct Case {
        std::string entry;
        INT dpi;  // 0: no device context
    } cases[] = {
        {"Colour Printer No 2,PNG," + page_port(), 150},
        {"Colour Printer No 2, PNG,  " + page_port(), 150},  // blanks after the commas skipped
        {"Colour Printer No 2,PNG " + page_port(), 150},     // a blank ends the driver too
        {"PNG Printer,PNG," + page_port(), 300},
        {"PNG Printer,PNG", 0},  // no port
        {"PNG Printer,PNG,", 0},
        {"PNG Printer", 0},
        {"", 0},
        {"PNG Printer,NOSUCHDRIVER," + page_port(), 0},  // the platform cannot open it
    };
    for (const Case& c : cases) {
        set_device(c.entry, section);
        HDC hdc = GetPrinterDC();
        EXPECT_EQ(hdc ? GetDeviceCaps(hdc, LOGPIXELSX) : 0, c.dpi) << c.entry;
        if (hdc) DeleteDC(hdc);
    }

    write_file(m_scratch / "WIN.INI", "[windows]\nload=\n");
    EXPECT_FALSE(GetPrinterDC()) << "no device entry";
}

TEST_F(SessionTest, CompletedJobPrintsThePageAndEndsTheViewer) {
    HWND hwnd = make_window();
    const size_t instances = live_proc_instances();
    HDC hdc = GetPrinterDC();
    ASSERT_TRUE(hdc);

    ASSERT_TRUE(InitPrinting(hdc, hwnd, m_instance, "Quilmet - pic.bmp"));
    HWND dlg = hDlgPrint;
    ASSERT_TRUE(IsWindow(dlg));
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(hWndParent, hwnd);
    char caption[40] = "";
    GetWindowText(dlg, caption, sizeof caption);
    EXPECT_STREQ(caption, "Quilmet - pic.bmp");
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    EXPECT_FALSE(bError);
    EXPECT_EQ(live_proc_instances(), instances + 2);

    // The dialog's Close is grayed and does nothing: only its button ends it.
    EXPECT_TRUE(GetMenuState(GetSystemMenu(dlg, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    SendMessage(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(IsWindow(dlg));
    EXPECT_FALSE(bUserAbort);

    draw_something(hdc);
    EXPECT_TRUE(AbortProc(hdc, 0));
    EXPECT_GT(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 0);
    TermPrinting(hdc);

    EXPECT_EQ(escape_codes(), (std::vector<INT>{SETABORTPROC, STARTDOC, NEWFRAME, ENDDOC}));
    EXPECT_EQ(printer::escape_log()[1].document, "Quilmet - pic.bmp");
    for (const printer::EscapeRecord& r : printer::escape_log()) EXPECT_GT(r.result, 0) << r.code;
    EXPECT_TRUE(IsWindowEnabled(hwnd));
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_FALSE(hDlgPrint);
    EXPECT_EQ(live_proc_instances(), instances);
    EXPECT_EQ(bad_proc_instance_frees(), 0u);
    EXPECT_TRUE(quit_posted(0));
    DeleteDC(hdc);

    Image page = read_png(page_file(1));
    ASSERT_GT(page.width, 20);
    EXPECT_EQ(page.at(5, 5), RGB(255, 0, 0));
    EXPECT_EQ(page.at(15, 15), RGB(255, 255, 255));
}

TEST_F(SessionTest, CancelDuringTheJobAbortsItAtOnce) {
    // Each way a user leaves the dialog: the button, Enter (the default button), Esc.
    enum class Way { Click, Enter, Escape };
    for (Way way : {Way::Click, Way::Enter, Way::Escape}) {
        SCOPED_TRACE(static_cast<int>(way));
        printer::clear_escape_log();
        std::filesystem::remove(page_file(1));
        HWND hwnd = make_window();
        HDC hdc = GetPrinterDC();
        ASSERT_TRUE(hdc);
        ASSERT_TRUE(InitPrinting(hdc, hwnd, m_instance, "job"));
        HWND dlg = hDlgPrint;
        pump();  // the dialog shows and takes the focus

        if (way == Way::Click) {
            RECT r;
            GetWindowRect(GetDlgItem(dlg, IDCANCEL), &r);
            click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        } else {
            const WORD vk = way == Way::Enter ? VK_RETURN : VK_ESCAPE;
            push_key(host::InputKind::KeyDown, vk);
            push_key(host::InputKind::KeyUp, vk);
        }
        // The first drawing call of the page calls the abort procedure, which sees the input.
        draw_something(hdc);
        EXPECT_TRUE(bUserAbort);
        EXPECT_FALSE(IsWindow(dlg));
        EXPECT_FALSE(hDlgPrint);
        EXPECT_TRUE(IsWindowEnabled(hwnd));
        EXPECT_FALSE(AbortProc(hdc, 0));

        EXPECT_LT(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 0);
        TermPrinting(hdc);
        EXPECT_EQ(escape_codes(), (std::vector<INT>{SETABORTPROC, STARTDOC, NEWFRAME, ENDDOC, ABORTDOC}));
        EXPECT_TRUE(quit_posted(0));
        EXPECT_TRUE(IsWindowEnabled(hwnd));
        DeleteDC(hdc);
        EXPECT_FALSE(std::filesystem::exists(page_file(1)));
        DestroyWindow(hwnd);
    }
}

TEST_F(SessionTest, JobThatCannotStartSendsNoEndDoc) {
    struct Case {
        INT failing;  // the escape that fails
        bool cancel;
        std::vector<INT> codes;
    } cases[] = {
        {STARTDOC, false, {SETABORTPROC, STARTDOC, NEWFRAME}},
        {SETABORTPROC, false, {SETABORTPROC, NEWFRAME}},  // STARTDOC is not even tried
        {STARTDOC, true, {SETABORTPROC, STARTDOC, NEWFRAME, ABORTDOC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        printer::clear_escape_log();
        HWND hwnd = make_window();
        HDC hdc = GetPrinterDC();
        ASSERT_TRUE(hdc);
        printer::fail_next_escape(c.failing, SP_ERROR);

        ASSERT_TRUE(InitPrinting(hdc, hwnd, m_instance, "job"));
        EXPECT_TRUE(bError);
        HWND dlg = hDlgPrint;
        EXPECT_TRUE(IsWindow(dlg)) << "the dialog stays up";
        EXPECT_FALSE(IsWindowEnabled(hwnd));
        if (c.cancel) SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);

        Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
        TermPrinting(hdc);
        EXPECT_EQ(escape_codes(), c.codes);
        EXPECT_FALSE(IsWindow(dlg));
        EXPECT_TRUE(IsWindowEnabled(hwnd));
        EXPECT_TRUE(quit_posted(0));
        DeleteDC(hdc);
        DestroyWindow(hwnd);
    }
}

TEST_F(SessionTest, NoDialogMeansNoSessionAndNothingLeftBehind) {
    // A module without the PRTDLG resource: the dialog cannot be made.
    static const ModuleDefinition bare{"BARE", "no dialogs", 1024, 4096, {}, {}};
    HINSTANCE other = register_module(bare, "/tmp/bare");
    HWND hwnd = make_window();
    HDC hdc = GetPrinterDC();
    ASSERT_TRUE(hdc);
    const size_t instances = live_proc_instances();

    EXPECT_FALSE(InitPrinting(hdc, hwnd, other, "job"));
    EXPECT_FALSE(hDlgPrint);
    EXPECT_TRUE(IsWindowEnabled(hwnd));
    EXPECT_TRUE(escape_codes().empty());
    EXPECT_EQ(live_proc_instances(), instances);
    EXPECT_FALSE(quit_posted(0));
    DeleteDC(hdc);
    unregister_module(other);
}

TEST_F(SessionTest, AbortProcDispatchesWithoutWaitingAndStopsAtACancel) {
    HWND hwnd = make_window();
    pump();
    HDC hdc = GetPrinterDC();
    ASSERT_TRUE(hdc);
    ASSERT_TRUE(InitPrinting(hdc, hwnd, m_instance, "job"));
    pump();
    clear();

    // Everything queued is dispatched, the main window's paint included; an empty queue
    // returns at once.
    PostMessage(hwnd, WM_USER, 1, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
    EXPECT_TRUE(AbortProc(hdc, 0));
    EXPECT_EQ(got(hwnd, WM_USER).size(), 1u);
    EXPECT_EQ(got(hwnd, WM_PAINT).size(), 1u);
    EXPECT_TRUE(AbortProc(hdc, 0));

    // Esc for the dialog goes to the dialog manager and cancels; what comes after it stays
    // queued.
    clear();
    HWND button = GetDlgItem(hDlgPrint, IDCANCEL);
    PostMessage(hwnd, WM_USER, 2, 0);
    PostMessage(button, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessage(hwnd, WM_USER, 3, 0);
    EXPECT_FALSE(AbortProc(hdc, 0));
    ASSERT_EQ(got(hwnd, WM_USER).size(), 1u);
    EXPECT_EQ(got(hwnd, WM_USER)[0].wParam, 2u);
    EXPECT_TRUE(got(button, WM_KEYDOWN).empty()) << "the dialog manager consumed the key";
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, hwnd, WM_USER, WM_USER, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 3u);

    TermPrinting(hdc);
    DeleteDC(hdc);
}

}  // namespace
}  // namespace win16::test
