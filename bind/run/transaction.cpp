#include "run/transaction.h"

#include <utility>

#include "report/printable.h"

namespace mvbind {

namespace {

// Beside `path`, in the form of the tool's temporary files, so that a run
// that is killed leaves nothing that looks like the user's.
std::string HiddenCopy(const std::string &path) {
    const std::string folder = platform::FolderOf(path);
    return folder + "." + path.substr(folder.size()) + ".mvbind-" + std::to_string(platform::ProcessId()) + "-undo";
}

WriteOptions Like(const platform::FileInfo &info, bool replace) {
    WriteOptions how;
    how.mode = info.mode;
    how.owner_from = &info;
    how.replace = replace;
    how.modified = info.modified;
    return how;
}

WriteOptions WhereNothingIs(WriteOptions how) {
    how.replace = false;
    return how;
}

}  // namespace

void Transaction::Record(Step step) {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(std::move(step));
}

Status Transaction::Replace(const std::string &path, const std::vector<Span> &bytes, const WriteOptions &how,
                            const Original &original) {
    const std::string kept = !original.keep            ? std::string()
                             : original.backup.empty() ? HiddenCopy(path)
                                                       : original.backup;
    if (original.keep) {
        Result<std::string> b = WriteAtomically(kept, original.bytes, Like(original.info, false));
        if (!b.ok())
            return Fail(original.backup.empty()
                            ? "cannot keep a copy of it until the run is over (" + b.error() + ")"
                            : "cannot keep the original as " + original.backup + " (" + b.error() + ")");
        if (!b->empty() && !original.backup.empty()) {
            std::lock_guard<std::mutex> lock(mutex_);
            notes_.push_back(Printable(kept) + ": note: " + Printable(*b));
        }
    }
    Result<std::string> w = WriteAtomically(path, bytes, how);
    if (!w.ok()) {
        if (original.keep) platform::Remove(kept);
        return Fail(w.error());
    }
    if (!w->empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        notes_.push_back(Printable(path) + ": note: " + Printable(*w));
    }
    if (original.keep) Record({Step::Kind::kReplaced, path, kept, original.backup.empty(), original.info, {}});
    return Status();
}

Status Transaction::Made(const std::string &path, const Result<std::string> &written) {
    if (!written.ok()) return Fail(written.error());
    Record({Step::Kind::kMade, path, "", false, {}, {}});
    return Status();
}

Status Transaction::Create(const std::string &path, const std::vector<Span> &bytes, const WriteOptions &how) {
    return Made(path, WriteAtomically(path, bytes, WhereNothingIs(how)));
}

Status Transaction::Copy(const std::string &from, const std::string &path, const WriteOptions &how) {
    return Made(path, CopyAtomically(from, path, WhereNothingIs(how)));
}

Status Transaction::MakeFolder(const std::string &path, unsigned mode, std::optional<std::int64_t> modified) {
    Result<bool> made = platform::MakeFolder(path);
    if (!made.ok()) return Fail("cannot make the folder " + path + ": " + made.error());
    platform::FileInfo info;
    info.mode = mode;
    Record({Step::Kind::kFolder, path, "", false, info, modified});
    return Status();
}

Status Transaction::MakeLink(const std::string &text, const std::string &path) {
    Result<bool> made = platform::MakeLink(text, path);
    if (!made.ok()) return Fail("cannot make the link " + path + ": " + made.error());
    return Made(path, std::string());
}

void Transaction::RemoveWhenDone(const std::string &path) {
    std::lock_guard<std::mutex> lock(mutex_);
    remove_when_done_.push_back(path);
}

Status Transaction::Commit() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Step &s : steps_)
        if (s.kind == Step::Kind::kReplaced && s.hidden) platform::Remove(s.kept);
    for (const std::string &path : remove_when_done_) platform::Remove(path);
    // The deepest first, since giving a folder its mode may close it to
    // the process, and a folder's time changes with what is made in it.
    Status result;
    for (auto s = steps_.rbegin(); s != steps_.rend(); ++s) {
        if (s->kind != Step::Kind::kFolder) continue;
        Result<bool> set = platform::SetFolderAttributes(s->path, s->info.mode, s->modified);
        if (!set.ok() && result.ok())
            result = Fail("cannot give the folder " + s->path + " its permissions and time: " + set.error());
    }
    steps_.clear();
    remove_when_done_.clear();
    return result;
}

std::vector<std::string> Transaction::Rollback() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> failures;
    for (auto s = steps_.rbegin(); s != steps_.rend(); ++s) {
        const std::string folder = platform::FolderOf(s->path);
        switch (s->kind) {
            case Step::Kind::kReplaced: {
                // A rename where it can be (the file comes back as it was,
                // its time and owner included), else a copy.
                Status back;
                if (platform::FolderOf(s->kept) == folder) {
                    Result<bool> renamed = platform::Rename(s->kept, s->path, true);
                    if (!renamed.ok()) back = Fail(renamed.error());
                } else {
                    Result<std::string> copied = CopyAtomically(s->kept, s->path, Like(s->info, true));
                    if (copied.ok()) platform::Remove(s->kept);
                    if (!copied.ok()) back = Fail(copied.error());
                }
                if (!back.ok())
                    failures.push_back(Printable(s->path) + ": could not be put back (" + Printable(back.error()) +
                                       "); its former bytes are in " + Printable(s->kept));
                break;
            }
            case Step::Kind::kMade: platform::Remove(s->path); break;
            case Step::Kind::kFolder: platform::RemoveFolder(s->path); continue;
        }
        platform::FlushFolder(folder);
    }
    steps_.clear();
    return failures;
}

std::vector<std::string> Transaction::Notes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return notes_;
}

}  // namespace mvbind
