// Files in and out. No file is ever left half-written: an output, a backup
// or a copy goes to a temporary file created exclusively in its
// destination's folder, which is written, flushed, read back and compared,
// and only then renamed to the destination, whose folder is flushed in turn;
// on any failure the temporary file is removed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/pieces.h"
#include "platform/platform.h"
#include "common/result.h"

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

// Writes `pieces` to `path` as the header says. The value is what could not
// be kept of `owner_from` ("" when everything was). A failure says what went
// wrong with `path`, and never names the temporary file.
Result<std::string> WriteAtomically(const std::string &path, const std::vector<Span> &pieces,
                                    const WriteOptions &options);

// Copies the regular file `from` to `path` in the same way, a part at a
// time, so that no file is held in memory whole; the copy is compared with
// `from` before it takes its place.
Result<std::string> CopyAtomically(const std::string &from, const std::string &path, const WriteOptions &options);

// Whether the file at `path` holds exactly `pieces`, read a part at a time.
Result<bool> FileHolds(const std::string &path, const std::vector<Span> &pieces);

// The first `limit` bytes of a regular file, or all of a shorter one.
Result<std::vector<std::uint8_t>> ReadFileStart(const std::string &path, std::size_t limit);

// Whether two files, as Inspect saw them, are one (by identity, whatever the
// spelling of their paths).
bool SameFile(const platform::FileInfo &a, const platform::FileInfo &b);

}  // namespace mvbind
