// wsprintf and wvsprintf, bounded by the destination.  Start reading at wvsprintf_s().
//
// One pass over the format: plain characters are copied, each "%" conversion reads one
// argument with the width of the 16-bit platform (see win16/kernel.h) and is padded to its
// width.  Every byte goes through Out::put, which refuses to pass the buffer's end, so no
// width, precision or argument can overrun.  An unknown conversion character is copied as
// it stands (the 16-bit platform's rule), and a "%" at the very end is dropped.
#include "kernel/format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "win16/kernel.h"

namespace win16 {
namespace {

constexpr size_t kPlatformLimit = 1024;
constexpr unsigned kMaxWidth = 0x7FFF;

class Out {
public:
    Out(char* buffer, size_t size) : m_buffer(buffer), m_room(size ? size - 1 : 0) {}
    void put(char c) {
        if (m_length < m_room) m_buffer[m_length++] = c;
    }
    void repeat(char c, unsigned n) {
        for (unsigned i = 0; i < n && m_length < m_room; ++i) put(c);
    }
    void finish(size_t size) {
        if (size) m_buffer[m_length] = '\0';
    }
    size_t length() const { return m_length; }

private:
    char* m_buffer;
    size_t m_room;
    size_t m_length = 0;
};

struct Conversion {
    bool left = false;
    bool zero = false;
    bool prefix = false;  // '#': 0x before hexadecimal
    unsigned width = 0;
    int precision = -1;
    bool is_long = false;
};

unsigned read_number(const char*& p) {
    unsigned n = 0;
    while (*p >= '0' && *p <= '9') {
        n = n * 10 + unsigned(*p - '0');
        if (n > kMaxWidth) n = kMaxWidth;
        ++p;
    }
    return n;
}

// Writes `body` (with an optional sign or prefix before it) padded to the conversion's width.
void emit(Out& out, const Conversion& conv, const char* lead, const char* body, size_t body_length) {
    size_t lead_length = std::strlen(lead);
    size_t total = lead_length + body_length;
    unsigned pad = conv.width > total ? unsigned(conv.width - total) : 0;
    if (!conv.left && !conv.zero) out.repeat(' ', pad);
    for (const char* c = lead; *c; ++c) out.put(*c);
    if (!conv.left && conv.zero) out.repeat('0', pad);
    for (size_t i = 0; i < body_length; ++i) out.put(body[i]);
    if (conv.left) out.repeat(' ', pad);
}

void emit_number(Out& out, Conversion conv, uint32_t magnitude, bool negative, unsigned base, bool upper) {
    char digits[16];
    size_t n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits[n++] = set[magnitude % base];
        magnitude /= base;
    } while (magnitude);
    // A precision is the least number of digits.
    char body[48];
    size_t length = 0;
    unsigned want = conv.precision > 0 ? std::min(unsigned(conv.precision), 32u) : 0;
    for (size_t i = n; i < want; ++i) body[length++] = '0';
    while (n) body[length++] = digits[--n];
    if (conv.precision >= 0) conv.zero = false;
    const char* lead = negative ? "-" : (conv.prefix && base == 16) ? (upper ? "0X" : "0x") : "";
    emit(out, conv, lead, body, length);
}

}  // namespace

INT wvsprintf_s(char* output, size_t size, const char* format, va_list args) {
    if (!output || size == 0) return 0;
    Out out(output, size);
    const char* p = format ? format : "";
    while (*p) {
        if (*p != '%') {
            out.put(*p++);
            continue;
        }
        ++p;
        Conversion conv;
        for (;; ++p) {
            if (*p == '-') conv.left = true;
            else if (*p == '0') conv.zero = true;
            else if (*p == '#') conv.prefix = true;
            else break;
        }
        conv.width = read_number(p);
        if (*p == '.') {
            ++p;
            conv.precision = int(read_number(p));
        }
        if (*p == 'l' || *p == 'L') {
            conv.is_long = true;
            ++p;
        } else if (*p == 'h') {
            ++p;
        }
        char type = *p;
        if (!type) break;
        ++p;
        switch (type) {
            case 'd':
            case 'i': {
                int32_t v = conv.is_long ? int32_t(va_arg(args, int32_t)) : int32_t(int16_t(va_arg(args, int)));
                uint32_t magnitude = v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v);
                emit_number(out, conv, magnitude, v < 0, 10, false);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                uint32_t v = conv.is_long ? uint32_t(va_arg(args, uint32_t)) : uint32_t(uint16_t(va_arg(args, int)));
                emit_number(out, conv, v, false, type == 'u' ? 10 : 16, type == 'X');
                break;
            }
            case 'c': {
                char c = char(va_arg(args, int));
                emit(out, conv, "", &c, 1);
                break;
            }
            case 's': {
                const char* s = va_arg(args, const char*);
                if (!s) s = "(null)";
                size_t length = conv.precision >= 0 ? strnlen(s, size_t(conv.precision)) : std::strlen(s);
                Conversion text = conv;
                text.zero = false;
                emit(out, text, "", s, length);
                break;
            }
            default:
                out.put(type);  // "%%" and unknown conversions
                break;
        }
    }
    out.finish(size);
    return INT(out.length());
}

INT wsprintf_s(char* output, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    INT n = wvsprintf_s(output, size, format, args);
    va_end(args);
    return n;
}

}  // namespace win16

INT wsprintf(LPSTR lpszOutput, LPCSTR lpszFormat, ...) {
    va_list args;
    va_start(args, lpszFormat);
    INT n = win16::wvsprintf_s(lpszOutput, win16::kPlatformLimit, lpszFormat, args);
    va_end(args);
    return n;
}

INT wvsprintf(LPSTR lpszOutput, LPCSTR lpszFormat, va_list lpvArgList) {
    return win16::wvsprintf_s(lpszOutput, win16::kPlatformLimit, lpszFormat, lpvArgList);
}
