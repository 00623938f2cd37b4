#include "run/dll_copy.h"

#include "pe/image.h"
#include "run/atomic_file.h"
#include "run/file_plan.h"

namespace mvbind {

namespace {

// The places to look, in order, for the tool at the full path `tool`.
std::vector<std::string> BundledDllPlaces(const std::string &tool) {
    std::vector<std::string> places;
    const std::string folder = platform::FolderOf(tool);
    if (folder.empty()) return places;
    places.push_back(folder + kLibraryDll);
    // The prefix is the folder above the tool's own: /usr for /usr/bin/.
    // A tool at the root of a file system (or of a drive) has none.
    const std::string prefix = platform::FolderOf(folder.substr(0, folder.size() - 1));
    if (!prefix.empty() && prefix.back() != ':') places.push_back(prefix + "share/morvalin/" + kLibraryDll);
    return places;
}

Result<DllSource> ReadDllSource(const std::string &from, const std::string &as) {
    DllSource dll;
    dll.from = from;
    dll.as = as;
    Result<std::vector<std::uint8_t>> read = ReadWholeFile(dll.from, &dll.info);
    if (!read.ok()) return Fail(dll.from + ": " + read.error() + " (give --dll-from PATH)");
    dll.bytes = std::move(*read);
    Result<PeImage> img = ReadPeImage(dll.bytes.data(), dll.bytes.size());
    if (!img.ok()) return Fail(dll.from + ": " + img.error());
    if ((img->file_header.characteristics & pe::kFileDll) == 0) return Fail(dll.from + ": not a DLL");
    return dll;
}

}  // namespace

Result<std::string> FindBundledDll() {
    const std::string tool = platform::ToolPath();
    if (tool.empty()) return Fail("cannot tell where the tool is; give --dll-from PATH");
    std::string looked;
    for (const std::string &place : BundledDllPlaces(tool)) {
        if (platform::Exists(place)) return place;
        looked += (looked.empty() ? "" : " or ") + place;
    }
    // A tool built from its sources alone has no DLL of its own.
    return Fail(std::string("no ") + kLibraryDll + " at " + looked + ": give --dll-from PATH, or put one there (the " +
                "release archive has it in bin/, with the bridge)");
}

Result<std::vector<DllSource>> ReadDllSources(const std::string &from, const BindOptions &binding) {
    std::string library = from;
    if (library.empty()) {
        Result<std::string> bundled = FindBundledDll();
        if (!bundled.ok()) return Fail(bundled.error());
        library = *bundled;
    }
    std::vector<DllSource> dlls;
    Result<DllSource> read = ReadDllSource(library, binding.mode == Mode::kBridge ? kLibraryDll : binding.dll);
    if (!read.ok()) return Fail(read.error());
    dlls.push_back(std::move(*read));
    if (binding.mode == Mode::kDirect) return dlls;
    // The bridge goes with the library: beside it, under its own name.
    const std::string bridge = platform::FolderOf(library) + kBridgeDll;
    if (!platform::Exists(bridge))
        return Fail(std::string("no ") + kBridgeDll + " at " + bridge + ", beside " + library +
                    ": the bridge goes with the library; give --dll-from the path of a " + kLibraryDll +
                    " with the bridge beside it, or bind with --direct");
    read = ReadDllSource(bridge, binding.dll);
    if (!read.ok()) return Fail(read.error());
    dlls.push_back(std::move(*read));
    return dlls;
}

Result<DllCopy> PlanDllCopy(const std::string &name, const DllSource &dll,
                            const std::vector<const platform::FileInfo *> &programs) {
    Result<Destination> to = FindDestination(name);
    if (!to.ok()) return Fail(to.error());
    DllCopy copy;
    copy.name = name;
    copy.source = &dll;
    copy.path = to->path;
    copy.there = to->there;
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

Status WriteDllCopy(Transaction &t, const DllCopy &copy, bool last) {
    const DllSource &dll = *copy.source;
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
