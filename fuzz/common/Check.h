#pragma once
// What the harnesses assert with. A broken invariant names itself and aborts, so libFuzzer keeps
// the input that broke it as a crash.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzzcheck {

inline void require(bool holds, const char *what) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// UTF-8 as a decoder accepts it: no stray continuation byte, no overlong form, no surrogate, nothing
// beyond U+10FFFF.
inline bool isValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        size_t length = 1;
        std::uint32_t code = lead;
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0x80) {
            return false;
        }
        if (i + length > s.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += length;
    }
    return true;
}

// GBK as the program's texts hold it: ASCII bytes, and pairs of a lead byte 0x81-0xFE and a trail
// byte 0x40-0xFE other than 0x7F. Nothing else: no lone lead byte, no 0x80 or 0xFF.
inline bool isValidGbk(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const auto lead = static_cast<unsigned char>(s[i]);
        if (lead < 0x80)
            continue;
        if (lead == 0x80 || lead == 0xFF || i + 1 >= s.size())
            return false;
        const auto trail = static_cast<unsigned char>(s[++i]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF)
            return false;
    }
    return true;
}

} // namespace fuzzcheck

namespace fuzzcheck {

// An input of two texts: what stands before its first NUL, and what follows it. Without a NUL
// the first is empty and the second the whole input.
struct TwoTexts {
    std::string_view first;
    std::string_view second;
};
inline TwoTexts splitAtNul(std::string_view input) {
    const size_t nul = input.find('\0');
    if (nul == std::string_view::npos)
        return {{}, input};
    return {input.substr(0, nul), input.substr(nul + 1)};
}

} // namespace fuzzcheck
