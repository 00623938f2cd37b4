// ANSI <-> UTF-16: MultiByteToWideChar and WideCharToMultiByte.
//
// Input: a selector (direction, default character, used-default flag, how
// units are read, a fresh reverse map), the code page, the flags, the source
// length, the destination size, a fill value, a default character, the
// length of a terminated source, a key, then the source's seed. Lengths reach
// 1,100 elements, past four of the 256-unit blocks of WideCharToMultiByte,
// from a few bytes of input: the seed is repeated to fill them.
#include "data/char_tables.h"
#include "fuzz_support.h"
#include "services/reverse_map.h"

using fuzz::Exact;
using fuzz::Guarded;

namespace {

constexpr UINT kAnsiCodePage = 1257;  // what the locale reports under LOCALE_IDEFAULTANSICODEPAGE

// The byte of each unit, as the first entry of AnsiToUnicodeTable that holds
// it, or -1.
struct Reverse {
    Reverse() {
        for (int u = 0; u < 65536; ++u) byteOf[u] = -1;
        for (int b = 255; b >= 0; --b) byteOf[morvalin::AnsiToUnicodeTable[b]] = b;
    }
    int byteOf[65536];
};
const Reverse &Rev() {
    static const Reverse r;
    return r;
}

UINT PickCodePage(fuzz::Input &in) {
    // clang-format off
    static const UINT kRefused[] = {1, 437, 775, 866, 1250, 1251, 1252, 1256, 1258, 65000, 65001,
                                    kAnsiCodePage + 65536, 0x80000000u | kAnsiCodePage, 0xFFFFFFFFu};
    // clang-format on
    switch (in.Byte() % 4) {
        case 0: return 0;
        case 1: return kAnsiCodePage;
        case 2: return kRefused[in.Byte() % (sizeof kRefused / sizeof kRefused[0])];
        default: return in.Word();
    }
}

// The elements that the loop handles, from the rules for the counts:
// -1 runs to the terminator (which counts), a positive length is taken as it
// is, 0 and lengths below -1 handle nothing, a negative size handles nothing,
// size 0 is a query and any other size caps the result.
template <class T>
int Expected(const std::vector<T> &source, int32_t sourceLength, int32_t destinationSize) {
    if (sourceLength == 0 || sourceLength < -1 || destinationSize < 0) return 0;
    const int32_t n = sourceLength == -1 ? static_cast<int32_t>(source.size()) : sourceLength;
    return destinationSize == 0 || n < destinationSize ? n : destinationSize;
}

// The source as the call may read it: up to the terminator for -1, exactly
// the length when it is positive, nothing otherwise.
template <class T>
std::vector<T> Source(const std::vector<T> &elements, int32_t sourceLength) {
    if (sourceLength == -1) return fuzz::UpToTerminator(elements);
    std::vector<T> out;
    for (int32_t i = 0; i < sourceLength; ++i)
        out.push_back(static_cast<size_t>(i) < elements.size() ? elements[static_cast<size_t>(i)] : T{});
    return out;
}

constexpr int32_t kMaxLength = 1100;

// The counts and the text of one call, read in this order: source length,
// how the destination size is chosen, a size of its own, and (for a
// terminated source) the length of the text before its terminator, if it
// has none sooner.
struct Counts {
    int32_t sourceLength;
    uint8_t sizeChoice;
    int32_t ownSize;
    size_t textLength;

    explicit Counts(fuzz::Input &in)
        : sourceLength(in.Length(kMaxLength)), sizeChoice(in.Byte()), ownSize(in.Length(kMaxLength)), textLength(0) {}

    // A positive source length is the text's length; a terminated source
    // has a length of its own, and ends sooner at a terminator in the text.
    void ReadTextLength(fuzz::Input &in) {
        const int32_t n = in.Length(kMaxLength);
        const int32_t length = sourceLength > 0 ? sourceLength : sourceLength == -1 && n > 0 ? n : 0;
        textLength = static_cast<size_t>(length);
    }

    // A quarter of the time the source's extent, give or take 3, so that each
    // of the two counts ends the loop in turn at every length; else a size
    // of its own.
    template <class T>
    int32_t DestinationSize(const std::vector<T> &source) const {
        const int32_t extent = sourceLength == -1 ? static_cast<int32_t>(source.size()) : sourceLength;
        if (sizeChoice % 4 != 0 || extent <= 0) return ownSize;
        const int32_t n = extent + sizeChoice / 4 % 7 - 3;
        return n < 0 ? 0 : n;
    }
};

// Units from bytes, two each, little-endian. As they stand they are mostly
// units that no entry holds; `mapped` makes most of them units that the map
// holds (a high byte of 1 to 0x7F takes the unit of the low byte), keeping
// Latin-1 units (high byte 0) and any other (high byte 0x80 up) among them.
std::vector<char16_t> Units(const std::vector<uint8_t> &bytes, bool mapped) {
    std::vector<char16_t> out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const uint8_t lo = bytes[i];
        const uint8_t hi = bytes[i + 1];
        const bool held = mapped && hi >= 1 && hi < 0x80;
        out.push_back(held ? static_cast<char16_t>(morvalin::AnsiToUnicodeTable[lo])
                           : static_cast<char16_t>(lo | hi << 8));
    }
    return out;
}

void ToWide(fuzz::Input &in, uint8_t op) {
    const UINT codePage = PickCodePage(in);
    const DWORD flags = in.Word();
    const bool accepted = codePage == 0 || codePage == kAnsiCodePage;
    Counts counts(in);
    const int32_t sourceLength = counts.sourceLength;
    const char16_t fill = static_cast<char16_t>(in.Word());
    counts.ReadTextLength(in);
    const uint8_t key = in.Byte();
    const std::vector<uint8_t> source = Source(fuzz::Expand(in.Rest(), counts.textLength, key), sourceLength);
    const int32_t destinationSize = counts.DestinationSize(source);

    Exact<uint8_t> src(source);
    Guarded<char16_t> dst(destinationSize > 0 ? static_cast<size_t>(destinationSize) : 0, fill);
    // A destination of size 0 is not used and may be null.
    LPWSTR dstPtr = destinationSize == 0 && (op & 0x10) != 0 ? nullptr : dst.data();
    const int r = MultiByteToWideChar(codePage, flags, fuzz::Chars(src.data()), sourceLength, dstPtr, destinationSize);

    const int want = accepted ? Expected(source, sourceLength, destinationSize) : 0;
    FUZZ_CHECK(r == want);
    const size_t written = destinationSize > 0 ? static_cast<size_t>(r) : 0;
    for (size_t i = 0; i < written; ++i) FUZZ_CHECK(dst[i] == morvalin::AnsiToUnicodeTable[source[i]]);
    FUZZ_CHECK(dst.UntouchedFrom(written));

    // Every byte comes back through the other conversion, with the flag 0.
    if (written > 0) {
        Guarded<uint8_t> back(written, static_cast<uint8_t>(fill));
        BOOL used = 7;
        const int rb = WideCharToMultiByte(codePage, 0, dst.data(), static_cast<int>(written), fuzz::Chars(back.data()),
                                           static_cast<int>(written), nullptr, &used);
        FUZZ_CHECK(rb == static_cast<int>(written));
        for (size_t i = 0; i < written; ++i) FUZZ_CHECK(back[i] == source[i]);
        FUZZ_CHECK(used == 0);
        FUZZ_CHECK(back.UntouchedFrom(written));
    }
}

void ToBytes(fuzz::Input &in, uint8_t op) {
    const UINT codePage = PickCodePage(in);
    const DWORD flags = in.Word();
    const bool accepted = codePage == 0 || codePage == kAnsiCodePage;
    Counts counts(in);
    const int32_t sourceLength = counts.sourceLength;
    const uint8_t fill = in.Byte();
    const uint8_t defaultByte = in.Byte();
    counts.ReadTextLength(in);
    const uint8_t key = in.Byte();
    const std::vector<char16_t> source =
        Source(Units(fuzz::Expand(in.Rest(), 2 * counts.textLength, key), (op & 0x02) != 0), sourceLength);
    const int32_t destinationSize = counts.DestinationSize(source);

    // lpDefaultChar: null, or a single byte (only the first byte counts; a
    // second one would be read past the allocation).
    const std::vector<uint8_t> one{defaultByte};
    Exact<uint8_t> defaultChar(one);
    const bool withDefault = (op & 0x10) != 0;
    const uint8_t substitute = withDefault && defaultByte != 0 ? defaultByte : 0x3F;

    const bool withFlag = (op & 0x20) != 0;
    const BOOL before = static_cast<BOOL>(0x5A5A0000 | fill);
    BOOL used = before;

    Exact<char16_t> src(source);
    Guarded<uint8_t> dst(destinationSize > 0 ? static_cast<size_t>(destinationSize) : 0, fill);
    LPSTR dstPtr = destinationSize == 0 && (op & 0x40) != 0 ? nullptr : fuzz::Chars(dst.data());
    const int r =
        WideCharToMultiByte(codePage, flags, src.data(), sourceLength, dstPtr, destinationSize,
                            withDefault ? fuzz::Chars(defaultChar.data()) : nullptr, withFlag ? &used : nullptr);

    const int want = accepted ? Expected(source, sourceLength, destinationSize) : 0;
    FUZZ_CHECK(r == want);
    const size_t written = destinationSize > 0 ? static_cast<size_t>(r) : 0;
    bool defaulted = false;
    for (size_t i = 0; i < written; ++i) {
        const int b = Rev().byteOf[source[i]];
        if (b < 0) defaulted = true;
        FUZZ_CHECK(dst[i] == (b < 0 ? substitute : static_cast<uint8_t>(b)));
    }
    FUZZ_CHECK(dst.UntouchedFrom(written));
    if (withFlag) {
        // A refused code page leaves the flag as it was; any accepted call stores it.
        FUZZ_CHECK(used == (!accepted ? before : defaulted ? -1 : 0));
    }

    // Each unit that has a byte comes back through the other conversion.
    if (written > 0) {
        Guarded<char16_t> back(written, 0);
        const int rb = MultiByteToWideChar(codePage, 0, fuzz::Chars(dst.data()), static_cast<int>(written), back.data(),
                                           static_cast<int>(written));
        FUZZ_CHECK(rb == static_cast<int>(written));
        for (size_t i = 0; i < written; ++i)
            if (Rev().byteOf[source[i]] >= 0) FUZZ_CHECK(back[i] == source[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::PickProcessor(size);
    fuzz::Input in(data, size);
    const uint8_t op = in.Byte();
    // Now and then start again from an empty map, as after a fresh load: the
    // next accepted WideCharToMultiByte builds it.
    if ((op & 0x80) != 0) morvalin::ReleaseUnicodeReverseMap();
    if ((op & 1) != 0) {
        ToBytes(in, op);
    } else {
        ToWide(in, op);
    }
    return 0;
}
