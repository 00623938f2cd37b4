#include "report/summary.h"

#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "binding/restore.h"
#include "pe/file_kinds.h"
#include "report/system_dlls.h"

namespace mvbind {

namespace {

bool IsSystemDll(const std::string &dll) {
    for (const SharedName &n : kSharedNames)
        if (SystemDllExports(dll, n)) return true;
    return false;
}

// Gathers the facts entry by entry; each DLL is looked up by its name in
// lower case, so that a file of many DLLs takes time in proportion to it.
class Gatherer {
   public:
    Gatherer(Summary &s, const std::string &target) : s_(s), target_(target) {}

    bool Bound(const std::string &dll) const {
        return EqualsIgnoreCase(dll, target_) || (s_.bound_by_tool && EqualsIgnoreCase(dll, s_.tool_dll));
    }

    void Note(const std::string &dll, const ImportEntry &e, bool delayed) {
        if (e.by_ordinal) {
            if (!IsSystemDll(dll)) return;
            const auto [at, added] = ordinals_.emplace(LowerCase(dll), s_.by_ordinal.size());
            if (added) s_.by_ordinal.push_back({dll, 0});
            ++s_.by_ordinal[at->second].count;
            return;
        }
        if (e.name == "GetProcAddress") s_.get_proc_address = true;
        // The console's code pages reach the conversions the same way.
        if (e.name == "GetACP" || e.name == "GetOEMCP" || e.name == "GetCPInfo" || e.name == "GetConsoleCP" ||
            e.name == "GetConsoleOutputCP") {
            if (queries_.insert(e.name).second) s_.code_page_queries.push_back(e.name);
        }
        NoteWide(dll, e.name);
        const int index = SharedNameIndex(e.name);
        if (index < 0) return;
        const SharedName &shared = kSharedNames[static_cast<std::size_t>(index)];
        UseKind kind = UseKind::kOther;
        if (SystemDllExports(dll, shared))
            kind = delayed ? UseKind::kDelayed : UseKind::kSystem;
        else if (Bound(dll) && !delayed)
            kind = UseKind::kBound;
        if (uses_.insert({index, static_cast<int>(kind), LowerCase(dll)}).second)
            s_.uses[static_cast<std::size_t>(index)].push_back({kind, dll});
    }

    // A DLL that is not Windows' own (nor the target), or one of Windows'
    // that exports none of the names, once.
    void NoteDll(const std::string &dll) {
        if (Bound(dll) || IsSystemDll(dll)) return;
        const bool windows = IsWindowsDll(dll);
        if (own_.insert(LowerCase(dll)).second) (windows ? s_.windows_dlls : s_.own_dlls).push_back(dll);
    }

   private:
    // The W form of a name that ends in A (CharUpperW, lstrcmpW), from the
    // system DLL that has the A form.
    void NoteWide(const std::string &dll, const std::string &name) {
        if (name.size() < 2 || name.back() != 'W') return;
        const int index = SharedNameIndex(name.substr(0, name.size() - 1) + "A");
        if (index < 0 || !SystemDllExports(dll, kSharedNames[static_cast<std::size_t>(index)])) return;
        if (wide_.insert(name).second) s_.wide_functions.push_back(name);
    }

    Summary &s_;
    const std::string &target_;
    std::map<std::string, std::size_t> ordinals_;
    std::set<std::string> queries_;
    std::set<std::string> wide_;
    std::set<std::string> own_;
    std::set<std::tuple<int, int, std::string>> uses_;
};

}  // namespace

Result<Summary> Summarize(const PeImage &img, const ImportTables &imports, const std::string &target) {
    Summary s;
    // The record first: the DLL it names counts as bound.
    Result<std::optional<ToolBinding>> binding = FindToolBinding(img);
    if (!binding.ok()) return Fail(binding.error());
    if (*binding) {
        s.bound_by_tool = true;
        s.tool_selection = (*binding)->record.selection;
        s.tool_dll = (*binding)->record.dll;
    }
    Gatherer g(s, target);
    for (const ImportDescriptor &d : imports.descriptors) {
        g.NoteDll(d.dll);
        for (const ImportEntry &e : d.entries) g.Note(d.dll, e, false);
    }
    for (const DelayImport &d : imports.delayed) {
        g.NoteDll(d.dll);
        for (const ImportEntry &e : d.entries) g.Note(d.dll, e, true);
    }
    s.dll_file = (img.file_header.characteristics & pe::kFileDll) != 0;
    s.signed_file = img.Directory(pe::kCertificateDirectory).size != 0;
    s.overlay = img.file.size() > img.end_of_sections ? img.file.size() - img.end_of_sections : 0;
    s.checksum = img.optional.check_sum;
    s.force_integrity = (img.optional.dll_characteristics & pe::kDllForceIntegrity) != 0;
    s.dotnet = IsDotNet(img);
    if (const std::optional<NsisData> nsis = FindNsisData(img); nsis && nsis->crc_on && !nsis->crc_of_file)
        s.carried_installer = nsis->offset;
    return s;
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

Selection LeftToSystem(const Summary &s, Selection selection) {
    Selection left = 0;
    for (std::size_t i = 0; i < s.uses.size(); ++i) {
        if ((selection >> i & 1) == 0) continue;
        for (const NameUse &u : s.uses[i])
            if (u.kind == UseKind::kSystem || u.kind == UseKind::kDelayed) left |= Selection{1} << i;
    }
    return left;
}

}  // namespace mvbind
