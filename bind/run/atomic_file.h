// Files in and out. No file is ever left half-written: an output, a backup
// or a copy goes to a temporary file created exclusively in its
// destination's folder, which is written, flushed, read back and compared,
// and only then renamed to the destination, whose folder is flushed in turn;
// on any failure the temporary file is removed.
//
// The tool's temporary files are named here alone (TemporaryName), so that
// a run that is killed leaves nothing that looks like the user's, and what
// it leaves has one form: ".NAME.mvbind-PID-TAG" beside NAME.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/pieces.h"
#include "common/result.h"
#include "platform/platform.h"

namespace mvbind {

// A regular file's bytes; `info` says what it is.
Result<std::vector<std::uint8_t>> ReadWholeFile(const std::string &path, platform::FileInfo *info = nullptr);

struct WriteOptions {
    unsigned mode = 0644;  // permission bits
    // Owner and group to give the file, for one that takes the place of a
    // file of the user's (where the process may give them).
    const platform::FileInfo *owner_from = nullptr;
    bool replace = true;                   // false: only where nothing is yet
    std::optional<std::int64_t> modified;  // the modification time to give it (FileInfo's unit)
};

// A file written, and what of the owner it was to get could not be kept.
struct Written {
    std::string owner_lost;  // why its owner and group are not `owner_from`'s; "" when they are
    // Why the folder could not be flushed after the file took its place, so
    // that the rename may not survive a power loss; "" when it was.
    std::string unflushed;
};

// Writes `pieces` to `path` as the header says. A failure says what went
// wrong with `path`, which is as it was, and names the temporary file only
// when it could not be removed. Once the file is in its place the write is
// done, even if its folder could not be flushed (`unflushed`).
Result<Written> WriteAtomically(const std::string &path, const std::vector<Span> &pieces, const WriteOptions &options);

// Copies the regular file `from` to `path` in the same way, a part at a
// time, so that no file is held in memory whole; the copy is compared with
// `from` before it takes its place.
Result<Written> CopyAtomically(const std::string &from, const std::string &path, const WriteOptions &options);

// The name of a temporary file of the tool's beside `path`: hidden, with the
// process's number and `tag` ("undo", or a number for a write's attempts).
std::string TemporaryName(const std::string &path, const std::string &tag);

// Whether the file at `path` holds exactly `pieces`, read a part at a time.
Result<bool> FileHolds(const std::string &path, const std::vector<Span> &pieces);

// The first `limit` bytes of a regular file, or all of a shorter one.
Result<std::vector<std::uint8_t>> ReadFileStart(const std::string &path, std::size_t limit);

// Whether two files, as Inspect saw them, are one (by identity, whatever the
// spelling of their paths).
bool SameFile(const platform::FileInfo &a, const platform::FileInfo &b);

}  // namespace mvbind
