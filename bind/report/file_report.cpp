#include "report/file_report.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "pe/file_kinds.h"
#include "report/printable.h"

namespace mvbind {

namespace {

const char *StatusText(UseKind kind, bool dotnet) {
    switch (kind) {
        case UseKind::kSystem: return dotnet ? "skipped: .NET" : "to bind";
        case UseKind::kBound: return "bound";
        case UseKind::kDelayed: return "delay-loaded";
        case UseKind::kOther: return "other DLL";
    }
    return "";
}

std::string Why(UseKind kind, bool selected, bool dotnet) {
    switch (kind) {
        case UseKind::kSystem:
            if (dotnet) return "skipped: .NET, left to the system";
            return selected ? "to bind" : "not selected, left to the system";
        case UseKind::kBound: return "bound";
        case UseKind::kDelayed:
            return "delay-loaded, left to the system (each delay slot's stub hands the loader helper its own "
                   "descriptor, so splitting it would not redirect the call)";
        case UseKind::kOther: return "not a system DLL of this name, left alone";
    }
    return "";
}

// Whether the file takes names from the target, or will once bound.
bool NeedsTarget(const ReportInput &in) {
    const Summary &s = in.summary;
    for (std::size_t i = 0; i < s.uses.size(); ++i)
        for (const NameUse &u : s.uses[i])
            if (u.kind == UseKind::kBound || (u.kind == UseKind::kSystem && !s.dotnet && (in.selection >> i & 1) != 0))
                return true;
    return false;
}

// Whether `name` is bound in the file, or will be once it is bound.
bool Binds(const ReportInput &in, std::string_view name) {
    const int index = SharedNameIndex(name);
    if (index < 0 || (in.selection >> index & 1) == 0 || in.summary.dotnet) return false;
    for (const NameUse &u : in.summary.uses[static_cast<std::size_t>(index)])
        if (u.kind == UseKind::kSystem || u.kind == UseKind::kBound) return true;
    return false;
}

// "a, b, c and 5 more": a few names say enough, and a hostile file may
// name thousands.
std::string FewNames(const std::vector<std::string> &names) {
    constexpr std::size_t kShown = 8;
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < kShown; ++i) text += (i == 0 ? "" : ", ") + Printable(names[i]);
    if (names.size() > kShown) text += " and " + std::to_string(names.size() - kShown) + " more";
    return text;
}

std::vector<std::string> Warnings(const ReportInput &in) {
    std::vector<std::string> w;
    const Summary &s = in.summary;
    const bool bridge = in.mode == Mode::kBridge;
    // A DLL's imports are looked up for the process that loads it, not
    // beside the DLL; the bridge's own import of morvalin.dll the same way.
    if (s.dll_file && NeedsTarget(in)) {
        const std::string dll = Printable(in.target) + (bridge ? std::string(" and ") + kLibraryDll : "");
        w.push_back("It is a DLL: bound, it needs " + dll +
                    ", which Windows looks for where the program that loads it looks for DLLs: beside that "
                    "program's .exe, not beside this DLL (unless the program loads it with its own folder "
                    "searched), then in the system folders and on PATH. A host that restricts its DLL search looks "
                    "only in the folders it names: NSIS 3 loads a plug-in's DLLs only from its plug-in folder "
                    "($PLUGINSDIR) and the system's, so an installer puts " +
                    dll + " in $PLUGINSDIR as well.");
    }
    for (const OrdinalImports &o : s.by_ordinal)
        w.push_back("It imports " + std::to_string(o.count) + " function(s) from " + Printable(o.dll) +
                    " by ordinal; these are left to the system, since system ordinals change between versions.");
    if (s.get_proc_address) {
        if (bridge && Binds(in, "GetProcAddress"))
            w.push_back(
                "It imports GetProcAddress, which the bridge answers: a name of the bridge's that it looks up in "
                "kernel32, kernelbase or user32 gives the bridge's function, as its import slots do; a lookup by "
                "ordinal, or of another name or module, is the system's.");
        else
            w.push_back("It imports GetProcAddress: names that it looks up at run time go to the system.");
    }
    std::vector<std::string> queries;
    for (const std::string &n : s.code_page_queries)
        if (!bridge || !Binds(in, n)) queries.push_back(n);
    if (!queries.empty()) {
        std::string names;
        for (const std::string &n : queries) names += (names.empty() ? "" : ", ") + n;
        if (bridge)
            w.push_back("It imports " + names +
                        ": these answer for the system's locale (GetOEMCP and the console's code pages on purpose, "
                        "so that what it prints stays readable), and the bridge passes a conversion in a code page "
                        "that they give to the system's function.");
        else
            w.push_back("It imports " + names +
                        ": a code page that it gets from the system and passes to the "
                        "conversions is refused unless it is 1257 or 0.");
    }
    if (!s.wide_functions.empty())
        w.push_back("It imports " + FewNames(s.wide_functions) +
                    ": the W functions are not bound, and answer for the system's locale.");
    if (!s.own_dlls.empty()) {
        const bool one = s.own_dlls.size() == 1;
        w.push_back(std::string("Binding is per file: it imports ") + (one ? "a DLL that is" : "DLLs that are") +
                    " not the system's (" + FewNames(s.own_dlls) + "), whose calls go to the system unless " +
                    (one ? "it is" : "they are") + " bound too.");
    }
    if (!s.windows_dlls.empty())
        w.push_back("It imports Windows' own " + FewNames(s.windows_dlls) +
                    ": the calls made inside Windows' DLLs go to the system's functions, since binding changes only "
                    "this file's imports.");
    if (s.carried_installer)
        w.push_back("It carries the data of an NSIS installer (at " + Hex(*s.carried_installer) +
                    ") whose CRC check does not hold over this file: the CRC is another file's, so this file is no "
                    "installer that checks its own bytes, and binding leaves that data unchanged.");
    w.insert(w.end(), in.writing.begin(), in.writing.end());
    return w;
}

std::vector<std::string> Done(const ReportInput &in) {
    std::vector<std::string> d;
    if (in.facts == nullptr) return d;
    const BindFacts &f = *in.facts;
    if (f.changes_kept)
        d.push_back("The file was changed after binding; the changes outside the bytes that binding wrote are kept.");
    if (f.binding_removed) {
        d.push_back(
            "The earlier binding was removed: the file imports none of the selected names by name from the "
            "system, so it is written as it was before binding.");
        return d;
    }
    // In place, a file that binding would leave as it is is not written.
    if (f.started_from_original && !f.changed && in.written.empty()) {
        d.push_back("It is bound as asked already: nothing was written.");
        return d;
    }
    if (f.started_from_original)
        d.push_back(!f.earlier_dll.empty() && !EqualsIgnoreCase(f.earlier_dll, in.target)
                        ? "The file was bound before, to " + Printable(f.earlier_dll) +
                              "; binding started from its original."
                        : "The file was bound before; binding started from its original.");
    if (in.summary.dotnet) {
        d.push_back(kDotNetSkipped);
        return d;
    }
    if (f.moved == 0) {
        d.push_back("Nothing to bind: the file imports none of the selected names by name from the system.");
        return d;
    }
    d.push_back("Bound " + std::to_string(f.slots) + " IAT slot(s) through " + std::to_string(f.descriptors) +
                " new import descriptor(s) for " + Printable(in.target) + "; every slot keeps its address.");
    if (f.bound_directory_dropped || f.slots_reset != 0)
        d.push_back("The file's import binding was removed: " + std::to_string(f.slots_reset) +
                    " bound slot(s) reset to their names and the bound import directory dropped, so that no "
                    "loader trusts a stale address.");
    if (f.signature_removed) d.push_back("The Authenticode signature was removed: the file is no longer signed.");
    if (f.force_integrity_cleared)
        d.push_back("The FORCE_INTEGRITY flag was cleared: Windows no longer demands a signature to load the file.");
    if (f.checksum_recomputed) d.push_back("The header checksum was recomputed.");
    if (f.headers_grown) d.push_back("The headers grew into free space before the first section.");
    if (f.overlay != 0)
        d.push_back("The " + std::to_string(f.overlay) + " bytes of data after the last section (overlay) are kept, " +
                    std::to_string(f.overlay_moved_by) + " bytes further on.");
    return d;
}

}  // namespace

std::string ModeLine(Mode mode, const std::string &target) {
    return mode == Mode::kBridge
               ? "Mode: bridge, to " + Printable(target) +
                     " (morvalin.dll's answers, and the system's where morvalin.dll refuses by design)"
               : "Mode: direct, to " + Printable(target) + " (morvalin.dll's answers and refusals exactly)";
}

std::string SelectionNames(Selection selection, const char *separator) {
    if (selection == kAllNames) return "all twenty-four names";
    if (selection == kLibraryNames) return "all seventeen names";
    std::string names;
    for (std::size_t i = 0; i < kSharedNames.size(); ++i)
        if (selection >> i & 1) names += (names.empty() ? "" : separator) + std::string(kSharedNames[i].name);
    return names;
}

std::string TextReport(const ReportInput &in) {
    const Summary &s = in.summary;
    std::string out = Printable(in.file) + ": 32-bit " + (s.dll_file ? "DLL" : "program");
    if (s.bound_by_tool)
        out += ", bound by morvalin-bind to " + Printable(s.tool_dll) + " (" + SelectionNames(s.tool_selection) + ")";
    out += "\n" + ModeLine(in.mode, in.target) + "\n";
    for (std::size_t i = 0; i < kSharedNames.size(); ++i) {
        if ((NamesOf(in.mode) >> i & 1) == 0) continue;
        const bool selected = (in.selection >> i & 1) != 0;
        std::string line = "  " + std::string(kSharedNames[i].name);
        line.resize(26, ' ');
        if (s.uses[i].empty()) {
            out += line + "not imported\n";
            continue;
        }
        for (std::size_t k = 0; k < s.uses[i].size(); ++k) {
            const NameUse &u = s.uses[i][k];
            // Bound by an earlier binding to another DLL, which binding again replaces.
            const std::string why =
                u.kind == UseKind::kBound && !EqualsIgnoreCase(u.dll, in.target)
                    ? std::string("bound before; binding again ") +
                          (selected ? "takes it from " + Printable(in.target) : std::string("leaves it to the system"))
                    : Why(u.kind, selected, s.dotnet);
            out += (k == 0 ? line : std::string(26, ' ')) + Printable(u.dll) + ": " + why + "\n";
        }
    }
    if (s.signed_file && in.facts == nullptr)
        out += s.force_integrity
                   ? "The file is signed (Authenticode) and demands a signature to load (FORCE_INTEGRITY): binding "
                     "needs --strip-signature --clear-force-integrity and leaves it unsigned.\n"
                   : "The file is signed (Authenticode): binding needs --strip-signature and leaves it unsigned.\n";
    if (s.overlay != 0 && in.facts == nullptr)
        out += "It carries " + std::to_string(s.overlay) +
               " bytes after its last section (overlay); binding keeps them, moved further on.\n";
    if (s.dotnet && in.facts == nullptr) out += std::string(kDotNetSkipped) + "\n";
    for (const std::string &d : Done(in)) out += d + "\n";
    if (!in.written.empty()) out += "Written: " + Printable(in.written) + "\n";
    for (const auto &[from, to] : in.dll_copies) out += "Copied " + Printable(from) + " to " + Printable(to) + "\n";
    for (const std::string &w : Warnings(in)) out += "Note: " + w + "\n";
    return out;
}

nlohmann::ordered_json JsonObject(const ReportInput &in) {
    const Summary &s = in.summary;
    nlohmann::ordered_json j;
    j["file"] = Printable(in.file);
    j["kind"] = s.dll_file ? "dll" : "exe";
    j["target"] = Printable(in.target);
    j["mode"] = in.mode == Mode::kBridge ? "bridge" : "direct";
    nlohmann::ordered_json selection = nlohmann::json::array();
    for (std::size_t i = 0; i < kSharedNames.size(); ++i)
        if (in.selection >> i & 1) selection.push_back(kSharedNames[i].name);
    j["selection"] = selection;
    j["bound_by_tool"] = s.bound_by_tool;
    if (s.bound_by_tool) {
        nlohmann::ordered_json by = nlohmann::json::array();
        for (std::size_t i = 0; i < kSharedNames.size(); ++i)
            if (s.tool_selection >> i & 1) by.push_back(kSharedNames[i].name);
        j["tool_binding"] = {{"dll", Printable(s.tool_dll)}, {"selection", by}};
    }
    nlohmann::ordered_json names = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < kSharedNames.size(); ++i) {
        if ((NamesOf(in.mode) >> i & 1) == 0) continue;
        nlohmann::ordered_json uses = nlohmann::json::array();
        for (const NameUse &u : s.uses[i])
            uses.push_back({{"dll", Printable(u.dll)}, {"status", StatusText(u.kind, s.dotnet)}});
        names[std::string(kSharedNames[i].name)] = uses;
    }
    j["names"] = names;
    nlohmann::ordered_json left = nlohmann::json::array();
    const Selection l = LeftToSystem(s, in.selection);
    for (std::size_t i = 0; i < kSharedNames.size(); ++i)
        if (l >> i & 1) left.push_back(kSharedNames[i].name);
    j["left_to_system"] = left;
    nlohmann::ordered_json ordinals = nlohmann::json::array();
    for (const OrdinalImports &o : s.by_ordinal) ordinals.push_back({{"dll", Printable(o.dll)}, {"count", o.count}});
    j["ordinal_imports"] = ordinals;
    j["signed"] = s.signed_file;
    j["overlay_bytes"] = s.overlay;
    j["checksum"] = s.checksum;
    j["skipped"] = s.dotnet ? nlohmann::ordered_json(".NET") : nlohmann::ordered_json(nullptr);
    if (in.facts != nullptr) {
        const BindFacts &f = *in.facts;
        j["binding"] = {{"from", Printable(in.from)},
                        {"changed", f.changed},
                        {"started_from_original", f.started_from_original},
                        {"binding_removed", f.binding_removed},
                        {"changes_kept", f.changes_kept},
                        {"slots", f.slots},
                        {"descriptors", f.descriptors},
                        {"signature_removed", f.signature_removed},
                        {"force_integrity_cleared", f.force_integrity_cleared},
                        {"bound_directory_dropped", f.bound_directory_dropped},
                        {"slots_reset", f.slots_reset},
                        {"checksum_recomputed", f.checksum_recomputed},
                        {"headers_grown", f.headers_grown},
                        {"overlay_moved_by", f.overlay_moved_by}};
        if (!in.written.empty()) j["binding"]["written"] = Printable(in.written);
        if (!in.dll_copies.empty()) {
            nlohmann::ordered_json copies = nlohmann::ordered_json::array();
            for (const auto &[from, to] : in.dll_copies)
                copies.push_back({{"from", Printable(from)}, {"to", Printable(to)}});
            j["binding"]["dll_copied"] = copies;
        }
    }
    nlohmann::ordered_json notes = nlohmann::json::array();
    for (const std::string &d : Done(in)) notes.push_back(d);
    for (const std::string &w : Warnings(in)) notes.push_back(w);
    j["notes"] = notes;
    return j;
}

std::string JsonReport(const ReportInput &in) {
    // Every text from the file or the command line went through Printable,
    // so the strict dump cannot meet invalid UTF-8; the fuzz target holds it.
    return JsonObject(in).dump(2) + "\n";
}

namespace {

constexpr char kRestoredChangesKept[] =
    "The file was changed after binding; the changes outside the bytes that binding wrote are kept in the original.";

}  // namespace

std::string TextReport(const RestoreInput &in) {
    std::string out = Printable(in.file) + ": restored the original (" + std::to_string(in.bytes) + " bytes) to " +
                      Printable(in.written) + "\n";
    if (in.changes_kept) out += std::string(kRestoredChangesKept) + "\n";
    for (const std::string &w : in.writing) out += "Note: " + w + "\n";
    return out;
}

std::string JsonReport(const RestoreInput &in) {
    nlohmann::ordered_json j;
    j["file"] = Printable(in.file);
    j["restored"] = {{"to", Printable(in.written)}, {"bytes", in.bytes}, {"changes_kept", in.changes_kept}};
    nlohmann::ordered_json notes = nlohmann::json::array();
    if (in.changes_kept) notes.push_back(kRestoredChangesKept);
    for (const std::string &w : in.writing) notes.push_back(w);
    j["notes"] = notes;
    return j.dump(2) + "\n";
}

void AddMessages(nlohmann::ordered_json &j, const std::vector<std::pair<std::string, std::string>> &said) {
    static constexpr char kNote[] = "note: ";
    nlohmann::ordered_json errors = nlohmann::ordered_json::array();
    for (const auto &[file, text] : said) {
        if (text.rfind(kNote, 0) == 0) {
            if (!j.contains("notes")) j["notes"] = nlohmann::ordered_json::array();
            j["notes"].push_back(Printable((file.empty() ? "" : file + ": ") + text.substr(sizeof kNote - 1)));
            continue;
        }
        errors.push_back(
            {{"file", file.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(Printable(file))},
             {"error", Printable(text)}});
    }
    j["errors"] = errors;
}

}  // namespace mvbind
