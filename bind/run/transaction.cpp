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

void Transaction::Abandon(const Place &place) {
    // What the rollback cannot remove in its turn, it names.
    if (!place.folder->Remove(place.name).ok()) Record({Step::Kind::kMade, place, std::nullopt, false, {}, {}});
}

Status Transaction::Replace(const Place &place, const std::vector<Span> &bytes, const WriteOptions &how,
                            const Original &original) {
    // Beside the file, in the form of the tool's working files, so that a
    // run that is killed leaves nothing that looks like the user's.
    std::optional<Place> kept;
    if (original.keep) kept = original.backup ? *original.backup : place.Beside(TemporaryName(place.name, "undo"));
    if (kept) {
        Result<Written> b = WriteAtomically(*kept, original.bytes, Like(original.info, false));
        const std::string failure = !b.ok() ? b.error() : "its folder could not be flushed: " + b->unflushed;
        if (!b.ok() || !b->unflushed.empty()) {
            if (b.ok()) Abandon(*kept);
            return Fail(!original.backup ? "cannot keep a copy of it until the run is over (" + failure + ")"
                                         : "cannot keep the original as " + kept->path() + " (" + failure + ")");
        }
        if (original.backup) Note(kept->path(), *b);
    }
    Result<Written> w = WriteAtomically(place, bytes, how);
    if (!w.ok()) {
        if (kept) Abandon(*kept);
        return Fail(w.error());
    }
    Note(place.path(), *w);
    if (kept) Record({Step::Kind::kReplaced, place, kept, !original.backup, original.info, {}});
    if (w->unflushed.empty()) return Status();
    // In its place, but maybe not for good: taken back with the rest, or,
    // with nothing kept to take it back from, named as left changed.
    if (!kept) {
        std::lock_guard<std::mutex> lock(mutex_);
        lasting_.push_back({place.path(), "is written, and nothing was kept to put it back from"});
    }
    return Fail("written, but its folder could not be flushed: " + w->unflushed);
}

Status Transaction::Made(const Place &place, const Result<Written> &written) {
    if (!written.ok()) return Fail(written.error());
    Record({Step::Kind::kMade, place, std::nullopt, false, {}, {}});
    if (!written->unflushed.empty()) return Fail("written, but its folder could not be flushed: " + written->unflushed);
    return Status();
}

Status Transaction::Create(const Place &place, const std::vector<Span> &bytes, const WriteOptions &how) {
    return Made(place, WriteAtomically(place, bytes, WhereNothingIs(how)));
}

Status Transaction::Copy(const Place &from, const Place &place, const WriteOptions &how) {
    return Made(place, CopyAtomically(from, place, WhereNothingIs(how)));
}

Result<platform::FolderHandle> Transaction::MakeFolder(const Place &place, unsigned mode,
                                                       std::optional<std::int64_t> modified) {
    Status made = place.folder->MakeFolder(place.name);
    if (!made.ok()) return Fail("cannot make the folder " + place.path() + ": " + made.error());
    platform::FileInfo info;
    info.mode = mode;
    Record({Step::Kind::kFolder, place, std::nullopt, false, info, modified});
    Result<platform::FolderHandle> opened = place.folder->OpenFolder(place.name);
    if (!opened.ok()) return Fail("cannot open the folder " + place.path() + " that the run made: " + opened.error());
    return opened;
}

Status Transaction::MakeLink(const std::string &text, const Place &place) {
    Status made = place.folder->MakeLink(text, place.name);
    if (!made.ok()) return Fail("cannot make the link " + place.path() + ": " + made.error());
    return Made(place, Written());
}

void Transaction::RemoveWhenDone(const Place &place) {
    std::lock_guard<std::mutex> lock(mutex_);
    remove_when_done_.push_back(place);
}

Status Transaction::Commit() {
    std::lock_guard<std::mutex> lock(mutex_);
    Status result;
    for (const Step &s : steps_)
        if (s.kind == Step::Kind::kReplaced && s.hidden) {
            Status removed = s.kept->folder->Remove(s.kept->name);
            if (!removed.ok()) Add(result, Fail("cannot remove the copy " + s.kept->path() + ": " + removed.error()));
        }
    for (const Place &place : remove_when_done_) {
        Status removed = place.folder->Remove(place.name);
        if (!removed.ok()) Add(result, Fail("cannot remove " + place.path() + ": " + removed.error()));
    }
    // The deepest first, since giving a folder its mode may close it to
    // the process, and a folder's time changes with what is made in it.
    for (auto s = steps_.rbegin(); s != steps_.rend(); ++s) {
        if (s->kind != Step::Kind::kFolder) continue;
        Status set = s->place.folder->SetFolderAttributes(s->place.name, s->info.mode, s->modified);
        if (!set.ok())
            Add(result,
                Fail("cannot give the folder " + s->place.path() + " its permissions and time: " + set.error()));
    }
    steps_.clear();
    remove_when_done_.clear();
    return result;
}

std::vector<Message> Transaction::Rollback() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Message> left = std::move(lasting_);
    lasting_.clear();
    remove_when_done_.clear();
    for (auto s = steps_.rbegin(); s != steps_.rend(); ++s) {
        const std::string path = s->place.path();
        switch (s->kind) {
            case Step::Kind::kReplaced: {
                // A rename where it can be (the file comes back as it was,
                // its time and owner included), else a copy.
                const Place &kept = *s->kept;
                Status back;
                if (kept.folder == s->place.folder) {
                    back = kept.folder->Rename(kept.name, s->place.name, true);
                } else {
                    Result<Written> copied = CopyAtomically(kept, s->place, Like(s->info, true));
                    if (!copied.ok()) {
                        back = Fail(copied.error());
                    } else if (Status removed = kept.folder->Remove(kept.name); !removed.ok()) {
                        left.push_back({kept.path(), "could not be removed (" + removed.error() +
                                                         "); it holds the former "
                                                         "bytes of " +
                                                         path + ", which is put back"});
                    }
                }
                if (!back.ok())
                    left.push_back(
                        {path, "could not be put back (" + back.error() + "); its former bytes are in " + kept.path()});
                break;
            }
            case Step::Kind::kMade: {
                Status removed = s->place.folder->Remove(s->place.name);
                if (!removed.ok()) left.push_back({path, "could not be removed (" + removed.error() + ")"});
                break;
            }
            case Step::Kind::kFolder: {
                Status removed = s->place.folder->RemoveFolder(s->place.name);
                if (!removed.ok()) left.push_back({path, "the folder could not be removed (" + removed.error() + ")"});
                s->place.folder.reset();
                continue;
            }
        }
        Status flushed = s->place.folder->Flush();
        if (!flushed.ok())
            left.push_back({s->place.folder->path(), "the folder could not be flushed (" + flushed.error() +
                                                         "): what was put back in it may not survive a power loss"});
        // Let go of the folder, which on Windows keeps it from being
        // removed, before the step that made it is undone.
        s->place.folder.reset();
        if (s->kept) s->kept->folder.reset();
    }
    steps_.clear();
    return left;
}

std::vector<Message> Transaction::Notes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return notes_;
}

}  // namespace mvbind
