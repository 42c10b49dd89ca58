// How controls look, read back from the screen under the test driver: check marks, the
// default button's outline and the pressed state, grey text of a disabled label, the edit's
// selection shown only with the focus, the list box's highlight and its scroll bar coming
// and going with the items; and a screenshot of an About-like dialog to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "kernel/loader.h"
#include "user/driver_fixture.h"
#include "win16/windows.h"

namespace {

using namespace win16;

enum : WORD { kCheck = 10, kRadio = 11, kDisabled = 12, kEnabled = 13, kEdit = 15, kList = 16 };

const DialogItemTemplate kItems[] = {
    {"BUTTON", "&Check me", kCheck, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 8, 8, 70, 12},
    {"BUTTON", "&Radio", kRadio, WS_VISIBLE | BS_AUTORADIOBUTTON, 8, 22, 70, 12},
    {"STATIC", "Disabled label", kDisabled, WS_VISIBLE | WS_DISABLED | SS_LEFT, 8, 36, 80, 8},
    {"STATIC", "Enabled label", kEnabled, WS_VISIBLE | SS_LEFT, 8, 46, 80, 8},
    {"BUTTON", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 100, 8, 40, 14},
    {"BUTTON", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 100, 26, 40, 14},
    {"EDIT", "abcdef", kEdit, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 100, 46, 50, 12},
    {"LISTBOX", "", kList, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL, 8, 60, 80, 30},
};
const DialogTemplate kLook{
    WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 10, 10, 160, 100, "Look", "Helv", 8, kItems};

// The About box of the viewer, in shape.
const DialogItemTemplate kAboutItems[] = {
    {"STATIC", "Windows 3.1", static_cast<WORD>(-1), WS_VISIBLE | SS_CENTER, 28, 5, 116, 8},
    {"STATIC", "Quilmet Application", static_cast<WORD>(-1), WS_VISIBLE | SS_CENTER, 28, 14, 116, 8},
    {"BUTTON", "Ok", IDOK, WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 53, 59, 32, 14},
    {"STATIC", "", 20, WS_VISIBLE | SS_ICON, 2, 5, 18, 20},
};
const DialogTemplate kAbout{WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                            31,
                            51,
                            146,
                            77,
                            "Quilmet",
                            "Helv",
                            8,
                            kAboutItems};

const ModuleResource kResources[] = {{RT_DIALOG, "LOOK", &kLook}, {RT_DIALOG, "ABOUT", &kAbout}};
const ModuleDefinition kModule{"LOOKTEST", "control look tests", 4096, 8192, {}, kResources};


BOOL look_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        if (HWND icon = GetDlgItem(dlg, 20))
            SendMessage(icon, STM_SETICON, LoadIcon(HINSTANCE(), IDI_APPLICATION).value, 0);
        return TRUE;
    }
    if (msg == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
        DestroyWindow(dlg);
        PostQuitMessage(0);
        return TRUE;
    }
    return FALSE;
}

class ControlLook : public test::DriverDialogTest {
protected:
    void open(const char* name) { DriverDialogTest::open(kModule, "/tmp/looktest", name, look_proc); }

    HWND item(INT id) { return GetDlgItem(m_dlg, id); }
    // A control's client pixel, on the screen.
    COLORREF at(INT id, INT x, INT y) {
        POINT p{x, y};
        ClientToScreen(item(id), &p);
        return m_driver.pixel(p.x, p.y);
    }
    RECT client(INT id) {
        RECT r;
        GetClientRect(item(id), &r);
        return r;
    }
    // How many pixels of a client rectangle have the colour.
    int count(INT id, COLORREF colour, RECT r) {
        int n = 0;
        for (INT y = r.top; y < r.bottom; ++y)
            for (INT x = r.left; x < r.right; ++x) n += at(id, x, y) == colour;
        return n;
    }
    int count(INT id, COLORREF colour) { return count(id, colour, client(id)); }
    void click_item(INT id) {
        RECT r;
        GetWindowRect(item(id), &r);
        m_driver.click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    static constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255), kFace = RGB(192, 192, 192),
                              kShadow = RGB(128, 128, 128), kGreyText = RGB(128, 128, 128), kNavy = RGB(0, 0, 128);
};

TEST_F(ControlLook, CheckBoxShowsAnXOnlyWhenChecked) {
    open("LOOK");
    const INT top = static_cast<INT>((client(kCheck).bottom - 13) / 2);
    EXPECT_EQ(at(kCheck, 0, top), kBlack);      // the box's outline
    EXPECT_EQ(at(kCheck, 6, top + 6), kWhite);  // its empty middle
    click_item(kCheck);
    ASSERT_EQ(IsDlgButtonChecked(m_dlg, kCheck), 1u);
    EXPECT_EQ(at(kCheck, 6, top + 6), kBlack);  // where the diagonals cross
    EXPECT_EQ(at(kCheck, 1, top + 1), kBlack);  // a corner of the X
    EXPECT_EQ(at(kCheck, 11, top + 1), kBlack);
    EXPECT_EQ(at(kCheck, 3, top + 1), kWhite);  // beside it
    CheckDlgButton(m_dlg, kCheck, 0);
    m_driver.run_until_idle();
    EXPECT_EQ(at(kCheck, 6, top + 6), kWhite);

    const INT rtop = static_cast<INT>((client(kRadio).bottom - 12) / 2);
    EXPECT_EQ(at(kRadio, 5, rtop + 5), kWhite);
    click_item(kRadio);
    EXPECT_EQ(at(kRadio, 5, rtop + 5), kBlack);  // the dot
    EXPECT_EQ(at(kRadio, 0, rtop + 5), kBlack);  // the circle's left edge
    EXPECT_EQ(at(kRadio, 0, rtop), kWhite);      // outside the circle: the dialog's white
}

TEST_F(ControlLook, DefaultButtonHasATwoPixelOutlineAndMovesWithTheFocus) {
    open("LOOK");
    const RECT ok = client(IDOK), cancel = client(IDCANCEL);
    const INT mid = static_cast<INT>(ok.bottom / 2);
    struct Case {
        INT id;
        INT x, y;
        COLORREF want;
    } kDefault[] = {
        {IDOK, 0, 0, kWhite},  // the cut corner
        {IDOK, 1, 0, kBlack},
        {IDOK, 0, 1, kBlack},  // the outline
        {IDOK, 1, 1, kBlack},  // its second ring on the default button
        {IDOK, 2, 2, kWhite},  // the highlight
        {IDOK, 3, 3, kFace},
        {IDOK, static_cast<INT>(ok.right - 3), mid, kShadow},
        {IDOK, static_cast<INT>(ok.right - 4), mid, kShadow},
        {IDCANCEL, 1, 1, kWhite},  // one ring: the highlight starts inside it
        {IDCANCEL, 2, 2, kFace},
        {IDCANCEL, static_cast<INT>(cancel.right - 2), mid, kShadow},
    };
    EXPECT_EQ(GetWindowLong(item(IDOK), GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);
    for (const Case& c : kDefault) EXPECT_EQ(at(c.id, c.x, c.y), c.want) << c.id << " " << c.x << "," << c.y;

    // The focus on Cancel makes it the default one for now.
    for (int i = 0; i < 8 && GetFocus() != item(IDCANCEL); ++i) m_driver.key(VK_TAB);
    ASSERT_EQ(GetFocus(), item(IDCANCEL));
    EXPECT_EQ(at(IDCANCEL, 1, 1), kBlack);
    EXPECT_EQ(at(IDOK, 1, 1), kWhite);

    // Held down: a shadow line top-left instead of the highlight.
    RECT r;
    GetWindowRect(item(IDCANCEL), &r);
    m_driver.press((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_EQ(at(IDCANCEL, 2, 2), kShadow);
    EXPECT_EQ(at(IDCANCEL, 3, 3), kFace);
    m_driver.move_to(r.right + 40, r.bottom + 40);  // released outside: no click
    m_driver.release(r.right + 40, r.bottom + 40);
    EXPECT_EQ(at(IDCANCEL, 2, 2), kWhite);
    EXPECT_TRUE(IsWindow(m_dlg));
}

TEST_F(ControlLook, DisabledLabelIsGreyUntilEnabled) {
    open("LOOK");
    EXPECT_EQ(count(kDisabled, kBlack), 0);
    EXPECT_GT(count(kDisabled, kGreyText), 10);
    EXPECT_GT(count(kEnabled, kBlack), 10);
    EXPECT_EQ(count(kEnabled, kGreyText), 0);
    EnableWindow(item(kDisabled), TRUE);
    m_driver.run_until_idle();
    EXPECT_GT(count(kDisabled, kBlack), 10);
    EXPECT_EQ(count(kDisabled, kGreyText), 0);
}

TEST_F(ControlLook, EditShowsItsSelectionAndCaretOnlyWithTheFocus) {
    open("LOOK");
    EXPECT_EQ(count(kEdit, kNavy), 0);
    click_item(kEdit);
    ASSERT_EQ(GetFocus(), item(kEdit));
    SendMessage(item(kEdit), EM_SETSEL, 0, MAKELPARAM(0, 3));
    m_driver.run_until_idle();
    EXPECT_GT(count(kEdit, kNavy), 20);
    // The caret: a black column at the end of the selection, on the line of text.
    SendMessage(item(kEdit), EM_SETSEL, 0, MAKELPARAM(0, 0));
    m_driver.run_until_idle();
    EXPECT_EQ(count(kEdit, kNavy), 0);
    const RECT c = client(kEdit);
    const INT mid = static_cast<INT>(c.bottom / 2);
    EXPECT_EQ(at(kEdit, 2, mid), kBlack);
    SendMessage(item(kEdit), EM_SETSEL, 0, MAKELPARAM(0, 6));
    m_driver.key(VK_TAB);
    ASSERT_NE(GetFocus(), item(kEdit));
    EXPECT_EQ(count(kEdit, kNavy), 0);     // hidden without the focus
    EXPECT_EQ(at(kEdit, 2, mid), kWhite);  // and no caret
}

TEST_F(ControlLook, ListHighlightsItsSelectionAndShowsTheScrollBarOnlyWhenNeeded) {
    open("LOOK");
    HWND list = item(kList);
    for (const char* s : {"alpha", "beta"}) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessage(list, LB_SETCURSEL, 1, 0);
    m_driver.run_until_idle();
    const INT h = static_cast<INT>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    const RECT c = client(kList);
    EXPECT_EQ(count(kList, kNavy, RECT{0, 0, c.right, h}), 0);
    EXPECT_GT(count(kList, kNavy, RECT{0, h, c.right, static_cast<INT>(2 * h)}), c.right);
    EXPECT_FALSE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);  // two rows fit

    auto fill = [&] {
        for (const char* s : {"c", "d", "e", "f", "g", "h"})
            SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    };
    fill();
    EXPECT_TRUE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    EXPECT_FALSE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
    fill();  // the bar comes back: hiding it did not make the list forget it has one
    EXPECT_TRUE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
}

TEST_F(ControlLook, DialogFontIsTheControlsFont) {
    open("LOOK");
    HFONT font(static_cast<uint16_t>(SendMessage(m_dlg, WM_GETFONT, 0, 0)));
    ASSERT_TRUE(font);
    LOGFONT lf{};
    ASSERT_EQ(GetObject(HGDIOBJ(font.value), sizeof lf, &lf), static_cast<INT>(sizeof lf));
    EXPECT_STREQ(lf.lfFaceName, "Helv");
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    for (INT id : {INT(kCheck), INT(kEdit), INT(kList), INT(IDOK)})
        EXPECT_EQ(SendMessage(item(id), WM_GETFONT, 0, 0), font.value) << id;
}

TEST_F(ControlLook, AboutBoxScreenshot) {
    open("ABOUT");
    RECT r;
    GetWindowRect(m_dlg, &r);
    // The icon is drawn (not the dialog's white) and the Ok button has its face.
    EXPECT_GT(count(20, kBlack, RECT{0, 0, 32, 32}), 32);  // the icon's outline
    EXPECT_EQ(at(IDOK, 3, 3), kFace);
    EXPECT_TRUE(m_driver.save_screenshot(WIN16_BINARY_DIR "/about_dialog.png"));
}

// An icon static is as large as an icon, whatever its template says (the About box's is 18 x
// 20 dialog units, a message box's 0 x 0), and shows each standard icon: the red STOP
// octagon, and the white balloons with their shadow and a green "?" or "!" or a blue "i".
TEST_F(ControlLook, IconStaticsShowTheStandardIconsWhole) {
    open("ABOUT");
    RECT r;
    GetWindowRect(item(20), &r);
    EXPECT_EQ(r.right - r.left, 32);
    EXPECT_EQ(r.bottom - r.top, 32);
    constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 128, 0), kBlue = RGB(0, 0, 255);
    struct Case {
        LPCSTR icon;
        COLORREF mark;
        int marks, whites, shadows;  // at least so many pixels of the mark, white and shadow
    };
    const Case cases[] = {
        {IDI_HAND, kRed, 400, 30, 0},
        {IDI_QUESTION, kGreen, 30, 300, 20},
        {IDI_EXCLAMATION, kGreen, 30, 300, 20},
        {IDI_ASTERISK, kBlue, 30, 300, 20},
    };
    const RECT all{0, 0, 32, 32};
    for (const Case& c : cases) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(c.icon));
        SendMessage(item(20), STM_SETICON, LoadIcon(HINSTANCE(), c.icon).value, 0);
        m_driver.run_until_idle();
        EXPECT_GE(count(20, c.mark, all), c.marks);
        EXPECT_GE(count(20, kWhite, all), c.whites);
        EXPECT_GE(count(20, kShadow, all), c.shadows);
        EXPECT_GT(count(20, kBlack, all), 40);  // the rim
    }
}

// The focus rectangle of a button keeps clear of its text: no dotted pixel touches the ink.
TEST_F(ControlLook, FocusRectanglesKeepClearOfTheText) {
    open("LOOK");
    for (INT id : {INT(IDOK), INT(IDCANCEL), INT(kCheck)}) {
        SCOPED_TRACE(id);
        const RECT c = client(id);
        auto grab = [&] {
            std::vector<COLORREF> px;
            for (INT y = 0; y < c.bottom; ++y)
                for (INT x = 0; x < c.right; ++x) px.push_back(at(id, x, y));
            return px;
        };
        SetFocus(item(kEdit));
        m_driver.run_until_idle();
        const std::vector<COLORREF> plain = grab();
        SetFocus(item(id));
        m_driver.run_until_idle();
        const std::vector<COLORREF> focused = grab();
        // The text's ink: black pixels away from the button's outline and the check box.
        const INT inset = id == kCheck ? 16 : 3;
        RECT ink{c.right, c.bottom, 0, 0};
        for (INT y = 3; y < c.bottom - 3; ++y)
            for (INT x = inset; x < c.right - 3; ++x)
                if (plain[size_t(y) * c.right + x] == kBlack) {
                    ink.left = std::min(ink.left, x), ink.top = std::min(ink.top, y);
                    ink.right = std::max<INT>(ink.right, INT(x + 1)),
                    ink.bottom = std::max<INT>(ink.bottom, INT(y + 1));
                }
        ASSERT_LT(ink.left, ink.right);
        InflateRect(&ink, 1, 1);
        int dotted = 0, touching = 0;
        for (INT y = 0; y < c.bottom; ++y)
            for (INT x = 0; x < c.right; ++x) {
                const size_t i = size_t(y) * c.right + x;
                if (plain[i] == focused[i]) continue;
                ++dotted;
                POINT p{x, y};
                touching += PtInRect(&ink, p) ? 1 : 0;
            }
        EXPECT_GT(dotted, 20);
        EXPECT_EQ(touching, 0);
    }
}

}  // namespace
