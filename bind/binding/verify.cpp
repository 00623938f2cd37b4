#include "binding/verify.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "binding/restore.h"
#include "binding/undo.h"
#include "pe/image.h"
#include "pe/imports.h"

namespace mvbind {

namespace {

// Random access to a file in pieces, for comparing ranges.
class Pieces {
   public:
    explicit Pieces(const PieceFile &file) : spans_(file.Spans()) {
        std::uint64_t at = 0;
        for (const Span &s : spans_) {
            starts_.push_back(at);
            at += s.size;
        }
        size_ = at;
    }
    std::uint64_t size() const { return size_; }
    // The first of the `n` bytes at `at` that differs from those at `p`,
    // counted from `at`; `n` when they are all equal. Past the end they
    // differ.
    std::uint64_t Mismatch(std::uint64_t at, const std::uint8_t *p, std::uint64_t n) const {
        if (!InBounds(at, n, size_)) return 0;
        std::size_t i =
            static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
        for (std::uint64_t done = 0; done < n; ++i) {
            const std::uint64_t within = at + done - starts_[i];
            const std::uint64_t take = std::min<std::uint64_t>(n - done, spans_[i].size - within);
            if (take != 0 && std::memcmp(spans_[i].data + within, p + done, static_cast<std::size_t>(take)) != 0)
                for (std::uint64_t k = 0;; ++k)
                    if (spans_[i].data[within + k] != p[done + k]) return done + k;
            done += take;
        }
        return n;
    }

   private:
    std::vector<Span> spans_;
    std::vector<std::uint64_t> starts_;
    std::uint64_t size_ = 0;
};

// The output is the input outside the planned ranges and the inserted block.
Status SameBytes(const ByteView &in, const Pieces &out, const Changes &c, const std::vector<Range> &patches) {
    const std::uint64_t expected = in.size() + c.insert_length - c.certificate.length;
    if (out.size() != expected)
        return Fail(std::to_string(out.size()) + " bytes where " + std::to_string(expected) + " were planned");
    // The pieces of the input that must come through unchanged, and where.
    struct Piece {
        std::uint64_t from, length, to;
    };
    std::vector<Piece> pieces;
    std::uint64_t at = 0;
    for (const Range &p : patches) {
        if (p.end() > c.insert_offset) return Fail("a patched range (" + Hex(p.offset) + ") lies past the insertion");
        pieces.push_back({at, p.offset - at, at});
        at = p.end();
    }
    pieces.push_back({at, c.insert_offset - at, at});
    const std::uint64_t cut = c.certificate.length != 0 ? c.certificate.offset : in.size();
    pieces.push_back({c.insert_offset, cut - c.insert_offset, c.insert_offset + c.insert_length});
    if (c.certificate.length != 0)
        pieces.push_back({c.certificate.end(), in.size() - c.certificate.end(),
                          c.certificate.end() + c.insert_length - c.certificate.length});
    for (const Piece &p : pieces) {
        const std::uint64_t k = p.length != 0 ? out.Mismatch(p.to, in.At(p.from, p.length), p.length) : 0;
        if (k != p.length)
            return Fail("the input's byte at " + Hex(p.from + k) + " is not where it belongs in the output (" +
                        Hex(p.to + k) + ")");
    }
    // The inserted block is the new section and zeros.
    static const std::vector<std::uint8_t> kZeros(pe::kRawDataUnit);
    for (std::uint64_t z = c.insert_offset; z < c.section.offset; z += kZeros.size()) {
        const std::uint64_t n = std::min<std::uint64_t>(kZeros.size(), c.section.offset - z);
        if (out.Mismatch(z, kZeros.data(), n) != n) return Fail("the padding before the new section is not zero");
    }
    if (c.section.end() != c.insert_offset + c.insert_length) return Fail("the new section does not end the block");
    return Status();
}

// Every section of the input maps as it did: its header is the same, no
// header field that binding changes lies in its file data (as any loader
// maps it: PointerToRawData rounded down to 512, the end rounded up, also
// where the section table's numbers end sooner), and all of that data lies
// before the inserted block, so with the bytes the same elsewhere it maps
// the same bytes but at the data ranges; each of those lies in one section
// (or the headers) alone; and the new section's file data lies where no
// loader maps the file into another section, past the end of the input too.
Status SameSections(const PeImage &before, const PeImage &after, const Changes &c) {
    if (after.sections.size() != before.sections.size() + 1)
        return Fail(std::to_string(after.sections.size()) + " sections where " +
                    std::to_string(before.sections.size() + 1) + " were planned");
    for (std::size_t i = 0; i < before.sections.size(); ++i) {
        const Section &s = before.sections[i];
        if (std::memcmp(&s.header, &after.sections[i].header, sizeof s.header) != 0)
            return Fail("the header of " + s.Label() + " changed");
        const Range data = s.FileData();
        for (const Range &f : c.fields)
            if (f.Overlaps(data))
                return Fail("a header field at " + Hex(f.offset) + " lies in the file data of " + s.Label());
        if (data.length != 0 && data.end() > c.insert_offset)
            return Fail("the file data of " + s.Label() + " runs on to " + Hex(data.end()) +
                        ", past where the new block goes in (" + Hex(c.insert_offset) + ")");
        if (c.section.Overlaps({s.file_offset, s.mapped_end - std::min<std::uint64_t>(s.mapped_end, s.file_offset)}))
            return Fail("the new section's file data lies where the loader maps the file data of " + s.Label());
    }
    for (const Range &d : c.data) {
        std::size_t places = d.Overlaps({0, before.size_of_headers()}) ? 1 : 0;
        for (const Section &s : before.sections) places += d.Overlaps(s.FileData()) ? 1 : 0;
        if (places != 1)
            return Fail("the bytes changed at " + Hex(d.offset) + " are the file data of " + std::to_string(places) +
                        " parts of the image, where one was planned");
    }
    // Headers that grew map the file's bytes where zeros were.
    for (std::uint64_t at = before.size_of_headers(); at < after.size_of_headers(); ++at) {
        const std::uint8_t *byte = after.file.At(at, 1);
        const bool in_new_header = at >= before.section_table_end() && at < after.section_table_end();
        if (byte == nullptr || (*byte != 0 && !in_new_header))
            return Fail("the headers grew over bytes that are not zero (at " + Hex(at) + ")");
    }
    const Section &added = after.sections.back();
    if (added.name != kSectionName || added.virtual_address != c.section_address ||
        added.raw_pointer != c.section.offset || added.raw_size != c.section.length)
        return Fail("the new section is not where it was planned");
    if (added.raw_pointer % pe::kRawDataUnit != 0)
        return Fail("the new section's file offset is not a multiple of 512");
    if (std::uint64_t{added.virtual_address} + added.virtual_size > after.optional.size_of_image)
        return Fail("the new section ends past SizeOfImage");
    return Status();
}

// The record gives the input back, and knows the output for its own.
Status SameRecord(const ByteView &in, const PeImage &after, const PieceFile &out, const ToolBinding &binding,
                  const Changes &c, const std::vector<Range> &patches) {
    if (!MatchesRecord(after, out.Spans(), binding)) return Fail("the record's hash of the output is wrong");
    const UndoRecord &r = binding.record;
    if (r.insert_offset != c.insert_offset || r.insert_length != c.insert_length ||
        r.certificate_offset != (c.certificate.length != 0 ? c.certificate.offset : 0) ||
        r.certificate.size() != c.certificate.length || r.patches.size() != patches.size())
        return Fail("the record does not say what was planned");
    if (!r.certificate.empty() &&
        std::memcmp(r.certificate.data(), in.At(c.certificate.offset, c.certificate.length), r.certificate.size()) != 0)
        return Fail("the record's certificate table is not the input's");
    for (std::size_t i = 0; i < patches.size(); ++i) {
        const Patch &p = r.patches[i];
        if (p.offset != patches[i].offset || p.original.size() != patches[i].length ||
            std::memcmp(p.original.data(), in.At(p.offset, p.original.size()), p.original.size()) != 0)
            return Fail("the record's bytes at " + Hex(p.offset) + " are not the input's");
    }
    if (r.original_size != in.size() || r.original_hash != FileHash({{in.At(0, in.size()), in.size()}}))
        return Fail("the record's hash of the input is wrong");
    return Status();
}

struct Slot {
    std::uint32_t rva;
    bool by_ordinal;
    std::uint16_t ordinal;
    std::string name;
    std::string dll;
    bool operator==(const Slot &o) const {
        return rva == o.rva && by_ordinal == o.by_ordinal && ordinal == o.ordinal && name == o.name && dll == o.dll;
    }
};

// The names that each mode's DLL answers, as its own export list has them,
// with the system DLL of each: the bridge's every row, the library's every
// row but its own name's.
struct ListedName {
    const char *name;
    bool user32;
};
#define MVBIND_VERIFY_KERNEL32(name) ListedName{#name, false},
#define MVBIND_VERIFY_USER32(name) ListedName{#name, true},
#define MVBIND_VERIFY_OWN(name)
#define MORVALIN_EXPORT(ordinal, name, bytes, dll) MVBIND_VERIFY_##dll(name)
constexpr ListedName kLibraryList[] = {
#include "exports.inc"
};
#define MORVALIN_BRIDGE_EXPORT(ordinal, name, bytes, dll, answer) MVBIND_VERIFY_##dll(name)
constexpr ListedName kBridgeList[] = {
#include "bridge_exports.inc"
};
#undef MVBIND_VERIFY_KERNEL32
#undef MVBIND_VERIFY_USER32
#undef MVBIND_VERIFY_OWN

// Which name of `mode`'s list an import by `name` from `dll` is, when `dll`
// is the system's DLL for it, as its bit in a Selection; -1 otherwise. The
// check's own reading of the lists and of module names, apart from the
// planner's, so that a fault in the planner's rule shows here.
int SystemNameOf(Mode mode, const std::string &dll, const std::string &name) {
    const std::string module = LowerCase(dll);
    const auto listed = [&](const ListedName &n) {
        if (n.name != name) return false;
        if (n.user32) return module == "user32.dll";
        const std::string set = "api-ms-win-core-", dll_end = ".dll";
        const bool api_set = module.size() > set.size() + dll_end.size() && module.compare(0, set.size(), set) == 0 &&
                             module.compare(module.size() - dll_end.size(), dll_end.size(), dll_end) == 0;
        return module == "kernel32.dll" || module == "kernelbase.dll" || api_set;
    };
    bool found = false;
    if (mode == Mode::kBridge)
        for (const ListedName &n : kBridgeList) found = found || listed(n);
    else
        for (const ListedName &n : kLibraryList) found = found || listed(n);
    return found ? SharedNameIndex(name) : -1;
}

// The bits of the names of `mode`'s list; a name that names.h does not have
// gets none, and so is never expected to move.
Selection ListedNames(Mode mode) {
    Selection names = 0;
    const auto add = [&names](const ListedName &n) {
        const int index = SharedNameIndex(n.name);
        if (index >= 0) names |= Selection{1} << index;
    };
    if (mode == Mode::kBridge)
        for (const ListedName &n : kBridgeList) add(n);
    else
        for (const ListedName &n : kLibraryList) add(n);
    return names;
}

// Read back, the output imports what the input did, slot for slot, but
// that every import by name of a selected name of `mode`'s list from its
// system DLL now comes from `dll`; those names are what the record says
// were moved.
Status SameImports(const PeImage &before_img, const PeImage &after_img, Mode mode, Selection selection,
                   const std::string &dll, Selection recorded) {
    if ((selection & ~ListedNames(mode)) != 0)
        return Fail(std::string("the selection holds names that ") +
                    (mode == Mode::kBridge ? "the bridge" : "morvalin.dll") + " does not answer");
    Result<ImportTables> before = ReadImports(before_img);
    Result<ImportTables> after = ReadImports(after_img);
    if (!before.ok() || !after.ok()) return Fail(after.ok() ? before.error() : after.error());
    if (after->bound_directory) return Fail("a bound import directory is left");
    std::vector<Slot> expected;
    Selection moved = 0;
    std::unordered_map<std::uint32_t, std::uint32_t> values;  // what each slot held before
    for (const ImportDescriptor &d : before->descriptors)
        for (const ImportEntry &e : d.entries) {
            const int index = e.by_ordinal ? -1 : SystemNameOf(mode, d.dll, e.name);
            const bool rebind = index >= 0 && (selection >> index & 1) != 0;
            if (rebind) moved |= Selection{1} << index;
            expected.push_back({e.slot_rva, e.by_ordinal, e.ordinal, e.name, rebind ? dll : d.dll});
            values[e.slot_rva] = e.slot_value;
        }
    std::vector<Slot> got;
    for (const ImportDescriptor &d : after->descriptors) {
        if (d.time_date_stamp != 0) return Fail("a descriptor is still bound");
        for (const ImportEntry &e : d.entries) {
            got.push_back({e.slot_rva, e.by_ordinal, e.ordinal, e.name, d.dll});
            // A slot keeps its value, or is reset to its name.
            const auto was = values.find(e.slot_rva);
            if (e.slot_value != e.lookup && (was == values.end() || was->second != e.slot_value))
                return Fail("IAT slot " + Hex(e.slot_rva) + " changed");
        }
    }
    if (got != expected) return Fail("the imports differ from the plan");
    if (recorded != moved) return Fail("the record's names are not those that were moved");
    if (before->delayed.size() != after->delayed.size()) return Fail("the delay-loaded imports changed");
    return Status();
}

}  // namespace

Status VerifyRebound(const std::vector<std::uint8_t> &original, const PieceFile &rebound, const Changes &changes,
                     Mode mode, Selection selection, const std::string &dll) {
    const ByteView in(original.data(), original.size());
    std::vector<Range> patches = changes.fields;
    patches.insert(patches.end(), changes.data.begin(), changes.data.end());
    patches = Merged(std::move(patches));
    Status s = SameBytes(in, Pieces(rebound), changes, patches);
    if (!s.ok()) return s;
    // The head holds every section: what the reader needs to read it back.
    Result<PeImage> before = ReadPeImage(original.data(), original.size());
    Result<PeImage> after = ReadPeImage(rebound.head.data(), rebound.head.size());
    if (!before.ok() || !after.ok()) return Fail(after.ok() ? before.error() : after.error());
    s = SameSections(*before, *after, changes);
    if (!s.ok()) return s;
    Result<std::optional<ToolBinding>> binding = FindToolBinding(*after);
    if (!binding.ok()) return Fail(binding.error());
    if (!*binding) return Fail("no record");
    s = SameRecord(in, *after, rebound, **binding, changes, patches);
    if (!s.ok()) return s;
    return SameImports(*before, *after, mode, selection, dll, (*binding)->record.selection);
}

}  // namespace mvbind
