#include "run/file_plan.h"

#include "binding/restore.h"
#include "report/printable.h"
#include "run/atomic_file.h"

namespace mvbind {

namespace {

// The notes about how a destination is written: through a link, or in
// place of a file with other names.
std::vector<std::string> NotesOf(const Destination &to) {
    std::vector<std::string> notes;
    const std::string path = to.place.path();
    if (path != to.name)
        notes.push_back(Printable(to.name) + " is a symbolic link: the file it names, " + Printable(path) +
                        ", is written, and the link is kept.");
    if (to.there.kind == platform::Kind::kRegular && to.there.links > 1)
        notes.push_back(Printable(to.name) + " had " + std::to_string(to.there.links - 1) +
                        " other name(s) (hard links): a new file takes its place, as every output does, so those "
                        "names keep the file as it was.");
    return notes;
}

// Whether `backup` holds the original of `bytes`, a file that the tool bound,
// as its undo record gives it back unchanged.
bool HoldsOriginalOf(const Place &backup, const std::vector<std::uint8_t> &bytes) {
    Result<bool> bound = IsBoundByTool(bytes);
    if (!bound.ok() || !*bound) return false;
    Result<Restored> original = Restore(bytes);
    if (!original.ok()) return false;
    Result<bool> holds = FileHolds(backup, original->file.Spans());
    return holds.ok() && *holds;
}

}  // namespace

Result<Destination> FindDestination(const std::string &name) {
    Result<std::string> path = platform::FollowLinks(name);
    if (!path.ok()) return Fail(path.error());
    // What the path names as a whole first: a device that a Windows name
    // stands for (NUL) is no name in a folder.
    Result<platform::FileInfo> seen = platform::Inspect(*path);
    Result<Place> place = PlaceOf(*path);
    if (seen.ok() && seen->kind != platform::Kind::kOther) {
        if (!place.ok()) return Fail(place.error());
        seen = place->folder->Inspect(place->name);
    }
    if (!seen.ok()) return Fail(seen.error());
    if (seen->kind == platform::Kind::kOther) {
        const std::string through = *path == name ? std::string() : ", through the link to " + *path;
        return Fail("not a regular file (" + seen->what + through + "), so the output cannot take its place");
    }
    return Destination{name, std::move(*place), *seen};
}

Result<FilePlan> PlanFile(const std::string &input, const Place &given, const platform::FileInfo &info,
                          const std::vector<std::uint8_t> &bytes, const Product &product, Destination to,
                          const Placement &where) {
    using Kind = Placement::Kind;
    FilePlan plan;
    plan.input = input;
    plan.input_info = info;
    plan.placement = where.kind;
    plan.to = std::move(to);
    if (where.kind == Kind::kOut && SameFile(plan.to.there, info)) return Fail("OUT is FILE itself: use --in-place");
    plan.writes = product.changed || where.kind != Kind::kInPlace;
    if (!plan.writes) return plan;
    if (where.kind == Kind::kNewCopy) {
        plan.modified = info.modified;
        return plan;
    }
    std::string kept_note;
    if (where.kind == Kind::kInPlace) {
        const Place backup = given.Beside(given.name + kBackupSuffix);
        plan.backup_place = backup;
        if (backup.folder->Exists(backup.name)) {
            // A FILE.orig beside a file restored in place that holds the
            // original is the backup that binding kept: the original takes
            // FILE's place, with its time, and the backup goes. One that
            // holds FILE as it is is a backup made by a run that was
            // stopped before it replaced FILE, and one that holds the
            // original of a bound FILE bound again (in the other mode, or
            // with other names) is the backup that the first binding kept:
            // either is the backup still.
            Result<bool> original = product.bound ? false : FileHolds(backup, product.file().Spans());
            Result<platform::FileInfo> kept = backup.folder->Inspect(backup.name);
            if (original.ok() && *original && kept.ok() && kept->kind == platform::Kind::kRegular) {
                plan.backup = Backup::kReturns;
                plan.modified = kept->modified;
            } else if (Result<bool> same = FileHolds(backup, {{bytes.data(), bytes.size()}}); same.ok() && *same) {
                plan.backup = Backup::kThere;
            } else if (product.bound && HoldsOriginalOf(backup, bytes)) {
                plan.backup = Backup::kThere;
                kept_note =
                    Printable(backup.path()) + ", the backup that binding kept, holds the original: it stays as it is.";
            } else if (where.keep_backup) {
                return Fail(backup.path() + " exists; move it away or give --no-backup");
            }
        }
        if (plan.backup == Backup::kNone && where.keep_backup) plan.backup = Backup::kKeep;
    }
    plan.notes = NotesOf(plan.to);
    if (!kept_note.empty()) plan.notes.push_back(kept_note);
    return plan;
}

Status WriteFile(Transaction &t, const FilePlan &plan, const std::vector<std::uint8_t> &input,
                 const platform::FileInfo &read, const Product &product, bool last) {
    using Kind = Placement::Kind;
    Destination to = plan.to;
    WriteOptions how;
    how.mode = read.mode;
    how.modified = plan.modified;
    if (plan.placement == Kind::kOut) {
        // Where a named output goes is looked up again: a link may have moved.
        Result<Destination> now = FindDestination(plan.to.name);
        if (!now.ok()) return Fail(now.error());
        to = std::move(*now);
    } else if (plan.placement == Kind::kInPlace) {
        how.owner_from = &read;
        // Nothing that happens to the file meanwhile is lost: it must be the
        // file read, as read, when the output takes its place.
        how.unchanged = &read;
        Result<platform::FileInfo> now = to.place.folder->Inspect(to.place.name);
        if (!now.ok()) return Fail(now.error());
        if (!Unchanged(read, *now)) return Fail("the file changed while the run was working on it");
        to.there = *now;
    }
    const std::vector<Span> bytes = product.file().Spans();
    if (to.there.kind == platform::Kind::kMissing) return t.Create(to.place, bytes, how);
    Original original;
    if (plan.backup == Backup::kKeep) original.backup = plan.backup_place;
    // Only a file in place is kept to be put back: -o OUT is the one output
    // of its run, and so its last write.
    original.keep = original.backup.has_value() || (!last && plan.placement == Kind::kInPlace);
    original.bytes = {{input.data(), input.size()}};
    original.info = read;
    Status s = t.Replace(to.place, bytes, how, original);
    if (!s.ok()) return s;
    if (plan.backup == Backup::kReturns) t.RemoveWhenDone(*plan.backup_place);
    return Status();
}

}  // namespace mvbind
