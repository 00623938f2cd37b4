// morvalin-bind's reader, plan, writer, restore and reports on any bytes:
// either a failure with a reason, or an output that passes the check of
// every output once more from the outside, reads back with the selected
// names moved to the target DLL, gives its original back byte for byte, and
// that binding again leaves as it is, through the bridge and directly. Held
// to the loader's extents by a reading of the section table of its own:
// every byte that a loader maps into a section of the original is where it
// was in the output, but the bytes that binding was to change, each of which
// one section alone maps; and the new section's file data lies where no
// loader maps the original's. A file that the tool bound before rebinds from
// its original (in the other mode too): with a selection that moves nothing
// the output is that original, and the binding is reported removed. Every
// binding's output goes through the same checks as an input of its own, so
// that bound files are inputs of every run. The text and JSON reports render
// for every file that reads and every binding. Every output's undo record
// checks itself: a byte of it spoiled is refused, with --keep-changes too.
// What a file says of itself as a DLL (its exports and version resource) is
// read from any input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "binding/bind.h"
#include "binding/restore.h"
#include "binding/undo.h"
#include "binding/verify.h"
#include "pe/dll_identity.h"
#include "pe/image.h"
#include "pe/imports.h"
#include "report/file_report.h"
#include "report/summary.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

std::uint32_t Le32(const std::vector<std::uint8_t> &b, std::uint64_t at) {
    if (at + 4 > b.size()) return 0;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | b[at + static_cast<std::uint64_t>(i)];
    return v;
}
std::uint64_t Up(std::uint64_t v, std::uint64_t unit) { return (v + unit - 1) / unit * unit; }

// Where loaders take each section's bytes from the file, as measured under
// Wine: PointerToRawData rounded down to 512, to PointerToRawData +
// SizeOfRawData rounded up to 512 (or to a file alignment above 512, as
// Windows may), no further than VirtualSize (SizeOfRawData when 0) rounded
// up to the page (the section alignment for the file alignment's extent);
// below the page size the file as it lies, from the address to the end of
// its range. The ends may lie past the end of the file.
struct Extent {
    std::uint64_t from, to;
};
std::vector<Extent> LoaderExtents(const std::vector<std::uint8_t> &b) {
    std::vector<Extent> extents;
    const std::uint64_t pe = Le32(b, 0x3C);
    const std::uint64_t optional = pe + 24;
    const std::uint32_t count = Le32(b, pe + 4) >> 16;
    const std::uint64_t table = optional + (Le32(b, pe + 20) & 0xFFFF);
    const std::uint32_t section_alignment = Le32(b, optional + 32), file_alignment = Le32(b, optional + 36);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t h = table + 40ull * i;
        const std::uint32_t vsize = Le32(b, h + 8), va = Le32(b, h + 12), raw = Le32(b, h + 16), ptr = Le32(b, h + 20);
        const std::uint64_t range = vsize != 0 ? vsize : raw;
        if (section_alignment < 0x1000) {
            extents.push_back({va, va + Up(range, section_alignment)});
        } else if (raw != 0) {
            const std::uint64_t from = ptr & ~511ull;
            std::uint64_t to = std::min(Up(std::uint64_t{ptr} + raw, 512), from + Up(range, 0x1000));
            if (file_alignment > 512)
                to = std::max(
                    to, std::min(Up(std::uint64_t{ptr} + raw, file_alignment), from + Up(range, section_alignment)));
            extents.push_back({from, to});
        }
    }
    return extents;
}

// The output holds every byte that a loader maps into a section of the
// original at its place, but in the ranges planned to change; those lie
// each in one section (or the headers) alone; and the new section, the
// output's last, lies past all that the original's sections map.
void CheckExtents(const std::vector<std::uint8_t> &original, const std::vector<std::uint8_t> &bound,
                  const mvbind::Changes &changes) {
    const std::vector<Extent> extents = LoaderExtents(original);
    const auto planned = [&changes](std::uint64_t at) {
        for (const mvbind::Range &r : changes.data)
            if (at >= r.offset && at < r.end()) return true;
        return false;
    };
    for (const Extent &e : extents) {
        for (std::uint64_t at = e.from; at < std::min<std::uint64_t>(e.to, original.size()); ++at)
            Check(planned(at) || (at < bound.size() && bound[at] == original[at]));
        Check(changes.section.end() <= e.from || changes.section.offset >= e.to);
    }
    const std::uint64_t headers = Le32(original, Le32(original, 0x3C) + 24 + 60);
    for (const mvbind::Range &r : changes.data) {
        std::size_t places = r.offset < headers ? 1 : 0;
        for (const Extent &e : extents) places += r.offset < e.to && e.from < r.end() ? 1 : 0;
        Check(places <= 1);
    }
}

// Both reports of `bytes`, when they read, after the binding `facts` when
// there was one.
void Report(const std::vector<std::uint8_t> &bytes, const mvbind::BindOptions &options,
            const mvbind::BindFacts *facts) {
    mvbind::Result<mvbind::PeImage> img = mvbind::ReadPeImage(bytes.data(), bytes.size());
    if (!img.ok()) return;
    mvbind::Result<mvbind::ImportTables> imports = mvbind::ReadImports(*img);
    if (!imports.ok()) return;
    mvbind::Result<mvbind::Summary> summary = mvbind::Summarize(*img, *imports, options.dll);
    if (!summary.ok()) return;
    mvbind::ReportInput in;
    in.file = "fuzz.exe";
    in.mode = options.mode;
    in.target = options.dll;
    in.selection = options.selection;
    in.summary = *summary;
    in.facts = facts;
    in.written = facts != nullptr ? "out.exe" : "";
    Check(!mvbind::TextReport(in).empty());
    Check(nlohmann::json::parse(mvbind::JsonReport(in)).is_object());
}

// Binds `input` and checks the output; gives it back, and the names it
// moved, when something was bound.
std::vector<std::uint8_t> BindAndCheck(const std::vector<std::uint8_t> &input, const mvbind::BindOptions &options,
                                       mvbind::Selection *moved = nullptr) {
    mvbind::Result<mvbind::BindOutput> out = mvbind::Bind(input, options);
    if (!out.ok()) {
        Check(!out.error().empty());
        return {};
    }
    const std::vector<std::uint8_t> bytes = out->file.Flatten();
    Report(bytes, options, &out->facts);
    // Binding succeeded, so the input's record, if any, is whole and matches.
    mvbind::Result<bool> was_bound = mvbind::IsBoundByTool(input);
    Check(was_bound.ok() && *was_bound == out->facts.started_from_original);
    std::vector<std::uint8_t> original = input;
    if (*was_bound) {
        mvbind::Result<mvbind::Restored> restored = mvbind::Restore(input);
        Check(restored.ok() && !restored->changes_kept);
        original = restored->file.Flatten();
    }
    Check(out->facts.changed == (bytes != input));
    if (out->facts.moved == 0) {
        // Nothing to bind: the original as it was, the earlier binding gone.
        Check(bytes == original && out->facts.binding_removed == *was_bound);
        return {};
    }
    Check(!out->facts.binding_removed);
    // What the tool checks before it writes, once more from the outside.
    Check(mvbind::VerifyRebound(original, out->file, out->changes, options.mode, options.selection, options.dll).ok());
    CheckExtents(original, bytes, out->changes);
    mvbind::Result<mvbind::Restored> restored = mvbind::Restore(bytes);
    Check(restored.ok() && !restored->changes_kept && restored->file.Equals(original));
    mvbind::Result<mvbind::PeImage> img = mvbind::ReadPeImage(bytes.data(), bytes.size());
    Check(img.ok());
    // One byte of the record spoiled, the one that the output's size picks,
    // is refused even where changes are to be kept.
    {
        mvbind::Result<std::optional<mvbind::ToolBinding>> binding = mvbind::FindToolBinding(*img);
        Check(binding.ok() && binding->has_value());
        const std::size_t record = (*binding)->section->file_offset;
        std::size_t record_size = 0;
        for (int k = 3; k >= 0; --k) record_size = record_size << 8 | bytes[record + 8 + static_cast<std::size_t>(k)];
        std::vector<std::uint8_t> spoiled = bytes;
        spoiled[record + bytes.size() % record_size] ^= 0x10;
        Check(!mvbind::Restore(spoiled, true).ok());
    }
    mvbind::Result<mvbind::ImportTables> imports = mvbind::ReadImports(*img);
    Check(imports.ok());
    mvbind::Result<mvbind::Summary> summary = mvbind::Summarize(*img, *imports, options.dll);
    Check(summary.ok() && summary->bound_by_tool && summary->tool_selection == out->facts.moved);
    for (std::size_t i = 0; i < summary->uses.size(); ++i)
        if (out->facts.moved >> i & 1)
            for (const mvbind::NameUse &u : summary->uses[i]) Check(u.kind != mvbind::UseKind::kSystem);
    // Binding again with the same selection changes nothing.
    mvbind::Result<mvbind::BindOutput> again = mvbind::Bind(bytes, options);
    Check(again.ok() && again->file.Equals(bytes) && !again->facts.changed);
    if (moved != nullptr) *moved = out->facts.moved;
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::vector<std::uint8_t> input(data, data + size);
    mvbind::BindOptions all;
    all.strip_signature = true;
    all.clear_force_integrity = true;
    Report(input, all, nullptr);
    const mvbind::DllIdentity id = mvbind::IdentityOf(input.data(), input.size());
    Check(!id.Described().empty() &&
          mvbind::SameDll(id, id) == (!id.export_name.empty() && !id.product.empty() && !id.original_file.empty()));
    if (mvbind::Result<mvbind::Restored> restored = mvbind::Restore(input); restored.ok()) {
        const mvbind::RestoreInput in{"fuzz.exe", "out.exe", restored->file.size(), restored->changes_kept, {}};
        Check(!mvbind::TextReport(in).empty() && nlohmann::json::parse(mvbind::JsonReport(in)).is_object());
    }
    (void)mvbind::Restore(input, true);

    mvbind::Selection moved = 0;
    const std::vector<std::uint8_t> bound = BindAndCheck(input, all, &moved);
    // A selection that the input's size picks, for the split runs and the
    // names that stay behind.
    mvbind::BindOptions some;
    some.strip_signature = true;
    some.clear_force_integrity = true;
    some.selection = static_cast<mvbind::Selection>((size * 2654435761u) & mvbind::kAllNames);
    some.dll = "other.dll";
    if (some.selection != 0) BindAndCheck(input, some);
    // Bound directly to morvalin.dll: the seventeen names alone.
    mvbind::BindOptions direct = all;
    direct.mode = mvbind::Mode::kDirect;
    direct.dll = mvbind::kLibraryDll;
    direct.selection = static_cast<mvbind::Selection>((size * 40503u) & mvbind::kLibraryNames);
    const std::vector<std::uint8_t> bound_direct =
        direct.selection != 0 ? BindAndCheck(input, direct) : std::vector<std::uint8_t>();
    // Bound directly and bound again through the bridge: the bridge's binding
    // of the original.
    if (!bound_direct.empty()) BindAndCheck(bound_direct, all);
    if (bound.empty()) return 0;
    // The bound file as an input: rebound with another selection, directly,
    // and with one that moves nothing (all that binding every name did not
    // move).
    if (some.selection != 0) BindAndCheck(bound, some);
    if (direct.selection != 0) BindAndCheck(bound, direct);
    mvbind::BindOptions none = all;
    none.selection = mvbind::kAllNames & ~moved;
    if (none.selection != 0) BindAndCheck(bound, none);
    return 0;
}
