// wsprintf and its bounded form over any format, each conversion given an argument of the
// type it reads.  What must hold: nothing is written past the buffer it is given; the result
// is the length of what was stored, which a NUL ends; a smaller buffer holds the first part
// of what a larger one gets; wsprintf itself stops at its 1024-byte limit.
//
// Input: byte 0 the small buffer's size, bytes 1-2 where the format ends (the rest, after
// it, is argument data: four bytes a conversion, then the text the %s arguments point to).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_fail.h"
#include "kernel/format.h"
#include "win16/kernel.h"

namespace {

enum class Arg { Int, Long, String };

constexpr size_t kMostArgs = 6;
constexpr size_t kWsprintfLimit = 1024;

// The argument types the conversions of `format` read, in order, by the rules of
// win16/kernel.h; false when there are more than kMostArgs.
bool argument_types(const std::string& format, std::vector<Arg>& types) {
    for (size_t i = 0; i < format.size();) {
        if (format[i++] != '%') continue;
        while (i < format.size() && std::strchr("-0#", format[i])) ++i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
        }
        bool is_long = false;
        if (i < format.size() && (format[i] == 'l' || format[i] == 'L')) {
            is_long = true;
            ++i;
        } else if (i < format.size() && format[i] == 'h') {
            ++i;
        }
        if (i == format.size()) break;
        const char type = format[i++];
        if (std::strchr("diuxX", type)) types.push_back(is_long ? Arg::Long : Arg::Int);
        else if (type == 'c') types.push_back(Arg::Int);
        else if (type == 's') types.push_back(Arg::String);
        if (types.size() > kMostArgs) return false;
    }
    return true;
}

struct Call {
    const std::string& format;
    const std::vector<Arg>& types;
    const uint8_t* arg_data;
    size_t arg_size;
    const char* text;
    size_t small;

    uint32_t word(size_t i) const {
        uint32_t v = 0;
        for (size_t b = 0; b < 4; ++b) v = v << 8 | (4 * i + b < arg_size ? arg_data[4 * i + b] : 0);
        return v;
    }

    // Builds the argument list one conversion at a time, then formats with it.
    template <typename... A>
    void run(size_t i, A... args) const {
        if constexpr (sizeof...(A) < kMostArgs) {
            if (i < types.size()) {
                const uint32_t w = word(i);
                switch (types[i]) {
                case Arg::Int: return run(i + 1, args..., int(int16_t(w)));
                case Arg::Long: return run(i + 1, args..., int32_t(w));
                case Arg::String: return run(i + 1, args..., (w & 7) == 7 ? nullptr : text + w % 8);
                }
            }
        }
        check(args...);
    }

    template <typename... A>
    void check(A... args) const {
        // The largest buffer whose length the 16-bit result can count.
        std::vector<char> wide(0x8000);
        const int n = win16::wsprintf_s(wide.data(), wide.size(), format.c_str(), args...);
        // (A %c of 0 stores a NUL inside the result, so the length is not strlen's.)
        if (n < 0 || size_t(n) >= wide.size() || wide[size_t(n)] != '\0') FUZZ_FAIL();

        // Exactly `small` bytes on the heap: a write past them is caught by the sanitizers.
        std::vector<char> cut(std::max<size_t>(small, 1), '\x7F');
        const int m = win16::wsprintf_s(small ? cut.data() : nullptr, small, format.c_str(), args...);
        const size_t kept = small ? std::min<size_t>(size_t(n), small - 1) : 0;
        if (size_t(m) != kept) FUZZ_FAIL();
        if (small && (cut[kept] != '\0' || std::memcmp(cut.data(), wide.data(), kept) != 0)) FUZZ_FAIL();
        if (!small && cut[0] != '\x7F') FUZZ_FAIL();

        std::vector<char> limited(kWsprintfLimit);
        const int l = wsprintf(limited.data(), format.c_str(), args...);
        const size_t want = std::min<size_t>(size_t(n), kWsprintfLimit - 1);
        if (size_t(l) != want || limited[want] != '\0' || std::memcmp(limited.data(), wide.data(), want) != 0)
            FUZZ_FAIL();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const size_t small = data[0];
    const size_t format_end = std::min<size_t>(3 + (size_t(data[1]) << 8 | data[2]), size);
    std::string format(reinterpret_cast<const char*>(data + 3), format_end - 3);
    format.resize(std::strlen(format.c_str()));  // a C string ends at its first NUL
    std::vector<Arg> types;
    if (!argument_types(format, types)) return 0;
    const uint8_t* rest = data + format_end;
    const size_t rest_size = size - format_end;
    const size_t arg_size = std::min(rest_size, 4 * types.size());
    // The strings: the input after the argument words, cut at its first NUL, and at least
    // eight bytes, so every offset into it is inside.
    std::string text(reinterpret_cast<const char*>(rest + arg_size), rest_size - arg_size);
    text.resize(std::strlen(text.c_str()));
    if (text.size() < 8) text.resize(8, 'x');
    Call{format, types, rest, arg_size, text.c_str(), small}.run(0);
    return 0;
}
