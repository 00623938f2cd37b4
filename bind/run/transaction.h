// The writes of a run as one unit. Each file goes to its place atomically
// (atomic_file.h), and until the run is over every write can be taken back, so
// that a run that fails part way leaves every file as it was before it: a
// file that was replaced is put back from its backup (FILE.orig, or a
// hidden copy that the run keeps for the purpose until it is over), and a
// file, link or folder that the run made is removed, each by its name in
// the folder where it was written. Writes may come from several threads at
// once.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/pieces.h"
#include "common/result.h"
#include "platform/platform.h"
#include "run/atomic_file.h"
#include "run/ending.h"

namespace mvbind {

// A file about to be replaced, and how to keep it.
struct Original {
    // Whether to keep it at all: not for the last write of a run, after
    // which nothing can fail.
    bool keep = true;
    std::vector<Span> bytes;
    platform::FileInfo info;
    // Where the user keeps it (FILE.orig, which must not exist); none keeps
    // it in a hidden copy beside the file until the run is over.
    std::optional<Place> backup;
};

class Transaction {
   public:
    Transaction() = default;
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Replaces the file at `place` with `bytes`.
    Status Replace(const Place &place, const std::vector<Span> &bytes, const WriteOptions &how,
                   const Original &original);
    // A new file at `place`, where nothing is.
    Status Create(const Place &place, const std::vector<Span> &bytes, const WriteOptions &how);
    // A new file at `place` that is a copy of the regular file `from`.
    Status Copy(const Place &from, const Place &place, const WriteOptions &how);
    // A new folder, which gets `mode` and `modified` (unless none) once the
    // run is over, since what is made in it changes its time; and the
    // folder, opened.
    Result<platform::FolderHandle> MakeFolder(const Place &place, unsigned mode, std::optional<std::int64_t> modified);
    Status MakeLink(const std::string &text, const Place &place);
    // A file that goes once the run is over, when it has succeeded.
    void RemoveWhenDone(const Place &place);

    // The end of a run that succeeded: hidden copies and the files of
    // RemoveWhenDone removed, new folders given their attributes; a failure
    // names each of these that could not be done.
    Status Commit();
    // Takes back every write, the last first. The value is a message for
    // each step that could not be undone in full: a file that could not be
    // put back (and where its former bytes are), a file or folder made that
    // could not be removed, a copy that could not be removed once it was
    // put back, a folder whose names could not be flushed, a write that had
    // nothing kept to be taken back from.
    std::vector<Message> Rollback();

    // What could not be kept of a file's owner ("note: ..."), in the order
    // of the writes.
    std::vector<Message> Notes() const;

   private:
    struct Step {
        enum class Kind { kReplaced, kMade, kFolder } kind;
        Place place;
        std::optional<Place> kept;  // kReplaced: where the file before it is
        bool hidden = false;
        platform::FileInfo info;               // kReplaced: of the file before; kFolder: the mode it gets
        std::optional<std::int64_t> modified;  // kFolder: the time it gets
    };
    void Record(Step step);
    // Removes a file that the run made for a write that failed, or leaves
    // it to the rollback.
    void Abandon(const Place &place);
    // Records a file made by a write that gave `written`.
    Status Made(const Place &place, const Result<Written> &written);
    void Note(const std::string &path, const Written &written);

    mutable std::mutex mutex_;
    std::vector<Step> steps_;
    std::vector<Place> remove_when_done_;
    std::vector<Message> notes_;
    std::vector<Message> lasting_;  // writes that no rollback can take back
};

}  // namespace mvbind
