// The conversions over long generated texts of every shape that the benchmark
// measures (bench/text_shapes.h), held element by element against the plain
// reading of AnsiToUnicodeTable: each byte through the table, each unit to the
// first byte whose entry holds it. Lengths fall on and off the bulk paths'
// blocks, counted and terminated. Shared by the native tests and the tests of
// the DLL; each side brings buffers whose end is guarded (see codepage_cases.h).
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "../../bench/text_shapes.h"

namespace shape_cases {

struct UnitShape {
    const char *name;
    std::u16string units;
};

// Every unit shape: the code page 1257 texts as UTF-16, Cyrillic (which code
// page 1257 has no letter of), text of other scripts with only ASCII between
// words, CJK and random units, stretches of all of them one after another
// (so that a kernel that chooses its pass from the text changes passes), and
// every unit in turn.
inline std::vector<UnitShape> UnitShapes(size_t length, uint32_t seed) {
    using shapes::Language;
    using shapes::Script;
    std::vector<UnitShape> out;
    for (Language l :
         {Language::kEnglish, Language::kEstonian, Language::kLatvian, Language::kLithuanian, Language::kRussian})
        out.push_back({shapes::LanguageName(l), shapes::RunningText(l, length, seed).units});
    out.push_back({"Baltic, 30% of letters high", shapes::BalticText(30, length, seed).units});
    out.push_back({"Cyrillic, 20% ASCII", shapes::OtherScriptText(Script::kCyrillic, 20, false, length, seed)});
    out.push_back(
        {"Greek, 50% ASCII, window punctuation", shapes::OtherScriptText(Script::kGreek, 50, true, length, seed)});
    out.push_back({"Thai, 5% ASCII", shapes::OtherScriptText(Script::kThai, 5, false, length, seed)});
    out.push_back({"CJK", shapes::CjkText(length, seed)});
    out.push_back({"random units", shapes::RandomUnits(length, seed)});
    {
        // Stretches of 100 to 1,100 units of each shape so far, in an order
        // drawn from the seed.
        std::u16string mixed;
        uint32_t r = seed * 2654435761u + 1;
        while (mixed.size() < length) {
            r = r * 1103515245u + 12345u;
            const UnitShape &from = out[(r >> 16) % out.size()];
            const size_t stretch = 100 + (r >> 8) % 1000, start = (r >> 4) % (length - stretch);
            mixed.append(from.units, start, stretch);
        }
        mixed.resize(length);
        out.push_back({"stretches of every shape", mixed});
    }
    std::u16string every(length, u'\0');
    for (size_t i = 0; i < length; ++i) every[i] = static_cast<char16_t>(i);
    out.push_back({"every unit in turn", every});
    return out;
}

struct ByteShape {
    const char *name;
    std::string bytes;
};

inline std::vector<ByteShape> ByteShapes(size_t length, uint32_t seed) {
    using shapes::Language;
    std::vector<ByteShape> out;
    for (Language l :
         {Language::kEnglish, Language::kEstonian, Language::kLatvian, Language::kLithuanian, Language::kRussian})
        out.push_back({shapes::LanguageName(l), shapes::RunningText(l, length, seed).bytes});
    out.push_back({"random bytes", shapes::RandomBytes(length, seed)});
    std::string every(length, '\0');
    for (size_t i = 0; i < length; ++i) every[i] = static_cast<char>(i * 7);
    out.push_back({"every byte in turn", every});
    return out;
}

// Lengths on and off every block: the short path, 256-unit blocks, 16-byte
// groups, and a tail of every size below 16.
inline std::vector<size_t> ShapeLengths() { return {1, 15, 255, 256, 257, 271, 4096, 4111, 65536 + 7, 100003}; }

// The byte of each unit, by a plain search of the table: 0x100 when none holds it.
template <class Table>
std::vector<unsigned> PlainBytes(const Table &ansiToUnicode) {
    std::vector<unsigned> byteOf(65536, 0x100);
    for (int b = 255; b >= 0; --b) byteOf[ansiToUnicode[b]] = static_cast<unsigned>(b);
    return byteOf;
}

// WideCharToMultiByte on every unit shape, counted and, with the text's own
// NULs replaced, terminated; the default '*' marks units without a byte.
template <class Bytes, class Units, class Table, class Convert>
void CheckUnitShapes(const Table &ansiToUnicode, Convert toBytes) {
    using Unit = std::remove_pointer_t<decltype(std::declval<Units &>().data())>;
    const std::vector<unsigned> byteOf = PlainBytes(ansiToUnicode);
    const size_t longest = ShapeLengths().back();
    for (const UnitShape &shape : UnitShapes(longest, 11)) {
        for (size_t length : ShapeLengths()) {
            for (bool terminated : {false, true}) {
                SCOPED_TRACE(testing::Message() << shape.name << ", " << length << " units"
                                                << (terminated ? ", terminated" : ", counted"));
                const size_t sourceLength = terminated ? length + 1 : length;
                Units units(sourceLength);
                for (size_t i = 0; i < length; ++i) {
                    Unit u = static_cast<Unit>(shape.units[i]);
                    if (terminated && u == 0) u = 1;
                    units.data()[i] = u;
                }
                if (terminated) units.data()[length] = 0;
                Bytes bytes(sourceLength);
                const char star = '*';
                int flag = 7;
                const int count = static_cast<int>(sourceLength);
                ASSERT_EQ(toBytes(0, 0, units.data(), terminated ? -1 : count, reinterpret_cast<char *>(bytes.data()),
                                  count, &star, &flag),
                          count);
                bool anyDefault = false;
                for (size_t i = 0; i < sourceLength; ++i) {
                    const unsigned b = byteOf[static_cast<uint16_t>(units.data()[i])];
                    anyDefault = anyDefault || b == 0x100;
                    ASSERT_EQ(bytes.data()[i], b == 0x100 ? '*' : b) << "unit " << i;
                }
                EXPECT_EQ(flag, anyDefault ? -1 : 0);
            }
        }
    }
}

// MultiByteToWideChar on every byte shape, counted and, with the text's own
// NULs replaced, terminated.
template <class Bytes, class Units, class Table, class Convert>
void CheckByteShapes(const Table &ansiToUnicode, Convert toUnits) {
    const size_t longest = ShapeLengths().back();
    for (const ByteShape &shape : ByteShapes(longest, 13)) {
        for (size_t length : ShapeLengths()) {
            for (bool terminated : {false, true}) {
                SCOPED_TRACE(testing::Message() << shape.name << ", " << length << " bytes"
                                                << (terminated ? ", terminated" : ", counted"));
                const size_t sourceLength = terminated ? length + 1 : length;
                Bytes bytes(sourceLength);
                for (size_t i = 0; i < length; ++i) {
                    unsigned char b = static_cast<unsigned char>(shape.bytes[i]);
                    if (terminated && b == 0) b = 1;
                    bytes.data()[i] = b;
                }
                if (terminated) bytes.data()[length] = 0;
                Units units(sourceLength);
                const int count = static_cast<int>(sourceLength);
                ASSERT_EQ(toUnits(0, 0, reinterpret_cast<const char *>(bytes.data()), terminated ? -1 : count,
                                  units.data(), count),
                          count);
                for (size_t i = 0; i < sourceLength; ++i)
                    ASSERT_EQ(static_cast<unsigned>(units.data()[i]), ansiToUnicode[bytes.data()[i]]) << "byte " << i;
            }
        }
    }
}

}  // namespace shape_cases
