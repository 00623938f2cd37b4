#include "run/set_run.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "binding/plan.h"
#include "binding/product.h"
#include "binding/restore.h"
#include "binding/undo.h"
#include "pe/dll_identity.h"
#include "pe/file_kinds.h"
#include "pe/image.h"
#include "pe/program_kind.h"
#include "report/printable.h"
#include "report/set_report.h"
#include "report/summary.h"
#include "run/atomic_file.h"
#include "run/dll_copy.h"
#include "run/file_plan.h"
#include "run/leftovers.h"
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

constexpr char kChanged[] = "the file changed while the run was working on it";

// A plan keeps no folder open from its planning to its writing, which would
// hold one open for every folder of a large set: the writing looks the
// file up again (Refresh).
void Forget(FilePlan &plan) {
    plan.to.place.folder.reset();
    if (plan.backup_place) plan.backup_place->folder.reset();
}
void Refresh(FilePlan &plan, const Place &place) {
    plan.to.place = place;
    if (plan.backup_place) plan.backup_place = place.Beside(place.name + kBackupSuffix);
}

bool ImportsTarget(const Summary &s) {
    for (const std::vector<NameUse> &uses : s.uses)
        for (const NameUse &u : uses)
            if (u.kind == UseKind::kBound) return true;
    return false;
}

class SetRun {
   public:
    SetRun(const Request &r, const ReportOut &out) : r_(r), out_(out) {}

    // With --json, one object however the run ends, its messages under a
    // key of their own.
    Ending Run() {
        Ending end = Work();
        if (r_.json) {
            if (!json_) StartJson();
            std::vector<std::pair<std::string, std::string>> said;
            for (const Message &m : end.messages) said.emplace_back(m.file, m.text);
            AfterPlan(json_in_);
            json_->Finish(json_in_, said);
        }
        return end;
    }

   private:
    Ending Work() {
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
        if (r_.json) StartJson();
        Plan();
        if (std::optional<Ending> nothing = NoProgram()) return *nothing;

        Ending end;
        std::size_t refused = 0, stuck = 0;
        for (const FileResult &r : results_) {
            refused += r.outcome == Outcome::kRefused ? 1 : 0;
            stuck += r.outcome == Outcome::kLeftover && !r.removable ? 1 : 0;
        }
        const bool refuses = refused != 0 && !r_.skip_refused;
        for (std::size_t i = 0; i < results_.size(); ++i)
            if ((refuses && results_[i].outcome == Outcome::kRefused) ||
                (results_[i].outcome == Outcome::kLeftover && !results_[i].removable))
                end.messages.push_back({tree_.entries[i].path, results_[i].reason});
        if (!r_.writes()) {
            end.report = Report();
            end.exit = refuses || stuck != 0       ? Ending::Exit::kError
                       : LeftAcross(results_) != 0 ? Ending::Exit::kLeft
                                                   : Ending::Exit::kDone;
            return end;
        }
        // A working file of another run that may still run, or one that may
        // hold the only copy of something, is never written over or past.
        if (refuses || stuck != 0) {
            end.exit = Ending::Exit::kError;
            if (refuses)
                end.messages.push_back({"", "nothing written: " + std::to_string(refused) +
                                                " file(s) refused; --skip-refused writes the others and leaves those "
                                                "as they are"});
            if (stuck != 0)
                end.messages.push_back({"", "nothing written: " + std::to_string(stuck) +
                                                " file(s) left by a run that was stopped, which the run cannot prove "
                                                "it may remove"});
            return end;
        }
        // Files skipped or refused are left as they are, and a copy of the
        // tree leaves out what stopped runs left.
        for (FileResult &r : results_)
            if (r.outcome == Outcome::kRefused || r.outcome == Outcome::kSkipped) r.changes = false;
        for (std::size_t i = 0; i < results_.size(); ++i)
            if (results_[i].outcome == Outcome::kLeftover && !r_.in_place) {
                skip_copy_.insert(i);
                not_copied_.push_back(tree_.entries[i].path + " (left by a run that was stopped)");
            }
        if (r_.copy_dll)
            if (std::optional<Message> refusal = PlanDllCopies()) return Stopped(refusal->file, refusal->text);
        std::string report = Report();
        return r_.in_place ? WriteInPlace(std::move(report)) : WriteCopy(std::move(report));
    }

    // Where the output of entry `i` goes: in place of the file, or its place
    // in the copy of the tree (-o).
    const std::string &OutputOf(std::size_t i) const {
        return output_of_.empty() ? tree_.entries[i].path : output_of_[i];
    }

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
            Result<platform::FolderHandle> out = platform::Folder::Open(r_.out);
            Result<std::vector<platform::FolderEntry>> entries =
                out.ok() ? (*out)->List() : Result<std::vector<platform::FolderEntry>>(Fail(out.error()));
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
            const std::string base = one_folder ? r_.out : platform::JoinPath(r_.out, LastName(tree_.roots[e.root]));
            output_of_[i] = e.relative.empty() ? base : platform::JoinPath(base, e.relative);
            if (e.type == TreeEntry::Type::kLink) {
                Result<platform::FolderHandle> folder = tree_.places.Open(e.folder);
                Result<std::string> text =
                    folder.ok() ? (*folder)->ReadLink(e.name) : Result<std::string>(Fail(folder.error()));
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
        results_.clear();
        results_.resize(tree_.entries.size());
        planned_.resize(tree_.entries.size());
        pe32_.assign(tree_.entries.size(), 0);
        Progress progress(ShowsProgress(!r_.progress, files_.size()), "checking", files_.size());
        // With --json each file's object goes out once the files before it
        // are done, and its summary is let go of.
        std::mutex emitting;
        std::vector<bool> done(files_.size());
        std::size_t next = 0;
        ForEach(
            files_.size(), Jobs(), Budget(), [&](std::size_t k) { return Cost(files_[k]); },
            [&](std::size_t k) {
                progress.Begin(tree_.entries[files_[k]].path);
                results_[files_[k]] = Examine(files_[k]);
                progress.Done();
                if (!json_) return true;
                std::lock_guard<std::mutex> lock(emitting);
                done[k] = true;
                for (; next < files_.size() && done[next]; ++next) {
                    FileResult &r = results_[files_[next]];
                    json_->Entry(json_in_, files_[next]);
                    r.summary.reset();
                    r.facts.reset();
                    r.notes.clear();
                    r.notes.shrink_to_fit();
                }
                return true;
            });
    }

    // The JSON report begins once the tree is known.
    void StartJson() {
        json_in_ = ReportInput();
        json_ = std::make_unique<SetJsonStream>(out_, json_in_);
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
                    // One that could not be read or told may be one, and its
                    // reason is the answer.
                    if (pe32_[i] != 0 || results_[i].outcome == Outcome::kRefused) ++programs;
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
            return std::move(r);
        };
        // A working file of the tool's, left by a run that was stopped, is
        // not a file to bind.
        if (std::optional<WorkingName> w = ParseWorkingName(e.name)) {
            Result<Place> place = tree_.PlaceOf(i);
            if (!place.ok()) return refuse(place.error());
            const Leftover left = JudgeLeftover(*place, *w);
            r.outcome = Outcome::kLeftover;
            r.removable = left.removable;
            r.reason = left.removable ? left.what : left.what + ": " + left.reason;
            return r;
        }
        // The backup of FILE that binding kept is not a file to bind.
        if (EndsWith(e.path, kBackupSuffix) &&
            names_.count(e.path.substr(0, e.path.size() - (sizeof kBackupSuffix - 1))) != 0)
            return Backup(i);
        if (!e.problem.empty()) return refuse(e.problem);
        Result<Place> place = tree_.PlaceOf(i);
        if (!place.ok()) return refuse(place.error());
        Result<std::vector<std::uint8_t>> start = ReadFileStart(*place, sizeof(pe::DosHeader));
        if (!start.ok()) return refuse(start.error());
        // A file named on the command line was meant to be a program.
        if (KindOfProgram(start->data(), start->size()).kind == ProgramKind::kNone)
            return e.relative.empty() ? refuse("not a PE file (no MZ header)") : std::move(r);
        platform::FileInfo info;
        Result<std::vector<std::uint8_t>> input = ReadWholeFile(*place, &info);
        if (!input.ok()) return refuse(input.error());
        if (!SameFile(info, e.info)) return refuse(kChanged + std::string(" (another file has its name now)"));
        // A copy of the DLL that took the place of another file, which
        // --replace-dll kept as FILE.orig: restored in place, that file
        // comes back.
        if (r_.restores() && r_.in_place && names_.count(e.path + kBackupSuffix) != 0)
            if (std::optional<FileResult> back = ReplacedDll(i, *place, *input, info)) return std::move(*back);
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
        Describe(r, std::move(*before));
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
            r.outcome = r.changes ? Outcome::kToBind : r.takes_target ? Outcome::kBound : Outcome::kNothing;
            return r;
        }
        Describe(r, std::move(*after));
        r.outcome = r_.restores() ? Outcome::kRestored : r.takes_target ? Outcome::kBound : Outcome::kNothing;
        if (!r.changes) return r;
        Placement where;
        where.kind = r_.in_place ? Placement::Kind::kInPlace : Placement::Kind::kNewCopy;
        where.keep_backup = r_.keep_backup;
        // In place, the file itself, by its name in its folder; a copy's
        // place is known once the run makes its folder.
        Destination to{OutputOf(i), *place, info};
        if (!r_.in_place) to.there = platform::FileInfo();
        Result<FilePlan> plan = PlanFile(e.path, *place, info, *input, *product, std::move(to), where);
        if (!plan.ok()) return refuse(plan.error());
        r.notes = plan->notes;
        r.backup_returns = plan->backup == Backup::kReturns;
        Keep(i, *input, std::move(*plan));
        return r;
    }

    // What the report and --copy-dll take from the summary of a file: as it
    // is, or as the run leaves it.
    void Describe(FileResult &r, Summary summary) const {
        r.takes_target = ImportsTarget(summary);
        r.left = LeftToSystem(summary, r_.binding.selection);
        r.summary = std::make_unique<const Summary>(std::move(summary));
    }

    // Entry `i` at `place`, read as `dll` (`info`), when it is a DLL of this
    // project and beside it FILE.orig is another file: the file that
    // --copy-dll --replace-dll replaced, which takes its place again with
    // its time, and goes.
    std::optional<FileResult> ReplacedDll(std::size_t i, const Place &place, const std::vector<std::uint8_t> &bytes,
                                          const platform::FileInfo &info) {
        const DllIdentity ours = IdentityOf(bytes.data(), bytes.size());
        if (!ProjectDll(ours)) return std::nullopt;
        const Place backup = place.Beside(place.name + kBackupSuffix);
        Result<std::vector<std::uint8_t>> kept = ReadWholeFile(backup);
        if (!kept.ok() || SameDll(ours, IdentityOf(kept->data(), kept->size()))) return std::nullopt;
        Product product;
        product.restored.head = std::move(*kept);
        Placement where;
        where.kind = Placement::Kind::kInPlace;
        Destination to{tree_.entries[i].path, place, info};
        Result<FilePlan> plan = PlanFile(tree_.entries[i].path, place, info, bytes, product, std::move(to), where);
        FileResult r;
        if (!plan.ok() || plan->backup != Backup::kReturns) {
            r.outcome = Outcome::kRefused;
            r.reason = plan.ok() ? "cannot tell what to restore" : plan.error();
            return r;
        }
        r.outcome = Outcome::kRestored;
        r.changes = true;
        r.backup_returns = true;
        r.notes.push_back(Printable(backup.path()) + ", the file that --replace-dll replaced with " +
                          Printable(tree_.entries[i].path) + ", takes its place again.");
        Keep(i, bytes, std::move(*plan));
        planned_[i].replaced_dll = true;
        return r;
    }

    // The plan of entry `i`, made of `bytes`, kept until it is written with
    // their size and hash, which the file must still have then.
    void Keep(std::size_t i, const std::vector<std::uint8_t> &bytes, FilePlan plan) {
        Forget(plan);
        Planned &planned = planned_[i];
        planned.plan = std::make_unique<FilePlan>(std::move(plan));
        planned.size = bytes.size();
        planned.hash = FileHash({{bytes.data(), bytes.size()}});
    }

    // The FILE.orig of entry `i`: a backup; or, restoring in place, one
    // that a run which was stopped made before it replaced FILE, which still
    // holds the same bytes and was not bound.
    FileResult Backup(std::size_t i) const {
        FileResult r;
        r.outcome = Outcome::kBackup;
        if (!r_.restores() || !r_.in_place) return r;
        const TreeEntry &e = tree_.entries[i];
        Result<Place> place = tree_.PlaceOf(i);
        if (!place.ok()) return r;
        const Place file = place->Beside(e.name.substr(0, e.name.size() - (sizeof kBackupSuffix - 1)));
        Result<std::vector<std::uint8_t>> bytes = ReadWholeFile(*place);
        Result<std::vector<std::uint8_t>> original = ReadWholeFile(file);
        if (!bytes.ok() || !original.ok() || *bytes != *original) return r;
        Result<bool> bound = IsBoundByTool(*original);
        if (!bound.ok() || *bound) return r;
        r.outcome = Outcome::kLeftover;
        r.removable = true;
        r.reason = "a backup that a run which was stopped made before it replaced " + Printable(file.path()) +
                   ", which holds the same bytes";
        return r;
    }

    // --copy-dll: a copy beside every file that the run leaves bound
    // (CopyBeside); a refusal, for the file it is about, when a copy cannot
    // be made.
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
            if (!r.takes_target || r.outcome == Outcome::kSkipped || r.outcome == Outcome::kRefused) continue;
            for (const DllSource &dll : dlls_)
                if (std::optional<Message> refusal =
                        PlanDllCopy(CopyBeside(OutputOf(i), dll), dll, i, output, written, places))
                    return refusal;
        }
        return std::nullopt;
    }

    // The copy of `dll` at `name`, beside the program of entry `program`,
    // unless it is planned already.
    std::optional<Message> PlanDllCopy(const std::string &name, const DllSource &dll, std::size_t program,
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
            Result<Place> there = tree_.PlaceOf(j);
            Result<std::vector<std::uint8_t>> now =
                there.ok() ? ReadWholeFile(*there) : Result<std::vector<std::uint8_t>>(Fail(there.error()));
            if (!now.ok()) return Message{tree_.entries[j].path, "cannot be read: " + now.error()};
            if (*now == dll.bytes) return std::nullopt;
            const std::string other = NotACopy(tree_.entries[j].path, *now, dll);
            if (other.empty()) {
                skip_copy_.insert(j);
                not_copied_.push_back(tree_.entries[j].path + " (--copy-dll puts " + dll.from + " in its place)");
            } else if (!r_.replace_dll) {
                return Message{tree_.entries[j].path, other};
            } else if (output.count(name + kBackupSuffix) != 0) {
                return Message{tree_.entries[j].path + kBackupSuffix,
                               "it exists, where --replace-dll would keep the file that the copy replaces"};
            } else {
                // The copy of the tree keeps it beside the DLL, as a run in
                // place does.
                kept_as_[j] = dll.as + kBackupSuffix;
            }
        }
        if (!r_.out.empty()) {
            // Its place is known once the copy's folder is made.
            DllCopy copy;
            copy.name = name;
            copy.source = &dll;
            copy.needed = true;
            copies_.push_back(std::move(copy));
            copy_folders_.push_back(tree_.entries[program].folder);
            return std::nullopt;
        }
        Result<Place> beside = tree_.PlaceOf(program);
        if (!beside.ok()) return Message{tree_.entries[program].path, beside.error()};
        Result<DllCopy> copy = mvbind::PlanDllCopy(name, beside->Beside(dll.as), dll, written, r_.replace_dll);
        if (!copy.ok()) return Message{name, copy.error()};
        copy->place.folder.reset();  // looked up again when it is written
        if (!copy->needed) return std::nullopt;
        copies_.push_back(std::move(*copy));
        copy_folders_.push_back(tree_.entries[program].folder);
        return std::nullopt;
    }

    // The text report; the JSON one goes out as the run goes.
    std::string Report() const { return r_.json ? std::string() : SetTextReport(ReportInput()); }

    SetReportInput ReportInput() const {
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
        in.removes_leftovers = r_.in_place;
        AfterPlan(in);
        return in;
    }
    // What the report knows only once every file is planned.
    void AfterPlan(SetReportInput &in) const {
        in.dll_copies.clear();
        for (const DllSource &dll : dlls_) {
            std::vector<std::string> to;
            for (const DllCopy &c : copies_)
                if (c.source == &dll) to.push_back(c.name);
            if (!to.empty()) in.dll_copies.push_back({dll.from, std::move(to)});
        }
        in.not_copied = not_copied_;
    }

    // The file as planned: read again, by its name in its folder, and held
    // to what the plan read: the same file, of the same bytes; and where it
    // is.
    Result<std::vector<std::uint8_t>> ReadAgain(std::size_t i, platform::FileInfo &info, Place &at) const {
        Result<Place> place = tree_.PlaceOf(i);
        if (!place.ok()) return Fail(place.error());
        at = *place;
        Result<std::vector<std::uint8_t>> input = ReadWholeFile(*place, &info);
        if (!input.ok()) return Fail(kChanged + std::string(" (") + input.error() + ")");
        if (!SameFile(info, tree_.entries[i].info))
            return Fail(kChanged + std::string(" (another file has its name now)"));
        if (input->size() != planned_[i].size || FileHash({{input->data(), input->size()}}) != planned_[i].hash)
            return Fail(kChanged);
        return input;
    }

    // In place: what stopped runs left first, where the run can prove that
    // it may go; then one file after another, in order (write_in_place.h).
    Ending WriteInPlace(std::string report) {
        for (std::size_t i = 0; i < results_.size(); ++i) {
            if (results_[i].outcome != Outcome::kLeftover) continue;
            Result<Place> place = tree_.PlaceOf(i);
            Status removed = place.ok() ? place->folder->Remove(place->name) : Status(Fail(place.error()));
            if (!removed.ok()) return Stopped(tree_.entries[i].path, "cannot remove it: " + removed.error());
        }
        InPlace work;
        for (const DllCopy &copy : copies_) work.copies.push_back(&copy);
        std::vector<std::size_t> writes;
        for (const std::size_t i : files_)
            if (results_[i].changes) {
                writes.push_back(i);
                work.files.push_back(&*planned_[i].plan);
            }
        work.prepare = [&](std::size_t k, Prepared &into) -> Status {
            Place place;
            Result<std::vector<std::uint8_t>> input = ReadAgain(writes[k], into.read, place);
            if (!input.ok()) return Fail(input.error());
            Refresh(*planned_[writes[k]].plan, place);
            into.input = std::move(*input);
            if (planned_[writes[k]].replaced_dll) {
                // What takes its place is the file kept beside it, as planned.
                const Place &kept = *planned_[writes[k]].plan->backup_place;
                Result<std::vector<std::uint8_t>> back = ReadWholeFile(kept);
                if (!back.ok()) return Fail(kept.path() + ": " + back.error());
                into.product = Product();
                into.product->restored.head = std::move(*back);
                return Status();
            }
            Result<Product> product = MakeProduct(into.input, r_.binding, r_.restores());
            if (!product.ok()) return Fail(product.error());
            into.product = std::move(*product);
            return Status();
        };
        for (std::size_t k = 0; k < copies_.size(); ++k) {
            Result<platform::FolderHandle> folder = tree_.places.Open(copy_folders_[k]);
            if (!folder.ok()) return Stopped(copies_[k].name, folder.error());
            copies_[k].place.folder = std::move(*folder);
        }
        Transaction t;
        Progress progress(ShowsProgress(!r_.progress, writes.size()), "writing", writes.size());
        if (std::optional<Message> failed = mvbind::WriteInPlace(t, work, progress))
            return Failed(t, *failed, "nothing is changed: every file rewritten before was put back");
        return Done(t, std::move(report));
    }

    // -o OUTDIR: the folders first, in order, then the files on every core.
    Ending WriteCopy(std::string report) {
        Transaction t;
        std::optional<Message> failed = CopyTree(t);
        // The copy's folders are let go of first: on Windows an open folder
        // cannot be removed.
        out_folders_ = Folders();
        if (failed) return Failed(t, *failed, "nothing is left in " + r_.out + ": what the run made there was removed");
        return Done(t, std::move(report));
    }

    std::optional<Message> CopyTree(Transaction &t) {
        const bool one_folder = tree_.roots.size() == 1;
        // OUTDIR, opened: the folder that the run makes, or the empty one given.
        Result<platform::FolderHandle> out = Fail("");
        if (make_out_) {
            const std::string trimmed = Trimmed(r_.out);
            Result<platform::FolderHandle> parent = platform::Folder::Open(platform::FolderOf(trimmed));
            if (!parent.ok()) return Message{r_.out, "cannot open the folder it goes in: " + parent.error()};
            const platform::FileInfo &root = tree_.entries.front().info;
            const Place place{*parent, LastName(trimmed)};
            out = one_folder ? t.MakeFolder(place, root.mode, root.modified) : t.MakeFolder(place, 0755, std::nullopt);
        } else {
            out = platform::Folder::Open(r_.out);
        }
        if (!out.ok()) return Message{r_.out, out.error()};
        const std::size_t top = out_folders_.AddTop(std::move(*out));
        // The copy of each folder of the tree, by its node; a PATH that is a
        // file goes into OUTDIR itself.
        std::map<std::size_t, std::size_t> copy_of;
        const auto copy_node = [&](std::size_t node) {
            const auto at = copy_of.find(node);
            return at == copy_of.end() ? top : at->second;
        };
        out_at_.assign(tree_.entries.size(), {top, std::string()});
        std::vector<std::size_t> work;
        for (std::size_t i = 0; i < tree_.entries.size(); ++i) {
            const TreeEntry &e = tree_.entries[i];
            const std::size_t parent = e.relative.empty() ? top : copy_node(e.folder);
            const std::string name = e.relative.empty() ? LastName(tree_.roots[e.root]) : e.name;
            if (e.type == TreeEntry::Type::kFolder) {
                if (one_folder && e.relative.empty()) {
                    copy_of[e.node] = top;
                    continue;
                }
                Result<platform::FolderHandle> in = out_folders_.Open(parent);
                Result<platform::FolderHandle> made = in.ok() ? t.MakeFolder({*in, name}, e.info.mode, e.info.modified)
                                                              : Result<platform::FolderHandle>(Fail(in.error()));
                if (!made.ok()) return Message{e.path, made.error()};
                copy_of[e.node] = out_folders_.Add(parent, name, (*made)->info());
                continue;
            }
            const auto kept = kept_as_.find(i);
            out_at_[i] = {parent, kept == kept_as_.end() ? name : kept->second};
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
        if (!failures.empty()) return Message{tree_.entries[failures.begin()->first].path, failures.begin()->second};
        for (std::size_t k = 0; k < copies_.size(); ++k) {
            DllCopy &copy = copies_[k];
            Result<platform::FolderHandle> in = out_folders_.Open(copy_node(copy_folders_[k]));
            if (!in.ok()) return Message{copy.name, in.error()};
            copy.place = {*in, copy.source->as};
            Status s = WriteDllCopy(t, copy, false);
            copy.place.folder.reset();
            if (!s.ok()) return Message{copy.name, s.error()};
        }
        return std::nullopt;
    }

    Status CopyEntry(Transaction &t, std::size_t i) const {
        const TreeEntry &e = tree_.entries[i];
        Result<platform::FolderHandle> folder = out_folders_.Open(out_at_[i].first);
        if (!folder.ok()) return Fail(folder.error());
        const Place to{*folder, out_at_[i].second};
        const auto link = link_text_.find(i);
        if (link != link_text_.end()) return t.MakeLink(link->second, to);
        WriteOptions how;
        how.mode = e.info.mode;
        how.modified = e.info.modified;
        Result<Place> from = tree_.PlaceOf(i);
        if (!from.ok()) return Fail(from.error());
        if (!results_[i].changes) return t.Copy(*from, to, how);
        platform::FileInfo info;
        Place at;
        Result<std::vector<std::uint8_t>> input = ReadAgain(i, info, at);
        if (!input.ok()) return Fail(input.error());
        Result<Product> product = MakeProduct(*input, r_.binding, r_.restores());
        if (!product.ok()) return Fail(product.error());
        FilePlan plan = *planned_[i].plan;
        plan.to.place = to;
        return WriteFile(t, plan, *input, info, *product, false);
    }

    // What the run keeps of a file it writes, from its plan until it is
    // written: the plan (made for every file whose result `changes`; a file
    // whose plan fails is refused), and its size and hash as planned, which
    // it must still have then.
    struct Planned {
        std::unique_ptr<FilePlan> plan;
        std::uint64_t size = 0;
        std::uint64_t hash = 0;
        // A DLL that --replace-dll put in the place of another file, kept
        // beside it, which takes its place again.
        bool replaced_dll = false;
    };

    const Request &r_;
    const ReportOut &out_;
    std::unique_ptr<SetJsonStream> json_;
    SetReportInput json_in_;  // what the JSON report's entries are made of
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
    std::map<std::size_t, std::string> kept_as_;  // a file of the DLL's name that --replace-dll keeps, and its name
    // the copy's folders, and where in them each entry goes (its folder's
    // node and its name)
    Folders out_folders_;
    std::vector<std::pair<std::size_t, std::string>> out_at_;
    // --copy-dll
    std::vector<DllSource> dlls_;
    std::vector<DllCopy> copies_;
    std::vector<std::size_t> copy_folders_;  // the folder of the tree (or, for -o, whose copy) that gets each
};

}  // namespace

Ending RunSet(const Request &request, const ReportOut &out) { return SetRun(request, out).Run(); }

}  // namespace mvbind
