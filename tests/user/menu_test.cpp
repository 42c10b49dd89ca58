// Menus and resources: templates through LoadMenu, the class menu, item state, the system
// menu, keyboard menu mode, strings, accelerators, cursors and icons.
#include "kernel/loader.h"
#include "user/menu_track.h"
#include "user/user_fixture.h"

namespace win16::test {
namespace {

// Menus and other resources are exercised end to end from tables compiled into the test. The
// tables form a module; SetUp registers it along with a window class that names its menu, and the
// tests load from it by name or id. Window tests queue host keys, pump them through the message
// loop, and then read what the recording procedure logged. Pumping must come before the checks,
// because queued keys have no effect until then.
const MenuItemTemplate kMenu[] = {
    {MF_POPUP, 0, "&File"},
    {0, 10, "&New"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_GRAYED | MF_END, 11, "&Print\tCtrl+P"},
    {MF_POPUP | MF_END, 0, "&Options"},
    {MF_CHECKED, 20, "&Fast"},
    {MF_END, 21, "&Slow"},
};
// The flat list is a tree: an MF_POPUP entry is followed by its children, and MF_END marks the
// last entry of a level. File therefore owns 10, the separator and 11. Options carries both flags,
// so it ends the top level, yet its children 20 and 21 still follow it.
const MenuTemplate kMenuTemplate = kMenu;
// Id 6 is left out on purpose, so a test can ask for a hole between two strings that exist.
const StringResource kStrings[] = {{5, "five"}, {7, "a longer string"}};
const StringTable kStringTable = kStrings;
// With FVIRTKEY an entry matches a key code; without it, the character in WM_CHAR. Command 11 is
// grayed in the menu and command 30 is in no menu.
const AcceleratorEntry kAccel[] = {{FVIRTKEY | FCONTROL, 'P', 11}, {FVIRTKEY, VK_F5, 10}, {0, 'q', 30}};
const AcceleratorTable kAccelTable = kAccel;
// Windows stores strings in blocks of sixteen, numbered id / 16 + 1, so strings 5 and 7 both
// belong to block 1.
const ModuleResource kResources[] = {
    {RT_MENU, "MAIN", &kMenuTemplate},
    {RT_STRING, MAKEINTRESOURCE(1), &kStringTable},
    {RT_ACCELERATOR, "KEYS", &kAccelTable},
};
const ModuleDefinition kModule{"MENUTEST", "menu tests", 1024, 4096, {}, kResources};

class MenuTest : public UserTest {
protected:
    // The base SetUp runs first, so that the module and class are added to a freshly reset window
    // manager. The class shares recording_proc, so got() and set_handler() work for its windows
    // too.
    void SetUp() override {
        UserTest::SetUp();
        m_instance = register_module(kModule, "/tmp/menutest");
        WNDCLASS wc{};
        wc.lpfnWndProc = recording_proc;
        wc.hInstance = m_instance;
        wc.lpszMenuName = "MAIN";
        wc.lpszClassName = "WithMenu";
        RegisterClass(&wc);
    }
    // Teardown goes from user to used: the base resets the window manager, since Windows refuses
    // to unregister a class that still has windows, then the class goes, and last the module it
    // names as its instance.
    void TearDown() override {
        UserTest::TearDown();
        UnregisterClass("WithMenu", m_instance);
        unregister_module(m_instance);
    }
    // The null menu argument makes the window take the class menu, MAIN. Creation messages are
    // pumped and then cleared, so message counts in the tests start at zero.
    HWND make_menu_window() {
        HWND w = CreateWindow("WithMenu", "M", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300, HWND(), HMENU(),
                              m_instance, nullptr);
        pump();
        clear();
        return w;
    }
    HINSTANCE m_instance;
};

TEST_F(MenuTest, TemplateBuildsTheTreeWithStatesAndIds) {
    HMENU m = LoadMenu(m_instance, "main");  // names match without regard to case
    ASSERT_TRUE(m);
    ASSERT_EQ(GetMenuItemCount(m), 2);
    HMENU file = GetSubMenu(m, 0);
    ASSERT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(GetMenuItemID(file, 0), 10u);
    EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
    EXPECT_EQ(GetMenuState(m, 11, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(GetMenuState(m, 20, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    char text[32];
    // The count covers the raw text without the terminator: "&Print" is 6, the tab 1 and "Ctrl+P"
    // 6, which makes 13.
    EXPECT_EQ(GetMenuString(m, 11, text, sizeof text, MF_BYCOMMAND), 13);
    EXPECT_STREQ(text, "&Print\tCtrl+P");
    // Changing state by command id, found through the pop-ups.
    EXPECT_EQ(CheckMenuItem(m, 20, MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(GetMenuState(m, 20, MF_BYCOMMAND) & MF_CHECKED, 0u);
    // Both setters return the state before the change, so MF_GRAYED here means that the item was
    // gray until this call. An unknown id gives -1 instead.
    EXPECT_EQ(EnableMenuItem(m, 11, MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(CheckMenuItem(m, 99, MF_CHECKED), -1);
    EXPECT_FALSE(LoadMenu(m_instance, "NONE"));
    // No window owns this menu, so the test has to destroy it.
    DestroyMenu(m);
}

TEST_F(MenuTest, ClassMenuAndSystemMenu) {
    HWND w = make_menu_window();
    ASSERT_TRUE(GetMenu(w));
    EXPECT_EQ(GetMenuItemCount(GetMenu(w)), 2);
    HMENU sys = GetSystemMenu(w, FALSE);
    ASSERT_TRUE(sys);
    EXPECT_EQ(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EnableMenuItem(sys, SC_CLOSE, MF_GRAYED);
    // Asking again returns the same handle, so a change such as the graying above is made to the
    // window's own menu.
    EXPECT_EQ(GetSystemMenu(w, FALSE), sys);
}

// Opened, the system menu offers what the window's state allows: Restore only when the
// window is minimized or maximized.
TEST_F(MenuTest, SystemMenuFollowsTheWindowState) {
    HWND w = make_menu_window();
    struct Case {
        INT show;
        bool restore, move, size, minimize, maximize;
    };
    // The rows share one window and must stay in this order, since each starts from the state the
    // one before left. The last row restores a window that was maximized and then minimized, and
    // expects the flags of a normal window.
    const Case cases[] = {
        {SW_SHOWNORMAL, false, true, true, true, true},
        {SW_MAXIMIZE, true, false, false, true, false},
        {SW_MINIMIZE, true, true, false, false, true},
        {SW_RESTORE, false, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.show);
        ShowWindow(w, c.show);
        // Minimizing can take activation away, and the keys below must reach this window.
        SetActiveWindow(w);
        pump();
        // Alt+Space opens the system menu, which is when its items are brought up to date. One
        // Escape closes the pop-up and the second leaves menu mode. All the keys are queued before
        // the pump, so the Escapes are already waiting when the menu opens.
        push_key(host::InputKind::KeyDown, VK_MENU);
        push_key(host::InputKind::KeyDown, VK_SPACE);
        push_key(host::InputKind::KeyUp, VK_SPACE);
        push_key(host::InputKind::KeyUp, VK_MENU);
        push_key(host::InputKind::KeyDown, VK_ESCAPE);
        push_key(host::InputKind::KeyDown, VK_ESCAPE);
        pump();
        EXPECT_FALSE(in_menu_mode());
        HMENU sys = GetSystemMenu(w, FALSE);
        auto enabled = [&](UINT cmd) { return (GetMenuState(sys, cmd, MF_BYCOMMAND) & MF_GRAYED) == 0; };
        EXPECT_EQ(enabled(SC_RESTORE), c.restore);
        EXPECT_EQ(enabled(SC_MOVE), c.move);
        EXPECT_EQ(enabled(SC_SIZE), c.size);
        EXPECT_EQ(enabled(SC_MINIMIZE), c.minimize);
        EXPECT_EQ(enabled(SC_MAXIMIZE), c.maximize);
        // Close is expected to be enabled in all four states, so the table has no column for it.
        EXPECT_TRUE(enabled(SC_CLOSE));
    }
}

TEST_F(MenuTest, KeyboardMenuModeChoosesByMnemonicAndSkipsGrayedItems) {
    HWND w = make_menu_window();
    SetFocus(w);
    // Alt+O opens Options by its mnemonic; S chooses Slow.
    push_key(host::InputKind::KeyDown, VK_MENU);
    push_key(host::InputKind::KeyDown, 'O');
    push_key(host::InputKind::KeyUp, 'O');
    push_key(host::InputKind::KeyUp, VK_MENU);
    push_key(host::InputKind::KeyDown, 'S');
    push_key(host::InputKind::KeyUp, 'S');
    pump();
    EXPECT_FALSE(in_menu_mode());
    ASSERT_EQ(got(w, WM_INITMENU).size(), 1u);
    EXPECT_EQ(got(w, WM_INITMENU)[0].wParam, GetMenu(w).value);
    EXPECT_EQ(got(w, WM_INITMENUPOPUP).size(), 1u);
    auto commands = got(w, WM_COMMAND);
    // Asserting the size first stops the test before it indexes an empty vector.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 21u);

    // F10, Down opens File; P is grayed and gives nothing; Esc twice leaves.
    clear();
    push_key(host::InputKind::KeyDown, VK_F10);
    push_key(host::InputKind::KeyUp, VK_F10);
    push_key(host::InputKind::KeyDown, VK_DOWN);
    // This is the mnemonic of the grayed Print item. The menu is expected to stay open after it,
    // which is why two Escapes still follow.
    push_key(host::InputKind::KeyDown, 'P');
    push_key(host::InputKind::KeyDown, VK_ESCAPE);
    push_key(host::InputKind::KeyDown, VK_ESCAPE);
    pump();
    EXPECT_FALSE(in_menu_mode());
    EXPECT_TRUE(got(w, WM_COMMAND).empty());
    EXPECT_EQ(got(w, WM_INITMENU).size(), 1u);
}

TEST_F(MenuTest, StringsAndAccelerators) {
    // Eight bytes hold seven characters and the terminator, so the longer string comes back as "a
    // longe".
    char buffer[8];
    EXPECT_EQ(LoadString(m_instance, 5, buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "five");
    EXPECT_EQ(LoadString(m_instance, 7, buffer, sizeof buffer), 7);  // cut to the buffer
    EXPECT_STREQ(buffer, "a longe");
    // The buffer still holds "a longe" here, so the empty result shows that a missing string
    // clears it.
    EXPECT_EQ(LoadString(m_instance, 6, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");

    HWND w = make_menu_window();
    SetFocus(w);
    HACCEL keys = LoadAccelerators(m_instance, "KEYS");
    ASSERT_TRUE(keys);
    auto translate = [&](std::initializer_list<std::pair<host::InputKind, WORD>> events) {
        for (auto [kind, vk] : events) push_key(kind, vk);
        MSG m;
        while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {
            // A message the accelerator table takes must not go on to TranslateMessage, or the key
            // would produce a character as well. Any WM_CHAR that TranslateMessage does post comes
            // back through this loop, which is how the character entry gets its chance.
            if (!TranslateAccelerator(w, keys, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        }
    };
    translate({{host::InputKind::KeyDown, VK_F5}, {host::InputKind::KeyUp, VK_F5}});
    ASSERT_EQ(got(w, WM_COMMAND).size(), 1u);
    EXPECT_EQ(got(w, WM_COMMAND)[0].wParam, 10u);
    // A high word of 1 marks a command that came from an accelerator; a menu choice has 0 there.
    EXPECT_EQ(HIWORD(got(w, WM_COMMAND)[0].lParam), 1);
    // Ctrl+P names a grayed item: swallowed, no command.
    translate({{host::InputKind::KeyDown, VK_CONTROL},
               {host::InputKind::KeyDown, 'P'},
               {host::InputKind::KeyUp, 'P'},
               {host::InputKind::KeyUp, VK_CONTROL}});
    // The log is not cleared between these steps, so an unchanged total of 1 means that no new
    // command came.
    EXPECT_EQ(got(w, WM_COMMAND).size(), 1u);
    // P without Ctrl is not the accelerator.
    translate({{host::InputKind::KeyDown, 'P'}, {host::InputKind::KeyUp, 'P'}});
    EXPECT_EQ(got(w, WM_COMMAND).size(), 1u);
    // A character accelerator matches WM_CHAR.
    translate({{host::InputKind::KeyDown, 'Q'}, {host::InputKind::KeyUp, 'Q'}});
    // Q without Shift translates to the character 'q', which matches the third entry and raises
    // the total to 2.
    ASSERT_EQ(got(w, WM_COMMAND).size(), 2u);
    EXPECT_EQ(got(w, WM_COMMAND)[1].wParam, 30u);
}

TEST_F(MenuTest, CursorsAndIcons) {
    HCURSOR arrow = LoadCursor(HINSTANCE(), IDC_ARROW);
    HCURSOR wait = LoadCursor(HINSTANCE(), IDC_WAIT);
    ASSERT_TRUE(arrow);
    ASSERT_TRUE(wait);
    EXPECT_NE(arrow, wait);
    EXPECT_EQ(LoadCursor(HINSTANCE(), IDC_WAIT), wait);  // shared
    EXPECT_FALSE(LoadCursor(HINSTANCE(), MAKEINTRESOURCE(1)));
    // SetCursor returns the previous cursor. This first result is ignored because the test does
    // not know what was set before.
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(wait), arrow);
    EXPECT_EQ(SetCursor(arrow), wait);
    EXPECT_TRUE(host::headless_state().m_cursor_set);
    EXPECT_TRUE(LoadIcon(HINSTANCE(), IDI_EXCLAMATION));
    EXPECT_FALSE(LoadIcon(m_instance, "NOICON"));
}

}  // namespace
}  // namespace win16::test
