// Letters and case: CharLowerA, CharUpperA (character and string forms),
// CharLowerBuffA, CharUpperBuffA, IsCharAlphaA, IsCharLowerA, IsCharUpperA.
//
// Input: a selector, a 32-bit value (the character, or the fill byte of the
// buffer), the count of the buffer forms, then the bytes of the string or
// buffer.
#include "data/char_tables.h"
#include "fuzz_support.h"

using fuzz::Exact;
using fuzz::Guarded;

namespace {

void StringForm(bool upper, const std::vector<uint8_t> &bytes) {
    // Exactly the string and its NUL: a byte read or written past the NUL is
    // an AddressSanitizer report.
    const std::vector<uint8_t> want = fuzz::UpToTerminator(bytes);
    Exact<uint8_t> s(want);
    const LPSTR r = upper ? CharUpperA(fuzz::Chars(s.data())) : CharLowerA(fuzz::Chars(s.data()));
    FUZZ_CHECK(r == fuzz::Chars(s.data()));
    const unsigned char *table = upper ? morvalin::UpperTable : morvalin::LowerTable;
    for (size_t i = 0; i + 1 < want.size(); ++i) FUZZ_CHECK(s[i] == table[want[i]]);
    FUZZ_CHECK(s[want.size() - 1] == 0);
}

void CharacterForm(bool upper, uint32_t value) {
    const uintptr_t c = value & 0xFF;
    const LPSTR r = upper ? CharUpperA(reinterpret_cast<LPSTR>(c)) : CharLowerA(reinterpret_cast<LPSTR>(c));
    FUZZ_CHECK(reinterpret_cast<uintptr_t>(r) == (upper ? morvalin::UpperTable : morvalin::LowerTable)[c]);
}

void BufferForm(bool upper, int32_t count, uint8_t fill, const std::vector<uint8_t> &bytes) {
    // The buffer has room for exactly the count, between canaries; bytes of
    // the room that the input does not supply hold `fill`. With a count of 0
    // or less the room is the input's bytes, and none of them may change.
    const size_t room = count > 0 ? static_cast<size_t>(count) : bytes.size();
    Guarded<uint8_t> buf(room, fill);
    for (size_t i = 0; i < room && i < bytes.size(); ++i) buf.data()[i] = bytes[i];
    std::vector<uint8_t> before(buf.data(), buf.data() + room);

    const DWORD passed = static_cast<DWORD>(count);
    const DWORD r =
        upper ? CharUpperBuffA(fuzz::Chars(buf.data()), passed) : CharLowerBuffA(fuzz::Chars(buf.data()), passed);
    FUZZ_CHECK(r == passed);  // the count comes back exactly as passed, negative ones too
    const unsigned char *table = upper ? morvalin::UpperTable : morvalin::LowerTable;
    if (count > 0) {
        for (size_t i = 0; i < room; ++i) FUZZ_CHECK(buf[i] == table[before[i]]);  // NULs too
    } else {
        for (size_t i = 0; i < room; ++i) FUZZ_CHECK(buf[i] == before[i]);
    }
    FUZZ_CHECK(buf.UntouchedFrom(room));
}

// Any byte: the answers are -1 or 0, and the classifications agree with
// what the conversions do.
void Classify(uint32_t value) {
    const CHAR ch = static_cast<CHAR>(value);
    const uint8_t c = static_cast<uint8_t>(value);
    const BOOL alpha = IsCharAlphaA(ch), lower = IsCharLowerA(ch), upper = IsCharUpperA(ch);
    FUZZ_CHECK(alpha == 0 || alpha == -1);
    FUZZ_CHECK(lower == 0 || lower == -1);
    FUZZ_CHECK(upper == 0 || upper == -1);
    const uintptr_t lowered = reinterpret_cast<uintptr_t>(CharLowerA(reinterpret_cast<LPSTR>(uintptr_t{c})));
    const uintptr_t uppered = reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t{c})));
    FUZZ_CHECK(lower == ((alpha != 0 && lowered == c) ? -1 : 0));
    FUZZ_CHECK(upper == ((alpha != 0 && uppered == c) ? -1 : 0));
    FUZZ_CHECK(!(lower != 0 && upper != 0));
    // A letter is exactly a byte that one of the case tables changes.
    FUZZ_CHECK((alpha != 0) == (lowered != c || uppered != c));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::PickProcessor(size);
    fuzz::Input in(data, size);
    const uint8_t op = in.Byte();
    const uint32_t value = in.Word();
    const bool upper = (op & 1) != 0;
    switch ((op >> 1) % 4) {
        case 0: StringForm(upper, in.Rest()); break;
        case 1: {
            // Either a count within the input, or a length across the bulk
            // loop's block boundaries, the input's bytes repeated to fill it.
            if ((op & 8) == 0) {
                const int32_t count = in.Count(in.Remaining());
                BufferForm(upper, count, static_cast<uint8_t>(value), in.Rest());
            } else {
                const int32_t count = in.Length(1100);
                const uint8_t key = in.Byte();
                const std::vector<uint8_t> seed = in.Rest();
                BufferForm(upper, count, static_cast<uint8_t>(value),
                           count > 0 ? fuzz::Expand(seed, static_cast<size_t>(count), key) : seed);
            }
            break;
        }
        case 2: CharacterForm(upper, value); break;
        default: Classify(value); break;
    }
    return 0;
}
