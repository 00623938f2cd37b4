#include "run/dll_copy.h"

#include "pe/image.h"
#include "report/printable.h"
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
    dll.identity = IdentityOf(dll.bytes.data(), dll.bytes.size());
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

std::string CopyBeside(const std::string &output, const DllSource &dll) { return platform::FolderOf(output) + dll.as; }

std::string NotACopy(const std::string &name, const std::vector<std::uint8_t> &there, const DllSource &dll) {
    const DllIdentity found = IdentityOf(there.data(), there.size());
    if (SameDll(found, dll.identity)) return std::string();
    return "not a copy of " + Printable(dll.from) + " (it is " + Printable(found.Described()) + ", and that one " +
           Printable(dll.identity.Described()) + "): --replace-dll replaces it, keeping it as " + Printable(name) +
           kBackupSuffix;
}

Result<DllCopy> PlanDllCopy(const std::string &name, const Place &place, const DllSource &dll,
                            const std::vector<const platform::FileInfo *> &programs, bool replace) {
    Result<platform::FileInfo> there = place.folder->Inspect(place.name);
    if (!there.ok()) return Fail(there.error());
    if (there->kind == platform::Kind::kOther)
        return Fail("not a regular file (" + there->what + "), so the copy cannot take its place");
    DllCopy copy;
    copy.name = name;
    copy.place = place;
    copy.source = &dll;
    copy.there = *there;
    for (const platform::FileInfo *p : programs)
        if (SameFile(copy.there, *p)) return Fail("--copy-dll would put the DLL in place of the program");
    if (copy.there.kind == platform::Kind::kRegular) {
        Result<std::vector<std::uint8_t>> now = ReadWholeFile(copy.place);
        if (!now.ok()) return Fail("cannot read the file that the copy would replace: " + now.error());
        if (*now == dll.bytes) return copy;
        // Another copy of the same DLL gives its place; any other file only
        // when the user asks, and it is kept to be put back.
        const std::string other = NotACopy(name, *now, dll);
        if (!other.empty()) {
            if (!replace) return Fail(other);
            const Place backup = place.Beside(place.name + kBackupSuffix);
            if (backup.folder->Exists(backup.name))
                return Fail(backup.path() + " exists, where --replace-dll would keep the file it replaces");
            copy.backup = backup;
        }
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
    if (!copy.replaces) return t.Create(copy.place, bytes, how);
    Original original;
    original.keep = !last || copy.backup.has_value();
    original.backup = copy.backup;
    original.bytes = {{copy.before.data(), copy.before.size()}};
    original.info = copy.there;
    how.unchanged = &copy.there;
    return t.Replace(copy.place, bytes, how, original);
}

}  // namespace mvbind
