// Icons and cursors.  The built-in shapes are drawn here once, as 32x32 16-colour images
// with masks like a program's own; a resource icon or cursor is loaded once per instance
// and name and shared, as on the 16-bit platform.  SetCursor tells the host.
#include "user/cursor.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "host/host.h"
#include "kernel/loader.h"
#include "user/internal.h"

namespace win16 {
namespace {

// Colour indices of the built-in images.
enum : BYTE { kBlack = 0, kWhite = 1, kRed = 2, kYellow = 3, kBlue = 4, kGrey = 5, kGreen = 6, kShadow = 7 };

// Unset palette entries and pixels stay 0, which is kBlack, but the mask hides them. A pixel shows
// only after put() clears its mask bit, so the drawing helpers need to mark just the pixels they
// want seen.
IconImage blank_image() {
    IconImage img{};
    img.colors[kBlack] = 0x000000;
    img.colors[kWhite] = 0xFFFFFF;
    img.colors[kRed] = 0x0000FF;  // COLORREF order: 0x00BBGGRR
    img.colors[kYellow] = 0x00FFFF;
    img.colors[kBlue] = 0xFF0000;
    img.colors[kGrey] = 0xC0C0C0;
    img.colors[kGreen] = 0x008000;
    img.colors[kShadow] = 0x808080;
    std::memset(img.mask, 0xFF, sizeof img.mask);  // all transparent
    return img;
}

// Packs two pixels to a byte, the even x in the high nibble, and clears the mask bit so that the
// pixel shows. For x = 5, y = 2 the colour goes into the low nibble of pixels[34] and bit 0x04 of
// mask[8] is cleared. The colour must fit in four bits, or at an odd x it would spill into the
// neighbour. Points outside the 32x32 square are dropped.
void put(IconImage& img, int x, int y, BYTE colour) {
    if (x < 0 || y < 0 || x >= 32 || y >= 32) return;
    BYTE& p = img.pixels[y * 16 + x / 2];
    p = (x & 1) ? static_cast<BYTE>((p & 0xF0) | colour) : static_cast<BYTE>((p & 0x0F) | (colour << 4));
    img.mask[y * 4 + x / 8] &= static_cast<BYTE>(~(0x80 >> (x & 7)));
}

// Rows of a shape: '#' black, '.' white, 'r' red, 'y' yellow, 'b' blue, 'g' grey, 'G' green,
// 's' the dark grey of a shadow.
void draw_rows(IconImage& img, int x0, int y0, std::initializer_list<const char*> rows) {
    // (x0, y0) is the top-left corner of the drawing. Rows may differ in length, since a row ends
    // at its own terminator.
    int y = y0;
    for (const char* row : rows) {
        for (int x = 0; row[x]; ++x) {
            switch (row[x]) {
                case '#': put(img, x0 + x, y, BYTE(kBlack)); break;
                case '.': put(img, x0 + x, y, kWhite); break;
                case 'r': put(img, x0 + x, y, kRed); break;
                case 'y': put(img, x0 + x, y, kYellow); break;
                case 'b': put(img, x0 + x, y, kBlue); break;
                case 'g': put(img, x0 + x, y, kGrey); break;
                case 'G': put(img, x0 + x, y, kGreen); break;
                case 's': put(img, x0 + x, y, kShadow); break;
                // A space, or a character outside the legend, leaves the pixel as it was. Outside
                // a shape that means transparent; over an earlier drawing the earlier colour
                // stays.
                default: break;
            }
        }
        ++y;
    }
}

void disc(IconImage& img, int cx, int cy, int r, BYTE fill) {
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x) {
            // With r = 13 a pixel belongs to the disc up to d = 182 and to the rim above d = 156.
            // So (13, 3) with 178 is black, (12, 3) with 153 takes the fill, and (13, 4) with 185
            // is left alone.
            int d = x * x + y * y;
            // Radii measured to pixel centres plus a half, so the rim has no single-pixel tips.
            if (d <= r * r + r) put(img, cx + x, cy + y, d > (r - 1) * (r - 1) + (r - 1) ? BYTE(kBlack) : fill);
        }
}

// The round message-box icons: a white disc with a black rim over its dark grey shadow,
// down and to the right.
void balloon(IconImage& img) {
    // The shadow uses the same radius test as disc(), two pixels further right and down. Its far
    // edge is 17 + 13 = 30, still inside the image.
    for (int y = -13; y <= 13; ++y)
        for (int x = -13; x <= 13; ++x)
            if (x * x + y * y <= 13 * 13 + 13) put(img, 17 + x, 17 + y, kShadow);
    // Drawn after the shadow, so it covers all but the crescent at the lower right.
    disc(img, 15, 15, 13, kWhite);
}

// Starts from a transparent image and draws one shape. The hotspot is in image coordinates and has
// to follow the drawing: if a shape is moved, its hotspot must move with it.
IconImage builtin_cursor(WORD id) {
    IconImage img = blank_image();
    switch (id) {
        case 32514:  // IDC_WAIT: an hourglass
            draw_rows(
                img, 8, 4,
                {"################", "#..............#", "################", " #............# ", "  #..........#  ",
                 "   #........#   ", "    #......#    ", "     #....#     ", "      #..#      ", "      #..#      ",
                 "     #....#     ", "    #......#    ", "   #........#   ", "  #..........#  ", " #............# ",
                 "################", "#..............#", "################"});
            // The drawing covers x 8 to 23 and y 4 to 21, so this point lies in the neck of the
            // hourglass.
            img.hotspot_x = 15;
            img.hotspot_y = 13;
            break;
        case 32513:  // IDC_IBEAM
            draw_rows(img, 12, 6,
                      {"### ###", "   #   ", "   #   ", "   #   ", "   #   ", "   #   ", "   #   ", "   #   ",
                       "   #   ", "   #   ", "   #   ", "   #   ", "   #   ", "   #   ", "   #   ", "### ###"});
            // The stem is column 3 of a drawing that starts at x = 12, hence 15.
            img.hotspot_x = 15;
            img.hotspot_y = 14;
            break;
        case 32515:  // IDC_CROSS
            // Both arms run from 4 to 27 and meet at (15, 15), which is the hotspot.
            for (int i = 4; i < 28; ++i) {
                put(img, 15, i, kBlack);
                put(img, i, 15, kBlack);
            }
            img.hotspot_x = 15;
            img.hotspot_y = 15;
            break;
        case 32516:  // IDC_UPARROW
            draw_rows(img, 11, 2,
                      {"    #    ", "   #.#   ", "  #...#  ", " #.....# ", "#.......#", "###...###", "  #...#  ",
                       "  #...#  ", "  #...#  ", "  #...#  ", "  #...#  ", "  #####  "});
            // The tip of the arrow: column 4 of the drawing at x = 11, in its first row at y = 2.
            img.hotspot_x = 15;
            img.hotspot_y = 2;
            break;
        case 32644:  // IDC_SIZEWE
        case 32645:  // IDC_SIZENS
        case 32642:  // IDC_SIZENWSE
        case 32643:  // IDC_SIZENESW
        case 32640:  // IDC_SIZE
            // One loop draws the five sizing shapes as strokes of 20 pixels; the id decides which
            // coordinate follows i. For 32643 x runs against y, from (25, 6) down to (6, 25). The
            // default case, 32640, adds a vertical stroke to the horizontal one.
            for (int i = 6; i < 26; ++i) {
                int x = 15, y = 15;
                switch (id) {
                    case 32644: x = i; break;
                    case 32645: y = i; break;
                    case 32642: x = y = i; break;
                    case 32643:
                        x = 31 - i;
                        y = i;
                        break;
                    default:
                        x = i;
                        put(img, 15, i, kBlack);
                        break;
                }
                put(img, x, y, kBlack);
            }
            img.hotspot_x = 15;
            img.hotspot_y = 15;
            break;
        default:  // IDC_ARROW
            // The tip is at (0, 0). No hotspot is set here, so the arrow keeps the one of the
            // blank image.
            draw_rows(
                img, 0, 0,
                {"#", "##", "#.#", "#..#", "#...#", "#....#", "#.....#", "#......#", "#.......#", "#........#",
                 "#.....#####", "#..#..#", "#.# #..#", "##  #..#", "#    #..#", "     #..#", "      #..#", "      ##"});
            break;
    }
    return img;
}

IconImage builtin_icon(WORD id) {
    IconImage img = blank_image();
    switch (id) {
        case 32513:  // IDI_HAND: a red octagon, black-rimmed, with STOP in white
            for (int y = -14; y <= 14; ++y)
                for (int x = -14; x <= 14; ++x) {
                    // A square of half-side r with its corners cut off where |x| + |y| exceeds r +
                    // 6. For r = 14, (14, 6) is inside and (14, 7) is not. Pixels inside 14 but
                    // outside 13 form the rim: (10, 10) sums to 20 and is black, (9, 10) sums to
                    // 19 and is red.
                    auto inside = [&](int r) {
                        return std::abs(x) <= r && std::abs(y) <= r && std::abs(x) + std::abs(y) <= r + 6;
                    };
                    if (inside(14)) put(img, 15 + x, 15 + y, inside(13) ? kRed : kBlack);
                }
            // The letters go on after the octagon, and their spaces let the red show through.
            draw_rows(img, 6, 12,
                      {" ... .....  ..  ... ", ".      .   .  . .  .", ".      .   .  . .  .", " ..    .   .  . ... ",
                       "   .   .   .  . .   ", "   .   .   .  . .   ", "...    .    ..  .   "});
            break;
        case 32514:  // IDI_QUESTION: a green question mark in a white balloon
            balloon(img);
            // The glyph must follow balloon(), whose white disc would otherwise paint over it. The
            // same holds for the two icons below.
            draw_rows(img, 11, 6,
                      {"  GGGG  ", " GGGGGG ", "GGG  GGG", "GGG  GGG", "    GGG ", "   GGG  ", "  GGG   ", "  GGG   ",
                       "  GGG   ", "        ", "  GGG   ", "  GGG   ", "  GGG   "});
            break;
        case 32515:  // IDI_EXCLAMATION: a green exclamation mark in a white balloon
            balloon(img);
            draw_rows(img, 13, 5,
                      {" GGG ", "GGGGG", "GGGGG", "GGGGG", " GGG ", " GGG ", " GGG ", " GGG ", "  G  ", "  G  ",
                       "     ", " GGG ", " GGG ", " GGG "});
            break;
        case 32516:  // IDI_ASTERISK: a blue "i" in a white balloon
            balloon(img);
            draw_rows(img, 12, 6,
                      {"  bbb  ", "  bbb  ", "  bbb  ", "       ", "bbbbb  ", "  bbb  ", "  bbb  ", "  bbb  ",
                       "  bbb  ", "  bbb  ", "  bbb  ", "bbbbbbb"});
            break;
        default:  // IDI_APPLICATION: a small window
            // The frame runs along x = 2 and 29, y = 4 and 27. Within it, rows 5 to 8 are the blue
            // title bar and rows 9 to 26 the white client area.
            for (int y = 4; y < 28; ++y)
                for (int x = 2; x < 30; ++x) {
                    bool edge = y == 4 || y == 27 || x == 2 || x == 29;
                    put(img, x, y, edge ? kBlack : (y < 9 ? kBlue : kWhite));
                }
            break;
    }
    return img;
}

// Remembers handle values, not objects; the handle table owns those. The kind is part of both keys
// because icons and cursors share id numbers: 32513 is a hand as an icon and an I-beam as a
// cursor.
struct Cache {
    std::map<std::pair<uint16_t, WORD>, uint16_t> m_builtin;  // (kind, id) -> handle
    // The key is the kind and the address of the resource data, so two names that lead to the same
    // data share one handle.
    std::map<std::pair<uint16_t, const void*>, uint16_t> m_resources;
    HCURSOR m_current;
};

Cache& cache() {
    static Cache c;
    return c;
}

// Returns the handle already made for this kind and key, or makes one. A non-null `key` is the
// address of resource data; with a null `key` the built-in id identifies the image. The caller
// supplies the image in either case, and on a hit it is not used.
template <HandleKind K>
Handle<K> shared_handle(const IconImage& image, const void* key, WORD builtin_id) {
    Cache& c = cache();
    if (key) {
        auto it = c.m_resources.find({static_cast<uint16_t>(K), key});
        // A remembered value counts only while the handle table still holds an object of this kind
        // under it. Otherwise the code goes on to make a new one, which replaces the entry.
        if (it != c.m_resources.end() && HandleTable::instance().get(it->second, K)) return Handle<K>(it->second);
    } else {
        auto it = c.m_builtin.find({static_cast<uint16_t>(K), builtin_id});
        if (it != c.m_builtin.end() && HandleTable::instance().get(it->second, K)) return Handle<K>(it->second);
    }
    auto object = std::make_unique<IconObject>();
    object->m_image = image;
    object->m_shared = true;
    // SetCursor passes this id to pointer_shape; 0 marks an image that came from a resource.
    object->m_builtin_id = key ? 0 : builtin_id;
    Handle<K> h = add_handle<IconObject, K>(std::move(object));
    if (key) c.m_resources[{static_cast<uint16_t>(K), key}] = h.value;
    else c.m_builtin[{static_cast<uint16_t>(K), builtin_id}] = h.value;
    return h;
}

// Unpacks the nibbles and mask bits in the layout that put() writes. A set mask bit gives 0, a
// fully transparent pixel; the others get alpha 0xFF and have red and blue swapped, so the red
// 0x0000FF becomes 0xFFFF0000.
host::CursorImage to_host(const IconImage& img) {
    host::CursorImage out{};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool transparent = img.mask[y * 4 + x / 8] & (0x80 >> (x & 7));
            BYTE b = img.pixels[y * 16 + x / 2];
            BYTE index = (x & 1) ? (b & 0x0F) : (b >> 4);
            COLORREF c = img.colors[index];
            uint32_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
            out.pixels[y * 32 + x] = transparent ? 0 : (0xFF000000u | rgb);
        }
    out.hotspot_x = img.hotspot_x;
    out.hotspot_y = img.hotspot_y;
    return out;
}

// The host's name for a built-in cursor, so it can show its own version of the shape.
host::PointerShape pointer_shape(WORD builtin_id) {
    // An id without a shape of its own, such as the 0 of a resource cursor, is Custom; the pixels
    // from to_host then describe it.
    switch (builtin_id) {
        case 32512: return host::PointerShape::Arrow;     // IDC_ARROW
        case 32513: return host::PointerShape::IBeam;     // IDC_IBEAM
        case 32514: return host::PointerShape::Wait;      // IDC_WAIT
        case 32515: return host::PointerShape::Cross;     // IDC_CROSS
        case 32516: return host::PointerShape::UpArrow;   // IDC_UPARROW
        case 32640: return host::PointerShape::Size;      // IDC_SIZE
        case 32642: return host::PointerShape::SizeNWSE;  // IDC_SIZENWSE
        case 32643: return host::PointerShape::SizeNESW;  // IDC_SIZENESW
        case 32644: return host::PointerShape::SizeWE;    // IDC_SIZEWE
        case 32645: return host::PointerShape::SizeNS;    // IDC_SIZENS
        default: return host::PointerShape::Custom;
    }
}

}  // namespace

// The pointer leads into the object behind the handle, so it must not be kept beyond the life of
// that handle. Null when the handle has no icon object.
const IconImage* icon_image(HICON icon) {
    IconObject* o = lookup<IconObject>(icon);
    return o ? &o->m_image : nullptr;
}

const IconImage* cursor_image(HCURSOR cursor) {
    IconObject* o = lookup<IconObject>(cursor);
    return o ? &o->m_image : nullptr;
}

}  // namespace win16

using namespace win16;

// Without an instance the name must be an integer id of a built-in shape; with one, the name is
// looked up among that instance's resources. A failure gives a null handle.
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
    if (!name) return HCURSOR();
    if (!instance) {
        if (!IS_INTRESOURCE(name)) return HCURSOR();
        WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
        // Ids outside both ranges stop here, since builtin_cursor would draw an arrow for them.
        if (!(id >= 32512 && id <= 32516) && !(id >= 32640 && id <= 32645)) return HCURSOR();
        return shared_handle<HandleKind::Cursor>(builtin_cursor(id), nullptr, id);
    }
    const void* data = find_resource(instance, RT_CURSOR, name);
    if (!data) return HCURSOR();
    return shared_handle<HandleKind::Cursor>(*static_cast<const IconImage*>(data), data, 0);
}

// Works as LoadCursor does, with one range of ids. A null instance reaches the built-in icons
// only, which is why static_proc calls again with one when the program's own resources lack the
// name.
HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
    if (!name) return HICON();
    if (!instance) {
        if (!IS_INTRESOURCE(name)) return HICON();
        WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
        if (id < 32512 || id > 32516) return HICON();
        return shared_handle<HandleKind::Icon>(builtin_icon(id), nullptr, id);
    }
    const void* data = find_resource(instance, RT_ICON, name);
    if (!data) return HICON();
    return shared_handle<HandleKind::Icon>(*static_cast<const IconImage*>(data), data, 0);
}

HCURSOR SetCursor(HCURSOR cursor) {
    Cache& c = cache();
    HCURSOR old = c.m_current;
    // Setting the current cursor again does not convert the image or call the host.
    if (cursor == old) return old;
    // Stored before the lookup, so a null handle also becomes the current cursor and is what the
    // next call returns.
    c.m_current = cursor;
    if (IconObject* o = lookup<IconObject>(cursor)) {
        host::CursorImage image = to_host(o->m_image);
        image.shape = pointer_shape(o->m_builtin_id);
        host::current_host().set_cursor(image);
    } else {
        host::CursorImage none{};  // no cursor: an invisible pointer
        none.shape = host::PointerShape::None;
        host::current_host().set_cursor(none);
    }
    return old;
}

HCURSOR GetCursor(void) { return cache().m_current; }

// The count starts at 0: a first call with FALSE returns -1, and a call with TRUE after it returns
// 0.
INT ShowCursor(BOOL show) {
    static INT count = 0;
    count = static_cast<INT>(count + (show ? 1 : -1));
    return count;
}

// A shared cursor stays alive, because the cache hands the same handle to other callers, yet the
// call still reports success. FALSE means that the handle has no cursor object.
BOOL DestroyCursor(HCURSOR cursor) {
    IconObject* o = lookup<IconObject>(cursor);
    if (!o) return FALSE;
    if (!o->m_shared) remove_handle<IconObject>(cursor);
    return TRUE;
}

// Follows the rule of DestroyCursor: an icon from LoadIcon survives, so other windows that show it
// are unaffected.
BOOL DestroyIcon(HICON icon) {
    IconObject* o = lookup<IconObject>(icon);
    if (!o) return FALSE;
    if (!o->m_shared) remove_handle<IconObject>(icon);
    return TRUE;
}
