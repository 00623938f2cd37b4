// What the tool asks of the operating system: files by name, the command
// line and the console. Paths are bytes: on Windows UTF-8, converted to and
// from the wide (UTF-16) interfaces here and nowhere else; elsewhere as the
// system has them, whatever their encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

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
    bool folder = false;  // for kOther: it is a folder
    // The modification time, in the system's own unit: nanoseconds since
    // 1970, or on Windows 100-nanosecond ticks since 1601. Only ever given
    // back to the same system.
    std::int64_t modified = 0;
};

// What `path` names, through symbolic links.
Result<FileInfo> Inspect(const std::string &path);

// An entry of a folder as it is: a symbolic link (or, on Windows, any
// reparse point) is a link, whatever it names.
struct FolderEntry {
    enum class Type { kFile, kFolder, kLink, kOther };
    std::string name;
    Type type = Type::kOther;
    FileInfo info;  // of the entry itself, for kFile and kFolder
};
// The entries of `folder`, but "." and "..", in no particular order.
Result<std::vector<FolderEntry>> ListFolder(const std::string &folder);
// The separator of the names in a path that the tool makes.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif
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
    Status WriteAll(const std::uint8_t *from, std::size_t size);
    // Gives the file the owner and group of `like` where the process may;
    // the reason when it may not (the file keeps the process's then).
    Status SetOwner(const FileInfo &like);
    Status SetMode(unsigned mode);
    // Gives the file the modification time `modified` (FileInfo's unit).
    Status SetModified(std::int64_t modified);
    Status Flush();
    Status Close();

   private:
    std::intptr_t handle_ = -1;
};

// Renames `from` to `to`, replacing what is there or, without `replace`,
// failing when something is.
Status Rename(const std::string &from, const std::string &to, bool replace);
// Makes the names in `folder` ("" for the current one) durable, so that a
// rename survives a power loss.
Status FlushFolder(const std::string &folder);
// Removes the file at `path`, read-only or not; nothing there is no failure.
Status Remove(const std::string &path);
// Makes the folder `path`, which only its owner may enter until
// SetFolderAttributes gives it its own mode.
Status MakeFolder(const std::string &path);
// Removes the empty folder `path`; nothing there is no failure.
Status RemoveFolder(const std::string &path);
// Gives the folder `path` permission bits and, unless none, a modification
// time.
Status SetFolderAttributes(const std::string &path, unsigned mode, std::optional<std::int64_t> modified);
// The text of the symbolic link at `path`, and a new link at `path` with
// that text (not on Windows, where a walk sees links but never copies one).
Result<std::string> ReadLink(const std::string &path);
Status MakeLink(const std::string &text, const std::string &path);

// The folder of `path` with a trailing separator, or "" for a bare name.
std::string FolderOf(const std::string &path);
// The path of the running tool, or "" when the system does not say.
std::string ToolPath();
std::uint64_t ProcessId();
// How many threads the machine runs at once (at least 1).
unsigned Cores();
// Has the allocator give a large buffer back to the system once it is
// freed, so that the memory of a run follows the files it is working on:
// otherwise each thread's arena may keep the largest it has seen.
void ReturnLargeBuffers();

#ifdef _WIN32
// The command line of wmain, as UTF-8.
std::vector<std::string> Arguments(int argc, wchar_t **argv);
#endif

// Writes text (UTF-8 where it is not plain bytes) to standard output or
// standard error; a console shows it in its own characters.
void Print(const std::string &text, bool to_error = false);
// Whether standard error is a terminal (a console on Windows), which can
// show a status line.
bool ErrorIsTerminal();
// Shows `text` as the one status line at the bottom of standard error, in
// place of the one before; "" clears it. Cut to the terminal's width.
void ShowStatus(const std::string &text);

// Whether the tool has a console of its own, which no other process shares
// and which closes when the tool ends: on Windows, started from Explorer
// (files dropped on it, a double-click) and not from a command prompt.
// Never elsewhere.
bool ConsoleOfItsOwn();
// A line from standard input, without its end; "" at the end of the input.
std::string ReadLine();
// Waits for a key on the console; where standard input is no console, for
// a line of it.
void WaitForKey();

}  // namespace mvbind::platform
