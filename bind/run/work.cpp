#include "run/work.h"

#include "binding/bind.h"
#include "run/bundled_dll.h"
#include "pe/imports.h"
#include "run/atomic_file.h"
#include "pe/image.h"
#include "report/printable.h"
#include "binding/restore.h"

namespace mvbind {

namespace {

Result<Selection> ParseNames(const std::vector<std::string> &names, const std::string &option) {
    Selection selection = 0;
    for (const std::string &item : names) {
        const int index = SharedNameIndex(item);
        if (index < 0) return Fail(option + ": " + item + " is not one of the seventeen names");
        selection |= Selection{1} << index;
    }
    return selection;
}

}  // namespace

void Say(const std::string &file, const std::string &text) {
    const std::string name = file.empty() ? std::string() : Printable(file) + ": ";
    platform::Print("morvalin-bind: " + name + Printable(text) + "\n", true);
}

Result<Selection> SelectionOf(const RunOptions &o) {
    Selection selection = kAllNames;
    if (!o.only.empty()) {
        Result<Selection> only = ParseNames(o.only, "--only");
        if (!only.ok()) return only;
        selection = *only;
    }
    if (!o.except.empty()) {
        Result<Selection> excluded = ParseNames(o.except, "--except");
        if (!excluded.ok()) return excluded;
        selection = kAllNames & ~*excluded;
    }
    if (selection == 0) return Fail("the selection leaves no name to bind");
    return selection;
}

BindOptions BindOptionsOf(const RunOptions &o, Selection selection) {
    BindOptions options;
    options.selection = selection;
    options.dll = o.dll;
    options.strip_signature = o.strip_signature;
    options.clear_force_integrity = o.clear_force_integrity;
    options.keep_changes = o.keep_changes;
    return options;
}

Result<Summary> SummarizeBytes(const std::uint8_t *data, std::size_t size, std::size_t file_size,
                               const std::string &target) {
    Result<PeImage> img = ReadPeImage(data, size);
    if (!img.ok()) return Fail(img.error());
    Result<ImportTables> imports = ReadImports(*img);
    if (!imports.ok()) return Fail(imports.error());
    Result<Summary> summary = Summarize(*img, *imports, target);
    if (summary.ok()) summary->overlay = file_size - img->end_of_sections;
    return summary;
}

Result<Summary> SummarizeFile(const PieceFile &file, const std::string &target) {
    // The head of a bound file holds every section; what follows is overlay.
    const Span first = file.head.empty() ? file.rest.front() : file.Spans().front();
    return SummarizeBytes(first.data, first.size, file.size(), target);
}

Result<Product> MakeProduct(const std::vector<std::uint8_t> &input, const RunOptions &o, Selection selection) {
    Product product;
    if (o.restore) {
        Result<Restored> original = Restore(input, o.keep_changes);
        if (!original.ok()) return Fail(original.error());
        product.restored = std::move(original->file);
        product.changes_kept = original->changes_kept;
        return product;
    }
    BindOptions options = BindOptionsOf(o, selection);
    // A file that the tool bound has no signature left to keep: binding it
    // again removes its original's once more.
    Result<bool> bound_before = IsBoundByTool(input);
    if (bound_before.ok() && *bound_before) options.strip_signature = true;
    Result<BindOutput> bound = Bind(input, options);
    if (!bound.ok()) return Fail(bound.error());
    product.changed = bound->facts.changed;
    product.bound = std::move(*bound);
    return product;
}

Result<std::string> Destination(const std::string &name, platform::FileInfo &there) {
    Result<std::string> path = platform::FollowLinks(name);
    if (!path.ok()) return Fail(path.error());
    Result<platform::FileInfo> seen = platform::Inspect(*path);
    if (!seen.ok()) return Fail(seen.error());
    if (seen->kind == platform::Kind::kOther) {
        const std::string through = *path == name ? std::string() : ", through the link to " + *path;
        return Fail("not a regular file (" + seen->what + through + "), so the output cannot take its place");
    }
    there = *seen;
    return *path;
}

void NoteDestination(const std::string &name, const std::string &path, const platform::FileInfo &there,
                     std::vector<std::string> &notes) {
    if (path != name)
        notes.push_back(Printable(name) + " is a symbolic link: the file it names, " + Printable(path) +
                        ", is written, and the link is kept.");
    if (there.kind == platform::Kind::kRegular && there.links > 1)
        notes.push_back(Printable(name) + " had " + std::to_string(there.links - 1) +
                        " other name(s) (hard links): a new file takes its place, as every output does, so those "
                        "names keep the file as it was.");
}

Result<DllSource> ReadDllSource(const RunOptions &o) {
    DllSource dll;
    dll.from = o.dll_from;
    if (dll.from.empty()) {
        Result<std::string> bundled = FindBundledDll();
        if (!bundled.ok()) return Fail(bundled.error());
        dll.from = *bundled;
    }
    Result<std::vector<std::uint8_t>> read = ReadWholeFile(dll.from, &dll.info);
    if (!read.ok()) return Fail(dll.from + ": " + read.error() + " (give --dll-from PATH)");
    dll.bytes = std::move(*read);
    Result<PeImage> img = ReadPeImage(dll.bytes.data(), dll.bytes.size());
    if (!img.ok()) return Fail(dll.from + ": " + img.error());
    if ((img->file_header.characteristics & pe::kFileDll) == 0) return Fail(dll.from + ": not a DLL");
    return dll;
}

Result<DllCopy> PlanDllCopy(const std::string &name, const DllSource &dll,
                            const std::vector<const platform::FileInfo *> &programs) {
    DllCopy copy;
    copy.name = name;
    Result<std::string> path = Destination(name, copy.there);
    if (!path.ok()) return Fail(path.error());
    copy.path = *path;
    for (const platform::FileInfo *p : programs)
        if (SameFile(copy.there, *p)) return Fail("--copy-dll would put the DLL in place of the program");
    if (copy.there.kind == platform::Kind::kRegular) {
        Result<std::vector<std::uint8_t>> now = ReadWholeFile(copy.path);
        if (!now.ok()) return Fail("cannot read the file that the copy would replace: " + now.error());
        if (*now == dll.bytes) return copy;
        copy.before = std::move(*now);
        copy.replaces = true;
    }
    copy.needed = true;
    return copy;
}

Status WriteDllCopy(Transaction &t, const DllCopy &copy, const DllSource &dll, bool last) {
    WriteOptions how;
    how.mode = dll.info.mode;
    const std::vector<Span> bytes = {{dll.bytes.data(), dll.bytes.size()}};
    if (!copy.replaces) return t.Create(copy.path, bytes, how);
    Original original;
    original.keep = !last;
    original.bytes = {{copy.before.data(), copy.before.size()}};
    original.info = copy.there;
    return t.Replace(copy.path, bytes, how, original);
}

}  // namespace mvbind
