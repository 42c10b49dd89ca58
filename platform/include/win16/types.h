// The basic types of the 16-bit desktop API, with the widths of the 16-bit platform.
//
// Plain integers, coordinates and truth values are signed 16-bit; counts and wParam are
// unsigned 16-bit; sizes and offsets are 32-bit.  lParam and LRESULT are 32 bits wide in
// meaning but pointer-sized, because some messages carry a pointer in them.
//
// Handles are 16-bit values out of the kernel's handle table, 0 meaning none.  Each kind of
// handle is its own C++ type, so a palette cannot be passed where a bitmap is wanted.  The
// generic HANDLE and HGDIOBJ accept any handle of their family and are narrowed again with
// handle_cast<>.
#pragma once

#include <cstddef>
#include <cstdint>

// Calling-convention and pointer-size words of the 16-bit sources; nothing on this platform.
#define FAR
#define NEAR
#define PASCAL
#define CALLBACK
#define WINAPI
#define EXPORT

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int16_t INT;
typedef uint16_t UINT;
typedef int16_t BOOL;
typedef char CHAR;
typedef uint16_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uint32_t COLORREF;
typedef uint16_t ATOM;

typedef char* LPSTR;
typedef const char* LPCSTR;
typedef char* PSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef WORD* LPWORD;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef INT* LPINT;

#define FALSE 0
#define TRUE 1

#ifndef NULL
#define NULL nullptr
#endif

#define LOWORD(l) ((WORD)((DWORD)(l)&0xFFFF))
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))
#define LOBYTE(w) ((BYTE)((w)&0xFF))
#define HIBYTE(w) ((BYTE)(((WORD)(w) >> 8) & 0xFF))
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | (((DWORD)((WORD)(hi))) << 16)))
#define MAKELPARAM(lo, hi) ((LPARAM)(DWORD)MAKELONG(lo, hi))
#define MAKEWORD(lo, hi) ((WORD)(((BYTE)(lo)) | ((WORD)((BYTE)(hi))) << 8))

namespace win16 {

// Every kind of object the handle table holds.  The family of a kind says which generic
// handle type may carry it.
enum class HandleKind : uint8_t {
    Free = 0,
    GlobalMemory,
    LocalMemory,
    Module,
    Instance,
    ProcInstance,
    Window,
    Menu,
    Icon,
    Cursor,
    Accelerators,
    Resource,
    DC,
    Pen,
    Brush,
    Font,
    Bitmap,
    Palette,
    Region,
    Count
};

template <HandleKind K>
struct Handle {
    uint16_t value = 0;

    constexpr Handle() = default;
    constexpr Handle(std::nullptr_t) {}
    constexpr explicit Handle(uint16_t v) : value(v) {}

    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(Handle, Handle) = default;
    static constexpr HandleKind kind = K;
};

constexpr bool is_gdi_object(HandleKind k) {
    return k == HandleKind::Pen || k == HandleKind::Brush || k == HandleKind::Font || k == HandleKind::Bitmap ||
           k == HandleKind::Palette || k == HandleKind::Region;
}

// A handle of any kind.  Clipboard data, resources and a few other calls are given one of
// several kinds through it.
struct AnyHandle {
    uint16_t value = 0;

    constexpr AnyHandle() = default;
    constexpr AnyHandle(std::nullptr_t) {}
    constexpr explicit AnyHandle(uint16_t v) : value(v) {}
    template <HandleKind K>
    constexpr AnyHandle(Handle<K> h) : value(h.value) {}

    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(AnyHandle, AnyHandle) = default;
};

// A handle of any GDI object kind (pen, brush, font, bitmap, palette, region).
struct GdiObjectHandle {
    uint16_t value = 0;

    constexpr GdiObjectHandle() = default;
    constexpr GdiObjectHandle(std::nullptr_t) {}
    constexpr explicit GdiObjectHandle(uint16_t v) : value(v) {}
    template <HandleKind K>
    requires(is_gdi_object(K)) constexpr GdiObjectHandle(Handle<K> h) : value(h.value) {}

    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(GdiObjectHandle, GdiObjectHandle) = default;
};

}  // namespace win16

// The handle types of the API.  A global memory block is the generic handle of the 16-bit
// sources (HANDLE and HGLOBAL are the same kind); HANDLE as a parameter accepts any kind.
typedef win16::Handle<win16::HandleKind::GlobalMemory> HGLOBAL;
typedef win16::Handle<win16::HandleKind::LocalMemory> HLOCAL;
typedef win16::Handle<win16::HandleKind::Module> HMODULE;
typedef win16::Handle<win16::HandleKind::Instance> HINSTANCE;
typedef win16::Handle<win16::HandleKind::Window> HWND;
typedef win16::Handle<win16::HandleKind::Menu> HMENU;
typedef win16::Handle<win16::HandleKind::Icon> HICON;
typedef win16::Handle<win16::HandleKind::Cursor> HCURSOR;
typedef win16::Handle<win16::HandleKind::Accelerators> HACCEL;
typedef win16::Handle<win16::HandleKind::Resource> HRSRC;
typedef win16::Handle<win16::HandleKind::DC> HDC;
typedef win16::Handle<win16::HandleKind::Pen> HPEN;
typedef win16::Handle<win16::HandleKind::Brush> HBRUSH;
typedef win16::Handle<win16::HandleKind::Font> HFONT;
typedef win16::Handle<win16::HandleKind::Bitmap> HBITMAP;
typedef win16::Handle<win16::HandleKind::Palette> HPALETTE;
typedef win16::Handle<win16::HandleKind::Region> HRGN;
typedef win16::AnyHandle HANDLE;
typedef win16::GdiObjectHandle HGDIOBJ;

// File handles are plain 16-bit numbers of the kernel's own file table; HFILE_ERROR (-1)
// means failure.
typedef int16_t HFILE;
#define HFILE_ERROR ((HFILE)-1)

// Narrows a generic handle to the kind the caller knows it holds.  The value is kept as it
// is; a wrong kind is caught by the call that uses the handle, as a stale handle would be.
template <class To>
constexpr To handle_cast(win16::AnyHandle h) {
    return To(h.value);
}
template <class To>
constexpr To handle_cast(win16::GdiObjectHandle h) {
    return To(h.value);
}

typedef struct tagPOINT {
    INT x;
    INT y;
} POINT, *LPPOINT;

typedef struct tagRECT {
    INT left;
    INT top;
    INT right;
    INT bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagSIZE {
    INT cx;
    INT cy;
} SIZE, *LPSIZE;

static_assert(sizeof(POINT) == 4 && sizeof(RECT) == 8);

// Procedure types.  A FARPROC is any exported callback, converted back to its own type by
// the platform call that runs it.
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*FARPROC)();
