// The system layer on Linux and other POSIX systems.
#include <dirent.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace mvbind::platform {

namespace {

std::string Reason() { return std::strerror(errno); }

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

FileInfo Describe(const struct stat &st) {
    FileInfo info;
    info.kind = S_ISREG(st.st_mode) ? Kind::kRegular : Kind::kOther;
    if (S_ISDIR(st.st_mode))
        info.what = "a folder";
    else if (S_ISCHR(st.st_mode))
        info.what = "a character device";
    else if (S_ISBLK(st.st_mode))
        info.what = "a block device";
    else if (S_ISFIFO(st.st_mode))
        info.what = "a FIFO";
    else if (S_ISSOCK(st.st_mode))
        info.what = "a socket";
    else if (!S_ISREG(st.st_mode))
        info.what = "a special file";
    info.volume = static_cast<std::uint64_t>(st.st_dev);
    info.index = static_cast<std::uint64_t>(st.st_ino);
    info.links = static_cast<std::uint64_t>(st.st_nlink);
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.mode = static_cast<unsigned>(st.st_mode & 07777);
    info.owner = static_cast<long long>(st.st_uid);
    info.group = static_cast<long long>(st.st_gid);
    info.folder = S_ISDIR(st.st_mode);
    info.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    info.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return info;
}

struct timespec Time(std::int64_t modified) {
    struct timespec t {};
    t.tv_sec = static_cast<time_t>(modified / 1000000000);
    t.tv_nsec = static_cast<long>(modified % 1000000000);
    if (t.tv_nsec < 0) {
        t.tv_sec -= 1;
        t.tv_nsec += 1000000000;
    }
    return t;
}

// The text of the symbolic link `path` in the folder `at`.
Result<std::string> LinkText(int at, const std::string &path) {
    std::vector<char> text(256);
    for (;;) {
        const ssize_t n = readlinkat(at, path.c_str(), text.data(), text.size());
        if (n < 0) return Fail(Reason());
        if (static_cast<std::size_t>(n) < text.size()) return std::string(text.data(), static_cast<std::size_t>(n));
        text.resize(text.size() * 2);
    }
}

// What a name that could not be opened as a folder or file is, for the
// message: a link most of all, which O_NOFOLLOW does not say plainly.
std::string WhyNotOpened(int at, const std::string &name, const std::string &why) {
    struct stat st {};
    if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return "a symbolic link, which the run does not follow";
    return why;
}

}  // namespace

Result<FileInfo> Inspect(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return FileInfo{};
        return Fail(Reason());
    }
    return Describe(st);
}

bool Exists(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

Result<std::string> FollowLinks(const std::string &path) {
    std::string at = path;
    // The system's own limit on a chain of links is 40.
    for (int depth = 0; depth <= 40; ++depth) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0) {
            if (errno == ENOENT) return at;  // to be made
            return Fail(Reason());
        }
        if (!S_ISLNK(st.st_mode)) return at;
        Result<std::string> text = LinkText(AT_FDCWD, at);
        if (!text.ok()) return text;
        // A relative link is relative to the folder that holds it.
        at = !text->empty() && (*text)[0] == '/' ? *text : FolderOf(at) + *text;
    }
    return Fail(std::strerror(ELOOP));
}

File::File(File &&other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File &File::operator=(File &&other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) close(Fd(handle_));
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

File::~File() {
    if (handle_ >= 0) close(Fd(handle_));
}

Result<File> File::OpenForReading(const std::string &path, FileInfo &info) {
    // Opening a FIFO for reading waits for a writer unless it does not block;
    // a regular file ignores the flag.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Fail("cannot open: " + Reason());
    return Opened(fd, info);
}

Result<File> File::Opened(std::intptr_t handle, FileInfo &info) {
    File file;
    file.handle_ = handle;
    Result<FileInfo> seen = file.Info();
    if (!seen.ok()) return Fail("cannot open: " + seen.error());
    info = *seen;
    if (info.kind != Kind::kRegular) return Fail("not a regular file (" + info.what + ")");
    return file;
}

Result<FileInfo> File::Info() const {
    struct stat st {};
    if (fstat(Fd(handle_), &st) != 0) return Fail(Reason());
    return Describe(st);
}

Result<std::size_t> File::Read(std::uint8_t *to, std::size_t size) {
    for (;;) {
        const ssize_t n = read(Fd(handle_), to, std::min<std::size_t>(size, 1 << 30));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return Fail(Reason());
    }
}

Status File::WriteAll(const std::uint8_t *from, std::size_t size) {
    while (size != 0) {
        const ssize_t n = write(Fd(handle_), from, std::min<std::size_t>(size, 1 << 30));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(n < 0 ? Reason() : "nothing was written");
        from += n;
        size -= static_cast<std::size_t>(n);
    }
    return Status();
}

Status File::SetOwner(const FileInfo &like) {
    if (like.owner < 0) return Status();
    const auto uid = static_cast<uid_t>(like.owner);
    const auto gid = static_cast<gid_t>(like.group);
    if (fchown(Fd(handle_), uid, gid) == 0) return Status();
    const std::string why = Reason();
    // A process may give its file a group that it belongs to, but only a
    // privileged one may give it away.
    if (errno == EPERM && fchown(Fd(handle_), static_cast<uid_t>(-1), gid) == 0)
        return Fail("its owner (user " + std::to_string(like.owner) + ") could not be kept: " + why);
    return Fail("its owner and group (user " + std::to_string(like.owner) + ", group " + std::to_string(like.group) +
                ") could not be kept: " + why);
}

Status File::SetMode(unsigned mode) {
    // After SetOwner, which clears the set-user-ID and set-group-ID bits.
    if (fchmod(Fd(handle_), static_cast<mode_t>(mode & 07777)) != 0) return Fail(Reason());
    return Status();
}

Status File::SetModified(std::int64_t modified) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, Time(modified)};
    if (futimens(Fd(handle_), times) != 0) return Fail(Reason());
    return Status();
}

Status File::Flush() {
    if (fsync(Fd(handle_)) != 0) return Fail(Reason());
    return Status();
}

Status File::Close() {
    const int fd = Fd(handle_);
    handle_ = -1;
    if (close(fd) != 0) return Fail(Reason());
    return Status();
}

Folder::~Folder() {
    if (handle_ >= 0) close(Fd(handle_));
}

Result<FolderHandle> Folder::Open(const std::string &path) {
    const int fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(Reason());
    std::shared_ptr<Folder> folder(new Folder());
    folder->handle_ = fd;
    folder->path_ = path;
    struct stat st {};
    if (fstat(fd, &st) != 0) return Fail(Reason());
    folder->info_ = Describe(st);
    return FolderHandle(std::move(folder));
}

Result<FolderHandle> Folder::OpenFolder(const std::string &name) const {
    const int fd = openat(Fd(handle_), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Fail(WhyNotOpened(Fd(handle_), name, Reason()));
    std::shared_ptr<Folder> folder(new Folder());
    folder->handle_ = fd;
    folder->path_ = PathOf(name);
    struct stat st {};
    if (fstat(fd, &st) != 0) return Fail(Reason());
    folder->info_ = Describe(st);
    // Those who hold a folder hold the one above it, as on Windows, where
    // that keeps it in its place.
    folder->parent_ = shared_from_this();
    return FolderHandle(std::move(folder));
}

std::string Folder::PathOf(const std::string &name) const { return JoinPath(path_, name); }

std::string Folder::SystemPath(const std::string &name) const { return PathOf(name); }

Result<FileInfo> Folder::Inspect(const std::string &name) const {
    struct stat st {};
    if (fstatat(Fd(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return FileInfo{};
        return Fail(Reason());
    }
    FileInfo info = Describe(st);
    if (S_ISLNK(st.st_mode)) info.what = "a symbolic link";
    return info;
}

bool Folder::Exists(const std::string &name) const {
    struct stat st {};
    return fstatat(Fd(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

Result<std::vector<FolderEntry>> Folder::List() const {
    // The listing gets a handle of its own, which closedir closes.
    const int fd = openat(Fd(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(Reason());
    DIR *dir = fdopendir(fd);
    if (dir == nullptr) {
        const std::string why = Reason();
        close(fd);
        return Fail(why);
    }
    std::vector<FolderEntry> entries;
    for (;;) {
        errno = 0;
        const struct dirent *d = readdir(dir);
        if (d == nullptr) break;
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry e;
        e.name = name;
        struct stat st {};
        if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // gone since it was listed
            e.problem = "cannot look at it: " + Reason();
            entries.push_back(std::move(e));
            continue;
        }
        e.info = Describe(st);
        e.type = S_ISREG(st.st_mode)   ? FolderEntry::Type::kFile
                 : S_ISDIR(st.st_mode) ? FolderEntry::Type::kFolder
                 : S_ISLNK(st.st_mode) ? FolderEntry::Type::kLink
                                       : FolderEntry::Type::kOther;
        if (e.type == FolderEntry::Type::kLink) e.info.what = "a symbolic link";
        entries.push_back(std::move(e));
    }
    const bool failed = errno != 0;
    const std::string why = failed ? Reason() : std::string();
    closedir(dir);
    if (failed) return Fail(why);
    return entries;
}

Result<File> Folder::OpenForReading(const std::string &name, FileInfo &info) const {
    const int fd = openat(Fd(handle_), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Fail("cannot open: " + WhyNotOpened(Fd(handle_), name, Reason()));
    return File::Opened(fd, info);
}

Result<File> Folder::CreateNew(const std::string &name, unsigned /*mode: set by SetMode once written*/) const {
    const int fd = openat(Fd(handle_), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Fail(Reason());
    File file;
    file.handle_ = fd;
    return file;
}

Status Folder::Rename(const std::string &from, const std::string &to, bool replace) const {
    const int at = Fd(handle_);
    if (replace) {
        if (renameat(at, from.c_str(), at, to.c_str()) != 0) return Fail(Reason());
        return Status();
    }
#ifdef RENAME_NOREPLACE
    if (renameat2(at, from.c_str(), at, to.c_str(), RENAME_NOREPLACE) == 0) return Status();
    // Only where the file system or the kernel does not have it, a link
    // and an unlink do the same.
    if (errno != EINVAL && errno != ENOSYS) return Fail(Reason());
#endif
    if (linkat(at, from.c_str(), at, to.c_str(), 0) != 0) return Fail(Reason());
    unlinkat(at, from.c_str(), 0);
    return Status();
}

Status Folder::Flush() const {
    // EINVAL: a file system that keeps no folders to flush.
    if (fsync(Fd(handle_)) != 0 && errno != EINVAL) return Fail(Reason());
    return Status();
}

Status Folder::Remove(const std::string &name) const {
    if (unlinkat(Fd(handle_), name.c_str(), 0) != 0 && errno != ENOENT) return Fail(Reason());
    return Status();
}

Status Folder::MakeFolder(const std::string &name) const {
    if (mkdirat(Fd(handle_), name.c_str(), 0700) != 0) return Fail(Reason());
    return Status();
}

Status Folder::RemoveFolder(const std::string &name) const {
    if (unlinkat(Fd(handle_), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return Fail(Reason());
    return Status();
}

Status Folder::SetFolderAttributes(const std::string &name, unsigned mode, std::optional<std::int64_t> modified) const {
    // Through a handle of its own, so that a link put in its place meanwhile
    // is not followed.
    const int fd = openat(Fd(handle_), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Fail(WhyNotOpened(Fd(handle_), name, Reason()));
    bool ok = fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0;
    if (ok && modified) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, Time(*modified)};
        ok = futimens(fd, times) == 0;
    }
    const std::string why = ok ? std::string() : Reason();
    close(fd);
    if (!ok) return Fail(why);
    return Status();
}

Result<std::string> Folder::ReadLink(const std::string &name) const { return LinkText(Fd(handle_), name); }

Status Folder::MakeLink(const std::string &text, const std::string &name) const {
    if (symlinkat(text.c_str(), Fd(handle_), name.c_str()) != 0) return Fail(Reason());
    return Status();
}

std::string FoldedName(const std::string &name) { return name; }

Process ProcessState(std::uint64_t id) {
    const auto pid = static_cast<pid_t>(id);
    if (static_cast<std::uint64_t>(pid) != id || pid <= 0) return Process::kGone;
    if (kill(pid, 0) != 0 && errno == ESRCH) return Process::kGone;
    Result<std::string> exe = LinkText(AT_FDCWD, "/proc/" + std::to_string(pid) + "/exe");
    if (!exe.ok()) return Process::kTool;  // not the system's to say, or not ours to know
    const std::string name = exe->substr(exe->find_last_of('/') + 1);
    return name.rfind("morvalin-bind", 0) == 0 ? Process::kTool : Process::kOther;
}

std::string FolderOf(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string JoinPath(const std::string &folder, const std::string &name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + kSeparator + name;
}

std::string ToolPath() {
    Result<std::string> path = LinkText(AT_FDCWD, "/proc/self/exe");
    return path.ok() ? *path : std::string();
}

std::uint64_t ProcessId() { return static_cast<std::uint64_t>(getpid()); }

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

void ReturnLargeBuffers() {
#ifdef __GLIBC__
    // A fixed threshold: glibc raises it to the size of each large buffer
    // freed, after which buffers of up to that size stay in the arenas.
    mallopt(M_MMAP_THRESHOLD, 256 << 10);
#endif
}

void PrepareProcess() { signal(SIGXFSZ, SIG_IGN); }

void Print(const std::string &text, bool to_error) {
    std::FILE *stream = to_error ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

bool ErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool ConsoleOfItsOwn() { return false; }

std::string ReadLine() {
    std::string line;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) line += static_cast<char>(c);
    return line;
}

void WaitForKey() { ReadLine(); }

void ShowStatus(const std::string &text) {
    struct winsize size {};
    const std::size_t width = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col : 80;
    // One column a character, and one left free so that the line never wraps.
    std::size_t cut = 0;
    for (std::size_t shown = 0; cut < text.size(); ++cut) {
        const bool starts_character = (static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80;
        if (starts_character && ++shown == width) break;
    }
    // Back to the start of the line, the text, and the rest of the line cleared.
    const std::string line = "\r" + text.substr(0, cut) + "\x1b[K";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace mvbind::platform
