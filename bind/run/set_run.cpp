#include "run/set_run.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "binding/plan.h"
#include "binding/product.h"
#include "binding/restore.h"
#include "binding/undo.h"
#include "pe/file_kinds.h"
#include "pe/image.h"
#include "pe/program_kind.h"
#include "report/printable.h"
#include "report/set_report.h"
#include "report/summary.h"
#include "run/atomic_file.h"
#include "run/dll_copy.h"
#include "run/file_plan.h"
#include "run/parallel.h"
#include "run/progress.h"
#include "run/transaction.h"
#include "run/tree.h"
#include "run/write_in_place.h"

namespace mvbind {

namespace {

bool EndsWith(const std::string &s, const std::string &end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// `path` without the separators at its end ("out" for "out/").
std::string Trimmed(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == platform::kSeparator)) path.pop_back();
    return path;
}

// The last name of a PATH, as a folder of OUTDIR gets it.
std::string LastName(const std::string &path) {
    const std::string trimmed = Trimmed(path);
    return trimmed.substr(platform::FolderOf(trimmed).size());
}

bool ImportsTarget(const Summary &s) {
    for (const std::vector<NameUse> &uses : s.uses)
        for (const NameUse &u : uses)
            if (u.kind == UseKind::kBound) return true;
    return false;
}

class SetRun {
   public:
    explicit SetRun(const Request &r) : r_(r) {}

    Ending Run() {
        Result<Tree> tree = Walk(r_.paths);
        if (!tree.ok()) return Stopped("", tree.error());
        tree_ = std::move(*tree);
        for (std::size_t i = 0; i < tree_.entries.size(); ++i)
            if (tree_.entries[i].type == TreeEntry::Type::kFile) {
                files_.push_back(i);
                names_.insert(tree_.entries[i].path);
            }
        if (!r_.out.empty()) {
            Status s = PlanOutDir();
            if (!s.ok()) return Stopped(r_.out, s.error());
        }
        Plan();
        if (std::optional<Ending> nothing = NoProgram()) return *nothing;

        Ending end;
        std::size_t refused = 0;
        for (const FileResult &r : results_) refused += r.outcome == Outcome::kRefused ? 1 : 0;
        const bool refuses = refused != 0 && !r_.skip_refused;
        if (refuses)
            for (std::size_t i = 0; i < results_.size(); ++i)
                if (results_[i].outcome == Outcome::kRefused)
                    end.messages.push_back({tree_.entries[i].path, results_[i].reason});
        if (!r_.writes()) {
            end.report = Report();
            end.exit = refuses                     ? Ending::Exit::kError
                       : LeftAcross(results_) != 0 ? Ending::Exit::kLeft
                                                   : Ending::Exit::kDone;
            return end;
        }
        if (refuses) {
            end.exit = Ending::Exit::kError;
            end.messages.push_back({"", "nothing written: " + std::to_string(refused) +
                                            " file(s) refused; --skip-refused writes the others and leaves those as "
                                            "they are"});
            return end;
        }
        // Files skipped or refused are left as they are.
        for (FileResult &r : results_)
            if (r.outcome == Outcome::kRefused || r.outcome == Outcome::kSkipped) r.changes = false;
        if (r_.copy_dll)
            if (std::optional<Message> refusal = PlanDllCopies()) return Stopped(refusal->file, refusal->text);
        std::string report = Report();
        return r_.in_place ? WriteInPlace(std::move(report)) : WriteCopy(std::move(report));
    }

   private:
    unsigned Jobs() const { return r_.jobs != 0 ? r_.jobs : platform::Cores(); }

    // The memory that the files in work at once may hold: twice the
    // largest, about what binding it holds, so that the largest file is
    // worked on alone and smaller ones together; or, for a set of small
    // files, a few MiB, next to which the tool itself weighs more.
    std::uint64_t Budget() const {
        std::uint64_t largest = 0;
        for (const std::size_t i : files_) largest = std::max(largest, tree_.entries[i].info.size);
        return std::max<std::uint64_t>(2 * largest, kSmallBudget);
    }

    // Binding a file holds it and its bound copy; copying one, its buffers.
    std::uint64_t Cost(std::size_t i) const { return 2 * tree_.entries[i].info.size; }
    static constexpr std::uint64_t kCopyCost = 1 << 20;
    static constexpr std::uint64_t kSmallBudget = 16 << 20;

    // -o OUTDIR: new or empty, not inside the tree, and where each entry goes.
    Status PlanOutDir() {
        Result<platform::FileInfo> there = platform::Inspect(r_.out);
        if (!there.ok()) return Fail(there.error());
        if (there->kind == platform::Kind::kMissing) {
            make_out_ = true;
            const std::string parent = platform::FolderOf(Trimmed(r_.out));
            there = platform::Inspect(parent.empty() ? "." : parent);
            if (!there.ok() || !there->folder)
                return Fail("cannot make the folder: " + (there.ok() ? "no folder " + parent : there.error()));
        } else if (!there->folder) {
            return Fail("not a folder (" + (there->kind == platform::Kind::kRegular ? "a file" : there->what) +
                        "): OUTDIR for a folder or several PATHs must be a new or empty folder");
        } else {
            Result<std::vector<platform::FolderEntry>> entries = platform::ListFolder(r_.out);
            if (!entries.ok()) return Fail("cannot list the folder: " + entries.error());
            if (!entries->empty())
                return Fail("not empty: OUTDIR for a folder or several PATHs must be a new or empty folder");
        }
        for (const TreeEntry &e : tree_.entries)
            if (e.type == TreeEntry::Type::kFolder && (e.info.volume != 0 || e.info.index != 0) &&
                e.info.volume == there->volume && e.info.index == there->index)
                return Fail("it lies inside " + tree_.roots[e.root] + ", which the copy would then hold");
        const bool one_folder = tree_.roots.size() == 1;
        std::set<std::string> names;
        for (std::size_t r = 0; r < tree_.roots.size() && !one_folder; ++r) {
            const std::string name = LastName(tree_.roots[r]);
            if (name.empty() || name == "." || name == ".." || !names.insert(name).second)
                return Fail("with several PATHs each goes to OUTDIR by its last name, and " + tree_.roots[r] +
                            (name.empty() || name == "." || name == ".." ? " has none" : " has that of another"));
        }
        output_of_.resize(tree_.entries.size());
        for (std::size_t i = 0; i < tree_.entries.size(); ++i) {
            const TreeEntry &e = tree_.entries[i];
            const std::string base = one_folder ? r_.out : JoinPath(r_.out, LastName(tree_.roots[e.root]));
            output_of_[i] = e.relative.empty() ? base : JoinPath(base, e.relative);
            if (e.type == TreeEntry::Type::kLink) {
                Result<std::string> text = platform::ReadLink(e.path);
                if (text.ok())
                    link_text_[i] = *text;
                else
                    not_copied_.push_back(e.path + " (" + text.error() + ")");
            } else if (e.type == TreeEntry::Type::kOther) {
                not_copied_.push_back(e.path + " (" + e.info.what + ")");
            }
        }
        return Status();
    }

    void Plan() {
        results_.assign(tree_.entries.size(), FileResult());
        planned_.resize(tree_.entries.size());
        pe32_.assign(tree_.entries.size(), 0);
        Progress progress(ShowsProgress(!r_.progress, files_.size()), "checking", files_.size());
        ForEach(
            files_.size(), Jobs(), Budget(), [&](std::size_t k) { return Cost(files_[k]); },
            [&](std::size_t k) {
                progress.Begin(tree_.entries[files_[k]].path);
                results_[files_[k]] = Examine(files_[k]);
                progress.Done();
                return true;
            });
    }

    // A folder PATH that holds no 32-bit program was most likely mistyped:
    // an error, as a PATH that names nothing is.
    std::optional<Ending> NoProgram() const {
        Ending end;
        end.exit = Ending::Exit::kError;
        for (std::size_t root = 0; root < tree_.roots.size(); ++root) {
            if (!tree_.folders[root]) continue;
            std::size_t files = 0, programs = 0;
            for (const std::size_t i : files_)
                if (tree_.entries[i].root == root) {
                    ++files;
                    if (pe32_[i] != 0) ++programs;
                }
            if (programs == 0)
                end.messages.push_back({tree_.roots[root], "no 32-bit program found under it (" +
                                                               std::to_string(files) + " file(s) looked at)"});
        }
        if (end.messages.empty()) return std::nullopt;
        return end;
    }

    // What the file of entry `i` is and becomes, for the report; and when
    // the run writes it, its plan (in planned_[i]).
    FileResult Examine(std::size_t i) {
        const TreeEntry &e = tree_.entries[i];
        FileResult r;
        const auto refuse = [&r](const std::string &why) {
            r.outcome = Outcome::kRefused;
            r.reason = why;
            return r;
        };
        // The backup of FILE that binding kept is not a file to bind.
        if (EndsWith(e.path, kBackupSuffix) &&
            names_.count(e.path.substr(0, e.path.size() - (sizeof kBackupSuffix - 1))) != 0) {
            r.outcome = Outcome::kBackup;
            return r;
        }
        Result<std::vector<std::uint8_t>> start = ReadFileStart(e.path, sizeof(pe::DosHeader));
        if (!start.ok()) return refuse(start.error());
        // A file named on the command line was meant to be a program.
        if (KindOfProgram(start->data(), start->size()).kind == ProgramKind::kNone)
            return e.relative.empty() ? refuse("not a PE file (no MZ header)") : r;
        // Bound to itself, the DLL would load itself for its own imports;
        // and morvalin's two DLLs are left as they are, by their names as by
        // their exports (below).
        const std::string name = e.path.substr(platform::FolderOf(e.path).size());
        if (EqualsIgnoreCase(name, r_.binding.dll) || EqualsIgnoreCase(name, kLibraryDll) ||
            EqualsIgnoreCase(name, kBridgeDll)) {
            r.outcome = Outcome::kSkipped;
            r.reason = EqualsIgnoreCase(name, r_.binding.dll) ? "the DLL that binding binds to"
                       : EqualsIgnoreCase(name, kBridgeDll)   ? "the bridge"
                                                              : "the library";
            return r;
        }
        platform::FileInfo info;
        Result<std::vector<std::uint8_t>> input = ReadWholeFile(e.path, &info);
        if (!input.ok()) return refuse(input.error());
        Planned &planned = planned_[i];
        planned.size = input->size();
        planned.hash = FileHash({{input->data(), input->size()}});
        const Program program = KindOfProgram(input->data(), input->size());
        pe32_[i] = program.kind == ProgramKind::kPe32;
        if (program.kind == ProgramKind::kNone) return r;
        if (program.kind != ProgramKind::kPe32) {
            r.outcome = Outcome::kSkipped;
            r.reason = program.detail;
            return r;
        }
        Result<PeImage> img = ReadPeImage(input->data(), input->size());
        if (!img.ok()) return refuse(img.error());
        if (IsDotNet(*img)) {
            r.outcome = Outcome::kSkipped;
            r.reason = ".NET";
            return r;
        }
        if (std::optional<std::string> own = MorvalinDll(*img)) {
            r.outcome = Outcome::kSkipped;
            r.reason = *own;
            return r;
        }
        Result<Summary> before = SummarizeBytes(input->data(), input->size(), input->size(), r_.binding.dll);
        if (!before.ok()) return refuse(before.error());
        r.summary = *before;
        r.left = LeftToSystem(*before, r_.binding.selection);
        if (r_.restores()) {
            Result<std::optional<ToolBinding>> binding = FindToolBinding(*img);
            if (!binding.ok()) return refuse(binding.error());
            if (!*binding) {
                r.outcome = Outcome::kNotBound;
                return r;
            }
        }
        Result<Product> product = MakeProduct(*input, r_.binding, r_.restores());
        if (!product.ok()) return refuse(product.error());
        Result<Summary> after = SummarizeFile(product->file(), r_.binding.dll);
        if (!after.ok()) return refuse("internal error: " + after.error());
        r.changes = product->changed;
        if (product->bound) r.facts = product->bound->facts;
        if (!r_.writes()) {
            r.outcome = r.changes ? Outcome::kToBind : ImportsTarget(*before) ? Outcome::kBound : Outcome::kNothing;
            return r;
        }
        r.summary = *after;
        r.left = LeftToSystem(*after, r_.binding.selection);
        r.outcome = r_.restores() ? Outcome::kRestored : ImportsTarget(*after) ? Outcome::kBound : Outcome::kNothing;
        if (!r.changes) return r;
        Placement where;
        where.kind = r_.in_place ? Placement::Kind::kInPlace : Placement::Kind::kNewCopy;
        where.keep_backup = r_.keep_backup;
        Destination to{output_of_.empty() ? e.path : output_of_[i], output_of_.empty() ? e.path : output_of_[i], {}};
        if (r_.in_place) {
            Result<Destination> found = FindDestination(e.path);
            if (!found.ok()) return refuse(found.error());
            to = std::move(*found);
        }
        Result<FilePlan> plan = PlanFile(e.path, info, *product, std::move(to), where);
        if (!plan.ok()) return refuse(plan.error());
        r.notes = plan->notes;
        r.backup_returns = plan->backup == Backup::kReturns;
        planned.plan = std::move(*plan);
        return r;
    }

    // --copy-dll: a copy beside every file that the run leaves bound: in the
    // folder of a bound .exe, which the loader searches first for the whole
    // process, and in that of a bound DLL, which a program loading it from
    // there with its folder searched finds first.
    // A refusal, for the file it is about, when a copy cannot be made.
    std::optional<Message> PlanDllCopies() {
        Result<std::vector<DllSource>> sources = ReadDllSources(r_.dll_from, r_.binding);
        if (!sources.ok()) return Message{"", sources.error()};
        dlls_ = std::move(*sources);
        std::map<std::string, std::size_t> output;  // -o: which entry goes where
        for (std::size_t i = 0; i < output_of_.size(); ++i) output[output_of_[i]] = i;
        std::vector<const platform::FileInfo *> written;
        for (const std::size_t i : files_)
            if (results_[i].changes) written.push_back(&tree_.entries[i].info);
        std::set<std::string> places;
        for (const std::size_t i : files_) {
            const FileResult &r = results_[i];
            if (!r.summary || r.outcome == Outcome::kSkipped || r.outcome == Outcome::kRefused ||
                !ImportsTarget(*r.summary))
                continue;
            const std::string where = platform::FolderOf(r_.out.empty() ? tree_.entries[i].path : output_of_[i]);
            for (const DllSource &dll : dlls_)
                if (std::optional<Message> refusal = PlanDllCopy(where + dll.as, dll, output, written, places))
                    return refusal;
        }
        return std::nullopt;
    }

    // The copy of `dll` at `name`, unless it is planned already.
    std::optional<Message> PlanDllCopy(const std::string &name, const DllSource &dll,
                                       const std::map<std::string, std::size_t> &output,
                                       const std::vector<const platform::FileInfo *> &written,
                                       std::set<std::string> &places) {
        if (!places.insert(name).second) return std::nullopt;
        const auto in_copy = output.find(name);
        if (!r_.out.empty() && in_copy != output.end()) {
            // The tree holds a file of that name, which the copy of the
            // tree would hold too: the DLL takes its place.
            const std::size_t j = in_copy->second;
            if (results_[j].changes)
                return Message{name, "--copy-dll would put the DLL in place of a program of the set"};
            Result<std::vector<std::uint8_t>> now = ReadWholeFile(tree_.entries[j].path);
            if (now.ok() && *now == dll.bytes) return std::nullopt;
            skip_copy_.insert(j);
            not_copied_.push_back(tree_.entries[j].path + " (--copy-dll puts " + dll.from + " in its place)");
        }
        if (!r_.out.empty()) {
            DllCopy copy;
            copy.name = copy.path = name;
            copy.source = &dll;
            copy.needed = true;
            copies_.push_back(std::move(copy));
            return std::nullopt;
        }
        Result<DllCopy> copy = mvbind::PlanDllCopy(name, dll, written);
        if (!copy.ok()) return Message{name, copy.error()};
        if (copy->needed) copies_.push_back(std::move(*copy));
        return std::nullopt;
    }

    std::string Report() const {
        SetReportInput in;
        for (const TreeEntry &e : tree_.entries)
            in.entries.push_back({e.path, e.relative, tree_.roots[e.root], e.type == TreeEntry::Type::kFile});
        in.results = &results_;
        in.writes = r_.writes();
        in.restores = r_.restores();
        in.mode = r_.binding.mode;
        in.selection = r_.binding.selection;
        in.target = r_.binding.dll;
        in.out = r_.out;
        in.output_of = output_of_;
        for (const DllSource &dll : dlls_) {
            std::vector<std::string> to;
            for (const DllCopy &c : copies_)
                if (c.source == &dll) to.push_back(c.name);
            if (!to.empty()) in.dll_copies.push_back({dll.from, std::move(to)});
        }
        in.not_copied = not_copied_;
        return r_.json ? SetJsonReport(in) : SetTextReport(in);
    }

    // The file as planned: read again, and held to what the plan read.
    Result<std::vector<std::uint8_t>> ReadAgain(std::size_t i, platform::FileInfo &info) const {
        Result<std::vector<std::uint8_t>> input = ReadWholeFile(tree_.entries[i].path, &info);
        if (!input.ok()) return input;
        if (input->size() != planned_[i].size || FileHash({{input->data(), input->size()}}) != planned_[i].hash)
            return Fail("the file changed while the run was working on it");
        return input;
    }

    // In place: one file after another, in order (write_in_place.h).
    Ending WriteInPlace(std::string report) {
        InPlace work;
        for (const DllCopy &copy : copies_) work.copies.push_back(&copy);
        std::vector<std::size_t> writes;
        for (const std::size_t i : files_)
            if (results_[i].changes) {
                writes.push_back(i);
                work.files.push_back(&*planned_[i].plan);
            }
        work.prepare = [&](std::size_t k, Prepared &into) -> Status {
            Result<std::vector<std::uint8_t>> input = ReadAgain(writes[k], into.read);
            if (!input.ok()) return Fail(input.error());
            into.input = std::move(*input);
            Result<Product> product = MakeProduct(into.input, r_.binding, r_.restores());
            if (!product.ok()) return Fail(product.error());
            into.product = std::move(*product);
            return Status();
        };
        Transaction t;
        Progress progress(ShowsProgress(!r_.progress, writes.size()), "writing", writes.size());
        if (std::optional<Message> failed = mvbind::WriteInPlace(t, work, progress))
            return Failed(t, *failed, "nothing is changed: every file rewritten before was put back");
        return Done(t, std::move(report));
    }

    // -o OUTDIR: the folders first, in order, then the files on every core.
    Ending WriteCopy(std::string report) {
        const std::string taken_back = "nothing is left in " + r_.out + ": what the run made there was removed";
        Transaction t;
        const bool one_folder = tree_.roots.size() == 1;
        if (make_out_) {
            const platform::FileInfo &root = tree_.entries.front().info;
            Status s =
                one_folder ? t.MakeFolder(r_.out, root.mode, root.modified) : t.MakeFolder(r_.out, 0755, std::nullopt);
            if (!s.ok()) return Failed(t, {r_.out, s.error()}, taken_back);
        }
        std::vector<std::size_t> work;
        for (std::size_t i = 0; i < tree_.entries.size(); ++i) {
            const TreeEntry &e = tree_.entries[i];
            if (e.type == TreeEntry::Type::kFolder && !(one_folder && e.relative.empty())) {
                Status s = t.MakeFolder(output_of_[i], e.info.mode, e.info.modified);
                if (!s.ok()) return Failed(t, {e.path, s.error()}, taken_back);
            }
            if ((e.type == TreeEntry::Type::kFile && skip_copy_.count(i) == 0) || link_text_.count(i) != 0)
                work.push_back(i);
        }
        std::mutex failed;
        std::map<std::size_t, std::string> failures;  // the first in order is told
        Progress progress(ShowsProgress(!r_.progress, work.size()), "writing", work.size());
        ForEach(
            work.size(), Jobs(), Budget(),
            [&](std::size_t k) { return results_[work[k]].changes ? Cost(work[k]) : kCopyCost; },
            [&](std::size_t k) {
                const std::size_t i = work[k];
                progress.Begin(tree_.entries[i].path);
                const Status s = Guarded([&] { return CopyEntry(t, i); });
                progress.Done();
                if (s.ok()) return true;
                std::lock_guard<std::mutex> lock(failed);
                failures.emplace(i, s.error());
                return false;
            });
        progress.Finish();
        if (!failures.empty())
            return Failed(t, {tree_.entries[failures.begin()->first].path, failures.begin()->second}, taken_back);
        for (const DllCopy &copy : copies_) {
            Status s = WriteDllCopy(t, copy, false);
            if (!s.ok()) return Failed(t, {copy.name, s.error()}, taken_back);
        }
        return Done(t, std::move(report));
    }

    Status CopyEntry(Transaction &t, std::size_t i) const {
        const TreeEntry &e = tree_.entries[i];
        const auto link = link_text_.find(i);
        if (link != link_text_.end()) return t.MakeLink(link->second, output_of_[i]);
        WriteOptions how;
        how.mode = e.info.mode;
        how.modified = e.info.modified;
        if (!results_[i].changes) return t.Copy(e.path, output_of_[i], how);
        platform::FileInfo info;
        Result<std::vector<std::uint8_t>> input = ReadAgain(i, info);
        if (!input.ok()) return Fail(input.error());
        Result<Product> product = MakeProduct(*input, r_.binding, r_.restores());
        if (!product.ok()) return Fail(product.error());
        return WriteFile(t, *planned_[i].plan, *input, info, *product, false);
    }

    // What the run keeps of a file it writes, from its plan until it is
    // written: the plan (made for every file whose result `changes`; a file
    // whose plan fails is refused), and its size and hash as planned, which
    // it must still have then.
    struct Planned {
        std::optional<FilePlan> plan;
        std::uint64_t size = 0;
        std::uint64_t hash = 0;
    };

    const Request &r_;
    Tree tree_;
    std::vector<std::size_t> files_;  // the entries that are regular files
    std::set<std::string> names_;     // ... and their paths
    std::vector<FileResult> results_;
    std::vector<Planned> planned_;
    std::vector<char> pe32_;  // whether each entry is a 32-bit program (of any kind the run works on or skips)
    // -o OUTDIR
    bool make_out_ = false;
    std::vector<std::string> output_of_;
    std::map<std::size_t, std::string> link_text_;
    std::vector<std::string> not_copied_;
    std::set<std::size_t> skip_copy_;
    // --copy-dll
    std::vector<DllSource> dlls_;
    std::vector<DllCopy> copies_;
};

}  // namespace

Ending RunSet(const Request &request) { return SetRun(request).Run(); }

}  // namespace mvbind
