#include "run/file_run.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "binding/product.h"
#include "report/file_report.h"
#include "report/printable.h"
#include "report/summary.h"
#include "run/atomic_file.h"
#include "run/dll_copy.h"
#include "run/file_plan.h"
#include "run/leftovers.h"
#include "run/progress.h"
#include "run/write_in_place.h"

namespace mvbind {

namespace {

ReportInput Report(const Request &r, const Summary &summary) {
    ReportInput in;
    in.file = r.paths.front();
    in.mode = r.binding.mode;
    in.target = r.binding.dll;
    in.selection = r.binding.selection;
    in.summary = summary;
    return in;
}

// The working files that a run which was stopped left beside FILE (of
// FILE, of its backup, of the DLLs that --copy-dll copies), each with a note
// for the report: the run removes them before it writes; a failure names
// one that it cannot prove it may remove.
struct Left {
    Place place;
    std::string note;
};
Result<std::vector<Left>> FindLeftovers(const Place &file, const std::vector<std::string> &dlls) {
    Result<std::vector<platform::FolderEntry>> entries = file.folder->List();
    if (!entries.ok()) return Fail(file.folder->path() + ": cannot list the folder: " + entries.error());
    std::vector<Left> found;
    for (const platform::FolderEntry &e : *entries) {
        std::optional<WorkingName> w = ParseWorkingName(e.name);
        if (!w || e.type != platform::FolderEntry::Type::kFile) continue;
        std::string of = w->beside;
        while (std::optional<WorkingName> inner = ParseWorkingName(of)) of = inner->beside;
        const auto a_dll = [&of](const std::string &dll) { return EqualsIgnoreCase(of, dll); };
        if (of != file.name && of != file.name + kBackupSuffix && std::none_of(dlls.begin(), dlls.end(), a_dll))
            continue;
        const Place at = file.Beside(e.name);
        const Leftover left = JudgeLeftover(at, *w);
        if (!left.removable) return Fail(at.path() + ": " + left.what + ": " + left.reason);
        found.push_back({at, "Removed " + Printable(at.path()) + ", " + left.what + "."});
    }
    return found;
}

// --check, or FILE alone: the report, and whether names are left.
Ending Check(const Request &r, const std::vector<std::uint8_t> &input) {
    const std::string &file = r.paths.front();
    Result<Summary> summary = SummarizeBytes(input.data(), input.size(), input.size(), r.binding.dll);
    if (!summary.ok()) return Stopped(file, summary.error());
    // A dry run, so that --check fails on a file that binding would refuse;
    // a signature is only noted here.
    BindOptions trial = r.binding;
    trial.strip_signature = true;
    trial.clear_force_integrity = true;
    Result<Product> bound = MakeProduct(input, trial, false);
    if (!bound.ok()) return Stopped(file, bound.error());
    Ending end;
    const ReportInput report = Report(r, *summary);
    end.report = r.json ? JsonReport(report) : TextReport(report);
    if (LeftToSystem(*summary, r.binding.selection) != 0) end.exit = Ending::Exit::kLeft;
    return end;
}

// With --json, one object however the run ends: its report, or where it
// has none (the run failed) that of FILE as it is, or its name alone; and
// what the run said, under a key of its own.
std::string OneObject(const Request &r, const Ending &end) {
    const std::string &file = r.paths.front();
    nlohmann::ordered_json j;
    if (!end.report.empty()) {
        j = nlohmann::ordered_json::parse(end.report);
    } else if (Result<std::vector<std::uint8_t>> input = ReadWholeFile(file); input.ok()) {
        Result<Summary> summary = SummarizeBytes(input->data(), input->size(), input->size(), r.binding.dll);
        if (summary.ok()) j = JsonObject(Report(r, *summary));
    }
    if (j.is_null()) j["file"] = Printable(file);
    std::vector<std::pair<std::string, std::string>> said;
    for (const Message &m : end.messages) said.emplace_back(m.file, m.text);
    AddMessages(j, said);
    return j.dump(2) + "\n";
}

Ending RunOne(const Request &r);

}  // namespace

Ending RunFile(const Request &r) {
    Ending end = RunOne(r);
    if (r.json) end.report = OneObject(r, end);
    return end;
}

namespace {

Ending RunOne(const Request &r) {
    const std::string &file = r.paths.front();
    platform::FileInfo info;
    Result<std::vector<std::uint8_t>> input = ReadWholeFile(file, &info);
    if (!input.ok()) return Stopped(file, input.error());
    if (!r.writes()) return Check(r, *input);

    // What FILE becomes, where it goes, and what else is written.
    Result<Product> product = MakeProduct(*input, r.binding, r.restores());
    if (!product.ok()) return Stopped(file, product.error());
    const std::string named = r.in_place ? file : r.out;
    Result<Destination> to = FindDestination(named);
    if (!to.ok()) return Stopped(named, to.error());
    const platform::FileInfo there = to->there;
    Result<Place> given = PlaceOf(file);
    if (!given.ok()) return Stopped(file, given.error());
    Placement where;
    where.kind = r.in_place ? Placement::Kind::kInPlace : Placement::Kind::kOut;
    where.keep_backup = r.keep_backup;
    Result<FilePlan> plan = PlanFile(file, *given, info, *input, *product, std::move(*to), where);
    if (!plan.ok()) return Stopped(file, plan.error());
    std::vector<Left> leftovers;
    if (r.in_place) {
        std::vector<std::string> dlls;
        if (r.copy_dll) dlls = {r.binding.dll, kLibraryDll};
        Result<std::vector<Left>> found = FindLeftovers(*given, dlls);
        if (!found.ok()) return Stopped("", found.error());
        leftovers = std::move(*found);
        for (const Left &l : leftovers) plan->notes.push_back(l.note);
    }

    std::vector<DllSource> dlls;
    std::vector<DllCopy> copies;
    if (r.copy_dll) {
        Result<std::vector<DllSource>> sources = ReadDllSources(r.dll_from, r.binding);
        if (!sources.ok()) return Stopped("", sources.error());
        dlls = std::move(*sources);
        for (const DllSource &dll : dlls) {
            const std::string name = CopyBeside(named, dll);
            // Compared without regard to case, as Windows names are.
            if (EqualsIgnoreCase(name, named))
                return Stopped(name, "--copy-dll would put the DLL where the output goes");
            Result<Destination> at = FindDestination(name);
            if (!at.ok()) return Stopped(name, at.error());
            Result<DllCopy> planned = PlanDllCopy(name, at->place, dll, {&info, &there}, r.replace_dll);
            if (!planned.ok()) return Stopped(name, planned.error());
            copies.push_back(std::move(*planned));
        }
    }

    // The report, before anything is written.
    std::string report;
    const std::string written = plan->writes ? named : std::string();
    if (r.restores()) {
        std::vector<std::string> notes = plan->notes;
        if (plan->backup == Backup::kReturns)
            notes.push_back(Printable(plan->backup_place->path()) +
                            ", the backup that binding kept, holds the original: it takes the file's place.");
        const RestoreInput in{file, written, product->restored.size(), product->changes_kept, notes};
        report = r.json ? JsonReport(in) : TextReport(in);
    } else {
        Result<Summary> summary = SummarizeFile(product->file(), r.binding.dll);
        if (!summary.ok()) return Stopped(file, "internal error, nothing written: " + summary.error());
        // It describes what FILE becomes, so it names OUT.
        ReportInput in = Report(r, *summary);
        in.file = named;
        in.from = file;
        in.facts = &product->bound->facts;
        in.written = written;
        in.writing = plan->notes;
        for (const DllCopy &copy : copies) in.dll_copies.push_back({copy.source->from, copy.name});
        report = r.json ? JsonReport(in) : TextReport(in);
    }

    // A set of one: the DLLs first, so that the output is the last write and
    // needs no copy kept to be taken back.
    InPlace work;
    for (const DllCopy &copy : copies)
        if (copy.needed) work.copies.push_back(&copy);
    if (plan->writes) work.files.push_back(&*plan);
    work.prepare = [&](std::size_t, Prepared &into) {
        into.input = std::move(*input);  // the product's pieces point into it, and move with it
        into.read = info;
        into.product = std::move(*product);
        return Status();
    };
    for (const Left &l : leftovers) {
        Status removed = l.place.folder->Remove(l.place.name);
        if (!removed.ok()) return Stopped(l.place.path(), "cannot remove it: " + removed.error());
    }
    Transaction t;
    Progress progress(false, "writing", work.files.size());
    if (std::optional<Message> failed = WriteInPlace(t, work, progress)) return Failed(t, *failed, "");
    return Done(t, std::move(report));
}

}  // namespace

}  // namespace mvbind
