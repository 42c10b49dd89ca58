// The clipboard: who may open it, the owner, delayed rendering and its messages, data
// freed when it is replaced or emptied, the owner's WM_RENDERALLFORMATS on destruction,
// registered names, and the exchange with another program through the headless host.
#include "user/clipboard.h"

#include <cstring>

#include "gdi/rle.h"
#include "user/user_fixture.h"

namespace win16::test {
namespace {

// A packed 24-bit DIB, bottom-up, of `w` x `h` pixels; pixel(x, y) with y counted from the
// top gives 0x00RRGGBB.
template <class F>
std::vector<uint8_t> dib24(int w, int h, F pixel) {
    // Rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes and become 12, while 4
    // pixels take exactly 12.
    const size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
    // Filled with zeros so that the row padding has a known value; tests compare whole DIBs byte
    // by byte.
    std::vector<uint8_t> d(sizeof(BITMAPINFOHEADER) + stride * h, 0);
    BITMAPINFOHEADER bi{};
    bi.biSize = sizeof bi;
    bi.biWidth = w;
    bi.biHeight = h;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    std::memcpy(d.data(), &bi, sizeof bi);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = pixel(x, y);
            // The rows are stored bottom-up, so y = 0 goes to the last one: with h = 3 it starts 2
            // strides after the header.
            uint8_t* p = d.data() + sizeof bi + stride * size_t(h - 1 - y) + 3 * size_t(x);
            // Blue comes first in a DIB, and blue is the low byte of 0x00RRGGBB.
            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
        }
    return d;
}

// The colour of a pixel of a packed 1/4/8/24-bit uncompressed DIB with an info header.
uint32_t dib_pixel(const std::vector<uint8_t>& d, int x, int y) {
    // Copied out rather than read through a cast pointer, since a byte vector holds no
    // BITMAPINFOHEADER object to point at.
    BITMAPINFOHEADER bi;
    std::memcpy(&bi, d.data(), sizeof bi);
    // A biClrUsed of 0 means the full table, 2 to the power of the bit count. 24-bit pixels are
    // taken to have no table.
    const size_t colours = bi.biBitCount <= 8 ? (bi.biClrUsed ? bi.biClrUsed : 1u << bi.biBitCount) : 0;
    const uint8_t* table = d.data() + bi.biSize;
    const uint8_t* bits = table + 4 * colours;
    // Row size in whole 32-bit units: 5 pixels of 8 bits are 40 bits, (40 + 31) / 32 = 2 units, so
    // 8 bytes.
    const size_t stride = (size_t(bi.biWidth) * bi.biBitCount + 31) / 32 * 4;
    const uint8_t* row = bits + stride * size_t(bi.biHeight - 1 - y);
    if (bi.biBitCount == 24) return row[3 * x] | row[3 * x + 1] << 8 | uint32_t(row[3 * x + 2]) << 16;
    const size_t bit = size_t(x) * bi.biBitCount;
    // The leftmost pixel sits in the high bits of a byte. At 4 bits, x = 0 shifts by 4 and x = 1
    // by 0; at 1 bit, x = 1 shifts by 6. The mask then drops the neighbours to the left.
    const unsigned index = (row[bit / 8] >> (8 - bi.biBitCount - bit % 8)) & ((1u << bi.biBitCount) - 1);
    const uint8_t* q = table + 4 * index;
    return q[0] | q[1] << 8 | uint32_t(q[2]) << 16;
}

// Makes a movable global block, the kind the clipboard takes for its data formats. Once
// SetClipboardData accepts it, the block belongs to the clipboard and the test must not free it,
// except for the private formats.
HGLOBAL block(const std::vector<uint8_t>& bytes) {
    HGLOBAL h = GlobalAlloc(GHND, DWORD(bytes.size()));
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

// Copies GlobalSize bytes, which can be more than were asked for at allocation, so a caller
// comparing contents trims the result first.
std::vector<uint8_t> bytes_of(HANDLE h) {
    HGLOBAL g = handle_cast<HGLOBAL>(h);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(g));
    std::vector<uint8_t> out(p, p + GlobalSize(g));
    GlobalUnlock(g);
    return out;
}

// A 4 x 3 picture in static colours, so that it survives the 8-bit screen exactly.
uint32_t quadrants(int x, int y) { return y == 0 ? 0xFF0000 : x < 2 ? 0x00FFFF : (y == 1 ? 0x000080 : 0xFFFFFF); }

class ClipboardTest : public UserTest {
protected:
    // The headless state is not part of the fixture object, so another program's data put there by
    // a test is removed by hand; otherwise it could still count as held when the next test starts.
    void TearDown() override {
        host::headless_state().m_foreign_clipboard_held = false;
        host::headless_state().m_foreign_clipboard.clear();
        UserTest::TearDown();
    }
    // Reduces a window's recorded messages to those the clipboard protocol is about, in their
    // order. The format asked for is folded into WM_RENDERFORMAT, so that one list of numbers
    // shows both: CF_DIB is 8, which gives 0x0305 + 0x8000 = 0x8305.
    std::vector<UINT> clipboard_messages(HWND w) {
        std::vector<UINT> out;
        for (const Recorded& r : got(w, 0xFFFF))
            if (r.msg == WM_RENDERFORMAT || r.msg == WM_RENDERALLFORMATS || r.msg == WM_DESTROYCLIPBOARD ||
                r.msg == WM_DESTROY)
                out.push_back(r.msg == WM_RENDERFORMAT ? WM_RENDERFORMAT + 0x1000 * UINT(r.wParam) : r.msg);
        return out;
    }
};

// Walks one clipboard through closed, open and closed again. Opening gives access and nothing
// more; it is EmptyClipboard that makes the window the owner, and SetClipboardData then stores on
// its behalf.
TEST_F(ClipboardTest, OneWindowAtATimeAndCallsThatNeedItOpen) {
    HWND a = make_window(), b = make_window();
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_FALSE(SetClipboardData(CF_TEXT, block({'x', 0})));  // refused: the caller keeps it
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));

    ASSERT_TRUE(OpenClipboard(a));
    EXPECT_TRUE(OpenClipboard(a));  // its own second open is harmless
    EXPECT_FALSE(OpenClipboard(b));
    // A caller without a window is shut out too while a has the clipboard open.
    EXPECT_FALSE(OpenClipboard(HWND()));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardOwner(), a);
    HGLOBAL text = block({'h', 'i', 0});
    EXPECT_EQ(SetClipboardData(CF_TEXT, text), HANDLE(text));
    // One close is enough after two opens by the same window: opens are not counted, as the
    // failing second close shows.
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());

    EXPECT_FALSE(GetClipboardData(CF_TEXT));  // not open
    EXPECT_EQ(EnumClipboardFormats(0), 0u);   // not open
    // Asking whether a format is there and counting formats work on a closed clipboard, unlike
    // reading or listing.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(CountClipboardFormats(), 1);
    ASSERT_TRUE(OpenClipboard(b));
    EXPECT_EQ(GetClipboardData(CF_TEXT), HANDLE(text));  // the clipboard's own handle
    // Only text was stored, and no image can be derived from it.
    EXPECT_FALSE(GetClipboardData(CF_DIB));
    EXPECT_TRUE(CloseClipboard());
    // The host is told which formats are on offer, so that other programs can ask for them.
    EXPECT_EQ(host::headless_state().m_clipboard_offer, std::vector<UINT>{CF_TEXT});
    EXPECT_FALSE(OpenClipboard(HWND(0x1234)));  // no such window
}

// A null handle stores a promise in place of data. The first GetClipboardData for that format
// sends WM_RENDERFORMAT to the owner and returns what the owner stored meanwhile; later calls get
// that same handle without another message.
TEST_F(ClipboardTest, DelayedFormatsAreRenderedOnceWhenAsked) {
    HWND a = make_window(), b = make_window();
    HGLOBAL rendered;
    set_handler([&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
        // Returning false leaves a message to the default handling, so only a's render requests
        // are answered here.
        if (hwnd != a || msg != WM_RENDERFORMAT) return false;
        if (wParam == CF_DIB) {
            rendered = block(dib24(2, 2, quadrants));
            SetClipboardData(CF_DIB, rendered);  // without opening it: the owner renders
        }
        result = 0;
        return true;  // CF_PALETTE: nothing to render
    });
    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    // The null result is no error here: it is the handle that was passed in.
    for (UINT f : {CF_DIB, CF_BITMAP, CF_PALETTE}) EXPECT_FALSE(SetClipboardData(f, HANDLE()));
    CloseClipboard();
    EXPECT_TRUE(clipboard_messages(a).empty());
    EXPECT_EQ(host::headless_state().m_clipboard_offer, (std::vector<UINT>{CF_DIB, CF_BITMAP, CF_PALETTE}));

    ASSERT_TRUE(OpenClipboard(b));
    // Listing starts from 0 and goes on from the format returned last, in the order they were set,
    // until 0 marks the end.
    EXPECT_EQ(EnumClipboardFormats(0), UINT(CF_DIB));
    EXPECT_EQ(EnumClipboardFormats(CF_DIB), UINT(CF_BITMAP));
    EXPECT_EQ(EnumClipboardFormats(CF_BITMAP), UINT(CF_PALETTE));
    EXPECT_EQ(EnumClipboardFormats(CF_PALETTE), 0u);
    EXPECT_TRUE(clipboard_messages(a).empty());  // listing renders nothing
    HANDLE dib = GetClipboardData(CF_DIB);
    EXPECT_EQ(dib, HANDLE(rendered));
    EXPECT_EQ(GetClipboardData(CF_DIB), dib);
    EXPECT_FALSE(GetClipboardData(CF_PALETTE));
    EXPECT_FALSE(GetClipboardData(CF_PALETTE));  // asked again: the owner may have it now
    CloseClipboard();
    // Three requests for four reads: the second read of CF_DIB sent none, while the unanswered
    // CF_PALETTE was asked for each time. CF_BITMAP was promised but never read, so it does not
    // appear.
    EXPECT_EQ(clipboard_messages(a),
              (std::vector<UINT>{WM_RENDERFORMAT + 0x1000 * CF_DIB, WM_RENDERFORMAT + 0x1000 * CF_PALETTE,
                                 WM_RENDERFORMAT + 0x1000 * CF_PALETTE}));
}

// Puts one object of each kind on the clipboard, has another window empty it, and then probes
// every handle to see whether it was freed.
TEST_F(ClipboardTest, EmptyingTellsTheOwnerAndFreesWhatTheClipboardHeld) {
    HWND a = make_window(), b = make_window();
    HDC screen = GetDC(HWND());
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
    ReleaseDC(HWND(), screen);
    LOGPALETTE lp{0x300, 1, {{1, 2, 3, 0}}};
    HPALETTE palette = CreatePalette(&lp);
    HGLOBAL dib = block(dib24(1, 1, quadrants)), replaced = block({'a', 0}), text = block({'b', 0});
    HGLOBAL priv = block({'p'});

    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    // A refused handle stays with the caller, which is why the palette and the bitmap can still be
    // stored properly just below.
    EXPECT_FALSE(SetClipboardData(CF_BITMAP, palette));  // wrong kinds are refused
    EXPECT_FALSE(SetClipboardData(CF_TEXT, bitmap));
    SetClipboardData(CF_BITMAP, bitmap);
    SetClipboardData(CF_PALETTE, palette);
    SetClipboardData(CF_DIB, dib);
    SetClipboardData(CF_TEXT, replaced);
    SetClipboardData(CF_TEXT, text);  // the old text goes at once
    SetClipboardData(CF_PRIVATEFIRST, priv);
    // GlobalSize gives 0 for a handle that has been freed; the tests use it as the probe for
    // global blocks.
    EXPECT_EQ(GlobalSize(replaced), 0u);
    EXPECT_NE(GlobalSize(text), 0u);
    CloseClipboard();

    ASSERT_TRUE(OpenClipboard(b));
    // Drops what was recorded while a filled the clipboard, so the next check sees just the
    // messages caused by b.
    clear();
    EXPECT_TRUE(EmptyClipboard());
    // The old owner is told before it loses the clipboard to b.
    EXPECT_EQ(clipboard_messages(a), std::vector<UINT>{WM_DESTROYCLIPBOARD});
    EXPECT_EQ(GetClipboardOwner(), b);
    BITMAP bm;
    // GetObject returns 0 for a GDI handle that no longer exists, so this and the palette check
    // below show that both were deleted.
    EXPECT_EQ(GetObject(bitmap, sizeof bm, &bm), 0);
    WORD entries = 0;
    EXPECT_EQ(GetObject(palette, sizeof entries, &entries), 0);
    EXPECT_EQ(GlobalSize(dib), 0u);
    EXPECT_EQ(GlobalSize(text), 0u);
    EXPECT_NE(GlobalSize(priv), 0u);  // a private format's data is its owner's to free
    EXPECT_EQ(CountClipboardFormats(), 0);
    CloseClipboard();
    EXPECT_TRUE(host::headless_state().m_clipboard_offer.empty());
    // The clipboard left this block alone, so the test has to free it.
    GlobalFree(priv);
}

// Destroying the owner while promises are open must first give it the chance to keep them. The
// handler answers WM_RENDERALLFORMATS by sending itself one WM_RENDERFORMAT per format, and stores
// the DIB without opening the clipboard.
TEST_F(ClipboardTest, DestroyedOwnerRendersWhatItOwesBeforeItsDestroy) {
    HWND a = make_window();
    HGLOBAL rendered;
    set_handler([&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
        result = 0;
        if (msg == WM_RENDERALLFORMATS) {
            // As the viewer does: it asks itself for each format; CF_TEXT it cannot make.
            SendMessage(hwnd, WM_RENDERFORMAT, CF_DIB, 0);
            SendMessage(hwnd, WM_RENDERFORMAT, CF_TEXT, 0);
            return true;
        }
        if (msg == WM_RENDERFORMAT && wParam == CF_DIB) {
            rendered = block(dib24(1, 1, quadrants));
            SetClipboardData(CF_DIB, rendered);
            return true;
        }
        // The request for CF_TEXT ends here unanswered, so that promise is still open when the
        // window goes.
        return false;
    });
    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    SetClipboardData(CF_DIB, HANDLE());
    SetClipboardData(CF_TEXT, HANDLE());
    CloseClipboard();
    DestroyWindow(a);

    // WM_DESTROY must come last: rendering needs a window that can still receive messages and own
    // the clipboard.
    EXPECT_EQ(clipboard_messages(a), (std::vector<UINT>{WM_RENDERALLFORMATS, WM_RENDERFORMAT + 0x1000 * CF_DIB,
                                                        WM_RENDERFORMAT + 0x1000 * CF_TEXT, WM_DESTROY}));
    EXPECT_FALSE(GetClipboardOwner());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));  // never rendered: dropped
    // The offer is published again without the format that was dropped, so other programs are not
    // promised something nobody can make.
    EXPECT_EQ(host::headless_state().m_clipboard_offer, std::vector<UINT>{CF_DIB});
    // With nobody holding the clipboard, it can be opened without a window.
    ASSERT_TRUE(OpenClipboard(HWND()));
    EXPECT_EQ(GetClipboardData(CF_DIB), HANDLE(rendered));
    CloseClipboard();

    // An owner that owes nothing is not asked; its data outlives it.
    HWND b = make_window();
    ASSERT_TRUE(OpenClipboard(b));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, block({'t', 0}));
    CloseClipboard();
    DestroyWindow(b);
    // The handler from above is still installed and would have answered WM_RENDERALLFORMATS; its
    // absence shows that none was sent.
    EXPECT_EQ(clipboard_messages(b), std::vector<UINT>{WM_DESTROY});
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
}

// There is no CloseClipboard before the window goes. If destruction did not release the clipboard,
// no other window could open it afterwards.
TEST_F(ClipboardTest, DestroyingTheWindowThatHasItOpenClosesIt) {
    HWND a = make_window(), b = make_window();
    ASSERT_TRUE(OpenClipboard(a));
    DestroyWindow(a);
    EXPECT_TRUE(OpenClipboard(b));
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, RegisteredNamesAreSharedWithoutRegardToCase) {
    UINT f = RegisterClipboardFormat("Quilmet Private");
    // Registered formats take numbers from 0xC000 up, clear of the predefined and private ones.
    EXPECT_GE(f, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("QUILMET private"), f);
    UINT g = RegisterClipboardFormat("Other");
    EXPECT_NE(g, f);
    // An empty name is refused, and 0 is the failure value, since no format has that number.
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    char name[8];
    EXPECT_EQ(GetClipboardFormatName(f, name, sizeof name), 7);
    // The buffer of 8 holds the first 7 of the name's 15 characters and the NUL; the result counts
    // characters without the NUL.
    EXPECT_STREQ(name, "Quilmet");  // cut to the buffer, NUL included
    // Predefined formats have no registered name, so the call gives 0 for them.
    EXPECT_EQ(GetClipboardFormatName(CF_TEXT, name, sizeof name), 0);
    // Takes g + 1 as a number not yet given out, so no further name may be registered between the
    // two calls.
    EXPECT_EQ(GetClipboardFormatName(g + 1, name, sizeof name), 0);

    // Registered formats hold global blocks, freed like the standard ones.
    HWND a = make_window();
    HGLOBAL h = block({1, 2, 3});
    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    SetClipboardData(f, h);
    // Emptying by the owner itself frees the data just as emptying by another window does.
    EmptyClipboard();
    EXPECT_EQ(GlobalSize(h), 0u);
    CloseClipboard();
}

// Plays another program's copy by setting the headless host's fields directly. No notification is
// sent: the next clipboard call has to find out that the contents now come from outside and give
// up our own.
TEST_F(ClipboardTest, AnotherProgramsImageReplacesOursAndIsPastedAsDibAndBitmap) {
    HWND a = make_window();
    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    // The handle is kept to check later that this block is freed when the other program takes
    // over.
    HGLOBAL ours = block({'o', 0});
    SetClipboardData(CF_TEXT, ours);
    CloseClipboard();

    const std::vector<uint8_t> image = dib24(4, 3, quadrants);
    host::HeadlessState& hs = host::headless_state();
    hs.m_foreign_clipboard_held = true;
    hs.m_foreign_clipboard[CF_DIB] = image;
    clear();
    // This query is the first call after the takeover, so it is also what triggers the message and
    // the freeing checked next. CF_BITMAP is available although the other program gave CF_DIB
    // alone.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_EQ(clipboard_messages(a), std::vector<UINT>{WM_DESTROYCLIPBOARD});
    EXPECT_EQ(GlobalSize(ours), 0u);
    EXPECT_FALSE(GetClipboardOwner());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    // The DIB itself and the bitmap that can be made from it.
    EXPECT_EQ(CountClipboardFormats(), 2);

    ASSERT_TRUE(OpenClipboard(a));
    HANDLE dib = GetClipboardData(CF_DIB);
    ASSERT_TRUE(dib);
    std::vector<uint8_t> got_bytes = bytes_of(dib);
    got_bytes.resize(image.size());  // the block may be larger than asked for
    EXPECT_EQ(got_bytes, image);
    HBITMAP bitmap = handle_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    ASSERT_TRUE(bitmap);
    HDC mem = CreateCompatibleDC(HDC());
    // GetPixel reads through a device context, so the bitmap is selected into one. It is
    // deselected again before the context is deleted, and it is not deleted here because the
    // clipboard owns it.
    HGDIOBJ old = SelectObject(mem, bitmap);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            COLORREF c = GetPixel(mem, x, y);
            // A COLORREF keeps red in its low byte, so the parts are put back into 0x00RRGGBB
            // order before comparing.
            EXPECT_EQ((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c), quadrants(x, y)) << x << "," << y;
        }
    SelectObject(mem, old);
    DeleteDC(mem);
    CloseClipboard();

    // A cut-short image from outside gives nothing, neither as a DIB nor as a bitmap.
    hs.m_foreign_clipboard[CF_DIB].resize(image.size() - 1);
    ASSERT_TRUE(OpenClipboard(a));
    // The image is one byte short, 75 of its 76: 40 of header and three rows of 12. The size check
    // must refuse it rather than read past the end.
    EXPECT_FALSE(GetClipboardData(CF_DIB));
    EXPECT_FALSE(GetClipboardData(CF_BITMAP));
    // Our own data takes the clipboard back.
    EmptyClipboard();
    SetClipboardData(CF_TEXT, block({'n', 0}));
    CloseClipboard();
    // Filling the clipboard ourselves ends the other program's hold on it, so the later reads no
    // longer go to its data.
    EXPECT_FALSE(hs.m_foreign_clipboard_held);
    EXPECT_EQ(GetClipboardOwner(), a);
}

// The way out to another program: the owner has promised a bitmap, the other side asks for a DIB.
// The host's request must make the owner render and then convert the result, with no window of
// ours opening the clipboard.
TEST_F(ClipboardTest, AnotherProgramGetsOurBitmapAsADibRenderedOnRequest) {
    HWND a = make_window();
    int renders = 0;
    set_handler([&](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
        if (msg != WM_RENDERFORMAT || wParam != CF_BITMAP) return false;
        ++renders;
        std::vector<uint8_t> d = dib24(4, 3, quadrants);
        // The new bitmap passes to the clipboard, so the handler does not keep or delete it.
        SetClipboardData(CF_BITMAP, bitmap_from_packed_dib(d));
        result = 0;
        return true;
    });
    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    SetClipboardData(CF_BITMAP, HANDLE());
    CloseClipboard();
    // Promising alone must not render; the work waits for a request.
    EXPECT_EQ(renders, 0);

    std::vector<uint8_t> out;
    ASSERT_TRUE(host::clipboard_provide(CF_DIB, out));
    EXPECT_EQ(renders, 1);
    PackedDibLayout layout;
    ASSERT_TRUE(packed_dib_layout(out, layout));
    // Compares colours, not bytes, because the bit depth of the DIB made from a bitmap is not
    // fixed by this test; dib_pixel copes with 1, 4, 8 and 24 bits.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dib_pixel(out, x, y), quadrants(x, y)) << x << "," << y;
    // Nothing offered can be turned into text, so the request fails.
    EXPECT_FALSE(host::clipboard_provide(CF_TEXT, out));
    ASSERT_TRUE(host::clipboard_provide(CF_DIB, out));
    // The count stays at 1: the bitmap rendered for the first request is kept and converted again.
    EXPECT_EQ(renders, 1);
}

TEST_F(ClipboardTest, AnotherProgramGetsOurDibUncompressedWithAnInfoHeader) {
    // An 8-bit 5 x 2 image of three colours, held RLE8-compressed with slack after the bits.
    const uint8_t rows[2][8] = {{0, 0, 1, 1, 2, 0, 0, 0}, {2, 2, 2, 1, 0, 0, 0, 0}};
    std::vector<uint8_t> runs;
    // The arguments give 5 pixels by 2 rows with 8 bytes from one row to the next; the 3 padding
    // bytes of each row are not part of the picture.
    rle::encode_rle8(&rows[0][0], 5, 2, 8, runs);
    // biSizeImage carries the length of the runs, which is what marks where the slack begins.
    // biClrUsed = 3 keeps the table to three entries.
    BITMAPINFOHEADER bi{sizeof bi, 5, 2, 1, 8, BI_RLE8, DWORD(runs.size()), 0, 0, 3, 0};
    const uint8_t table[12] = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0x80, 0x80, 0x80, 0};
    std::vector<uint8_t> held(sizeof bi + sizeof table);
    std::memcpy(held.data(), &bi, sizeof bi);
    std::memcpy(held.data() + sizeof bi, table, sizeof table);
    held.insert(held.end(), runs.begin(), runs.end());
    // None of these 37 bytes may appear in what is handed out, as the exact comparison below would
    // show.
    held.resize(held.size() + 37, 0xEE);

    HWND a = make_window();
    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    SetClipboardData(CF_DIB, block(held));
    CloseClipboard();
    std::vector<uint8_t> out;
    ASSERT_TRUE(host::clipboard_provide(CF_DIB, out));
    BITMAPINFOHEADER want = bi;
    want.biCompression = BI_RGB;
    // Two rows of 5 bytes, each padded to 8.
    want.biSizeImage = 16;
    std::vector<uint8_t> expected(sizeof want);
    std::memcpy(expected.data(), &want, sizeof want);
    expected.insert(expected.end(), table, table + sizeof table);
    // The rows are already in DIB order and padded with zeros, so they can be appended as they
    // stand; the expected total is 40 + 12 + 16 = 68 bytes.
    expected.insert(expected.end(), &rows[0][0], &rows[0][0] + 16);
    EXPECT_EQ(out, expected);

    // A core header with its 3-byte colours comes out with an info header and RGBQUADs.
    const uint8_t core[] = {12,   0,    0,    0,    2,    0,    1, 0, 1, 0, 1, 0,  // 2 x 1, 1 bit
                            0x10, 0x20, 0x30, 0x40, 0x50, 0x60,                    // two colours
                            0x40, 0,    0,    0};                                  // pixels 0, 1
    ASSERT_TRUE(OpenClipboard(a));
    // The clipboard is opened but not emptied: a still owns it from before, and setting CF_DIB
    // again replaces the earlier image.
    SetClipboardData(CF_DIB, block({std::begin(core), std::end(core)}));
    CloseClipboard();
    ASSERT_TRUE(host::clipboard_provide(CF_DIB, out));
    // The 12-byte header becomes 40, the two 3-byte colours become 4 bytes each, and the single
    // row stays at 4.
    ASSERT_EQ(out.size(), 40u + 8 + 4);
    BITMAPINFOHEADER h;
    std::memcpy(&h, out.data(), sizeof h);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 2);
    EXPECT_EQ(h.biBitCount, 1);
    // The first colour is stored as 0x10, 0x20, 0x30 in the order blue, green, red, hence
    // 0x302010. The pixel byte 0x40 is 01 in its top two bits, so pixel 0 uses colour 0 and pixel
    // 1 colour 1.
    EXPECT_EQ(dib_pixel(out, 0, 0), 0x302010u);
    EXPECT_EQ(dib_pixel(out, 1, 0), 0x605040u);

    // A DIB that does not hold what its header says is not handed out.
    ASSERT_TRUE(OpenClipboard(a));
    // 20 bytes of the 22: the row needs 4 bytes and just 2 are left.
    SetClipboardData(CF_DIB, block({std::begin(core), std::end(core) - 2}));
    CloseClipboard();
    EXPECT_FALSE(host::clipboard_provide(CF_DIB, out));
    // The vector still held the previous DIB when it was passed in, so a refusal must clear it as
    // well as return false.
    EXPECT_TRUE(out.empty());
}

// Starts from DIBs that are right and spoils one field or the length at a time, so that each
// refusal can be put down to a single part. Where the layout is accepted, the place and size of
// the pixels are checked too.
TEST(PackedDibLayout, ChecksEveryPartAgainstTheBytes) {
    const std::vector<uint8_t> good = dib24(3, 2, quadrants);  // 40 + 2 rows of 12
    // Returns a copy of the good DIB with n bytes overwritten at offset at. It copies the low
    // bytes of v first, which suits the little-endian fields on a little-endian machine. Offsets
    // used: 0 biSize, 4 biWidth, 8 biHeight, 14 biBitCount, 16 biCompression, 32 biClrUsed.
    auto with = [&](size_t at, uint32_t v, size_t n) {
        std::vector<uint8_t> d = good;
        std::memcpy(d.data() + at, &v, n);
        return d;
    };
    // 12 bytes of header, two 3-byte colours and one row padded to 4 bytes, so the pixels begin at
    // 18.
    std::vector<uint8_t> core(12 + 2 * 3 + 4, 0);  // 1-bit core DIB, 1 x 1
    const uint8_t core_header[] = {12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    std::memcpy(core.data(), core_header, sizeof core_header);
    std::vector<uint8_t> rle = with(16, BI_RLE8, 4);
    std::memcpy(rle.data() + 14, "\x08\x00", 2);
    std::memcpy(rle.data() + 20, "\x04\x00\x00\x00", 4);  // 4 bytes of runs
    // biClrUsed is still 0, so an 8-bit DIB needs the full 256-entry table: 40 + 1024 + 4 bytes.
    rle.resize(40 + 256 * 4 + 4);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        // Looked at only when ok is true; the refused cases put 0 in both.
        size_t bits_offset, bits_size;
    } cases[] = {
        {"info header, 24 bits", good, true, 40, 24},
        {"cut short by one byte", {good.begin(), good.end() - 1}, false, 0, 0},
        {"header only", {good.begin(), good.begin() + 40}, false, 0, 0},
        {"too small for a size", {good.begin(), good.begin() + 3}, false, 0, 0},
        {"header size beyond the data", with(0, 4000, 4), false, 0, 0},
        {"unknown header size", with(0, 20, 4), false, 0, 0},
        {"zero width", with(4, 0, 4), false, 0, 0},
        {"negative height", with(8, uint32_t(-2), 4), false, 0, 0},
        {"16 bits", with(14, 16, 2), false, 0, 0},
        {"RLE8 with 24 bits", with(16, BI_RLE8, 4), false, 0, 0},
        {"colours beyond the table", with(32, 300, 4), false, 0, 0},
        {"core header, 1 bit", core, true, 18, 4},
        {"RLE8 with its encoded size", rle, true, 40 + 1024, 4},
    };
    for (const Case& c : cases) {
        PackedDibLayout layout;
        EXPECT_EQ(packed_dib_layout(c.bytes, layout), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(layout.m_bits_offset, c.bits_offset) << c.name;
            EXPECT_EQ(layout.m_bits_size, c.bits_size) << c.name;
        }
    }
}

}  // namespace
}  // namespace win16::test
