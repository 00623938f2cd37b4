// The check that every bound file passes before it is written, given the
// outputs of a faulty writer: each case binds a real program, spoils the
// output or what the writer says it changed the way a mistake in the
// writer would, and makes the hash in the record agree again (as a writer
// that computes it over its own output would), so that only the check of
// the bytes themselves can tell.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "binding/bind.h"
#include "binding/undo.h"
#include "binding/verify.h"
#include "pe/image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string &name) {
    std::ifstream in(std::string(MORVALIN_BIND_HOSTS) + "/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uint32_t Get32(const Bytes &b, std::size_t at) {
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}
void Put32(Bytes &b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}

// Offsets that the cases spoil, read with the test's own arithmetic.
std::size_t SectionHeader(const Bytes &b, std::size_t index) {
    const std::size_t pe = Get32(b, 0x3C);
    return pe + 24 + (b.at(pe + 20) | b.at(pe + 21) << 8) + 40 * index;
}
std::size_t LastSection(const Bytes &b) {
    const std::size_t pe = Get32(b, 0x3C);
    return SectionHeader(b, (b.at(pe + 6) | b.at(pe + 7) << 8) - 1u);
}

// The record's hashes made to agree with the file and with the record.
void Rehash(Bytes &b) {
    const std::size_t record = Get32(b, LastSection(b) + 20);
    const std::size_t fields = mvbind::HashFieldsSize(3);
    for (std::size_t i = 0; i < fields; ++i) b.at(record + mvbind::kBoundHashOffset + i) = 0;
    const std::size_t checksum = Get32(b, 0x3C) + 24 + 64;
    const auto put = [&](std::size_t at, std::uint64_t hash) {
        for (std::size_t i = 0; i < 8; ++i) b.at(record + at + i) = static_cast<std::uint8_t>(hash >> (8 * i));
    };
    put(mvbind::kBoundHashOffset, mvbind::BoundFileHash({{b.data(), b.size()}}, record, fields, checksum));
    put(mvbind::kRecordHashOffset, mvbind::RecordHash(&b.at(record), Get32(b, record + 8)));
}

// The check of `output`, as a writer made it with `changes`, fails with
// `error`.
void ExpectFailure(const Bytes &input, Bytes output, const mvbind::Changes &changes, mvbind::Selection moved,
                   const char *error) {
    Rehash(output);
    mvbind::PieceFile file;
    file.head = std::move(output);
    const mvbind::Status s =
        mvbind::VerifyRebound(input, file, changes, mvbind::Mode::kBridge, moved, mvbind::kBridgeDll);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.error().find(error), std::string::npos) << s.error();
}

struct Case {
    const char *what;
    const char *program;
    std::function<void(Bytes &, mvbind::Changes &)> spoil;
    const char *error;  // what the check says; empty when it passes
};

TEST(VerifyRebound, HoldsTheOutputToTheInput) {
    const std::vector<Case> cases = {
        {"the writer's own output", "lld_host.exe", [](Bytes &, mvbind::Changes &) {}, ""},
        {"a byte of code changed", "lld_host.exe", [](Bytes &b, mvbind::Changes &) { b.at(0x500) ^= 0xFF; },
         "the input's byte at 0x500 is not where it belongs"},
        {"an IAT slot changed", "lld_host.exe",
         [](Bytes &b, mvbind::Changes &) { Put32(b, 0x8AC, Get32(b, 0x8AC) + 2); }, "the input's byte at 0x8ac"},
        {"the overlay moved by a byte", "overlay",
         [](Bytes &b, mvbind::Changes &) {
             const std::uint8_t first = b.at(b.size() - 1000);
             b.erase(b.end() - 1000);
             b.push_back(first);
         },
         "is not where it belongs"},
        {"a field said to change lies in a section", "lld_host.exe",
         [](Bytes &b, mvbind::Changes &c) {
             c.fields.push_back({Get32(b, SectionHeader(b, 0) + 20), 4});
         },
         "lies in the file data of section 1 (.text)"},
        {"the new section's header points elsewhere", "lld_host.exe",
         [](Bytes &b, mvbind::Changes &) { Put32(b, LastSection(b) + 12, Get32(b, LastSection(b) + 12) + 0x1000); },
         "the new section is not where it was planned"},
        {"a new descriptor's IAT one slot on", "lld_host.exe",
         [](Bytes &b, mvbind::Changes &c) {
             const std::size_t first = c.section.offset + (Get32(b, Get32(b, 0x3C) + 24 + 96 + 8) - c.section_address);
             Put32(b, first + 16, Get32(b, first + 16) + 4);
         },
         "the imports differ from the plan"},
        {"a byte of the record's original headers changed", "lld_host.exe",
         [](Bytes &b, mvbind::Changes &c) {
             // The first patch's bytes follow the record's fixed fields
             // (magic, size, two hashes, the original's size and hash, the
             // selection), the DLL name, the inserted block, the
             // certificate and the patches' count.
             const std::size_t dll = c.section.offset + 8 + 4 + 8 + 8 + 8 + 8 + 4;
             const std::size_t certificate = dll + 4 + Get32(b, dll) + 4 + 4 + 4;
             const std::size_t patches = certificate + 4 + Get32(b, certificate) + 4;
             b.at(patches + 4 + 4) ^= 1;
         },
         "the record's bytes at"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes input = ReadFile(c.program == std::string("overlay") ? "lld_host.exe" : c.program);
        ASSERT_FALSE(input.empty());
        if (c.program == std::string("overlay"))
            for (int i = 0; i < 5000; ++i) input.push_back(static_cast<std::uint8_t>(i * 7 + 1));
        mvbind::Result<mvbind::BindOutput> out = mvbind::Bind(input, mvbind::BindOptions{});
        ASSERT_TRUE(out.ok()) << out.error();
        Bytes bytes = out->file.Flatten();
        mvbind::Changes changes = out->changes;
        c.spoil(bytes, changes);
        Rehash(bytes);
        mvbind::PieceFile spoiled;
        spoiled.head = bytes;
        const mvbind::Status s =
            mvbind::VerifyRebound(input, spoiled, changes, mvbind::Mode::kBridge, out->facts.moved, mvbind::kBridgeDll);
        if (*c.error == 0) {
            EXPECT_TRUE(s.ok()) << s.error();
        } else {
            EXPECT_FALSE(s.ok());
            EXPECT_NE(s.error().find(c.error), std::string::npos) << s.error();
        }
    }
}

// At section alignment 512 the new section's file offset must be its
// address; moved elsewhere in the file, the output no longer reads.
TEST(VerifyRebound, HoldsTheNewSectionToSmallAlignment) {
    Bytes input = ReadFile("lld_small_host.exe");
    ASSERT_FALSE(input.empty());
    mvbind::Result<mvbind::BindOutput> out = mvbind::Bind(input, mvbind::BindOptions{});
    ASSERT_TRUE(out.ok()) << out.error();
    Bytes bytes = out->file.Flatten();
    const std::size_t header = LastSection(bytes);
    ASSERT_EQ(Get32(bytes, header + 12), Get32(bytes, header + 20));
    Put32(bytes, header + 12, Get32(bytes, header + 12) + 0x200);
    Put32(bytes, Get32(bytes, 0x3C) + 24 + 56, Get32(bytes, Get32(bytes, 0x3C) + 24 + 56) + 0x200);
    ExpectFailure(input, bytes, out->changes, out->facts.moved, "file offset to be its address");
}

// The last section of `b` cut to `raw` bytes of file data (the loader
// rounds the end up again), and the file cut after them when `truncate`.
Bytes CutLastSection(Bytes b, std::uint32_t raw, bool truncate) {
    const std::size_t last = LastSection(b);
    Put32(b, last + 16, raw);
    if (truncate) b.resize(Get32(b, last + 20) + raw);
    return b;
}

// A writer that took the section table's numbers for the loader's: it put
// the new block in where SizeOfRawData ends, so the 16 bytes that the
// loader maps past it moved behind the new section (every other part of
// the output as the writer planned it).
TEST(VerifyRebound, HoldsTheBlockPastTheLoadersExtent) {
    const Bytes input = CutLastSection(ReadFile("probe.exe"), 0x1F0, false);
    mvbind::Result<mvbind::BindOutput> out = mvbind::Bind(input, mvbind::BindOptions{});
    ASSERT_TRUE(out.ok()) << out.error();
    const Bytes bytes = out->file.Flatten();
    mvbind::Changes changes = out->changes;
    const std::size_t declared_end = Get32(input, LastSection(input) + 20) + 0x1F0;
    ASSERT_EQ(changes.insert_offset, input.size());
    ASSERT_EQ(changes.insert_offset, declared_end + 16);
    ASSERT_EQ(changes.section.offset, changes.insert_offset);
    Bytes spoiled(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(declared_end));
    spoiled.resize(changes.section.offset, 0);
    spoiled.insert(spoiled.end(), bytes.begin() + static_cast<std::ptrdiff_t>(changes.section.offset), bytes.end());
    spoiled.insert(spoiled.end(), input.begin() + static_cast<std::ptrdiff_t>(declared_end), input.end());
    changes.insert_offset = declared_end;
    changes.insert_length += 16;
    ExpectFailure(input, spoiled, changes, out->facts.moved, "the file data of section 5 (.reloc) runs on to");
}

// A writer that rounded the new section's place by 512 where Windows may
// round the last section's file data by the file alignment of 4096: the
// file ends at SizeOfRawData, and the new section lies where that loader
// maps the last section's zeros.
TEST(VerifyRebound, HoldsTheNewSectionPastWhatALoaderMaps) {
    const Bytes input = CutLastSection(ReadFile("probe_fa.exe"), 0x1F0, true);
    mvbind::Result<mvbind::BindOutput> out = mvbind::Bind(input, mvbind::BindOptions{});
    ASSERT_TRUE(out.ok()) << out.error();
    const Bytes bytes = out->file.Flatten();
    mvbind::Changes changes = out->changes;
    ASSERT_EQ(changes.section.offset % 0x1000, 0u);
    const std::uint64_t early = (input.size() + 511) / 512 * 512;
    ASSERT_LT(early, changes.section.offset);
    Bytes spoiled(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(early));
    spoiled.insert(spoiled.end(), bytes.begin() + static_cast<std::ptrdiff_t>(changes.section.offset), bytes.end());
    Put32(spoiled, LastSection(spoiled) + 20, static_cast<std::uint32_t>(early));
    changes.insert_length -= changes.section.offset - early;
    changes.section.offset = early;
    ExpectFailure(input, spoiled, changes, out->facts.moved,
                  "the new section's file data lies where the loader maps the file data of section 5");
}

// A writer that changed bytes which two sections share: the probe with a
// second section over the file data of the one that holds the IAT, and a
// planned change of an IAT slot there (its bytes kept, as a reset to the
// same value would leave them).
TEST(VerifyRebound, HoldsEachChangeToOneSection) {
    Bytes input = ReadFile("probe.exe");
    ASSERT_FALSE(input.empty());
    const std::size_t pe = Get32(input, 0x3C);
    const std::uint32_t iat = Get32(input, pe + 24 + 96 + 8 * 12);
    const std::size_t count = input.at(pe + 6);
    const std::size_t added = SectionHeader(input, count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t h = SectionHeader(input, i);
        if (iat < Get32(input, h + 12) || iat >= Get32(input, h + 12) + Get32(input, h + 16)) continue;
        std::copy(input.begin() + static_cast<std::ptrdiff_t>(h), input.begin() + static_cast<std::ptrdiff_t>(h + 40),
                  input.begin() + static_cast<std::ptrdiff_t>(added));
        Put32(input, added + 12, Get32(input, pe + 24 + 56));
        Put32(input, pe + 24 + 56, Get32(input, pe + 24 + 56) + 0x1000);
        input.at(pe + 6) = static_cast<std::uint8_t>(count + 1);
        const std::uint32_t slot = Get32(input, h + 20) + (iat - Get32(input, h + 12));
        mvbind::Result<mvbind::BindOutput> out = mvbind::Bind(input, mvbind::BindOptions{});
        ASSERT_TRUE(out.ok()) << out.error();
        mvbind::Changes changes = out->changes;
        EXPECT_TRUE(mvbind::VerifyRebound(input, out->file, changes, mvbind::Mode::kBridge, out->facts.moved,
                                          mvbind::kBridgeDll)
                        .ok());
        changes.data.push_back({slot, 4});
        const mvbind::Status s = mvbind::VerifyRebound(input, out->file, changes, mvbind::Mode::kBridge,
                                                       out->facts.moved, mvbind::kBridgeDll);
        EXPECT_FALSE(s.ok());
        EXPECT_NE(s.error().find("are the file data of 2 parts of the image"), std::string::npos) << s.error();
        return;
    }
    FAIL() << "no section holds the IAT";
}

// A planner that moved a name it was not asked to: the check works out the
// slots that go to the DLL from the selection itself, so a writer's output
// for all names is refused for a selection without one of them.
TEST(VerifyRebound, TakesTheSelectionAskedFor) {
    const Bytes input = ReadFile("lld_host.exe");
    ASSERT_FALSE(input.empty());
    mvbind::Result<mvbind::BindOutput> out = mvbind::Bind(input, mvbind::BindOptions{});
    ASSERT_TRUE(out.ok()) << out.error();
    const mvbind::Selection moved = out->facts.moved;
    ASSERT_NE(moved & (moved - 1), 0u);  // more than one name, so that one can be left out
    const mvbind::Selection fewer = moved & (moved - 1);
    const mvbind::Status s =
        mvbind::VerifyRebound(input, out->file, out->changes, mvbind::Mode::kBridge, fewer, mvbind::kBridgeDll);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.error().find("the imports differ from the plan"), std::string::npos) << s.error();
    EXPECT_TRUE(mvbind::VerifyRebound(input, out->file, out->changes, mvbind::Mode::kBridge, mvbind::kAllNames,
                                      mvbind::kBridgeDll)
                    .ok());
}

// The check reads each mode's export list itself: a binding through the
// bridge moves GetProcAddress, which morvalin.dll does not answer, so held
// to a direct binding's rule it is refused, whatever selection is claimed;
// a direct binding passes its own rule.
TEST(VerifyRebound, HoldsEachModeToItsOwnList) {
    const Bytes input = ReadFile("lld_host.exe");
    ASSERT_FALSE(input.empty());
    mvbind::Result<mvbind::BindOutput> bridge = mvbind::Bind(input, mvbind::BindOptions{});
    ASSERT_TRUE(bridge.ok()) << bridge.error();
    ASSERT_NE(bridge->facts.moved & (mvbind::Selection{1} << mvbind::SharedNameIndex("GetProcAddress")), 0u);
    EXPECT_TRUE(mvbind::VerifyRebound(input, bridge->file, bridge->changes, mvbind::Mode::kBridge, mvbind::kAllNames,
                                      mvbind::kBridgeDll)
                    .ok());
    mvbind::Status s = mvbind::VerifyRebound(input, bridge->file, bridge->changes, mvbind::Mode::kDirect,
                                             mvbind::kLibraryNames, mvbind::kBridgeDll);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.error().find("the imports differ from the plan"), std::string::npos) << s.error();
    s = mvbind::VerifyRebound(input, bridge->file, bridge->changes, mvbind::Mode::kDirect, mvbind::kAllNames,
                              mvbind::kBridgeDll);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.error().find("names that morvalin.dll does not answer"), std::string::npos) << s.error();

    mvbind::BindOptions options;
    options.mode = mvbind::Mode::kDirect;
    options.selection = mvbind::kLibraryNames;
    options.dll = mvbind::kLibraryDll;
    mvbind::Result<mvbind::BindOutput> direct = mvbind::Bind(input, options);
    ASSERT_TRUE(direct.ok()) << direct.error();
    EXPECT_EQ(direct->facts.moved & ~mvbind::kLibraryNames, 0u);
    EXPECT_TRUE(mvbind::VerifyRebound(input, direct->file, direct->changes, mvbind::Mode::kDirect,
                                      mvbind::kLibraryNames, mvbind::kLibraryDll)
                    .ok());
}

}  // namespace
