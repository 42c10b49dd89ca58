// Combo boxes under the test driver: the list's strings, the selection set by the program
// (no notification) and by the user with the keyboard and the mouse, the drop-down list
// taking or cancelling its highlight, and the edit of a CBS_DROPDOWN.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kernel/loader.h"
#include "user/driver_fixture.h"
#include "win16/windows.h"

namespace {

using namespace win16;

// Opens one panel holding a sorted drop-down list and an unsorted combo with an edit, then drives
// them by messages, keys and clicks. The panel's procedure logs incoming WM_COMMANDs in a global
// list, and the tests count entries there to tell silent changes from notified ones. The fixture
// opens and fills the panel before each test and then empties that log. Counts therefore run from
// the end of the setup or from a test's own clear.
enum : WORD { kList = 10, kEditCombo = 11, kOther = 12 };

// CBS_SORT makes the first combo reorder what it is given, so its indexes follow the alphabet; the
// second keeps the order of insertion.
const DialogItemTemplate kItems[] = {
    {"COMBOBOX", "", kList, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT, 8, 8, 80, 60},
    {"COMBOBOX", "", kEditCombo, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, 8, 30, 80, 60},
    {"BUTTON", "Other", kOther, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 100, 8, 40, 14},
};
const DialogTemplate kPanel{
    WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFONT, 10, 10, 150, 120, "Combo", "Helv", 8, kItems};
const ModuleResource kResources[] = {{RT_DIALOG, "PANEL", &kPanel}};
const ModuleDefinition kModule{"COMBOTEST", "combo box tests", 4096, 8192, {}, kResources};

std::vector<std::pair<WORD, WORD>> g_commands;  // (id, code)
bool g_cancelled;

// The id comes from wParam and the code from the high word of lParam, the 16-bit packing of
// WM_COMMAND. Cancel destroys the dialog, so a test can't query its controls afterwards.
BOOL panel_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND) {
        g_commands.emplace_back(static_cast<WORD>(wParam), HIWORD(lParam));
        if (wParam == IDCANCEL) {
            g_cancelled = true;
            DestroyWindow(dlg);
            PostQuitMessage(0);
        }
        return TRUE;
    }
    return FALSE;
}

// The lists hold alpha 0, beta 1, gamma 2 and one 0, two 1, with nothing selected; the indexes in
// the tests rest on this.
class Combo : public test::DriverDialogTest {
protected:
    void SetUp() override {
        g_commands.clear();
        g_cancelled = false;
        open(kModule, "/tmp/combotest", "PANEL", panel_proc);
        // A fatal failure inside open() only returns from open(), so without this check the sends
        // below would go to a dialog that may not exist.
        if (HasFatalFailure()) return;
        for (const char* s : {"beta", "alpha", "gamma"}) send(kList, CB_ADDSTRING, 0, s);
        for (const char* s : {"one", "two"}) send(kEditCombo, CB_ADDSTRING, 0, s);
        // Drops whatever opening and filling the panel logged.
        g_commands.clear();
    }
    // The text pointer travels in lParam and also serves as an output buffer, as text() uses it
    // for CB_GETLBTEXT.
    LRESULT send(INT id, UINT msg, WPARAM w = 0, const char* text = nullptr) {
        return SendDlgItemMessage(m_dlg, id, msg, w, reinterpret_cast<LPARAM>(text));
    }
    std::string text(INT id, INT index) {
        char buffer[64] = "";
        send(id, CB_GETLBTEXT, static_cast<WPARAM>(index), buffer);
        return buffer;
    }
    // Adds 1 for each logged pair where both id and code match.
    int notified(WORD id, WORD code) {
        int n = 0;
        for (auto [i, c] : g_commands) n += i == id && c == code;
        return n;
    }
    // In screen coordinates, which the driver's clicks take.
    RECT rect(INT id) {
        RECT r;
        GetWindowRect(GetDlgItem(m_dlg, id), &r);
        return r;
    }
};

TEST_F(Combo, HoldsSortedStringsAndTheProgramsSelectionQuietly) {
    EXPECT_EQ(send(kList, CB_GETCOUNT), 3);
    EXPECT_EQ(text(kList, 0), "alpha");
    EXPECT_EQ(text(kList, 2), "gamma");
    EXPECT_EQ(send(kList, CB_GETLBTEXTLEN, 1), 4);
    EXPECT_EQ(send(kList, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(send(kList, CB_SETCURSEL, 1), 1);
    EXPECT_EQ(send(kList, CB_GETCURSEL), 1);
    char shown[16];
    GetWindowText(GetDlgItem(m_dlg, kList), shown, sizeof shown);
    EXPECT_STREQ(shown, "beta");
    // Index 7 is past the three items: the call fails and also clears the selection of item 1.
    EXPECT_EQ(send(kList, CB_SETCURSEL, 7), CB_ERR);
    EXPECT_EQ(send(kList, CB_GETCURSEL), CB_ERR);
    // A start of -1 searches from the first item; "ga" is a prefix of "gamma", so item 2 is
    // selected.
    EXPECT_EQ(send(kList, CB_SELECTSTRING, static_cast<WPARAM>(-1), "ga"), 2);
    EXPECT_EQ(send(kList, CB_FINDSTRING, static_cast<WPARAM>(-1), "al"), 0);
    EXPECT_EQ(notified(kList, CBN_SELCHANGE), 0);
    send(kList, CB_RESETCONTENT);
    EXPECT_EQ(send(kList, CB_GETCOUNT), 0);
    EXPECT_EQ(send(kList, CB_GETCURSEL), CB_ERR);
    // The field has a line's height, not the template's height with the list down, and
    // its WS_VSCROLL is the list's.
    RECT r = rect(kList);
    EXPECT_LT(r.bottom - r.top, 30);
    EXPECT_FALSE(GetWindowLong(GetDlgItem(m_dlg, kList), GWL_STYLE) & WS_VSCROLL);
}

TEST_F(Combo, KeyboardChangesTheSelectionAndTheDroppedListTakesOrCancels) {
    // The keys go to the focused window, so the rest depends on the list combo having the focus
    // from the start.
    ASSERT_EQ(GetFocus(), GetDlgItem(m_dlg, kList));
    m_driver.key(VK_DOWN);  // nothing selected: the first item
    EXPECT_EQ(send(kList, CB_GETCURSEL), 0);
    m_driver.key(VK_DOWN);
    EXPECT_EQ(send(kList, CB_GETCURSEL), 1);
    EXPECT_EQ(notified(kList, CBN_SELCHANGE), 2);
    m_driver.type("g");
    EXPECT_EQ(send(kList, CB_GETCURSEL), 2);

    // Forgets the changes made with the list closed, so the counts below concern the dropped list
    // alone.
    g_commands.clear();
    m_driver.key(VK_F4);
    EXPECT_TRUE(send(kList, CB_GETDROPPEDSTATE));
    EXPECT_EQ(notified(kList, CBN_DROPDOWN), 1);
    // Two steps take the highlight from 2 to 0, while the selection must still be 2 after Escape.
    m_driver.key(VK_UP);
    m_driver.key(VK_UP);
    EXPECT_EQ(notified(kList, CBN_SELCHANGE), 0);  // only the highlight moved
    m_driver.key(VK_ESCAPE);                       // closes the list, not the dialog
    EXPECT_FALSE(send(kList, CB_GETDROPPEDSTATE));
    EXPECT_FALSE(g_cancelled);
    EXPECT_EQ(send(kList, CB_GETCURSEL), 2);
    EXPECT_EQ(notified(kList, CBN_CLOSEUP), 1);
    EXPECT_EQ(notified(kList, CBN_SELCHANGE), 0);

    m_driver.key(VK_F4);
    m_driver.key(VK_UP);
    m_driver.key(VK_RETURN);  // takes the highlight, and does not press the default button
    EXPECT_FALSE(send(kList, CB_GETDROPPEDSTATE));
    EXPECT_EQ(send(kList, CB_GETCURSEL), 1);
    EXPECT_EQ(notified(kList, CBN_SELCHANGE), 1);
    // An Enter that got through to the dialog would arrive as IDOK with code 0, which equals
    // BN_CLICKED, even though the panel has no such button.
    EXPECT_EQ(notified(IDOK, BN_CLICKED), 0);

    m_driver.key(VK_ESCAPE);  // with the list up: the dialog's Cancel
    EXPECT_TRUE(g_cancelled);
}

TEST_F(Combo, MouseDropsTheListAndAClickOnAnItemChoosesIt) {
    const RECT field = rect(kList);
    const int x = (field.left + field.right) / 2;
    m_driver.click(x, (field.top + field.bottom) / 2);
    ASSERT_TRUE(send(kList, CB_GETDROPPEDSTATE));
    // The list sits right below the field; its second row is "beta".
    HFONT font(static_cast<uint16_t>(SendMessage(m_dlg, WM_GETFONT, 0, 0)));
    ASSERT_TRUE(font);
    HDC dc = GetDC(m_dlg);
    // A fresh DC has the system font, so the dialog's font must be selected before measuring a
    // row.
    SelectObject(dc, font);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    ReleaseDC(m_dlg, dc);
    // Skips a one-pixel border and the first row, then goes half a row down: with a height of 13
    // that is 1 + 13 + 6 = 20 pixels below the field, inside row 1.
    m_driver.click(x, field.bottom + 1 + tm.tmHeight + tm.tmHeight / 2);
    EXPECT_FALSE(send(kList, CB_GETDROPPEDSTATE));
    EXPECT_EQ(send(kList, CB_GETCURSEL), 1);
    EXPECT_EQ(notified(kList, CBN_SELCHANGE), 1);

    // A click outside closes it and keeps the selection.
    m_driver.click(x, (field.top + field.bottom) / 2);
    ASSERT_TRUE(send(kList, CB_GETDROPPEDSTATE));
    m_driver.click(field.right + 100, field.top);
    EXPECT_FALSE(send(kList, CB_GETDROPPEDSTATE));
    EXPECT_EQ(send(kList, CB_GETCURSEL), 1);
    // Still the one from choosing "beta"; closing from outside adds none.
    EXPECT_EQ(notified(kList, CBN_SELCHANGE), 1);
}

TEST_F(Combo, DropDownKindHasAnEditThatFollowsTheList) {
    m_driver.key(VK_TAB);
    HWND combo = GetDlgItem(m_dlg, kEditCombo);
    // The focus goes to the edit inside the combo, not to the combo's own window.
    ASSERT_TRUE(IsChild(combo, GetFocus()));
    m_driver.type("xy");
    char shown[16];
    GetWindowText(combo, shown, sizeof shown);
    EXPECT_STREQ(shown, "xy");
    // One notification for each typed character.
    EXPECT_EQ(notified(kEditCombo, CBN_EDITCHANGE), 2);
    // "xy" matches no item, so Down starts at the first one and its text replaces what was typed.
    m_driver.key(VK_DOWN);
    GetWindowText(combo, shown, sizeof shown);
    EXPECT_STREQ(shown, "one");
    EXPECT_EQ(notified(kEditCombo, CBN_SELCHANGE), 1);
}

}  // namespace
