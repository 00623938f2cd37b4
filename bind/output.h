// Files in and out. Output is never left half-written: it goes to a
// temporary file created exclusively in the destination's folder, which is
// flushed, read back and compared, and only then renamed over the
// destination; on any failure the temporary file is removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pieces.h"
#include "result.h"

namespace mvbind {

Result<std::vector<std::uint8_t>> ReadWholeFile(const std::string &path);

// Writes `bytes` to `path` atomically, with the permission bits of
// `mode_from` (a file that exists) where the system has them.
Result<bool> WriteAtomically(const std::string &path, const std::vector<Span> &pieces, const std::string &mode_from);
Result<bool> WriteAtomically(const std::string &path, const std::vector<std::uint8_t> &bytes,
                             const std::string &mode_from);

// Writes `bytes` to `path`, which must not exist yet.
Result<bool> WriteNew(const std::string &path, const std::vector<std::uint8_t> &bytes, const std::string &mode_from);

bool FileExists(const std::string &path);

// Whether two paths name the same existing file.
bool SameFile(const std::string &a, const std::string &b);

// The folder of `path` with a trailing separator, or "" for a bare name.
std::string FolderOf(const std::string &path);

// The path of the running tool, or "" when the system does not say.
std::string ToolPath();

}  // namespace mvbind
