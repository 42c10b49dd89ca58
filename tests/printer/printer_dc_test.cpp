// Printer DCs without output: opening drivers by name, the page setup from the profile, the
// capabilities, the query escapes, the escape log and the order rules of a job.
#include "printer/printer_fixture.h"

namespace win16::test {
namespace {

using printer::escape_log;

// The driver name matches whole and in any case: "pdf" opens, "PDFX" does not. PDF and PNG are
// refused without a port, since the port names their output file, while CUPS opens with an empty
// or null one.
TEST_F(PrinterTest, OpensOnlyTheBuiltInDriversByName) {
    struct Case {
        const char* driver;
        const char* port;
        bool opens;
    };
    const Case cases[] = {
        {"PDF", "a.pdf", true}, {"pdf", "a.pdf", true},    {"Ps", "a.ps", true},      {"png", "a.png", true},
        {"CUPS", "", true},     {"CUPS", nullptr, true},   {"HPPCL", "LPT1:", false}, {"PDFX", "a.pdf", false},
        {"", "a.pdf", false},   {nullptr, "a.pdf", false}, {"PDF", "", false},        {"PNG", nullptr, false},
    };
    for (const Case& c : cases) {
        HDC hdc = CreateDC(c.driver, "Some Printer", c.port, nullptr);
        EXPECT_EQ(bool(hdc), c.opens) << (c.driver ? c.driver : "(null)") << " " << (c.port ? c.port : "(null)");
        // The rows that must not open give a null handle, so only a real DC is deleted.
        if (hdc) {
            EXPECT_TRUE(DeleteDC(hdc));
        }
    }
    // An information context needs no port.
    HDC ic = CreateIC("PDF", "Some Printer", nullptr, nullptr);
    ASSERT_TRUE(ic);
    // With no size set here, the page is Letter at 300 dpi: 8.5 inches x 300 = 2550 pixels across.
    EXPECT_EQ(GetDeviceCaps(ic, HORZRES), 2550);
    DeleteDC(ic);
}

// Each row opens the same printer, "Office", under a different WIN.INI and checks that pixels,
// millimetres and dpi agree. A value that is refused costs only itself: the DC still opens, on the
// default for that key.
TEST_F(PrinterTest, PageSetupComesFromTheDeviceSection) {
    struct Case {
        const char* section;
        INT horz_res, vert_res, horz_mm, vert_mm, dpi;
        const char* said = "";  // on standard error, the first time only
    };
    // Sizes are rounded to the nearest whole unit. A4 at 150 dpi is 210 / 25.4 x 150 = 1240.2, so
    // 1240 pixels, and 297 / 25.4 x 150 = 1753.9, so 1754. Letter is 215.9 x 279.4 mm, given as
    // 216 x 279. The dpi rows try both sides of the lower limit, 72 and 71, and "+150" shows that
    // a sign is refused even when the number is in range.
    const Case cases[] = {
        {"", 2550, 3300, 216, 279, 300},                               // Letter at 300 dpi
        {"[Office]\ndpi=150\npaper=a4\n", 1240, 1754, 210, 297, 150},  // A4, any case
        {"[Office]\ndpi=600\npaper=Legal\n", 5100, 8400, 216, 356, 600},
        {"[Office]\ndpi=72\n", 612, 792, 216, 279, 72},
        {"[Office]\ndpi=5000\npaper=Tabloid\n", 2550, 3300, 216, 279, 300,  // out of range, unknown
         "win16: dpi=\"5000\" in WIN.INI section [Office] is not a whole number 72 to 600; using 300\n"
         "win16: paper=\"Tabloid\" in WIN.INI section [Office] is not Letter, A4 or Legal; using the default paper\n"},
        {"[Office]\ndpi=71\n", 2550, 3300, 216, 279, 300,
         "win16: dpi=\"71\" in WIN.INI section [Office] is not a whole number 72 to 600; using 300\n"},
        {"[Office]\ndpi=many\npaper=B5\n", 2550, 3300, 216, 279, 300,
         "win16: dpi=\"many\" in WIN.INI section [Office] is not a whole number 72 to 600; using 300\n"
         "win16: paper=\"B5\" in WIN.INI section [Office] is not Letter, A4 or Legal; using the default paper\n"},
        {"[Office]\ndpi=+150\n", 2550, 3300, 216, 279, 300,
         "win16: dpi=\"+150\" in WIN.INI section [Office] is not a whole number 72 to 600; using 300\n"},
        {"[Other]\ndpi=100\n", 2550, 3300, 216, 279, 300},  // another printer's section
    };
    for (const Case& c : cases) {
        set_win_ini(c.section);
        // The same printer is opened twice with the same settings. The first open must print
        // exactly the row's text, and the second must print nothing, because a complaint is not
        // repeated for each DC. Rows without a text expect silence both times.
        for (const char* said : {c.said, ""}) {
            testing::internal::CaptureStderr();
            HDC again = CreateDC("PNG", "Office", path("p.png").c_str(), nullptr);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), said) << c.section;
            DeleteDC(again);
        }
        HDC hdc = CreateDC("PNG", "Office", path("p.png").c_str(), nullptr);
        ASSERT_TRUE(hdc) << c.section;
        EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), c.horz_res) << c.section;
        EXPECT_EQ(GetDeviceCaps(hdc, VERTRES), c.vert_res) << c.section;
        EXPECT_EQ(GetDeviceCaps(hdc, HORZSIZE), c.horz_mm) << c.section;
        EXPECT_EQ(GetDeviceCaps(hdc, VERTSIZE), c.vert_mm) << c.section;
        EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSX), c.dpi) << c.section;
        EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSY), c.dpi) << c.section;
        // The offset starts at 1, 1 so that the zeros checked below prove the escape wrote its
        // answer.
        POINT size{}, offset{1, 1};
        // The physical page equals HORZRES by VERTRES and the offset is zero: the whole sheet can
        // be drawn on, with no unprintable margin.
        EXPECT_EQ(Escape(hdc, GETPHYSPAGESIZE, 0, nullptr, &size), 1);
        EXPECT_EQ(Escape(hdc, GETPRINTINGOFFSET, 0, nullptr, &offset), 1);
        EXPECT_EQ(size.x, c.horz_res);
        EXPECT_EQ(size.y, c.vert_res);
        EXPECT_EQ(offset.x, 0);
        EXPECT_EQ(offset.y, 0);
        DeleteDC(hdc);
    }
}

// Without a paper= key the file drivers take the system's paper, as the papersize file
// names it: its first word that is not a comment, any case; Letter for a paper of another
// size, an empty file or no file.  A paper= key wins over it.
TEST_F(PrinterTest, DefaultPaperFollowsTheSystemPapersize) {
    // In the last row the key names a paper that is not known. The result is A4, from the
    // papersize file, and not Letter, so an unknown name counts as no key at all.
    struct Case {
        const char* papersize;  // null: no file
        const char* section;
        INT horz_mm, vert_mm;
    } cases[] = {
        {"a4\n", "", 210, 297},
        {"# the paper of this site\n\n  A4  \n", "", 210, 297},
        {"legal", "", 216, 356},
        {"letter\n", "", 216, 279},
        {"a5\n", "", 216, 279},
        {"", "", 216, 279},
        {nullptr, "", 216, 279},
        {"a4\n", "[Office]\npaper=Letter\n", 216, 279},
        {"a4\n", "[Office]\npaper=Tabloid\n", 210, 297},
    };
    // This points the lookup at a file in the test's own folder, so the results do not depend on
    // the paper set on the machine running the test.
    m_env.set("PAPERCONF", path("papersize"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.papersize ? c.papersize : "(no file)");
        // The file of the row before must go, or the row with no file would read it. Removing a
        // file that does not exist, as on the first pass, is not an error.
        std::filesystem::remove(path("papersize"));
        if (c.papersize) write_file(path("papersize"), c.papersize);
        set_win_ini(c.section);
        // CUPS is left out because without a paper= key it takes its queue's default media
        // instead.
        for (const char* driver : {"PDF", "PS", "PNG"}) {
            HDC hdc = CreateDC(driver, "Office", path("p.out").c_str(), nullptr);
            ASSERT_TRUE(hdc) << driver;
            EXPECT_EQ(GetDeviceCaps(hdc, HORZSIZE), c.horz_mm) << driver;
            EXPECT_EQ(GetDeviceCaps(hdc, VERTSIZE), c.vert_mm) << driver;
            DeleteDC(hdc);
        }
    }
}

TEST_F(PrinterTest, AnswersAsATrueColourRasterPrinter) {
    HDC hdc = CreateDC("PDF", "P", path("a.pdf").c_str(), nullptr);
    ASSERT_TRUE(hdc);
    EXPECT_EQ(GetDeviceCaps(hdc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(hdc, BITSPIXEL), 24);
    EXPECT_EQ(GetDeviceCaps(hdc, PLANES), 1);
    // The capabilities have to agree with each other: 24 bits in one plane needs no palette, so
    // RC_PALETTE is clear and SIZEPALETTE is 0. RC_BANDING is clear because pages are not handed
    // out in bands, which matches NEXTBAND being unsupported in the next test.
    INT caps = GetDeviceCaps(hdc, RASTERCAPS);
    for (INT bit : {RC_BITBLT, RC_STRETCHDIB, RC_DI_BITMAP, RC_STRETCHBLT, RC_BITMAP64, RC_DIBTODEV})
        EXPECT_TRUE(caps & bit) << std::hex << bit;
    EXPECT_FALSE(caps & RC_PALETTE);
    EXPECT_FALSE(caps & RC_BANDING);
    EXPECT_EQ(GetDeviceCaps(hdc, SIZEPALETTE), 0);
    DeleteDC(hdc);
}

TEST_F(PrinterTest, QueryEscSupportNamesTheSupportedEscapes) {
    HDC hdc = CreateDC("PS", "P", path("a.ps").c_str(), nullptr);
    ASSERT_TRUE(hdc);
    // The code being asked about travels as an INT in the input buffer, and the count gives its
    // size. The answer is 1 or 0, so an unsupported code is a plain no and not an SP_ERROR.
    const std::pair<INT, INT> cases[] = {
        {NEWFRAME, 1},
        {ABORTDOC, 1},
        {QUERYESCSUPPORT, 1},
        {SETABORTPROC, 1},
        {STARTDOC, 1},
        {ENDDOC, 1},
        {GETPHYSPAGESIZE, 1},
        {GETPRINTINGOFFSET, 1},
        {SET_BOUNDS, 1},
        {NEXTBAND, 0},
        {7, 0},
        {-1, 0},
    };
    for (auto [code, supported] : cases)
        EXPECT_EQ(Escape(hdc, QUERYESCSUPPORT, sizeof(INT), reinterpret_cast<LPCSTR>(&code), nullptr), supported)
            << code;
    EXPECT_EQ(Escape(hdc, QUERYESCSUPPORT, 1, "x", nullptr), 0);  // too short to hold a code
    EXPECT_EQ(Escape(hdc, 4242, 0, nullptr, nullptr), 0);         // unknown escapes are unsupported
    DeleteDC(hdc);
}

TEST_F(PrinterTest, LogsEscapesWithBoundsAndDocumentName) {
    HDC hdc = CreateDC("PNG", "P", path("log.png").c_str(), nullptr);
    ASSERT_TRUE(hdc);
    RECT bounds{150, 300, 2400, 1800};
    EXPECT_EQ(Escape(hdc, SET_BOUNDS, sizeof bounds, reinterpret_cast<LPCSTR>(&bounds), nullptr), 1);
    // Four bytes cannot hold a RECT, so the call fails. It is still logged, as entry 1 below.
    EXPECT_EQ(Escape(hdc, SET_BOUNDS, 4, reinterpret_cast<LPCSTR>(&bounds), nullptr), SP_ERROR);
    // The length counts, not a terminator.
    EXPECT_EQ(Escape(hdc, STARTDOC, 5, "Photo - a.bmp", nullptr), 1);
    EXPECT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 1);
    EXPECT_EQ(Escape(hdc, ENDDOC, 0, nullptr, nullptr), 1);
    DeleteDC(hdc);

    auto log = escape_log();
    // Five calls to Escape, five entries, in call order and with the failed one included. The
    // exact count also needs the log to hold nothing from before this test.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].code, SET_BOUNDS);
    EXPECT_EQ(log[0].result, 1);
    EXPECT_EQ(log[0].bounds.left, 150);
    EXPECT_EQ(log[0].bounds.top, 300);
    EXPECT_EQ(log[0].bounds.right, 2400);
    EXPECT_EQ(log[0].bounds.bottom, 1800);
    EXPECT_EQ(log[1].result, SP_ERROR);
    EXPECT_EQ(log[2].code, STARTDOC);
    // The count of 5 passed to STARTDOC cuts "Photo - a.bmp" to "Photo".
    EXPECT_EQ(log[2].document, "Photo");
    EXPECT_EQ(log[3].code, NEWFRAME);
    EXPECT_EQ(log[4].code, ENDDOC);
    EXPECT_TRUE(log[4].failure.empty());
}

TEST_F(PrinterTest, JobEscapesOutOfOrderFail) {
    HDC hdc = CreateDC("PDF", "P", path("order.pdf").c_str(), nullptr);
    ASSERT_TRUE(hdc);
    // Before STARTDOC there is no job, so a page, an end and even an abort are refused.
    EXPECT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), SP_ERROR);
    EXPECT_EQ(Escape(hdc, ENDDOC, 0, nullptr, nullptr), SP_ERROR);
    EXPECT_EQ(Escape(hdc, ABORTDOC, 0, nullptr, nullptr), SP_ERROR);
    EXPECT_EQ(start_doc(hdc, "one"), 1);
    // One DC holds one job at a time, so a second STARTDOC fails while the first is open. The
    // ENDDOC below fails too, for want of a page, but it still closes the job, which is why
    // "three" can start.
    EXPECT_EQ(start_doc(hdc, "two"), SP_ERROR);
    // A job without a page writes nothing.
    EXPECT_EQ(Escape(hdc, ENDDOC, 0, nullptr, nullptr), SP_ERROR);
    EXPECT_FALSE(std::filesystem::exists(path("order.pdf")));
    EXPECT_EQ(files_starting("order"), std::vector<std::string>{});
    // The DC can start a new job afterwards.
    EXPECT_EQ(start_doc(hdc, "three"), 1);
    EXPECT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 1);
    EXPECT_EQ(Escape(hdc, ENDDOC, 0, nullptr, nullptr), 1);
    EXPECT_TRUE(std::filesystem::exists(path("order.pdf")));
    DeleteDC(hdc);
}

// Opening the DC does not look at the output folder, so CreateDC succeeds and the fault first
// shows at STARTDOC. That leaves no job open, and NEWFRAME then fails as it would on a fresh DC.
TEST_F(PrinterTest, StartDocFailsWhenTheOutputFolderIsMissing) {
    HDC hdc = CreateDC("PDF", "P", path("no/such/folder/x.pdf").c_str(), nullptr);
    ASSERT_TRUE(hdc);
    EXPECT_EQ(start_doc(hdc, "doc"), SP_ERROR);
    EXPECT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), SP_ERROR);
    DeleteDC(hdc);
}

// A job that fails is reported once, with the document, the printer and the reason, however
// many escapes fail after it; the escapes that follow a failure are not failures of their own.
TEST_F(PrinterTest, AFailedJobIsReportedOnceWithItsReason) {
    // A folder with the output file's name makes creating that file fail with the system's own
    // error text.
    std::filesystem::create_directory(path("folder.pdf"));
    struct Case {
        const char* what;
        const char* port;
        INT fault;           // an escape made to fail, or 0
        bool page;           // whether a page is ejected before ENDDOC
        const char* reason;  // what the report ends with
    };
    const Case cases[] = {
        {"missing folder", "no/such/folder/x.pdf", 0, true, "failed: the output folder does not exist"},
        {"port is a folder", "folder.pdf", 0, true, "failed: cannot create the output file: Is a directory"},
        {"no page", "empty.pdf", 0, false, "failed: the job has no pages"},
        {"page fault", "fault.pdf", NEWFRAME, true, "failed: the printer failed (injected fault)"},
        {"start fault", "fault.pdf", STARTDOC, true, "failed: the printer failed (injected fault)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new collector for each row, made before the job starts, keeps the count of one below
        // to this row's job.
        FailureReports reports;
        HDC hdc = CreateDC("PDF", "Office PDF", path(c.port).c_str(), nullptr);
        ASSERT_TRUE(hdc);
        if (c.fault) printer::fail_next_escape(c.fault, SP_ERROR);
        // The result is not checked because the rows fail at different points: some here, others
        // at the page or at ENDDOC. By ENDDOC each must have failed.
        start_doc(hdc, "Report");
        if (c.page) Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
        EXPECT_LT(Escape(hdc, ENDDOC, 0, nullptr, nullptr), 0);
        // This abort comes after the failure, and the DC is deleted before the reports are
        // counted, so a second report from either step would be caught.
        Escape(hdc, ABORTDOC, 0, nullptr, nullptr);
        DeleteDC(hdc);
        ASSERT_EQ(reports.lines.size(), 1u);
        const std::string& line = reports.lines[0];
        EXPECT_EQ(line.rfind("printing \"Report\" on Office PDF (" + path(c.port) + ") failed: ", 0), 0u) << line;
        EXPECT_TRUE(line.ends_with(c.reason)) << line;
    }
}

// An information context can be asked about the device but cannot print. QUERYESCSUPPORT still
// answers 1 for STARTDOC, since it tells what the driver supports and not what this DC may do. The
// port given here must not lead to a file.
TEST_F(PrinterTest, InformationContextRefusesJobEscapes) {
    HDC ic = CreateIC("PNG", "P", path("ic.png").c_str(), nullptr);
    ASSERT_TRUE(ic);
    EXPECT_EQ(GetDeviceCaps(ic, TECHNOLOGY), DT_RASPRINTER);
    for (INT code : {SETABORTPROC, STARTDOC, NEWFRAME, ENDDOC, ABORTDOC})
        EXPECT_EQ(Escape(ic, code, 0, nullptr, nullptr), SP_ERROR) << code;
    INT code = STARTDOC;
    EXPECT_EQ(Escape(ic, QUERYESCSUPPORT, sizeof code, reinterpret_cast<LPCSTR>(&code), nullptr), 1);
    DeleteDC(ic);
    EXPECT_EQ(files_starting("ic"), std::vector<std::string>{});
}

TEST_F(PrinterTest, InjectedEscapeFaultFiresOnce) {
    HDC hdc = CreateDC("PNG", "P", path("fault.png").c_str(), nullptr);
    ASSERT_TRUE(hdc);
    // The injected result comes back unchanged, here SP_OUTOFDISK. It is used up by that one call,
    // so the second start_doc succeeds without any reset.
    printer::fail_next_escape(STARTDOC, SP_OUTOFDISK);
    EXPECT_EQ(start_doc(hdc, "doc"), SP_OUTOFDISK);
    EXPECT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), SP_ERROR);  // no job was started
    EXPECT_EQ(start_doc(hdc, "doc"), 1);
    printer::fail_next_escape(NEWFRAME, SP_ERROR);
    EXPECT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), SP_ERROR);
    EXPECT_EQ(Escape(hdc, ENDDOC, 0, nullptr, nullptr), SP_ERROR);  // the job is gone
    // ABORTDOC succeeds after a page has failed, even though ENDDOC was refused, so a program can
    // always answer a failed page with an abort. On a DC that never started a job it returns
    // SP_ERROR.
    EXPECT_EQ(Escape(hdc, ABORTDOC, 0, nullptr, nullptr), 1);
    DeleteDC(hdc);
    EXPECT_EQ(files_starting("fault"), std::vector<std::string>{});
}

}  // namespace
}  // namespace win16::test
