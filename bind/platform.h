// What the tool asks of the operating system: files by name, the command
// line and the console. Paths are bytes: on Windows UTF-8, converted to and
// from the wide (UTF-16) interfaces here and nowhere else; elsewhere as the
// system has them, whatever their encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "result.h"

namespace mvbind::platform {

enum class Kind {
    kMissing,
    kRegular,
    kOther,  // a folder, a device, a FIFO...: never read as a program, never replaced
};

struct FileInfo {
    Kind kind = Kind::kMissing;
    std::string what;  // for kOther: "a folder", "a character device", ...
    // Together, the file's identity: device and inode, or volume serial
    // number and file index.
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t links = 1;
    std::uint64_t size = 0;
    unsigned mode = 0644;  // permission bits; on Windows 0444 for a read-only file, else 0644
    long long owner = -1;  // -1 where the system has none
    long long group = -1;
};

// What `path` names, through symbolic links.
Result<FileInfo> Inspect(const std::string &path);
// Whether anything is at `path` itself, a dangling symbolic link included.
bool Exists(const std::string &path);
// The file that `path` names at the end of its chain of symbolic links
// (which need not exist yet); `path` itself when it is not a link.
Result<std::string> FollowLinks(const std::string &path);

// An open file, closed when it goes.
class File {
   public:
    File() = default;
    File(File &&other) noexcept;
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File();

    // A regular file, for reading; anything else is "not a regular file",
    // and a FIFO is refused without waiting for a writer.
    static Result<File> OpenForReading(const std::string &path, FileInfo &info);
    // A new file, created exclusively, for writing; read-only (where the
    // system has the attribute) when `mode` has no write bit.
    static Result<File> CreateNew(const std::string &path, unsigned mode);

    // Up to `size` bytes; 0 at the end of the file.
    Result<std::size_t> Read(std::uint8_t *to, std::size_t size);
    Result<bool> WriteAll(const std::uint8_t *from, std::size_t size);
    // Gives the file the owner and group of `like` where the process may;
    // the reason when it may not (the file keeps the process's then).
    Result<bool> SetOwner(const FileInfo &like);
    Result<bool> SetMode(unsigned mode);
    Result<bool> Flush();
    Result<bool> Close();

   private:
    std::intptr_t handle_ = -1;
};

// Renames `from` to `to`, replacing what is there or, without `replace`,
// failing when something is.
Result<bool> Rename(const std::string &from, const std::string &to, bool replace);
// Makes the names in `folder` ("" for the current one) durable, so that a
// rename survives a power loss.
Result<bool> FlushFolder(const std::string &folder);
// Removes the file at `path`, read-only or not.
void Remove(const std::string &path);

// The folder of `path` with a trailing separator, or "" for a bare name.
std::string FolderOf(const std::string &path);
// The path of the running tool, or "" when the system does not say.
std::string ToolPath();
std::uint64_t ProcessId();

#ifdef _WIN32
// The command line of wmain, as UTF-8.
std::vector<std::string> Arguments(int argc, wchar_t **argv);
#endif

// Writes text (UTF-8 where it is not plain bytes) to standard output or
// standard error; a console shows it in its own characters.
void Print(const std::string &text, bool to_error = false);

}  // namespace mvbind::platform
