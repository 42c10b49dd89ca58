// The user part of the API: window classes and windows, the message queue and timers,
// painting, input (mouse, keyboard, focus, capture, cursors, icons), scroll bars, menus,
// resources found through an instance (menus, strings, accelerators, icons, cursors),
// rectangle helpers, system metrics and colours; then dialogs, controls, message boxes and
// the clipboard, which are built on the window manager.
//
// Values (message numbers, style bits, structure layouts) are those of the 16-bit platform.
// Handles are typed (types.h); where the 16-bit sources cast a small number to a handle
// (a colour index + 1 as a class brush, HWND_BOTTOM), the same cast works here.
#pragma once

#include "win16/clipboard_formats.h"
#include "win16/keys.h"
#include "win16/module.h"
#include "win16/resources.h"
#include "win16/types.h"

// ---------------------------------------------------------------------------------------
// Window messages
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
// The lParam packs the new client width in its low word and the height in its high word, so LOWORD
// and HIWORD take it apart. The value 0x0004 is skipped, so the list is not a dense index for a
// table.
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
// GetMessage returns zero when it takes this message, which is what ends a message loop. It
// belongs to no window, so a window procedure does not see it through DispatchMessage.
#define WM_QUIT 0x0012
#define WM_QUERYOPEN 0x0013
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_ENDSESSION 0x0016
#define WM_SHOWWINDOW 0x0018
// One message serves the control kinds that later platforms split into separate messages. The
// wParam is the device context, the low word of lParam the control's window and the high word one
// of the CTLCOLOR_ values; the result is the brush for the background.
#define WM_CTLCOLOR 0x0019
#define WM_WININICHANGE 0x001A
#define WM_DEVMODECHANGE 0x001B
#define WM_ACTIVATEAPP 0x001C
#define WM_FONTCHANGE 0x001D
#define WM_TIMECHANGE 0x001E
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_CHILDACTIVATE 0x0022
#define WM_QUEUESYNC 0x0023
#define WM_GETMINMAXINFO 0x0024
#define WM_PAINTICON 0x0026
#define WM_ICONERASEBKGND 0x0027
#define WM_NEXTDLGCTL 0x0028
#define WM_SPOOLERSTATUS 0x002A
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_QUERYDRAGICON 0x0037
#define WM_COMPAREITEM 0x0039
#define WM_COMPACTING 0x0041
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_POWER 0x0048
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_NCRBUTTONDBLCLK 0x00A6
#define WM_NCMBUTTONDOWN 0x00A7
#define WM_NCMBUTTONUP 0x00A8
#define WM_NCMBUTTONDBLCLK 0x00A9
// WM_KEYFIRST and WM_KEYLAST are bounds, not messages of their own. Passed as the two filter
// arguments of GetMessage or PeekMessage they select 0x0100 to 0x0108, so a new keyboard message
// has to fall inside that range to be picked up.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSDEADCHAR 0x0107
#define WM_KEYLAST 0x0108
#define WM_INITDIALOG 0x0110
// The wParam is the item or control id. From a control, the low word of lParam is its window
// handle and the high word its notification code (BN_, EN_, LBN_ or CBN_); from a menu lParam is
// 0, and from an accelerator the high word is 1.
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
// In the 16-bit layout wParam is the SB_ code, the low word of lParam is the thumb position and
// the high word is the scroll bar control's handle, or 0 for the window's own bar. Code written
// for the 32-bit layout reads the wrong halves.
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_MENUCHAR 0x0120
#define WM_ENTERIDLE 0x0121
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
// The upper bound equals the last button message. A mouse message added above 0x0209 would drop
// out of a WM_MOUSEFIRST to WM_MOUSELAST filter unless this moves with it.
#define WM_MOUSELAST 0x0209
#define WM_PARENTNOTIFY 0x0210
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_RENDERFORMAT 0x0305
#define WM_RENDERALLFORMATS 0x0306
#define WM_DESTROYCLIPBOARD 0x0307
#define WM_DRAWCLIPBOARD 0x0308
#define WM_PAINTCLIPBOARD 0x0309
#define WM_VSCROLLCLIPBOARD 0x030A
#define WM_SIZECLIPBOARD 0x030B
#define WM_ASKCBFORMATNAME 0x030C
#define WM_CHANGECBCHAIN 0x030D
#define WM_HSCROLLCLIPBOARD 0x030E
#define WM_QUERYNEWPALETTE 0x030F
#define WM_PALETTEISCHANGING 0x0310
#define WM_PALETTECHANGED 0x0311
// Private messages start here, and each control class numbers its own from this base. BM_GETCHECK,
// STM_SETICON, EM_GETSEL, CB_GETEDITSEL and DM_GETDEFID are all 0x0400, so the number means
// something only together with the class of the window that receives it.
#define WM_USER 0x0400

// WM_ACTIVATE wParam
#define WA_INACTIVE 0
#define WA_ACTIVE 1
// Both WA_ACTIVE and this are non-zero, so code that only asks whether the window became active
// should compare with WA_INACTIVE rather than with WA_ACTIVE.
#define WA_CLICKACTIVE 2

// WM_SIZE wParam
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define SIZE_MAXSHOW 3
#define SIZE_MAXHIDE 4
#define SIZENORMAL SIZE_RESTORED
#define SIZEICONIC SIZE_MINIMIZED
#define SIZEFULLSCREEN SIZE_MAXIMIZED

// Mouse message wParam: which keys and buttons are down.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// WM_NCHITTEST results
#define HTERROR (-2)
// Negative results need a signed reading: once cut to a WORD, -1 becomes 0xFFFF and no longer
// compares equal to this constant. The value tells the window manager to try the window
// underneath.
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTGROWBOX 4
#define HTSIZE HTGROWBOX
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTREDUCE HTMINBUTTON
#define HTMAXBUTTON 9
#define HTZOOM HTMAXBUTTON
// The eight sizing edges and corners run without a gap from 10 to 17, so a range test from HTLEFT
// to HTBOTTOMRIGHT finds them. HTBORDER, at 18, lies outside because that frame does not size.
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18

// PeekMessage options
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
// This is a separate bit to be combined with PM_NOREMOVE or PM_REMOVE. Since PM_NOREMOVE is 0,
// passing this flag alone leaves the message in the queue.
#define PM_NOYIELD 0x0002

// ---------------------------------------------------------------------------------------
// Window styles
#define WS_OVERLAPPED 0x00000000L
// WS_POPUP and WS_CHILD choose the kind of window, and WS_OVERLAPPED is the absence of both.
// Because WS_OVERLAPPED is 0, a test such as style & WS_OVERLAPPED is never true; check that the
// other two bits are clear.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// This is WS_BORDER and WS_DLGFRAME together (0x00800000 | 0x00400000). A non-zero result of style
// & WS_CAPTION is therefore not proof of a caption, as a plain border gives it too; compare the
// masked value with WS_CAPTION.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
// WS_GROUP and WS_TABSTOP share their bits with WS_MINIMIZEBOX and WS_MAXIMIZEBOX. Controls in a
// dialog read them as keyboard navigation marks, framed top-level windows as caption buttons, so
// the bit cannot be interpreted without knowing the kind of window.
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_TILED WS_OVERLAPPED
#define WS_ICONIC WS_MINIMIZE
#define WS_SIZEBOX WS_THICKFRAME
// The parts add up to 0x00CF0000. WS_OVERLAPPED contributes no bits and is there for the reader.
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_TILEDWINDOW WS_OVERLAPPEDWINDOW
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD

// Extended styles are a separate set of bits, passed in dwExStyle and read back with GWL_EXSTYLE.
// Mixed into dwStyle they would be taken for the low, class-specific bits: 0x00000001 is
// BS_DEFPUSHBUTTON to a button.
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L

// Class styles
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_KEYCVTWINDOW 0x0004
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOKEYCVT 0x0100
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_BYTEALIGNCLIENT 0x1000
#define CS_BYTEALIGNWINDOW 0x2000
#define CS_GLOBALCLASS 0x4000

// The cast turns 0x8000 into -32768, the value an INT argument really holds. Without it the
// constant would be the int 32768, and comparing it with an INT coordinate would never succeed.
#define CW_USEDEFAULT ((INT)0x8000)

// ShowWindow commands
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9

// SetWindowPos flags
#define SWP_NOSIZE 0x0001
// The SWP_NO flags make SetWindowPos ignore arguments: SWP_NOMOVE ignores x and y, SWP_NOSIZE
// ignores cx and cy, and SWP_NOZORDER ignores hwndInsertAfter. Leaving one out while passing zeros
// really moves, shrinks or raises the window.
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOREPOSITION SWP_NOOWNERZORDER

// SetWindowPos insert-after values
#define HWND_TOP (HWND((uint16_t)0))
// The uint16_t cast in these macros selects the handle's integer constructor. A bare literal 0
// could convert equally well to nullptr_t, which would make the HWND_TOP form ambiguous. The
// values are markers for the insert-after argument, not entries to look up.
#define HWND_BOTTOM (HWND((uint16_t)1))
#define HWND_TOPMOST (HWND((uint16_t)0xFFFF))
#define HWND_NOTOPMOST (HWND((uint16_t)0xFFFE))
// This has the same value as HWND_TOP and as the null handle. Only the position of the argument
// tells them apart: as insert-after it means the top, in MapWindowPoints it means screen
// coordinates.
#define HWND_DESKTOP (HWND((uint16_t)0))

// GetWindow relations
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

// Window and class words and longs
#define GWL_WNDPROC (-4)
// System values have negative offsets so that offsets from 0 up are left for the extra bytes
// reserved by cbWndExtra. The prefix gives the width: GWW_ goes with the Word calls, GWL_ with the
// Long calls.
#define GWW_HINSTANCE (-6)
#define GWW_HWNDPARENT (-8)
#define GWW_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
// Class offsets reuse the numbers of window offsets: -8 is also GWW_HWNDPARENT, -12 is both
// GCW_HCURSOR and GWW_ID, and -20 is both GCW_CBCLSEXTRA and GWL_EXSTYLE. Handing a GCW_ or GCL_
// value to a GetWindow call asks for a different field without any complaint from the compiler.
#define GCL_MENUNAME (-8)
#define GCW_HBRBACKGROUND (-10)
#define GCW_HCURSOR (-12)
#define GCW_HICON (-14)
#define GCW_HMODULE (-16)
#define GCW_CBWNDEXTRA (-18)
#define GCW_CBCLSEXTRA (-20)
#define GCL_WNDPROC (-24)
#define GCW_STYLE (-26)

// RedrawWindow flags
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

// ScrollWindowEx flags
#define SW_SCROLLCHILDREN 0x0001
// These share the SW_ prefix, and the numbers, of the ShowWindow commands: SW_SCROLLCHILDREN
// equals SW_SHOWNORMAL and SW_INVALIDATE equals SW_SHOWMINIMIZED. Unlike those commands they are
// bits and may be combined.
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004

// ---------------------------------------------------------------------------------------
// Scroll bars
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3

// The up and left names share a value, as do down and right, because the message (WM_VSCROLL or
// WM_HSCROLL) already tells the axis. One switch can therefore serve both directions, but it
// cannot list both names of a pair as separate cases.
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

// System commands (WM_SYSCOMMAND wParam)
#define SC_SIZE 0xF000
// The commands are 16 apart because the system uses the low four bits of wParam for itself. Mask
// before comparing: 0xF012 & 0xFFF0 gives 0xF010, which is SC_MOVE, while the raw value matches
// nothing here.
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_ICON SC_MINIMIZE
#define SC_MAXIMIZE 0xF030
#define SC_ZOOM SC_MAXIMIZE
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_VSCROLL 0xF070
#define SC_HSCROLL 0xF080
#define SC_MOUSEMENU 0xF090
#define SC_KEYMENU 0xF100
#define SC_ARRANGE 0xF110
#define SC_RESTORE 0xF120
#define SC_TASKLIST 0xF130
#define SC_SCREENSAVE 0xF140
#define SC_HOTKEY 0xF150

// ---------------------------------------------------------------------------------------
// System metrics
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYKANJIWINDOW 18
#define SM_MOUSEPRESENT 19
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_DEBUG 22
#define SM_SWAPBUTTON 23
#define SM_RESERVED1 24
#define SM_RESERVED2 25
#define SM_RESERVED3 26
#define SM_RESERVED4 27
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXICONSPACING 38
#define SM_CYICONSPACING 39
#define SM_MENUDROPALIGNMENT 40
#define SM_PENWINDOWS 41
#define SM_DBCSENABLED 42
// This is the number of metrics, not an index: valid indices run from 0 to 42. It has to grow with
// any metric added after SM_DBCSENABLED, or a table sized by it would be too short.
#define SM_CMETRICS 43

// System colours
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
// As a class background this is written with 1 added, giving a brush value of 6. The offset exists
// because COLOR_SCROLLBAR is 0 and would otherwise look like a null brush, which means no
// background at all.
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
// This is the last valid index, not a count. There are 21 colours, 0 to 20, so a table needs
// COLOR_ENDCOLORS + 1 entries and a loop must include the bound.
#define COLOR_ENDCOLORS COLOR_BTNHIGHLIGHT

// ---------------------------------------------------------------------------------------
// Virtual keys (VK_): win16/keys.h, which the hosts share

// ---------------------------------------------------------------------------------------
// Menus.  resources.h defines the bits a menu template uses (MF_GRAYED, MF_DISABLED,
// MF_CHECKED, MF_POPUP, MF_MENUBARBREAK, MF_MENUBREAK, MF_END, MF_SEPARATOR).
#define MF_INSERT 0x0000
// Several bits have more than one meaning, depending on the call. 0x0080 is MF_CHANGE here,
// MF_HILITE as an item state and MF_END in a template; 0x0100 is MF_APPEND or MF_OWNERDRAW; 0x0200
// is MF_DELETE or MF_USECHECKBITMAPS.
#define MF_CHANGE 0x0080
#define MF_APPEND 0x0100
#define MF_DELETE 0x0200
#define MF_REMOVE 0x1000
// Zero makes lookup by command id the default, so a position passed without MF_BYPOSITION is
// searched for as an id. The same holds for the other zero flags: MF_ENABLED or MF_UNCHECKED
// cannot be tested with &, only by the absence of the opposite bits.
#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400
#define MF_ENABLED 0x0000
#define MF_UNCHECKED 0x0000
#define MF_STRING 0x0000
#define MF_BITMAP 0x0004
#define MF_OWNERDRAW 0x0100
#define MF_USECHECKBITMAPS 0x0200
#define MF_UNHILITE 0x0000
#define MF_HILITE 0x0080
#define MF_SYSMENU 0x2000
#define MF_HELP 0x4000
#define MF_MOUSESELECT 0x8000

#define TPM_LEFTBUTTON 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_LEFTALIGN 0x0000
#define TPM_CENTERALIGN 0x0004
#define TPM_RIGHTALIGN 0x0008

// ---------------------------------------------------------------------------------------
// Predefined cursors and icons
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
// The numbering jumps from 32516 to 32640 here, so the predefined cursors form two runs and not
// one range.
#define IDC_SIZE MAKEINTRESOURCE(32640)
#define IDC_ICON MAKEINTRESOURCE(32641)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)

// Icons reuse the cursor numbers: 32512 is both IDI_APPLICATION and IDC_ARROW. The resource type,
// implied by calling LoadIcon or LoadCursor, keeps them apart, so a swapped constant still
// compiles and loads the wrong kind of picture.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)

// ---------------------------------------------------------------------------------------
// Message boxes and dialog results
#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_ABORTRETRYIGNORE 0x0002
#define MB_YESNOCANCEL 0x0003
#define MB_YESNO 0x0004
#define MB_RETRYCANCEL 0x0005
#define MB_ICONHAND 0x0010
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x0020
#define MB_ICONEXCLAMATION 0x0030
#define MB_ICONASTERISK 0x0040
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_DEFBUTTON3 0x0200
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_TASKMODAL 0x2000
#define MB_NOFOCUS 0x8000
// Each hexadecimal digit of the style is one choice, not a set of flags, so mask and then compare.
// MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x0124: the type mask gives 4, the icon mask 0x20
// and the default-button mask 0x100. MB_ICONEXCLAMATION, 0x30, contains the bits of both
// MB_ICONHAND and MB_ICONQUESTION.
#define MB_TYPEMASK 0x000F
#define MB_ICONMASK 0x00F0
#define MB_DEFMASK 0x0F00
#define MB_MODEMASK 0x3000
#define MB_MISCMASK 0xC000

// The results start at 1, which leaves 0 for failure. They are also the control ids of the
// buttons, and in a dialog Enter without a default button sends IDOK and Escape sends IDCANCEL, so
// other controls should not take these ids.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Dialog template styles
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
// With this bit the template's font_name and point_size apply. The font also sets the dialog base
// units, so changing it rescales the whole dialog and not only its text.
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L

// Clipboard formats (CF_): win16/clipboard_formats.h, which the hosts share

// ---------------------------------------------------------------------------------------
// Structures

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    // Pointer-sized rather than 32 bits, so a message can carry a structure address. Storing it in
    // a LONG or DWORD would cut such a pointer on a 64-bit host.
    LPARAM lParam;
    // A millisecond tick count that wraps after about 49.7 days. Take differences in unsigned
    // 32-bit arithmetic, which stay right across the wrap, and do not compare two times with
    // less-than.
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

typedef struct tagWNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    INT cbClsExtra;
    // Extra bytes reserved for each window and reached at offsets from 0 with the window Word and
    // Long calls. A class that runs as a dialog through DefDlgProc needs at least DLGWINDOWEXTRA
    // here, with its own data placed after them.
    INT cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;  // a brush, or a system colour index + 1
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASS, *LPWNDCLASS;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    // In client coordinates, with right and bottom just outside the area to paint. BeginPaint has
    // already clipped the device context to the update region, so this rectangle is for skipping
    // work, not for correctness.
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[16];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// The fields are the arguments of CreateWindowEx in reverse order, which is why cy comes before cx
// and y before x. Fill it by name: a positional initializer in the usual x, y, cx, cy order
// compiles and swaps the geometry.
typedef struct tagCREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    INT cy;
    INT cx;
    INT y;
    INT x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCT, *LPCREATESTRUCT;

typedef struct tagMINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
} MINMAXINFO, *LPMINMAXINFO;

typedef struct tagWINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    INT x;
    INT y;
    INT cx;
    INT cy;
    UINT flags;
} WINDOWPOS, *LPWINDOWPOS;

typedef struct tagNCCALCSIZE_PARAMS {
    // On entry, when lppos applies, these hold the proposed window rectangle, the old window
    // rectangle and the old client rectangle. The handler replaces rgrc[0] with the new client
    // rectangle, so the old meaning of that element is lost once it is written.
    RECT rgrc[3];
    LPWINDOWPOS lppos;
} NCCALCSIZE_PARAMS, *LPNCCALCSIZE_PARAMS;

// The fields match win16::AcceleratorEntry in order and width: flags, key, command. A change to
// one type needs the same change in the other wherever rows are copied between them.
typedef struct tagACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
} ACCEL;

typedef void (*TIMERPROC)(HWND, UINT, UINT, DWORD);

// ---------------------------------------------------------------------------------------
// Window classes and windows
ATOM RegisterClass(const WNDCLASS* lpWndClass);
BOOL UnregisterClass(LPCSTR lpszClassName, HINSTANCE hInstance);
BOOL GetClassInfo(HINSTANCE hInstance, LPCSTR lpszClassName, WNDCLASS* lpWndClass);
WORD GetClassWord(HWND hwnd, INT nIndex);
LONG GetClassLong(HWND hwnd, INT nIndex);
INT GetClassName(HWND hwnd, LPSTR lpszClassName, INT cchClassName);

// The same as CreateWindowEx with an extended style of 0. For a WS_CHILD window hmenu is not a
// menu but the child's id, stored as a 16-bit handle value; that is the id GetDlgCtrlID and
// WM_COMMAND report.
HWND CreateWindow(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, INT x, INT y, INT nWidth, INT nHeight,
                  HWND hwndParent, HMENU hmenu, HINSTANCE hinst, LPVOID lpvParam);
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, INT x, INT y,
                    INT nWidth, INT nHeight, HWND hwndParent, HMENU hmenu, HINSTANCE hinst, LPVOID lpvParam);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsChild(HWND hwndParent, HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL fEnable);
BOOL ShowWindow(HWND hwnd, INT nCmdShow);
void CloseWindow(HWND hwnd);
BOOL OpenIcon(HWND hwnd);
BOOL SetWindowPos(HWND hwnd, HWND hwndInsertAfter, INT x, INT y, INT cx, INT cy, UINT fuFlags);
void MoveWindow(HWND hwnd, INT nLeft, INT nTop, INT nWidth, INT nHeight, BOOL fRepaint);
void BringWindowToTop(HWND hwnd);
void GetWindowRect(HWND hwnd, LPRECT lprc);
void GetClientRect(HWND hwnd, LPRECT lprc);
// Works from the client rectangle outwards: the caller passes the wanted client area and gets the
// window rectangle that encloses it. It has no window to ask, so fMenu must say whether a menu bar
// is present, and a bar that wraps to a second row is not counted.
void AdjustWindowRect(LPRECT lprc, DWORD dwStyle, BOOL fMenu);
void AdjustWindowRectEx(LPRECT lprc, DWORD dwStyle, BOOL fMenu, DWORD dwExStyle);
void SetWindowText(HWND hwnd, LPCSTR lpsz);
// The limit cbMax includes the terminating zero, so a buffer of 10 receives at most 9 characters.
// Size it as GetWindowTextLength plus 1, since that length leaves the zero out.
INT GetWindowText(HWND hwnd, LPSTR lpsz, INT cbMax);
INT GetWindowTextLength(HWND hwnd);
LONG GetWindowLong(HWND hwnd, INT nOffset);
LONG SetWindowLong(HWND hwnd, INT nOffset, LONG nVal);
WORD GetWindowWord(HWND hwnd, INT nOffset);
WORD SetWindowWord(HWND hwnd, INT nOffset, WORD nVal);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND hwndChild, HWND hwndNewParent);
HWND GetWindow(HWND hwnd, UINT fuRel);
HWND GetTopWindow(HWND hwnd);
HWND GetNextWindow(HWND hwnd, UINT uFlag);
HWND GetDesktopWindow(void);
HWND FindWindow(LPCSTR lpszClassName, LPCSTR lpszWindow);
INT GetDlgCtrlID(HWND hwnd);
HWND WindowFromPoint(POINT pt);
HWND ChildWindowFromPoint(HWND hwndParent, POINT pt);
void ClientToScreen(HWND hwnd, LPPOINT lppt);
void ScreenToClient(HWND hwnd, LPPOINT lppt);
// A RECT can be converted in one call by passing it as two points, which works because a RECT is 8
// bytes and a POINT 4, as types.h asserts.
void MapWindowPoints(HWND hwndFrom, HWND hwndTo, LPPOINT lppt, UINT cPoints);
INT GetSystemMetrics(INT nIndex);
DWORD GetSysColor(INT nIndex);
void SetSysColors(INT cDspElements, const INT* lpnDspElements, const COLORREF* lpdwRgbValues);

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Used when a window procedure has been replaced: the new procedure passes on what it does not
// handle to the saved old one. Calling DefWindowProc there instead would skip the behaviour of the
// original class.
LRESULT CallWindowProc(WNDPROC wndprc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------------------
// Messages and timers
BOOL GetMessage(LPMSG lpmsg, HWND hwnd, UINT uMsgFilterMin, UINT uMsgFilterMax);
BOOL PeekMessage(LPMSG lpmsg, HWND hwnd, UINT uFilterFirst, UINT uFilterLast, UINT fuRemove);
BOOL PostMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
BOOL PostAppMessage(HINSTANCE htask, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Runs the window procedure and returns its result, whereas PostMessage only queues the message
// and returns at once. A pointer to a local variable is therefore fine in lParam here, but would
// be stale by the time a posted message is handled.
LRESULT SendMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(INT nExitCode);
// Queues a character message for a key press and leaves the original message unchanged. It has to
// run before DispatchMessage in the loop; without it edit controls receive keys but no WM_CHAR.
BOOL TranslateMessage(const MSG* lpmsg);
LONG DispatchMessage(const MSG* lpmsg);
void WaitMessage(void);
BOOL InSendMessage(void);
// Packs screen x in the low word and y in the high word. Cast each half to INT, because LOWORD and
// HIWORD yield unsigned values: an x of -5 would otherwise read as 65531.
DWORD GetMessagePos(void);
LONG GetMessageTime(void);
// With a null window idTimer is ignored and a new id is returned, which KillTimer then needs. The
// timeout is a 16-bit count of milliseconds, so the longest period is 65535, a little over 65
// seconds; a larger number is cut to its low 16 bits.
UINT SetTimer(HWND hwnd, UINT idTimer, UINT uTimeout, TIMERPROC tmprc);
BOOL KillTimer(HWND hwnd, UINT idTimer);
DWORD GetTickCount(void);
DWORD GetCurrentTime(void);

// ---------------------------------------------------------------------------------------
// Painting
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT lpps);
// Must follow every BeginPaint with the same structure. BeginPaint is also what validates the
// update region, so a WM_PAINT handler that skips the pair is sent WM_PAINT again without end.
void EndPaint(HWND hwnd, const PAINTSTRUCT* lpps);
void InvalidateRect(HWND hwnd, LPCRECT lprc, BOOL fErase);
void InvalidateRgn(HWND hwnd, HRGN hrgn, BOOL fErase);
void ValidateRect(HWND hwnd, LPCRECT lprc);
void ValidateRgn(HWND hwnd, HRGN hrgn);
void UpdateWindow(HWND hwnd);
BOOL GetUpdateRect(HWND hwnd, LPRECT lprc, BOOL fErase);
INT GetUpdateRgn(HWND hwnd, HRGN hrgn, BOOL fErase);
BOOL RedrawWindow(HWND hwnd, LPCRECT lprcUpdate, HRGN hrgnUpdate, UINT fuRedraw);
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
INT ReleaseDC(HWND hwnd, HDC hdc);
void ScrollWindow(HWND hwnd, INT dx, INT dy, LPCRECT lprcScroll, LPCRECT lprcClip);
INT FillRect(HDC hdc, LPCRECT lprc, HBRUSH hbr);
INT FrameRect(HDC hdc, LPCRECT lprc, HBRUSH hbr);
void InvertRect(HDC hdc, LPCRECT lprc);
// Drawn with exclusive-or, so a second call with the same rectangle removes it. Each draw has to
// be matched by exactly one erase, made before the rectangle changes.
void DrawFocusRect(HDC hdc, LPCRECT lprc);

// ---------------------------------------------------------------------------------------
// Rectangles
void SetRect(LPRECT lprc, INT nLeft, INT nTop, INT nRight, INT nBottom);
void SetRectEmpty(LPRECT lprc);
BOOL IsRectEmpty(LPCRECT lprc);
void CopyRect(LPRECT lprcDst, LPCRECT lprcSrc);
BOOL EqualRect(LPCRECT lprc1, LPCRECT lprc2);
void OffsetRect(LPRECT lprc, INT x, INT y);
void InflateRect(LPRECT lprc, INT xAmt, INT yAmt);
BOOL IntersectRect(LPRECT lprcDst, LPCRECT lprcSrc1, LPCRECT lprcSrc2);
BOOL UnionRect(LPRECT lprcDst, LPCRECT lprcSrc1, LPCRECT lprcSrc2);
BOOL SubtractRect(LPRECT lprcDst, LPCRECT lprcSrc1, LPCRECT lprcSrc2);
// The left and top edges count as inside, the right and bottom edges do not. For a rectangle from
// 0 to 10, x = 0 is a hit and x = 10 is not, so rectangles that touch never both claim a point.
BOOL PtInRect(LPCRECT lprc, POINT pt);

// ---------------------------------------------------------------------------------------
// Input: focus, activation, capture, keyboard state, cursors, icons (MessageBeep is in
// kernel.h)
HWND GetFocus(void);
HWND SetFocus(HWND hwnd);
HWND GetActiveWindow(void);
HWND SetActiveWindow(HWND hwnd);
HWND GetCapture(void);
HWND SetCapture(HWND hwnd);
void ReleaseCapture(void);
// The top bit of the 16-bit result means the key is down, so an INT result below zero is the test
// for it; the lowest bit is the toggle state of keys such as Caps Lock. The state is that of the
// last message taken, while GetAsyncKeyState gives the present one.
INT GetKeyState(INT vkey);
INT GetAsyncKeyState(INT vkey);
void GetCursorPos(LPPOINT lppt);
void SetCursorPos(INT x, INT y);
UINT GetDoubleClickTime(void);
void SetDoubleClickTime(UINT uInterval);
HCURSOR LoadCursor(HINSTANCE hinst, LPCSTR lpszCursor);
HCURSOR SetCursor(HCURSOR hcur);
HCURSOR GetCursor(void);
// Adjusts a counter instead of setting a state, and the cursor shows while the count is 0 or more.
// Two hides therefore need two shows.
INT ShowCursor(BOOL fShow);
BOOL DestroyCursor(HCURSOR hcur);
HICON LoadIcon(HINSTANCE hinst, LPCSTR lpszIcon);
BOOL DrawIcon(HDC hdc, INT x, INT y, HICON hicon);
BOOL DestroyIcon(HICON hicon);

// ---------------------------------------------------------------------------------------
// Scroll bars (of a window: SB_HORZ, SB_VERT)
INT SetScrollPos(HWND hwnd, INT fnBar, INT nPos, BOOL fRedraw);
INT GetScrollPos(HWND hwnd, INT fnBar);
void SetScrollRange(HWND hwnd, INT fnBar, INT nMin, INT nMax, BOOL fRedraw);
void GetScrollRange(HWND hwnd, INT fnBar, LPINT lpnMinPos, LPINT lpnMaxPos);
void ShowScrollBar(HWND hwnd, INT fnBar, BOOL fShow);

// ---------------------------------------------------------------------------------------
// Menus
HMENU LoadMenu(HINSTANCE hinst, LPCSTR lpszMenuName);
HMENU CreateMenu(void);
HMENU CreatePopupMenu(void);
BOOL DestroyMenu(HMENU hmenu);
// With MF_POPUP in the flags, idNewItem carries the value of the submenu's handle instead of a
// command id; both are 16 bits wide. The submenu then belongs to this menu and is destroyed with
// it.
BOOL AppendMenu(HMENU hmenu, UINT fuFlags, UINT idNewItem, LPCSTR lpszNewItem);
BOOL InsertMenu(HMENU hmenu, UINT idItem, UINT fuFlags, UINT idNewItem, LPCSTR lpszNewItem);
BOOL ModifyMenu(HMENU hmenu, UINT idItem, UINT fuFlags, UINT idNewItem, LPCSTR lpszNewItem);
BOOL DeleteMenu(HMENU hmenu, UINT idItem, UINT fuFlags);
// Detaches a popup without destroying it, so the caller still owns the submenu and must reuse or
// destroy it. DeleteMenu destroys the submenu as well.
BOOL RemoveMenu(HMENU hmenu, UINT idItem, UINT fuFlags);
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU hmenu);
void DrawMenuBar(HWND hwnd);
HMENU GetSubMenu(HMENU hmenu, INT nPos);
INT GetMenuItemCount(HMENU hmenu);
UINT GetMenuItemID(HMENU hmenu, INT pos);
UINT GetMenuState(HMENU hmenu, UINT idItem, UINT fuFlags);
INT GetMenuString(HMENU hmenu, UINT idItem, LPSTR lpsz, INT cbMax, UINT fuFlags);
BOOL CheckMenuItem(HMENU hmenu, UINT idCheckItem, UINT uCheck);
BOOL EnableMenuItem(HMENU hmenu, UINT idEnableItem, UINT uEnable);
BOOL HiliteMenuItem(HWND hwnd, HMENU hmenu, UINT idHiliteItem, UINT fuHilite);
HMENU GetSystemMenu(HWND hwnd, BOOL fRevert);
BOOL TrackPopupMenu(HMENU hmenu, UINT fuFlags, INT x, INT y, INT nReserved, HWND hwnd, LPCRECT lprc);

// ---------------------------------------------------------------------------------------
// String and accelerator resources
INT LoadString(HINSTANCE hinst, UINT idResource, LPSTR lpszBuffer, INT cbBuffer);
HACCEL LoadAccelerators(HINSTANCE hinst, LPCSTR lpszTableName);
// A non-zero result means the message was used up as a command, so the loop must not pass it to
// TranslateMessage and DispatchMessage, or the key would act twice.
INT TranslateAccelerator(HWND hwnd, HACCEL haccl, LPMSG lpmsg);

// ---------------------------------------------------------------------------------------
// Dialogs, message boxes and the clipboard (built on the window manager)
INT MessageBox(HWND hwndParent, LPCSTR lpszText, LPCSTR lpszTitle, UINT fuStyle);
INT DialogBox(HINSTANCE hinst, LPCSTR lpszDlgTemp, HWND hwndOwner, DLGPROC dlgprc);
INT DialogBoxParam(HINSTANCE hinst, LPCSTR lpszDlgTemp, HWND hwndOwner, DLGPROC dlgprc, LPARAM lParamInit);
HWND CreateDialog(HINSTANCE hinst, LPCSTR lpszDlgTemp, HWND hwndOwner, DLGPROC dlgprc);
HWND CreateDialogParam(HINSTANCE hinst, LPCSTR lpszDlgTemp, HWND hwndOwner, DLGPROC dlgprc, LPARAM lParamInit);
// Supplies the value that DialogBox returns, and is meant for dialogs started that way. One made
// by CreateDialog is closed with DestroyWindow instead.
void EndDialog(HWND hwndDlg, INT nResult);
BOOL IsDialogMessage(HWND hwndDlg, LPMSG lpmsg);
// For the window procedure of a private dialog class. A DLGPROC must not call it: it calls the
// DLGPROC itself, so the two would recurse. A DLGPROC returns FALSE for what it does not handle.
LRESULT DefDlgProc(HWND hwndDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
HWND GetDlgItem(HWND hwndDlg, INT idControl);
void SetDlgItemText(HWND hwndDlg, INT idControl, LPCSTR lpsz);
INT GetDlgItemText(HWND hwndDlg, INT idControl, LPSTR lpsz, INT cbMax);
void SetDlgItemInt(HWND hwndDlg, INT idControl, UINT uValue, BOOL fSigned);
// A result of 0 can be a real zero or text that is not a number, and only lpfTranslated tells the
// two apart. With fSigned the UINT holds a signed value, so cast it to INT: 0xFFFF stands for -1.
UINT GetDlgItemInt(HWND hwndDlg, INT idControl, BOOL* lpfTranslated, BOOL fSigned);
void CheckDlgButton(HWND hwndDlg, INT idButton, UINT uCheck);
UINT IsDlgButtonChecked(HWND hwndDlg, INT idButton);
void CheckRadioButton(HWND hwndDlg, INT idFirstButton, INT idLastButton, INT idCheckButton);
LRESULT SendDlgItemMessage(HWND hwndDlg, INT idDlgItem, UINT uMsg, WPARAM wParam, LPARAM lParam);
HWND GetNextDlgGroupItem(HWND hwndDlg, HWND hwndCtrl, BOOL fPrevious);
HWND GetNextDlgTabItem(HWND hwndDlg, HWND hwndCtrl, BOOL fPrevious);
// Dialog units are a quarter of the base width across and an eighth of the base height down. With
// base units of 8 by 16, (10, 10) becomes 10 * 8 / 4 = 20 and 10 * 16 / 8 = 20 pixels.
void MapDialogRect(HWND hwndDlg, LPRECT lprc);
DWORD GetDialogBaseUnits(void);
INT DlgDirList(HWND hwndDlg, LPSTR lpszPath, INT idListBox, INT idStaticPath, UINT uFileType);
BOOL DlgDirSelect(HWND hwndDlg, LPSTR lpszPath, INT idListBox);

BOOL OpenClipboard(HWND hwnd);
BOOL CloseClipboard(void);
BOOL EmptyClipboard(void);
// After a successful call the clipboard owns the data, and the caller must not free it. A null
// handle promises the format instead: the owner is sent WM_RENDERFORMAT when somebody asks for it.
HANDLE SetClipboardData(UINT uFormat, HANDLE hData);
HANDLE GetClipboardData(UINT uFormat);
BOOL IsClipboardFormatAvailable(UINT uFormat);
// Start with 0 and pass each result back in; 0 again marks the end. The clipboard must stay open
// throughout the loop.
UINT EnumClipboardFormats(UINT uFormat);
INT CountClipboardFormats(void);
HWND GetClipboardOwner(void);
UINT RegisterClipboardFormat(LPCSTR lpszFormatName);
INT GetClipboardFormatName(UINT uFormat, LPSTR lpszFormatName, INT cchMaxCount);

// =======================================================================================
// Dialogs and controls: the values of the dialog manager and of the predefined control
// classes "BUTTON", "STATIC", "EDIT", "LISTBOX" and "COMBOBOX" (the calls are declared
// above, with the dialogs).

// Dialog window words (DLGWINDOWEXTRA bytes of the dialog class).
#define DWL_MSGRESULT 0
// The offsets 0, 4 and 8 are byte positions of three 4-byte values in the window's extra bytes,
// the first 12 of the 30 that DLGWINDOWEXTRA reserves. The rest belong to the dialog manager.
#define DWL_DLGPROC 4
#define DWL_USER 8
#define DLGWINDOWEXTRA 30

// Dialog manager messages.
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
// Returned in the high word of the DM_GETDEFID result when there is a default button, with the
// button's id in the low word. Check it first, since a result of 0 means that there is none.
#define DC_HASDEFID 0x534B

// WM_GETDLGCODE results.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
// Deliberately the same bit as DLGC_WANTALLKEYS: a control that wants the message also gets every
// key. The bits are combined, so a control can ask for arrows and characters at once.
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// WM_CTLCOLOR types (HIWORD of lParam).
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6

// Buttons.
#define BS_PUSHBUTTON 0x00L
// The button kinds are numbers, not bits: BS_AUTOCHECKBOX (3) contains the bits of both
// BS_DEFPUSHBUTTON and BS_CHECKBOX. Mask the low four bits and compare; BS_LEFTTEXT is a real flag
// above them.
#define BS_DEFPUSHBUTTON 0x01L
#define BS_CHECKBOX 0x02L
#define BS_AUTOCHECKBOX 0x03L
#define BS_RADIOBUTTON 0x04L
#define BS_3STATE 0x05L
#define BS_AUTO3STATE 0x06L
#define BS_GROUPBOX 0x07L
#define BS_USERBUTTON 0x08L
#define BS_AUTORADIOBUTTON 0x09L
#define BS_OWNERDRAW 0x0BL
#define BS_LEFTTEXT 0x20L

#define BM_GETCHECK (WM_USER + 0)
#define BM_SETCHECK (WM_USER + 1)
#define BM_GETSTATE (WM_USER + 2)
#define BM_SETSTATE (WM_USER + 3)
#define BM_SETSTYLE (WM_USER + 4)

#define BN_CLICKED 0
#define BN_PAINT 1
#define BN_HILITE 2
#define BN_UNHILITE 3
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5

// Statics.
#define SS_LEFT 0x00L
#define SS_CENTER 0x01L
#define SS_RIGHT 0x02L
#define SS_ICON 0x03L
#define SS_BLACKRECT 0x04L
#define SS_GRAYRECT 0x05L
#define SS_WHITERECT 0x06L
#define SS_BLACKFRAME 0x07L
#define SS_GRAYFRAME 0x08L
#define SS_WHITEFRAME 0x09L
#define SS_SIMPLE 0x0BL
#define SS_LEFTNOWORDWRAP 0x0CL
#define SS_NOPREFIX 0x80L

#define STM_SETICON (WM_USER + 0)
#define STM_GETICON (WM_USER + 1)

// Edit controls (single line).
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_OEMCONVERT 0x0400L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L

#define EM_GETSEL (WM_USER + 0)
// In the 16-bit form lParam holds both ends, as MAKELPARAM(start, end), and wParam is only the
// scroll flag. MAKELPARAM(0, -1) selects all the text.
#define EM_SETSEL (WM_USER + 1)
#define EM_GETRECT (WM_USER + 2)
#define EM_GETMODIFY (WM_USER + 8)
#define EM_SETMODIFY (WM_USER + 9)
#define EM_GETLINECOUNT (WM_USER + 10)
#define EM_LINELENGTH (WM_USER + 17)
#define EM_REPLACESEL (WM_USER + 18)
#define EM_GETLINE (WM_USER + 20)
#define EM_LIMITTEXT (WM_USER + 21)
#define EM_CANUNDO (WM_USER + 22)
#define EM_UNDO (WM_USER + 23)
#define EM_SETPASSWORDCHAR (WM_USER + 28)
#define EM_EMPTYUNDOBUFFER (WM_USER + 29)
#define EM_SETREADONLY (WM_USER + 31)

#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602

// List boxes.
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOREDRAW 0x0004L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_WANTKEYBOARDINPUT 0x0400L
#define LBS_EXTENDEDSEL 0x0800L
#define LBS_DISABLENOSCROLL 0x1000L
// Comes to 0x00A00003. It includes LBS_SORT, so strings added with LB_ADDSTRING do not stay in the
// order of the calls; use the index that each call returns.
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)

#define LB_ADDSTRING (WM_USER + 1)
#define LB_INSERTSTRING (WM_USER + 2)
#define LB_DELETESTRING (WM_USER + 3)
#define LB_RESETCONTENT (WM_USER + 5)
#define LB_SETSEL (WM_USER + 6)
#define LB_SETCURSEL (WM_USER + 7)
#define LB_GETSEL (WM_USER + 8)
#define LB_GETCURSEL (WM_USER + 9)
#define LB_GETTEXT (WM_USER + 10)
#define LB_GETTEXTLEN (WM_USER + 11)
#define LB_GETCOUNT (WM_USER + 12)
#define LB_SELECTSTRING (WM_USER + 13)
#define LB_DIR (WM_USER + 14)
#define LB_GETTOPINDEX (WM_USER + 15)
#define LB_FINDSTRING (WM_USER + 16)
#define LB_SETTOPINDEX (WM_USER + 24)
#define LB_GETITEMRECT (WM_USER + 25)
#define LB_GETITEMDATA (WM_USER + 26)
#define LB_SETITEMDATA (WM_USER + 27)
#define LB_GETITEMHEIGHT (WM_USER + 34)
#define LB_FINDSTRINGEXACT (WM_USER + 35)

#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

// The code arrives in the high word of lParam, where -2 reads as 0xFFFE. Cast HIWORD(lParam) to
// INT before comparing, or this case never matches.
#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// Combo boxes: a drop-down list (CBS_DROPDOWNLIST), or an edit with a drop-down list
// (CBS_DROPDOWN; CBS_SIMPLE is drawn and run as CBS_DROPDOWN).
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
// Equal to CBS_SIMPLE | CBS_DROPDOWN, so testing one bit cannot tell the three kinds apart. Mask
// with 3 and compare.
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L

#define CB_GETEDITSEL (WM_USER + 0)
#define CB_LIMITTEXT (WM_USER + 1)
#define CB_SETEDITSEL (WM_USER + 2)
// Combo box messages do not line up with those of list boxes: this one is WM_USER + 3, which a
// list box takes as LB_DELETESTRING. Sending the wrong family can destroy items instead of adding
// them.
#define CB_ADDSTRING (WM_USER + 3)
#define CB_DELETESTRING (WM_USER + 4)
#define CB_DIR (WM_USER + 5)
#define CB_GETCOUNT (WM_USER + 6)
#define CB_GETCURSEL (WM_USER + 7)
#define CB_GETLBTEXT (WM_USER + 8)
#define CB_GETLBTEXTLEN (WM_USER + 9)
#define CB_INSERTSTRING (WM_USER + 10)
#define CB_RESETCONTENT (WM_USER + 11)
#define CB_FINDSTRING (WM_USER + 12)
#define CB_SELECTSTRING (WM_USER + 13)
#define CB_SETCURSEL (WM_USER + 14)
#define CB_SHOWDROPDOWN (WM_USER + 15)
#define CB_GETITEMDATA (WM_USER + 16)
#define CB_SETITEMDATA (WM_USER + 17)
#define CB_GETDROPPEDCONTROLRECT (WM_USER + 18)
#define CB_GETDROPPEDSTATE (WM_USER + 23)
#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)

#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
// Notification codes differ between the two list classes beyond the first two: 3 is CBN_SETFOCUS
// here but LBN_SELCANCEL from a list box. Look at the control id before the code.
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8

// DlgDirList, DlgDirSelect and LB_DIR file types.
#define DDL_READWRITE 0x0000
#define DDL_READONLY 0x0001
#define DDL_HIDDEN 0x0002
#define DDL_SYSTEM 0x0004
#define DDL_DIRECTORY 0x0010
#define DDL_ARCHIVE 0x0020
#define DDL_POSTMSGS 0x2000
#define DDL_DRIVES 0x4000
// Without this bit the attribute flags add to the ordinary files; with it only entries of the
// named kinds are listed. DDL_DIRECTORY | DDL_EXCLUSIVE gives directories alone.
#define DDL_EXCLUSIVE 0x8000
