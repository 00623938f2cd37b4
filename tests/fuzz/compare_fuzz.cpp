// Collation: CompareStringA.
//
// Input: the locale, the flags, a pick for each string's count, where each
// starts in its allocation, the length of the first string, then the bytes
// of both strings; or, with the flag bit
// kStretches, a length, a key and a seed for a long first string, and edits
// that make the second from it.
#include "../common/compare_model.h"
#include "data/char_tables.h"
#include "fuzz_support.h"

using fuzz::Exact;

namespace {

constexpr DWORD kNormIgnoreCase = 0x1;
constexpr DWORD kSortStringSort = 0x1000;
// A flag bit that CompareStringA does not read, which this target takes for
// "long strings alike but for a few edits".
constexpr DWORD kStretches = 0x80000000u;

// One argument string: with a negative count, its bytes up to and including
// the first NUL; with a count of 0 or more, exactly that many bytes, NULs
// anywhere among them. Nothing beyond is allocated, so a byte read past the
// extent the count allows is an AddressSanitizer report. The string starts
// `lead` bytes into its allocation, so that the two strings of a call lie at
// every distance from a block boundary, whatever the allocator's alignment.
struct Arg {
    Arg(const std::vector<uint8_t> &bytes, int32_t count, size_t lead = 0)
        : count(count),
          text(count < 0 ? fuzz::UpToTerminator(bytes) : Take(bytes, count)),
          lead(lead),
          s(Lead(text, lead)) {}

    static std::vector<uint8_t> Take(const std::vector<uint8_t> &b, int32_t n) {
        std::vector<uint8_t> out(b.begin(), b.begin() + n);
        return out;
    }
    static std::vector<uint8_t> Lead(const std::vector<uint8_t> &text, size_t lead) {
        std::vector<uint8_t> out(lead, 0xEE);
        out.insert(out.end(), text.begin(), text.end());
        return out;
    }
    const uint8_t *begin() const { return s.data() + lead; }

    int32_t count;
    std::vector<uint8_t> text;
    size_t lead;
    Exact<uint8_t> s;
};

// The step-by-step model of the collation rules (tests/common/compare_model.h).
int Model(DWORD flags, const Arg &a, const Arg &b) {
    return comparemodel::Model(flags, a.text, a.count, b.text, b.count);
}

int Compare(LCID locale, DWORD flags, const Arg &a, const Arg &b) {
    return CompareStringA(locale, flags, fuzz::Chars(a.begin()), a.count, fuzz::Chars(b.begin()), b.count);
}

std::vector<uint8_t> Upper(const std::vector<uint8_t> &v) {
    std::vector<uint8_t> out;
    for (uint8_t c : v) out.push_back(morvalin::UpperTable[c]);
    return out;
}

// The same bytes followed by a NUL, to be passed with count -1.
std::vector<uint8_t> Terminated(const Arg &a) {
    std::vector<uint8_t> out = a.text;
    if (a.count >= 0) out.push_back(0);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::PickProcessor(size);
    fuzz::Input in(data, size);
    const LCID locale = in.Word();
    const DWORD flags = in.Word();
    const uint8_t c1 = in.Byte(), c2 = in.Byte();
    const uint8_t leads = in.Byte();
    std::vector<uint8_t> first, second;
    if ((flags & kStretches) == 0) {
        first = in.Bytes(size);
        second = in.Rest();
    } else {
        // Two long strings that are alike but for a few edits, so that the
        // comparison passes long equal stretches and the block scans meet
        // the edits at every place of their blocks.
        const int32_t length = in.Length(2200);
        const uint8_t key = in.Byte();
        first = fuzz::Expand(in.Bytes(64), length > 0 ? static_cast<size_t>(length) : 0, key);
        second = first;
        while (in.Remaining() >= 3) {
            const size_t at = (in.Byte() | static_cast<size_t>(in.Byte()) << 8) % (second.size() + 1);
            const uint8_t edit = in.Byte();
            const uint8_t value = static_cast<uint8_t>(edit >> 2);  // 0 to 63: NUL, ' and - among them
            switch (edit & 3) {
                case 0:
                    if (at < second.size()) second[at] = value;
                    break;
                case 1: second.insert(second.begin() + static_cast<ptrdiff_t>(at), value); break;
                case 2:
                    if (at < second.size()) second.erase(second.begin() + static_cast<ptrdiff_t>(at));
                    break;
                default:
                    if (at < first.size()) first[at] = value;
                    break;
            }
        }
    }

    // Each count is picked to range over its own string.
    auto count = [](uint8_t pick, size_t room) -> int32_t {
        switch (pick % 6) {
            case 0: return -1;
            case 1: return static_cast<int32_t>(0x80000000u | (pick * 0x01010101u));  // any negative
            case 2: return 0;
            case 3: return static_cast<int32_t>(room);
            default: return static_cast<int32_t>((pick / 6u) % (room + 1));
        }
    };
    const Arg a(first, count(c1, first.size()), leads & 31);
    const Arg b(second, count(c2, second.size()), leads >> 3 & 31);

    const int r = Compare(locale, flags, a, b);
    FUZZ_CHECK(r == 1 || r == 2 || r == 3);
    FUZZ_CHECK(r == Model(flags, a, b));

    // The locale is not read, and only two flag bits are.
    FUZZ_CHECK(Compare(0x0425, flags & (kNormIgnoreCase | kSortStringSort), a, b) == r);

    // Exchanging the strings exchanges the answer; a string orders alike with itself.
    FUZZ_CHECK(Compare(locale, flags, b, a) == 4 - r);
    FUZZ_CHECK(Compare(locale, flags, a, a) == 2);

    // Ignoring case is comparing the capital forms.
    if ((flags & kNormIgnoreCase) != 0) {
        const Arg ua(Upper(a.text), a.count), ub(Upper(b.text), b.count);
        FUZZ_CHECK(Compare(locale, flags & ~kNormIgnoreCase, ua, ub) == r);
    }

    // In string sort a string ended by its count orders like the same bytes
    // ended by a NUL. (Not so in word sort, where the first difference of an
    // ignorable run that a count cuts short may decide.)
    if ((flags & kSortStringSort) != 0) {
        const Arg ta(Terminated(a), -1), tb(Terminated(b), -1);
        FUZZ_CHECK(Compare(locale, flags, ta, b) == r);
        FUZZ_CHECK(Compare(locale, flags, a, tb) == r);
    }

    // A string of count 0 is not read at all: a null pointer then stands for it.
    if (a.count == 0) {
        const int rn = CompareStringA(locale, flags, nullptr, 0, fuzz::Chars(b.begin()), b.count);
        FUZZ_CHECK(rn == r);
    }
    return 0;
}
