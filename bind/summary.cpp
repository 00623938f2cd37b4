#include "summary.h"

#include <set>

#include "file_kinds.h"
#include "system_dlls.h"
#include "undo.h"

namespace mvbind {

namespace {

// A DLL counts as a system one here when it exports at least one of the shared names, a narrower
// test than IsWindowsDll.
bool IsSystemDll(const std::string &dll) {
    for (const SharedName &n : kSharedNames)
        if (SystemDllExports(dll, n)) return true;
    return false;
}

void Note(Summary &s, const std::string &dll, const ImportEntry &e, bool delayed, const std::string &target) {
    if (!e.by_ordinal) {
        if (e.name == "GetProcAddress") s.get_proc_address = true;
        // The console's code pages reach the conversions the same way.
        if (e.name == "GetACP" || e.name == "GetOEMCP" || e.name == "GetCPInfo" || e.name == "GetConsoleCP" ||
            e.name == "GetConsoleOutputCP") {
            bool seen = false;
            for (const std::string &q : s.code_page_queries) seen = seen || q == e.name;
            if (!seen) s.code_page_queries.push_back(e.name);
        }
    }
    if (e.by_ordinal) {
        if (!IsSystemDll(dll)) return;
        for (OrdinalImports &o : s.by_ordinal)
            if (EqualsIgnoreCase(o.dll, dll)) {
                ++o.count;
                return;
            }
        s.by_ordinal.push_back({dll, 1});
        return;
    }
    const int index = SharedNameIndex(e.name);
    if (index < 0) return;
    const SharedName &shared = kSharedNames[static_cast<std::size_t>(index)];
    UseKind kind = UseKind::kOther;
    if (SystemDllExports(dll, shared))
        kind = delayed ? UseKind::kDelayed : UseKind::kSystem;
    else if (EqualsIgnoreCase(dll, target) && !delayed)
        kind = UseKind::kBound;
    for (const NameUse &u : s.uses[static_cast<std::size_t>(index)])
        if (u.kind == kind && EqualsIgnoreCase(u.dll, dll)) return;
    s.uses[static_cast<std::size_t>(index)].push_back({kind, dll});
}

// `seen` holds the names in lower case, so that a file of many descriptors
// takes no quadratic time.
void NoteDll(Summary &s, const std::string &dll, const std::string &target, std::set<std::string> &seen) {
    if (IsWindowsDll(dll) || EqualsIgnoreCase(dll, target)) return;
    std::string key = dll;
    for (char &c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (seen.insert(std::move(key)).second) s.own_dlls.push_back(dll);
}

}  // namespace

Summary Summarize(const PeImage &img, const ImportTables &imports, const std::string &target) {
    Summary s;
    std::set<std::string> seen;
    for (const ImportDescriptor &d : imports.descriptors) {
        NoteDll(s, d.dll, target, seen);
        for (const ImportEntry &e : d.entries) Note(s, d.dll, e, false, target);
    }
    for (const DelayImport &d : imports.delayed) {
        NoteDll(s, d.dll, target, seen);
        for (const ImportEntry &e : d.entries) Note(s, d.dll, e, true, target);
    }
    s.dll_file = (img.characteristics & 0x2000) != 0;
    s.signed_file = img.directory_count > kCertificateDirectory && img.directories[kCertificateDirectory].size != 0;
    s.overlay = img.size > img.end_of_sections ? img.size - img.end_of_sections : 0;
    s.checksum = img.checksum;
    s.force_integrity = (img.dll_characteristics & kForceIntegrity) != 0;
    s.dotnet = IsDotNet(img);
    if (!img.sections.empty() && img.sections.back().name == kSectionName) {
        const Section &last = img.sections.back();
        Result<UndoRecord> record = DecodeUndo(img.data + last.raw_pointer, last.raw_size);
        if (record.ok()) {
            s.bound_by_tool = true;
            s.tool_selection = record->selection;
            s.tool_dll = record->dll;
        }
    }
    return s;
}

// Only names in the selection count: with selection 5, system uses of names 0 and 1 give 1. A name
// that is bound through one import is still left if another takes it from the system.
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
