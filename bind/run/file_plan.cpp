#include "run/file_plan.h"

#include "report/printable.h"
#include "run/atomic_file.h"

namespace mvbind {

namespace {

// The notes about how a destination is written: through a link, or in
// place of a file with other names.
std::vector<std::string> NotesOf(const Destination &to) {
    std::vector<std::string> notes;
    if (to.path != to.name)
        notes.push_back(Printable(to.name) + " is a symbolic link: the file it names, " + Printable(to.path) +
                        ", is written, and the link is kept.");
    if (to.there.kind == platform::Kind::kRegular && to.there.links > 1)
        notes.push_back(Printable(to.name) + " had " + std::to_string(to.there.links - 1) +
                        " other name(s) (hard links): a new file takes its place, as every output does, so those "
                        "names keep the file as it was.");
    return notes;
}

}  // namespace

Result<Destination> FindDestination(const std::string &name) {
    Result<std::string> path = platform::FollowLinks(name);
    if (!path.ok()) return Fail(path.error());
    Result<platform::FileInfo> seen = platform::Inspect(*path);
    if (!seen.ok()) return Fail(seen.error());
    if (seen->kind == platform::Kind::kOther) {
        const std::string through = *path == name ? std::string() : ", through the link to " + *path;
        return Fail("not a regular file (" + seen->what + through + "), so the output cannot take its place");
    }
    return Destination{name, *path, *seen};
}

Result<FilePlan> PlanFile(const std::string &input, const platform::FileInfo &info, const Product &product,
                          Destination to, const Placement &where) {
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
    if (where.kind == Kind::kInPlace) {
        plan.backup_path = input + kBackupSuffix;
        // A FILE.orig beside a file restored in place that holds the
        // original is the backup that binding kept: the original takes
        // FILE's place, with its time, and the backup goes.
        if (!product.bound && platform::Exists(plan.backup_path)) {
            Result<bool> holds = FileHolds(plan.backup_path, product.file().Spans());
            Result<platform::FileInfo> kept = platform::Inspect(plan.backup_path);
            if (holds.ok() && *holds && kept.ok()) {
                plan.backup = Backup::kReturns;
                plan.modified = kept->modified;
            }
        }
        if (plan.backup != Backup::kReturns && where.keep_backup) {
            if (platform::Exists(plan.backup_path))
                return Fail(plan.backup_path + " exists; move it away or give --no-backup");
            plan.backup = Backup::kKeep;
        }
    }
    plan.notes = NotesOf(plan.to);
    return plan;
}

Status WriteFile(Transaction &t, const FilePlan &plan, const std::vector<std::uint8_t> &input,
                 const platform::FileInfo &read, const Product &product, bool last) {
    using Kind = Placement::Kind;
    // Where a named output goes is looked up again: a link may have moved.
    Destination to = plan.to;
    if (plan.placement != Kind::kNewCopy) {
        Result<Destination> now = FindDestination(plan.to.name);
        if (!now.ok()) return Fail(now.error());
        to = std::move(*now);
    }
    WriteOptions how;
    how.mode = read.mode;
    if (plan.placement == Kind::kInPlace) how.owner_from = &read;
    how.modified = plan.modified;
    const std::vector<Span> bytes = product.file().Spans();
    if (to.there.kind == platform::Kind::kMissing) return t.Create(to.path, bytes, how);
    Original original;
    original.backup = plan.backup == Backup::kKeep ? plan.backup_path : std::string();
    // Only a file in place is kept to be put back: -o OUT is the one output
    // of its run, and so its last write.
    original.keep = !original.backup.empty() || (!last && plan.placement == Kind::kInPlace);
    original.bytes = {{input.data(), input.size()}};
    original.info = read;
    Status s = t.Replace(to.path, bytes, how, original);
    if (!s.ok()) return s;
    if (plan.backup == Backup::kReturns) t.RemoveWhenDone(plan.backup_path);
    return Status();
}

}  // namespace mvbind
