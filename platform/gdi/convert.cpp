// Colour conversion between surface formats.
#include "gdi/convert.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace win16::gdi {

namespace {

// Counts the builds of the statics' map, so that tables made from it know when they are stale.
uint32_t g_statics_generation = 0;

// Kept for the static colours it was built from, not for the system palette's version: the
// statics stay the same through every realization and through a screen rebuilt with the same
// depth, and a new map costs more than most blits that ask for it.
const InverseColourMap& statics_map() {
    static InverseColourMap map;
    static std::vector<uint32_t> built_colours;
    static std::vector<uint16_t> built_values;
    static uint32_t built_for = 0;
    SystemPalette& sys = SystemPalette::instance();
    if (map.built() && built_for == sys.version()) return map;
    std::vector<uint32_t> colours;
    std::vector<uint16_t> values;
    for (int i = 0; i < 256; ++i) {
        if (!sys.is_static(i)) continue;
        colours.push_back(sys.colours()[size_t(i)]);
        values.push_back(uint16_t(i));
    }
    if (!map.built() || colours != built_colours || values != built_values) {
        map.build(colours, values);
        ++g_statics_generation;
        built_colours = std::move(colours);
        built_values = std::move(values);
    }
    built_for = sys.version();
    return map;
}

const InverseColourMap& standard_map() {
    static InverseColourMap map;
    if (!map.built()) {
        std::vector<uint16_t> values(16);
        for (uint16_t i = 0; i < 16; ++i) values[i] = i;
        map.build(kStandardColours, values);
    }
    return map;
}

// The composed 8-bit tables of the latest palette states (a palette's serial, version and
// system indices, or for the static colours the build of their map), most recent first.
struct Table8Key {
    uint32_t serial = 0, version = 0, statics_generation = 0;
    std::vector<uint8_t> system;
    friend bool operator==(const Table8Key&, const Table8Key&) = default;
};

std::shared_ptr<const std::vector<uint8_t>> table8_for(const Table8Key& key, PaletteObject* pal) {
    static std::vector<std::pair<Table8Key, std::shared_ptr<const std::vector<uint8_t>>>> cache;
    for (size_t i = 0; i < cache.size(); ++i)
        if (cache[i].first == key) {
            if (i) std::rotate(cache.begin(), cache.begin() + long(i), cache.begin() + long(i) + 1);
            return cache.front().second;
        }
    auto table = std::make_shared<std::vector<uint8_t>>(size_t(32 * 32 * 32));
    const InverseColourMap* statics = pal ? nullptr : &statics_map();
    for (uint32_t r = 0; r < 32; ++r)
        for (uint32_t g = 0; g < 32; ++g)
            for (uint32_t b = 0; b < 32; ++b) {
                uint32_t c = rgb(r << 3, g << 3, b << 3);
                (*table)[PixelMapper::cell_of(uint8_t(r << 3), uint8_t(g << 3), uint8_t(b << 3))] =
                    pal ? key.system[pal->nearest_fast(c)] : uint8_t(statics->lookup(c));
            }
    constexpr size_t kKept = 4;
    cache.insert(cache.begin(), {key, table});
    if (cache.size() > kKept) cache.pop_back();
    return table;
}

}  // namespace

PixelMapper::PixelMapper(DeviceContext& dest) {
    const Surface* s = dest.geometry();
    m_format = s ? s->format : PixelFormat::Rgb24;
    if (m_format == PixelFormat::Index4) m_standard = &standard_map();
    if (m_format == PixelFormat::Index8) {
        PaletteObject* pal = dest.selected_palette();
        SystemPalette& sys = SystemPalette::instance();
        if (pal->m_stock || !sys.managed() || pal->m_entries.empty()) {
            m_statics = &statics_map();
        } else {
            m_palette = pal;
            m_system.resize(pal->m_entries.size());
            for (size_t i = 0; i < m_system.size(); ++i) m_system[i] = sys.system_index(*pal, uint16_t(i));
        }
    }
}

void PixelMapper::build_table8() const {
    // A palette's table depends on its entries and system indices only (an animated system
    // palette does not rebuild it); the statics' table on their map's build.
    Table8Key key;
    if (m_palette) {
        key.serial = m_palette->m_serial, key.version = m_palette->m_version, key.system = m_system;
    } else {
        statics_map();  // brought up to date first, so that the key names its build
        key.statics_generation = g_statics_generation;
    }
    m_table8_owner = table8_for(key, m_palette);
    m_table8 = m_table8_owner->data();
}

namespace {

// The cell of the pixel in the low three bytes of `v` (blue lowest, as little-endian loads
// give them): the top five bits of each channel.
size_t cell_at(uint64_t v) { return size_t(((v >> 3) & 0x001F) | ((v >> 6) & 0x03E0) | ((v >> 9) & 0x7C00)); }

// Pixels [x, n) without any instruction set beyond the base one.
void map_rgb24_from(const uint8_t* __restrict src, uint8_t* __restrict out, int32_t x, int32_t n,
                    const uint8_t* __restrict cells) {
    src += size_t(x) * 3;
    // Four pixels (12 bytes) a step from two 8-byte loads, written as one 32-bit store; the
    // second load reads 2 bytes past the four pixels, so the step stops a pixel early.
    for (; x + 5 <= n; x += 4, src += 12) {
        uint64_t w0, w1;
        std::memcpy(&w0, src, 8);
        std::memcpy(&w1, src + 6, 8);
        uint32_t v = uint32_t(cells[cell_at(w0)]) | (uint32_t(cells[cell_at(w0 >> 24)]) << 8) |
                     (uint32_t(cells[cell_at(w1)]) << 16) | (uint32_t(cells[cell_at(w1 >> 24)]) << 24);
        std::memcpy(out + x, &v, 4);
    }
    for (; x < n; ++x, src += 3)
        out[x] = cells[cell_at(uint64_t(src[0]) | (uint64_t(src[1]) << 8) | (uint64_t(src[2]) << 16))];
}

void map_rgb24_plain(const uint8_t* src, uint8_t* out, int32_t n, const uint8_t* cells) {
    map_rgb24_from(src, out, 0, n, cells);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight pixels a step: each lane's 16-byte load holds four pixels, spread to one a 32-bit
// element and turned into cells with shifts and masks, which are looked up one by one.
__attribute__((target("avx2"))) void map_rgb24_avx2(const uint8_t* __restrict src, uint8_t* __restrict out, int32_t n,
                                                    const uint8_t* __restrict cells) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                            -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i m_b = _mm256_set1_epi32(0x001F), m_g = _mm256_set1_epi32(0x03E0), m_r = _mm256_set1_epi32(0x7C00);
    const uint8_t* in = src;
    int32_t x = 0;
    // The high lane's load ends 4 bytes past the eight pixels.
    for (; x + 10 <= n; x += 8, in += 24) {
        __m256i v =
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + 12), reinterpret_cast<const __m128i*>(in));
        v = _mm256_shuffle_epi8(v, spread);
        __m256i cell = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(v, 3), m_b),
                                       _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(v, 6), m_g),
                                                       _mm256_and_si256(_mm256_srli_epi32(v, 9), m_r)));
        alignas(32) uint32_t c[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(c), cell);
        uint8_t* o = out + x;
        o[0] = cells[c[0]], o[1] = cells[c[1]], o[2] = cells[c[2]], o[3] = cells[c[3]];
        o[4] = cells[c[4]], o[5] = cells[c[5]], o[6] = cells[c[6]], o[7] = cells[c[7]];
    }
    map_rgb24_from(src, out, x, n, cells);
}

// Sixteen pixels a step, two from each 8-byte load: one bit extraction with the mask
// 0xF8F8F8 at a pixel's offset gathers the top five bits of its three channels, which is
// its cell, and each two looked-up pixels are stored as one 16-bit word.  The step's last
// load ends with its sixteenth pixel, two bytes before the other loads' pattern would.
__attribute__((target("bmi2"))) void map_rgb24_bmi2(const uint8_t* __restrict src, uint8_t* __restrict out, int32_t n,
                                                    const uint8_t* __restrict cells) {
    constexpr uint64_t mask = 0xF8F8F8;
    auto two = [cells](const uint8_t* at, int shift, uint8_t* to) __attribute__((target("bmi2"))) {
        uint64_t w;
        std::memcpy(&w, at, 8);
        const uint16_t v =
            uint16_t(cells[_pext_u64(w, mask << shift)] | (cells[_pext_u64(w, mask << (shift + 24))] << 8));
        std::memcpy(to, &v, 2);
    };
    const uint8_t* in = src;
    int32_t x = 0;
    for (; x + 16 <= n; x += 16, in += 48) {
        for (int k = 0; k < 7; ++k) two(in + 6 * k, 0, out + x + 2 * k);
        two(in + 40, 16, out + x + 14);
    }
    map_rgb24_from(src, out, x, n, cells);
}

// Bit extraction runs in microcode on the processors of these two families, at a small
// fraction of its speed elsewhere.
bool fast_bit_extraction() {
    return __builtin_cpu_supports("bmi2") && !__builtin_cpu_is("amdfam15h") && !__builtin_cpu_is("amdfam17h");
}
#endif

std::vector<Rgb24ToIndex8> ways_of_mapping() {
    std::vector<Rgb24ToIndex8> ways;
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    const bool bmi2 = __builtin_cpu_supports("bmi2"), avx2 = __builtin_cpu_supports("avx2");
    if (bmi2 && fast_bit_extraction()) ways.push_back(map_rgb24_bmi2);
    if (avx2) ways.push_back(map_rgb24_avx2);
    if (bmi2 && !fast_bit_extraction()) ways.push_back(map_rgb24_bmi2);
#endif
    ways.push_back(map_rgb24_plain);
    return ways;
}

}  // namespace

std::span<const Rgb24ToIndex8> rgb24_to_index8_ways() {
    static const std::vector<Rgb24ToIndex8> ways = ways_of_mapping();
    return ways;
}

void map_rgb24_to_index8(const uint8_t* src, uint8_t* out, int32_t n, const uint8_t* cells) {
    static const Rgb24ToIndex8 way = rgb24_to_index8_ways().front();
    way(src, out, n, cells);
}

uint32_t colour_of_pixel(PixelFormat f, uint32_t pixel) {
    switch (f) {
        case PixelFormat::Mono1: return pixel ? 0xFFFFFF : 0;
        case PixelFormat::Index4: return kStandardColours[pixel & 0xF];
        case PixelFormat::Index8: return SystemPalette::instance().colours()[pixel & 0xFF];
        case PixelFormat::Rgb24: return pixel & 0xFFFFFF;
    }
    return 0;
}

bool convert_area(const Surface& src, const IRect& rect, DeviceContext* src_dc, DeviceContext& dest_dc,
                  const PixelMapper& mapper, Surface& out) {
    if (!Surface::charged(out, mapper.format(), rect.right - rect.left, rect.bottom - rect.top, 4)) return false;
    IRect inside = intersect(rect, IRect{0, 0, src.width, src.height});
    if (inside.empty()) return true;
    PixelFormat to = mapper.format();
    // Per source value, when the source has at most 256 values: one table.
    std::vector<uint32_t> table;
    if (src.format != PixelFormat::Rgb24) {
        size_t n = size_t(pixel_mask(src.format)) + 1;
        table.resize(n);
        for (size_t v = 0; v < n; ++v) {
            if (src.format == PixelFormat::Mono1 && to != PixelFormat::Mono1)
                table[v] = dest_dc.pixel_of(v ? dest_dc.m_state.bk_color : dest_dc.m_state.text_color);
            else if (src.format == to) table[v] = uint32_t(v);
            else if (to == PixelFormat::Mono1 && src_dc)
                table[v] = uint32_t(v) == src_dc->pixel_of(src_dc->m_state.bk_color) ? 1 : 0;
            else table[v] = mapper.map(colour_of_pixel(src.format, uint32_t(v)));
        }
    }
    uint32_t mono_bk = 0;
    if (src.format == PixelFormat::Rgb24 && to == PixelFormat::Mono1 && src_dc)
        mono_bk = src_dc->pixel_of(src_dc->m_state.bk_color);
    for (int32_t y = inside.top; y < inside.bottom; ++y)
        for (int32_t x = inside.left; x < inside.right; ++x) {
            uint32_t v = src.get(x, y);
            uint32_t p;
            if (!table.empty()) p = table[v];
            else if (to == PixelFormat::Rgb24) p = v;
            else if (to == PixelFormat::Mono1 && src_dc) p = v == mono_bk ? 1 : 0;
            else p = mapper.map(v);
            out.put(x - rect.left, y - rect.top, p);
        }
    return true;
}

}  // namespace win16::gdi
