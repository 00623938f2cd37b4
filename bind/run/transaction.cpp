#include "run/transaction.h"

#include <utility>

namespace mvbind {

namespace {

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

// Adds `failure` to the list in `all`, which starts out ok.
void Add(Status &all, const Status &failure) {
    if (failure.ok()) return;
    all = Fail(all.ok() ? failure.error() : all.error() + "; " + failure.error());
}

}  // namespace

void Transaction::Record(Step step) {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(std::move(step));
}

void Transaction::Note(const std::string &path, const Written &written) {
    if (written.owner_lost.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.push_back({path, "note: " + written.owner_lost});
}

void Transaction::Abandon(const std::string &path) {
    // What the rollback cannot remove in its turn, it names.
    if (!platform::Remove(path).ok()) Record({Step::Kind::kMade, path, "", false, {}, {}});
}

Status Transaction::Replace(const std::string &path, const std::vector<Span> &bytes, const WriteOptions &how,
                            const Original &original) {
    // Beside the file, in the form of the tool's temporary files, so that a
    // run that is killed leaves nothing that looks like the user's.
    const std::string kept = !original.keep            ? std::string()
                             : original.backup.empty() ? TemporaryName(path, "undo")
                                                       : original.backup;
    if (original.keep) {
        Result<Written> b = WriteAtomically(kept, original.bytes, Like(original.info, false));
        const std::string failure = !b.ok() ? b.error() : "its folder could not be flushed: " + b->unflushed;
        if (!b.ok() || !b->unflushed.empty()) {
            if (b.ok()) Abandon(kept);
            return Fail(original.backup.empty()
                            ? "cannot keep a copy of it until the run is over (" + failure + ")"
                            : "cannot keep the original as " + original.backup + " (" + failure + ")");
        }
        if (!original.backup.empty()) Note(kept, *b);
    }
    Result<Written> w = WriteAtomically(path, bytes, how);
    if (!w.ok()) {
        if (original.keep) Abandon(kept);
        return Fail(w.error());
    }
    Note(path, *w);
    if (original.keep) Record({Step::Kind::kReplaced, path, kept, original.backup.empty(), original.info, {}});
    if (w->unflushed.empty()) return Status();
    // In its place, but maybe not for good: taken back with the rest, or,
    // with nothing kept to take it back from, named as left changed.
    if (!original.keep) {
        std::lock_guard<std::mutex> lock(mutex_);
        lasting_.push_back({path, "is written, and nothing was kept to put it back from"});
    }
    return Fail("written, but its folder could not be flushed: " + w->unflushed);
}

Status Transaction::Made(const std::string &path, const Result<Written> &written) {
    if (!written.ok()) return Fail(written.error());
    Record({Step::Kind::kMade, path, "", false, {}, {}});
    if (!written->unflushed.empty()) return Fail("written, but its folder could not be flushed: " + written->unflushed);
    return Status();
}

Status Transaction::Create(const std::string &path, const std::vector<Span> &bytes, const WriteOptions &how) {
    return Made(path, WriteAtomically(path, bytes, WhereNothingIs(how)));
}

Status Transaction::Copy(const std::string &from, const std::string &path, const WriteOptions &how) {
    return Made(path, CopyAtomically(from, path, WhereNothingIs(how)));
}

Status Transaction::MakeFolder(const std::string &path, unsigned mode, std::optional<std::int64_t> modified) {
    Status made = platform::MakeFolder(path);
    if (!made.ok()) return Fail("cannot make the folder " + path + ": " + made.error());
    platform::FileInfo info;
    info.mode = mode;
    Record({Step::Kind::kFolder, path, "", false, info, modified});
    return Status();
}

Status Transaction::MakeLink(const std::string &text, const std::string &path) {
    Status made = platform::MakeLink(text, path);
    if (!made.ok()) return Fail("cannot make the link " + path + ": " + made.error());
    return Made(path, Written());
}

void Transaction::RemoveWhenDone(const std::string &path) {
    std::lock_guard<std::mutex> lock(mutex_);
    remove_when_done_.push_back(path);
}

Status Transaction::Commit() {
    std::lock_guard<std::mutex> lock(mutex_);
    Status result;
    for (const Step &s : steps_)
        if (s.kind == Step::Kind::kReplaced && s.hidden) {
            Status removed = platform::Remove(s.kept);
            if (!removed.ok()) Add(result, Fail("cannot remove the copy " + s.kept + ": " + removed.error()));
        }
    for (const std::string &path : remove_when_done_) {
        Status removed = platform::Remove(path);
        if (!removed.ok()) Add(result, Fail("cannot remove " + path + ": " + removed.error()));
    }
    // The deepest first, since giving a folder its mode may close it to
    // the process, and a folder's time changes with what is made in it.
    for (auto s = steps_.rbegin(); s != steps_.rend(); ++s) {
        if (s->kind != Step::Kind::kFolder) continue;
        Status set = platform::SetFolderAttributes(s->path, s->info.mode, s->modified);
        if (!set.ok())
            Add(result, Fail("cannot give the folder " + s->path + " its permissions and time: " + set.error()));
    }
    steps_.clear();
    remove_when_done_.clear();
    return result;
}

std::vector<Message> Transaction::Rollback() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Message> left = std::move(lasting_);
    lasting_.clear();
    for (auto s = steps_.rbegin(); s != steps_.rend(); ++s) {
        const std::string folder = platform::FolderOf(s->path);
        switch (s->kind) {
            case Step::Kind::kReplaced: {
                // A rename where it can be (the file comes back as it was,
                // its time and owner included), else a copy.
                Status back;
                if (platform::FolderOf(s->kept) == folder) {
                    back = platform::Rename(s->kept, s->path, true);
                } else {
                    Result<Written> copied = CopyAtomically(s->kept, s->path, Like(s->info, true));
                    if (!copied.ok()) {
                        back = Fail(copied.error());
                    } else if (Status removed = platform::Remove(s->kept); !removed.ok()) {
                        left.push_back({s->kept, "could not be removed (" + removed.error() +
                                                     "); it holds the former "
                                                     "bytes of " +
                                                     s->path + ", which is put back"});
                    }
                }
                if (!back.ok())
                    left.push_back(
                        {s->path, "could not be put back (" + back.error() + "); its former bytes are in " + s->kept});
                break;
            }
            case Step::Kind::kMade: {
                Status removed = platform::Remove(s->path);
                if (!removed.ok()) left.push_back({s->path, "could not be removed (" + removed.error() + ")"});
                break;
            }
            case Step::Kind::kFolder: {
                Status removed = platform::RemoveFolder(s->path);
                if (!removed.ok())
                    left.push_back({s->path, "the folder could not be removed (" + removed.error() + ")"});
                continue;
            }
        }
        Status flushed = platform::FlushFolder(folder);
        if (!flushed.ok())
            left.push_back({folder, "the folder could not be flushed (" + flushed.error() +
                                        "): what was put back in it may not survive a power loss"});
    }
    steps_.clear();
    return left;
}

std::vector<Message> Transaction::Notes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return notes_;
}

}  // namespace mvbind
