// The dialog manager under the scripted user: modal runs and their results, the focus
// rule of WM_INITDIALOG, Tab and Shift+Tab, arrows in groups, Enter, Esc, mnemonics, the
// system menu's Close, the item calls, and MessageBox on the headless host.
#include "user/controls/dialog.h"

#include <string>
#include <vector>

#include "user/dialog_fixture.h"

namespace win16::test {
namespace {

// The three radio ids are consecutive because CheckRadioButton and the click count below treat
// them as a range from kOne to kThree.
enum : WORD { kName = 101, kOne = 201, kTwo = 202, kThree = 203, kCheck = 301, kApply = 401 };

// A dialog with: a label with a mnemonic for the edit, a group of three auto radio
// buttons (the second group), a check box, OK (default), Cancel and a push button.
const DialogItemTemplate kItems[] = {
    {"STATIC", "&Name:", 0xFFFF, WS_VISIBLE | SS_LEFT, 4, 4, 30, 8},
    {"EDIT", "", kName, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 36, 4, 80, 12},
    {"BUTTON", "&One", kOne, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 4, 20, 40, 10},
    {"BUTTON", "&Two", kTwo, WS_VISIBLE | BS_AUTORADIOBUTTON, 4, 32, 40, 10},
    {"BUTTON", "T&hree", kThree, WS_VISIBLE | BS_AUTORADIOBUTTON, 4, 44, 40, 10},
    {"BUTTON", "&Check", kCheck, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 60, 20, 50, 10},
    {"BUTTON", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 4, 60, 40, 14},
    {"BUTTON", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 50, 60, 40, 14},
    {"BUTTON", "&Apply", kApply, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 96, 60, 40, 14},
};
// The 140 by 80 size is in dialog units of the font named here, and ModelessDialogAndItemCalls
// computes the expected client area from those same numbers, so a change here must be made there
// too.
const DialogTemplate kForm{WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                           20,
                           20,
                           140,
                           80,
                           "Form",
                           "Helv",
                           8,
                           kItems};

// The About box's shape: Ok is the first tab stop, Esc and Close are ignored.
const DialogItemTemplate kAboutItems[] = {
    {"STATIC", "Test Application", 0xFFFF, WS_VISIBLE | SS_CENTER, 4, 4, 100, 8},
    {"BUTTON", "Ok", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 40, 20, 32, 14},
};
// Without DS_SETFONT the font fields stay empty.
const DialogTemplate kAbout{
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 31, 51, 146, 77, "About", nullptr, 0, kAboutItems};

// One template is registered by name and one by number, so both kinds of lookup are exercised.
const ModuleResource kResources[] = {
    {RT_DIALOG, "FORM", &kForm},
    {RT_DIALOG, MAKEINTRESOURCE(100), &kAbout},
};

// What the form's procedure saw.
struct Seen {
    // The handle that WM_INITDIALOG passed in wParam: the control about to get the focus.
    HWND init_focus_param;
    std::vector<std::pair<WORD, WORD>> commands;  // id, notification
    // What form_proc answers to WM_INITDIALOG; a test changes it after SetUp and before the dialog
    // is created.
    BOOL init_result = TRUE;
} g_seen;

// Records every command, then ends the dialog on OK or Cancel. The added 40 shows that DialogBox
// returns the value given to EndDialog and not the button id: OK gives 41 and Cancel 42.
BOOL form_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG:
            g_seen.init_focus_param = HWND(static_cast<uint16_t>(wParam));
            // Setting the text here makes the edit report EN_UPDATE and EN_CHANGE before it gets
            // the focus, which fixes the start of the recorded list.
            SetDlgItemText(dlg, kName, "initial");
            return g_seen.init_result;
        case WM_COMMAND:
            g_seen.commands.emplace_back(static_cast<WORD>(wParam), HIWORD(lParam));
            if (wParam == IDOK || wParam == IDCANCEL) EndDialog(dlg, static_cast<INT>(wParam) + 40);
            return TRUE;
        default: return FALSE;
    }
}

// IDCANCEL is not acted on, so Esc and Close leave this dialog open; IDOK is its one way out.
BOOL about_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND && wParam == IDOK) EndDialog(dlg, TRUE);
    return FALSE;
}

class DialogBoxTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // g_seen is shared by the tests, so it is reset before a dialog can write to it.
        g_seen = Seen{};
        load_module(kResources);
        m_owner = make_window();
        pump();
    }
    // The lower-case name must still find the resource registered as FORM.
    INT run_form() { return DialogBox(m_instance, "form", m_owner, form_proc); }
    static std::string text_of(HWND h) {
        char buffer[64];
        GetWindowText(h, buffer, sizeof buffer);
        return buffer;
    }
    HWND m_owner;
};

TEST_F(DialogBoxTest, EnterPressesTheDefaultButtonAndTheOwnerIsDisabledMeanwhile) {
    bool owner_enabled_during = true;
    HWND focus_at_start;
    // The step runs inside DialogBox's own message loop, when the dialog first waits for input.
    // Capturing locals by reference works because DialogBox does not return until the dialog has
    // ended.
    script({[&] {
        owner_enabled_during = IsWindowEnabled(m_owner);
        focus_at_start = GetFocus();
        key(VK_RETURN);
    }});
    EXPECT_EQ(run_form(), IDOK + 40);
    EXPECT_FALSE(owner_enabled_during);
    // The owner is enabled again by the time DialogBox returns, and below it is the active window
    // once more.
    EXPECT_TRUE(IsWindowEnabled(m_owner));
    // TRUE from WM_INITDIALOG: the focus goes to the first tab stop, named in wParam.
    EXPECT_TRUE(g_seen.init_focus_param);
    EXPECT_EQ(focus_at_start, g_seen.init_focus_param);
    // The edit's notifications, then OK.
    std::vector<std::pair<WORD, WORD>> kExpected{
        {kName, EN_UPDATE}, {kName, EN_CHANGE}, {kName, EN_SETFOCUS}, {IDOK, BN_CLICKED}};
    // This check must stop the test, since the next line reads four entries. Just the start of the
    // list is compared, so notifications that follow the OK click do not matter.
    ASSERT_GE(g_seen.commands.size(), kExpected.size());
    EXPECT_EQ(std::vector(g_seen.commands.begin(), g_seen.commands.begin() + 4), kExpected);
    EXPECT_FALSE(FindWindow(nullptr, "Form"));  // destroyed
    EXPECT_EQ(GetActiveWindow(), m_owner);
}

TEST_F(DialogBoxTest, TemplateLookupByNameOrNumberAndFailure) {
    script({[] { key(VK_RETURN); }});
    EXPECT_EQ(DialogBox(m_instance, MAKEINTRESOURCE(100), m_owner, about_proc), TRUE);
    // A name or number without a template gives -1 at once. No input is awaited, so one script
    // step is enough for all three calls.
    EXPECT_EQ(DialogBox(m_instance, "NOSUCH", m_owner, about_proc), -1);
    EXPECT_EQ(DialogBox(m_instance, MAKEINTRESOURCE(101), m_owner, about_proc), -1);
    // A failed creation must not leave the owner disabled.
    EXPECT_TRUE(IsWindowEnabled(m_owner));
}

TEST_F(DialogBoxTest, AboutBoxIgnoresEscAndCloseAndEndsOnEnter) {
    bool open_after_esc = false, open_after_close = false;
    // The next step runs once the queue is empty, so by then the effect of the previous key or
    // message can be seen. The test therefore acts in one step and looks in the next.
    script({[] { key(VK_ESCAPE); },
            [&] {
                open_after_esc = IsWindow(FindWindow(nullptr, "About"));
                PostMessage(active(), WM_SYSCOMMAND, SC_CLOSE, 0);
            },
            [&] {
                open_after_close = IsWindow(FindWindow(nullptr, "About"));
                key(VK_RETURN);
            }});
    EXPECT_EQ(DialogBox(m_instance, MAKEINTRESOURCE(100), m_owner, about_proc), TRUE);
    EXPECT_TRUE(open_after_esc);
    EXPECT_TRUE(open_after_close);
}

TEST_F(DialogBoxTest, EscAndCloseGiveIdCancel) {
    script({[] { key(VK_ESCAPE); }});
    EXPECT_EQ(run_form(), IDCANCEL + 40);
    // The second run needs its own script, as the first one has used up its step.
    script({[] { PostMessage(active(), WM_SYSCOMMAND, SC_CLOSE, 0); }});
    EXPECT_EQ(run_form(), IDCANCEL + 40);
}

TEST_F(DialogBoxTest, AGreyedCloseItemMakesCloseDoNothing) {
    bool open = false;
    script({[] {
                // FALSE asks for the dialog's own system menu to change, not for a reset to the
                // standard one.
                EnableMenuItem(GetSystemMenu(active(), FALSE), SC_CLOSE, MF_GRAYED);
                PostMessage(active(), WM_SYSCOMMAND, SC_CLOSE, 0);
            },
            [&] {
                open = IsWindow(FindWindow(nullptr, "Form"));
                // Esc still cancels, because it does not depend on the Close item being enabled.
                key(VK_ESCAPE);
            }});
    EXPECT_EQ(run_form(), IDCANCEL + 40);
    EXPECT_TRUE(open);
}

TEST_F(DialogBoxTest, WithoutAUserTheDialogIsCancelled) {
    // With no handler the headless host closes the active window itself, and the form sees that as
    // Cancel, hence 42.
    host::headless_state().m_idle_handler = nullptr;
    EXPECT_EQ(run_form(), IDCANCEL + 40);
    EXPECT_TRUE(IsWindowEnabled(m_owner));
}

TEST_F(DialogBoxTest, TabAndShiftTabWalkTheTabStopsAndWrap) {
    std::vector<INT> order;
    // Called at the start of a step, so it records where the previous Tab went. The first step
    // just presses Tab and has nothing to record.
    auto note = [&] { order.push_back(GetDlgCtrlID(GetFocus())); };
    script({[] { key(VK_TAB); },
            [&] {
                note();
                key(VK_TAB);
            },
            [&] {
                note();
                key(VK_TAB);
            },
            [&] {
                note();
                key(VK_TAB);
            },
            [&] {
                note();
                key(VK_TAB);
            },
            [&] {
                note();
                key(VK_TAB);
            },
            [&] {
                note();
                chord(VK_SHIFT, VK_TAB);
            },
            [&] {
                note();
                chord(VK_SHIFT, VK_TAB);
            },
            [&] {
                note();
                key(VK_ESCAPE);
            }});
    run_form();
    // From the edit: the checked-or-first radio (a tab stop), check box, OK, Cancel, Apply,
    // wrap to the edit; back to Apply, Cancel.
    EXPECT_EQ(order, (std::vector<INT>{kOne, kCheck, IDOK, IDCANCEL, kApply, kName, kApply, IDCANCEL}));
}

TEST_F(DialogBoxTest, ArrowsMoveInsideTheRadioGroupAndCheckAsTheyGo) {
    std::vector<std::vector<UINT>> checks;
    // Reads the three buttons as one row, so a row with a single 1 also proves that the previous
    // button was cleared.
    auto note = [&] {
        checks.push_back({IsDlgButtonChecked(active(), kOne), IsDlgButtonChecked(active(), kTwo),
                          IsDlgButtonChecked(active(), kThree)});
    };
    script({[] { key(VK_TAB); },  // to One
            [&] { key(VK_DOWN); },
            [&] {
                note();
                key(VK_DOWN);
            },
            [&] {
                note();
                key(VK_DOWN);
            },
            [&] {
                note();
                key(VK_UP);
            },
            [&] {
                note();
                key(VK_ESCAPE);
            }});
    run_form();
    // From One, Down checks Two and then Three; the third Down wraps to One and Up wraps back to
    // Three. WS_GROUP on One and on the check box marks the ends of the group.
    EXPECT_EQ(checks, (std::vector<std::vector<UINT>>{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}}));
    // Each move was reported as a click of the radio button.
    int clicks = 0;
    for (auto [id, code] : g_seen.commands)
        if (code == BN_CLICKED && id >= kOne && id <= kThree) ++clicks;
    // Four arrow moves give four clicks; arriving at One by Tab does not add one.
    EXPECT_EQ(clicks, 4);
}

TEST_F(DialogBoxTest, MouseClicksOnRadioButtonsAndCheckBoxes) {
    std::vector<UINT> after;
    script({[] { click_on(item(kThree)); }, [] { click_on(item(kCheck)); }, [] { click_on(item(kTwo)); },
            [&] {
                // By now Three, Check and Two have been clicked. Two has cleared Three, while the
                // check box, outside the group, keeps its mark: 0, 1, 0, 1.
                after = {IsDlgButtonChecked(active(), kOne), IsDlgButtonChecked(active(), kTwo),
                         IsDlgButtonChecked(active(), kThree), IsDlgButtonChecked(active(), kCheck)};
                // A second click turns the automatic check box off again, which gives the fifth
                // value, 0.
                click_on(item(kCheck));
            },
            [&] {
                after.push_back(IsDlgButtonChecked(active(), kCheck));
                // The focus stays on the control last clicked, here the check box.
                after.push_back(GetDlgCtrlID(GetFocus()));
                click_on(item(IDCANCEL));
            }});
    EXPECT_EQ(run_form(), IDCANCEL + 40);
    EXPECT_EQ(after, (std::vector<UINT>{0, 1, 0, 1, 0, kCheck}));
}

TEST_F(DialogBoxTest, MnemonicsWithAltAndPlainLetters) {
    std::vector<INT> focus;
    UINT three = 0, check = 0;
    // Each mnemonic starts from the focus the previous one left: Alt+H reaches a radio button,
    // where a plain C can work as a mnemonic. Alt+N then goes to the edit, where a plain letter is
    // text and Alt is needed to reach Apply.
    script({[] { chord(VK_MENU, 'H'); },  // T&hree: focus and check
            [&] {
                focus.push_back(GetDlgCtrlID(GetFocus()));
                three = IsDlgButtonChecked(active(), kThree);
                key('C');  // plain letter off an edit
            },
            [&] {
                focus.push_back(GetDlgCtrlID(GetFocus()));
                check = IsDlgButtonChecked(active(), kCheck);
                chord(VK_MENU, 'N');  // the label passes to the edit
            },
            [&] {
                focus.push_back(GetDlgCtrlID(GetFocus()));
                key('A');  // typed into the edit
            },
            [&] { chord(VK_MENU, 'A'); },  // &Apply: a click
            [&] { key(VK_ESCAPE); }});
    run_form();
    EXPECT_EQ(focus, (std::vector<INT>{kThree, kCheck, kName}));
    EXPECT_EQ(three, 1u);
    EXPECT_EQ(check, 1u);
    bool applied = false;
    for (auto [id, code] : g_seen.commands) applied |= id == kApply && code == BN_CLICKED;
    EXPECT_TRUE(applied);
}

TEST_F(DialogBoxTest, EnterOnAFocusedPushButtonPressesThatButton) {
    script({[] { chord(VK_SHIFT, VK_TAB); },  // from the edit back to Apply
            [] { key(VK_RETURN); }, [] { key(VK_ESCAPE); }});
    run_form();
    ASSERT_GE(g_seen.commands.size(), 2u);
    // Esc adds IDCANCEL as the last command, so the click that Enter caused is the one before it.
    // Enter pressed the focused Apply and not the default OK, which would have ended the dialog
    // with 41.
    EXPECT_EQ(g_seen.commands[g_seen.commands.size() - 2], (std::pair<WORD, WORD>{kApply, BN_CLICKED}));
}

TEST_F(DialogBoxTest, ADisabledDefaultButtonMakesEnterBeep) {
    // Enter must leave the dialog open, so a second step is needed to end it.
    script({[] {
                EnableWindow(item(IDOK), FALSE);
                key(VK_RETURN);
            },
            [] { key(VK_ESCAPE); }});
    EXPECT_EQ(run_form(), IDCANCEL + 40);
    bool beeped = false;
    // SetUp emptied the event log, so a beep found here was made during this test.
    for (const auto& e : host::event_log()) beeped |= e.kind == "beep";
    EXPECT_TRUE(beeped);
}

TEST_F(DialogBoxTest, FalseFromInitDialogLeavesTheFocusToTheProcedure) {
    // This has to come after SetUp, which resets g_seen, and before the dialog is created.
    g_seen.init_result = FALSE;
    HWND focus;
    script({[&] {
        focus = GetFocus();
        key(VK_ESCAPE);
    }});
    run_form();
    // form_proc sets no focus of its own, so the edit, which would get it after TRUE, must not
    // have it.
    EXPECT_NE(GetDlgCtrlID(focus), kName);
}

TEST_F(DialogBoxTest, ModelessDialogAndItemCalls) {
    // CreateDialog returns as soon as the dialog exists and runs no loop, so the test calls it
    // directly and needs no script.
    HWND dlg = CreateDialog(m_instance, "FORM", m_owner, form_proc);
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_TRUE(IsWindowEnabled(m_owner));  // modeless: the owner stays usable
    EXPECT_EQ(text_of(GetDlgItem(dlg, kName)), "initial");

    CheckRadioButton(dlg, kOne, kThree, kTwo);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kTwo), 1u);
    // Checking one button clears the rest of the range, so Two goes back to 0 when One is set.
    CheckRadioButton(dlg, kOne, kThree, kOne);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kOne), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kTwo), 0u);
    CheckDlgButton(dlg, kCheck, 1);
    EXPECT_EQ(SendDlgItemMessage(dlg, kCheck, BM_GETCHECK, 0, 0), 1);
    // An id that no control has reads as unchecked.
    EXPECT_EQ(IsDlgButtonChecked(dlg, 999), 0u);

    char buffer[4];
    // Four bytes hold three characters and the terminator, so "initial" is cut to "ini" and the
    // result counts the characters copied.
    EXPECT_EQ(GetDlgItemText(dlg, kName, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "ini");
    // For a missing control the buffer is still written, as an empty string, so the earlier "ini"
    // does not remain.
    EXPECT_EQ(GetDlgItemText(dlg, 999, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");

    // Dialog units: 4 to the font's average width, 8 to its height.
    RECT r{0, 0, 4, 8};
    // Converted in place: afterwards r.right holds the pixel width of 4 units and r.bottom the
    // height of 8.
    MapDialogRect(dlg, &r);
    EXPECT_GT(r.right, 2);
    EXPECT_GT(r.bottom, 8);
    RECT client;
    GetClientRect(dlg, &client);
    // The template's size is that of the client area, without caption or frame. Multiplying before
    // dividing keeps the fraction: with a width of 6 pixels, 140 units give 210.
    EXPECT_EQ(client.right, 140 * r.right / 4);
    EXPECT_EQ(client.bottom, 80 * r.bottom / 8);

    // Messages for the dialog go through IsDialogMessage; others are not its.
    SetFocus(GetDlgItem(dlg, kOne));
    // Built by hand and passed in directly, so the key takes effect during the call and no pump is
    // needed. From One, Tab skips Two and Three and lands on the check box.
    MSG m{GetDlgItem(dlg, kOne), WM_KEYDOWN, VK_TAB, 1, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessage(dlg, &m));
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), kCheck);
    MSG other{m_owner, WM_KEYDOWN, VK_TAB, 1, 0, {0, 0}};
    // FALSE tells a message loop that it must still translate and dispatch the message itself.
    EXPECT_FALSE(IsDialogMessage(dlg, &other));
    DestroyWindow(dlg);
    EXPECT_FALSE(IsWindow(dlg));
}

TEST_F(DialogBoxTest, DlgItemIntParsesAndChecksRange) {
    HWND dlg = CreateDialog(m_instance, "FORM", m_owner, form_proc);
    ASSERT_TRUE(dlg);
    // Values must fit 16 bits: 65535 passes and 65536 fails, while signed input runs from -32768
    // to 32767. Spaces around the number are accepted. A stray letter, an empty text or a minus
    // sign in unsigned mode makes the whole text fail, and the value is then 0.
    const struct {
        const char* text;
        BOOL is_signed;
        BOOL ok;
        UINT value;
    } kCases[] = {
        {"123", FALSE, TRUE, 123},
        {" 42 ", FALSE, TRUE, 42},
        {"-5", TRUE, TRUE, static_cast<UINT>(-5)},
        {"-5", FALSE, FALSE, 0},
        {"65535", FALSE, TRUE, 65535},
        {"65536", FALSE, FALSE, 0},
        {"32768", TRUE, FALSE, 0},
        {"-32768", TRUE, TRUE, static_cast<UINT>(-32768)},
        {"12a", FALSE, FALSE, 0},
        {"", FALSE, FALSE, 0},
    };
    for (const auto& c : kCases) {
        SetDlgItemText(dlg, kName, c.text);
        // 7 is neither TRUE nor FALSE, so a call that forgot to write the flag would fail the
        // check below.
        BOOL ok = 7;
        EXPECT_EQ(GetDlgItemInt(dlg, kName, &ok, c.is_signed), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    // The signed flag decides how the bits are printed: the same value taken as unsigned would be
    // 65524.
    SetDlgItemInt(dlg, kName, static_cast<UINT>(-12), TRUE);
    EXPECT_EQ(text_of(GetDlgItem(dlg, kName)), "-12");
    DestroyWindow(dlg);
}

// The default is chosen by position within the style's own buttons: the third of Yes, No, Cancel
// is Cancel. No window is needed, so this test has no fixture.
TEST(MessageBoxButtons, AnswerWithTheStylesDefaultButton) {
    struct Case {
        UINT style;
        INT answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL | MB_DEFBUTTON3, IDRETRY},  // no third button: the first
        {0x000F, IDOK},                             // unknown type: a plain OK box
    };
    for (const Case& c : cases) EXPECT_EQ(message_box_buttons(c.style).default_answer(), c.answer) << c.style;
}

TEST_F(DialogTest, MessageBoxOnTheHeadlessHost) {
    // The headless host writes the box text to stderr, which is captured here so that it can be
    // searched afterwards.
    testing::internal::CaptureStderr();
    // With no answer queued the default button is returned: OK here, and No for the next box. A
    // null caption is shown as "Error".
    EXPECT_EQ(MessageBox(HWND(), "Can't open file 'C:\\PICS\\A.BMP'", nullptr, MB_OK | MB_ICONEXCLAMATION), IDOK);
    EXPECT_EQ(MessageBox(HWND(), "Replace?", "Save As", MB_YESNO | MB_DEFBUTTON2), IDNO);
    // A queued answer overrides the default, so the same box now returns Yes.
    host::headless_state().m_box_answers.push_back(IDYES);
    EXPECT_EQ(MessageBox(HWND(), "Replace?", "Save As", MB_YESNO | MB_DEFBUTTON2), IDYES);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error: Can't open file 'C:\\PICS\\A.BMP'\n"), std::string::npos);
    std::vector<std::string> boxes;
    for (const auto& e : host::event_log())
        if (e.kind == "messagebox") boxes.push_back(e.text);
    // Each entry is caption, text and the returned button id: 1 for OK, 7 for No and 6 for Yes.
    EXPECT_EQ(boxes, (std::vector<std::string>{"Error: Can't open file 'C:\\PICS\\A.BMP' -> 1",
                                               "Save As: Replace? -> 7", "Save As: Replace? -> 6"}));
}

}  // namespace
}  // namespace win16::test
