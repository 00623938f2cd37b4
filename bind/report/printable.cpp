#include "report/printable.h"

#include <cstdint>

namespace mvbind {

namespace {

void Escape(std::string &out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
}

// The length of the well-formed UTF-8 sequence at the start of `s` (the
// shortest form, no surrogate, at most U+10FFFF), or 0; `code` its value.
std::size_t Sequence(std::string_view s, std::uint32_t &code) {
    const auto lead = static_cast<unsigned char>(s[0]);
    std::size_t length = 0;
    std::uint32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, least = 0x80, code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, least = 0x800, code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, least = 0x10000, code = lead & 0x07u;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string Printable(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        std::uint32_t code = 0;
        const std::size_t length = byte >= 0x80 ? Sequence(bytes.substr(i), code) : 0;
        // C1 controls (U+0080 to U+009F) steer terminals as C0 ones do.
        if (length == 0 || code <= 0x9F) {
            for (std::size_t k = 0; k < (length == 0 ? 1 : length); ++k)
                Escape(out, static_cast<unsigned char>(bytes[i + k]));
            i += length == 0 ? 1 : length;
            continue;
        }
        out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace mvbind
