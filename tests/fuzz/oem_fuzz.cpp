// ANSI <-> OEM: CharToOemA, OemToCharA, CharToOemBuffA, OemToCharBuffA.
//
// Input: a selector (direction, form, in place or not), a fill byte, the
// count (counted forms) or the destination's spare room (string forms), then
// the source bytes.
#include "data/char_tables.h"
#include "fuzz_support.h"

using fuzz::Exact;
using fuzz::Guarded;

namespace {

BOOL StringCall(bool toOem, const uint8_t *src, uint8_t *dst) {
    return toOem ? CharToOemA(fuzz::Chars(src), fuzz::Chars(dst)) : OemToCharA(fuzz::Chars(src), fuzz::Chars(dst));
}

BOOL BufferCall(bool toOem, const uint8_t *src, uint8_t *dst, DWORD count) {
    return toOem ? CharToOemBuffA(fuzz::Chars(src), fuzz::Chars(dst), count)
                 : OemToCharBuffA(fuzz::Chars(src), fuzz::Chars(dst), count);
}

// The string forms write exactly the bytes before the source's NUL, and the
// same bytes as the counted forms with that count.
void StringForm(bool toOem, bool inPlace, uint8_t fill, const std::vector<uint8_t> &bytes, size_t extra) {
    const std::vector<uint8_t> want = fuzz::UpToTerminator(bytes);
    const size_t length = want.size() - 1;
    const unsigned char *table = toOem ? morvalin::AnsiToOemTable : morvalin::OemToAnsiTable;

    if (inPlace) {
        Exact<uint8_t> s(want);  // the string and its NUL, nothing more
        FUZZ_CHECK(StringCall(toOem, s.data(), s.data()) == -1);
        for (size_t i = 0; i < length; ++i) FUZZ_CHECK(s[i] == table[want[i]]);
        FUZZ_CHECK(s[length] == 0);  // the NUL stays where it was
        return;
    }

    Exact<uint8_t> src(want);
    // A destination larger than the string by `extra` bytes: those keep `fill`,
    // since no terminator is written.
    Guarded<uint8_t> dst(length + extra, fill);
    FUZZ_CHECK(StringCall(toOem, src.data(), dst.data()) == -1);
    for (size_t i = 0; i < length; ++i) FUZZ_CHECK(dst[i] == table[want[i]]);
    FUZZ_CHECK(dst.UntouchedFrom(length));
    for (size_t i = 0; i <= length; ++i) FUZZ_CHECK(src[i] == want[i]);

    Guarded<uint8_t> counted(length, fill);
    FUZZ_CHECK(BufferCall(toOem, src.data(), counted.data(), static_cast<DWORD>(length)) == -1);
    for (size_t i = 0; i < length; ++i) FUZZ_CHECK(counted[i] == dst[i]);
}

// The counted forms translate exactly `count` bytes, NULs included, and
// nothing when the count is 0 or less.
void BufferForm(bool toOem, bool inPlace, int32_t count, uint8_t fill, const std::vector<uint8_t> &bytes) {
    const unsigned char *table = toOem ? morvalin::AnsiToOemTable : morvalin::OemToAnsiTable;
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    std::vector<uint8_t> source(n, fill);
    for (size_t i = 0; i < n && i < bytes.size(); ++i) source[i] = bytes[i];

    if (inPlace) {
        Guarded<uint8_t> buf(n, fill);
        for (size_t i = 0; i < n; ++i) buf.data()[i] = source[i];
        FUZZ_CHECK(BufferCall(toOem, buf.data(), buf.data(), static_cast<DWORD>(count)) == -1);
        for (size_t i = 0; i < n; ++i) FUZZ_CHECK(buf[i] == table[source[i]]);
        FUZZ_CHECK(buf.UntouchedFrom(n));
        return;
    }

    Exact<uint8_t> src(source);  // exactly count bytes, none for a count of 0 or less
    Guarded<uint8_t> dst(n, fill);
    FUZZ_CHECK(BufferCall(toOem, src.data(), dst.data(), static_cast<DWORD>(count)) == -1);
    for (size_t i = 0; i < n; ++i) FUZZ_CHECK(dst[i] == table[source[i]]);
    FUZZ_CHECK(dst.UntouchedFrom(n));
    if (count <= 0) {
        // No work at all: null pointers are then within the contract.
        FUZZ_CHECK(BufferCall(toOem, nullptr, nullptr, static_cast<DWORD>(count)) == -1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::PickProcessor(size);
    fuzz::Input in(data, size);
    const uint8_t op = in.Byte();
    const bool toOem = (op & 1) != 0;
    const bool inPlace = (op & 2) != 0;
    const bool counted = (op & 4) != 0;
    const uint8_t fill = in.Byte();
    if (counted) {
        // Either a count within the input, or a length across the bulk
        // loop's block boundaries, the input's bytes repeated to fill it.
        if ((op & 8) == 0) {
            const int32_t count = in.Count(in.Remaining());
            BufferForm(toOem, inPlace, count, fill, in.Rest());
        } else {
            const int32_t count = in.Length(1100);
            const uint8_t key = in.Byte();
            const std::vector<uint8_t> seed = in.Rest();
            BufferForm(toOem, inPlace, count, fill,
                       count > 0 ? fuzz::Expand(seed, static_cast<size_t>(count), key) : seed);
        }
    } else {
        const size_t extra = in.Byte() % 8;
        StringForm(toOem, inPlace, fill, in.Rest(), extra);
    }
    return 0;
}
