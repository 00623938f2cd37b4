// Files in and out. No file is ever left half-written: an output, a backup
// or a copy goes to a temporary file created exclusively in its
// destination's folder, which is written, flushed, read back and compared,
// and only then renamed to the destination, whose folder is flushed in turn;
// on any failure the temporary file is removed.
//
// Every file is reached by its name in an open folder (a Place), never
// through a link, so that nothing a run reads or writes can lie outside the
// folders it was given. A file that is to be replaced can be held to what
// it was when the run read it, right before it is.
//
// The tool's own working files are named here alone (WorkingName), so that
// a run that is killed leaves nothing that looks like the user's, and what
// it leaves has one form that a later run knows: ".NAME.mvbind-PID-TAG"
// beside NAME.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/pieces.h"
#include "common/result.h"
#include "platform/platform.h"

namespace mvbind {

// A name in an open folder: where a file of a run is read, made or replaced.
struct Place {
    platform::FolderHandle folder;
    std::string name;

    // As messages name it.
    std::string path() const { return folder->PathOf(name); }
    // Another name in the same folder.
    Place Beside(const std::string &other) const { return {folder, other}; }
};

// The place of `path` as the user named it: its folder opened through
// links, and its last name, which is not followed. A path that ends in a
// separator names no file.
Result<Place> PlaceOf(const std::string &path);

// A regular file's bytes; `info` says what it is. The path form follows
// links (a file the user named); the Place form never does.
Result<std::vector<std::uint8_t>> ReadWholeFile(const std::string &path, platform::FileInfo *info = nullptr);
Result<std::vector<std::uint8_t>> ReadWholeFile(const Place &place, platform::FileInfo *info = nullptr);

struct WriteOptions {
    unsigned mode = 0644;  // permission bits
    // Owner and group to give the file, for one that takes the place of a
    // file of the user's (where the process may give them).
    const platform::FileInfo *owner_from = nullptr;
    bool replace = true;                   // false: only where nothing is yet
    std::optional<std::int64_t> modified;  // the modification time to give it (FileInfo's unit)
    // The file that the output replaces as the run read it: right before
    // the rename it must still be that file, of that size and those times,
    // or the write fails and the file stays as it is.
    const platform::FileInfo *unchanged = nullptr;
};

// A file written, and what of the owner it was to get could not be kept.
struct Written {
    std::string owner_lost;  // why its owner and group are not `owner_from`'s; "" when they are
    // Why the folder could not be flushed after the file took its place, so
    // that the rename may not survive a power loss; "" when it was.
    std::string unflushed;
};

// Writes `pieces` to `place` as the header says. A failure says what went
// wrong with it, which is as it was, and names the temporary file only when
// it could not be removed. Once the file is in its place the write is done,
// even if its folder could not be flushed (`unflushed`).
Result<Written> WriteAtomically(const Place &place, const std::vector<Span> &pieces, const WriteOptions &options);

// Copies the regular file `from` to `place` in the same way, a part at a
// time, so that no file is held in memory whole; the copy is compared with
// `from` before it takes its place.
Result<Written> CopyAtomically(const Place &from, const Place &place, const WriteOptions &options);

// The name of a working file of the tool's beside `name`: hidden, with the
// process's number and `tag` ("undo", or a number for a write's attempts).
std::string TemporaryName(const std::string &name, const std::string &tag);
// A name of that form, taken apart: the name it stands beside (itself a
// working name, for the temporary file of an undo copy), the process that
// made it, and its tag.
struct WorkingName {
    std::string beside;
    std::uint64_t process = 0;
    std::string tag;
    bool undo() const { return tag == "undo"; }
};
std::optional<WorkingName> ParseWorkingName(const std::string &name);

// Whether the file at `place` holds exactly `pieces`, read a part at a time.
Result<bool> FileHolds(const Place &place, const std::vector<Span> &pieces);

// The first `limit` bytes of a regular file, or all of a shorter one.
Result<std::vector<std::uint8_t>> ReadFileStart(const Place &place, std::size_t limit);

// Whether two files, as Inspect saw them, are one (by identity, whatever the
// spelling of their paths).
bool SameFile(const platform::FileInfo &a, const platform::FileInfo &b);
// Whether the file `now` is still the file `then`: the same file, of the
// same size, neither written nor changed since.
bool Unchanged(const platform::FileInfo &then, const platform::FileInfo &now);

}  // namespace mvbind
