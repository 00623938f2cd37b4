// What the tool asks of the operating system: files by name, the command
// line and the console. Paths are bytes: on Windows UTF-8, converted to and
// from the wide (UTF-16) interfaces here and nowhere else; elsewhere as the
// system has them, whatever their encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
    // The time of the last change to the file's data or attributes (its
    // ctime), in the same unit: a file rewritten in place, whatever it does
    // to its modification time, changes it.
    std::int64_t changed = 0;
};

// What `path` names, through symbolic links.
Result<FileInfo> Inspect(const std::string &path);

// An entry of a folder as it is: a symbolic link (or, on Windows, any
// reparse point) is a link, whatever it names. One that cannot be looked at
// is kOther with `problem` saying why: it is never left out.
struct FolderEntry {
    enum class Type { kFile, kFolder, kLink, kOther };
    std::string name;
    Type type = Type::kOther;
    FileInfo info;        // of the entry itself, for kFile and kFolder
    std::string problem;  // why the entry could not be looked at; "" when it could
};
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

    // A regular file, for reading, through links; anything else is "not a
    // regular file", and a FIFO is refused without waiting for a writer.
    static Result<File> OpenForReading(const std::string &path, FileInfo &info);

    // Up to `size` bytes; 0 at the end of the file.
    Result<std::size_t> Read(std::uint8_t *to, std::size_t size);
    Status WriteAll(const std::uint8_t *from, std::size_t size);
    // What the open file is now.
    Result<FileInfo> Info() const;
    // Gives the file the owner and group of `like` where the process may;
    // the reason when it may not (the file keeps the process's then).
    Status SetOwner(const FileInfo &like);
    Status SetMode(unsigned mode);
    // Gives the file the modification time `modified` (FileInfo's unit).
    Status SetModified(std::int64_t modified);
    Status Flush();
    Status Close();

   private:
    friend class Folder;
    // The file of a handle just opened for reading, when it is a regular
    // file; the handle is closed either way with what comes back.
    static Result<File> Opened(std::intptr_t handle, FileInfo &info);

    std::intptr_t handle_ = -1;
};

// An open folder, in which the tool looks names up, reads, makes, renames
// and removes files one name at a time, never through a symbolic link or
// another reparse point: whatever is done in it stays in it, even when its
// name, or a folder above it, is swapped for a link meanwhile. On Windows
// the folder cannot be renamed or removed while it is open. It keeps the
// folder it was opened from open with it. Shared by whoever works in it.
class Folder;
using FolderHandle = std::shared_ptr<const Folder>;

class Folder : public std::enable_shared_from_this<Folder> {
   public:
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    ~Folder();

    // The folder at `path` ("" for the current one), through links: a PATH
    // that the user named, or the folder of one.
    static Result<FolderHandle> Open(const std::string &path);
    // The folder `name` in this one; a failure when it is a link or not a
    // folder.
    Result<FolderHandle> OpenFolder(const std::string &name) const;

    // The folder's path as the user's names make it ("" for the current
    // one), for messages; and a name in it so.
    const std::string &path() const { return path_; }
    std::string PathOf(const std::string &name) const;
    // What the folder is: its identity, mode and time.
    const FileInfo &info() const { return info_; }

    // The entry `name` itself: a link is kOther ("a symbolic link").
    Result<FileInfo> Inspect(const std::string &name) const;
    bool Exists(const std::string &name) const;
    // The entries, but "." and "..", in no particular order.
    Result<std::vector<FolderEntry>> List() const;
    // The regular file `name`, for reading; a link is "a symbolic link".
    Result<File> OpenForReading(const std::string &name, FileInfo &info) const;
    // A new file, created exclusively, for writing; read-only (where the
    // system has the attribute) when `mode` has no write bit.
    Result<File> CreateNew(const std::string &name, unsigned mode) const;
    // Renames `from` to `to`, both in this folder, replacing what is there
    // or, without `replace`, failing when something is.
    Status Rename(const std::string &from, const std::string &to, bool replace) const;
    // Removes the file `name`, read-only or not; nothing there is no failure.
    Status Remove(const std::string &name) const;
    // Makes the folder `name`, which only its owner may enter until
    // SetFolderAttributes gives it its own mode.
    Status MakeFolder(const std::string &name) const;
    // Removes the empty folder `name`; nothing there is no failure.
    Status RemoveFolder(const std::string &name) const;
    // Gives the folder `name` permission bits and, unless none, a
    // modification time.
    Status SetFolderAttributes(const std::string &name, unsigned mode, std::optional<std::int64_t> modified) const;
    // The text of the symbolic link `name`, and a new link `name` with that
    // text (not on Windows, where a walk sees links but never copies one).
    Result<std::string> ReadLink(const std::string &name) const;
    Status MakeLink(const std::string &text, const std::string &name) const;
    // Makes the names in the folder durable, so that a rename survives a
    // power loss.
    Status Flush() const;

   private:
    Folder() = default;
    // The name given to the system for `name` in this folder: on Windows
    // the whole path in its \\?\ form, which takes every name as it stands.
    std::string SystemPath(const std::string &name) const;

    std::intptr_t handle_ = -1;
    std::string path_;
    std::string system_path_;  // Windows: the folder's \\?\ path
    FileInfo info_;
    FolderHandle parent_;
};

// A name as the system compares the names of a folder's entries: as it
// is, or on Windows without regard to case; two names with one folded name
// name one entry.
std::string FoldedName(const std::string &name);

// Whether the process `id` runs: not at all, a morvalin-bind (of either
// build), or another program; kTool where the system does not say.
enum class Process { kGone, kTool, kOther };
Process ProcessState(std::uint64_t id);

// The folder of `path` with a trailing separator, or "" for a bare name.
std::string FolderOf(const std::string &path);
// `name` in `folder`, after kSeparator unless `folder` ends with a separator
// already; `name` alone when `folder` is "".
std::string JoinPath(const std::string &folder, const std::string &name);
// The path of the running tool, or "" when the system does not say.
std::string ToolPath();
std::uint64_t ProcessId();
// How many threads the machine runs at once (at least 1).
unsigned Cores();
// Has the allocator give a large buffer back to the system once it is
// freed, so that the memory of a run follows the files it is working on:
// otherwise each thread's arena may keep the largest it has seen.
void ReturnLargeBuffers();
// Makes the process fit for a run: a file-size limit (ulimit -f) fails a
// write with EFBIG, which the run takes back, instead of killing the tool
// part way with SIGXFSZ.
void PrepareProcess();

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
