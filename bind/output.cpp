#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace mvbind {

namespace {

#ifdef _WIN32
constexpr int kBinary = O_BINARY;
constexpr int kNoWait = 0;
int Sync(int fd) { return _commit(fd); }
#else
constexpr int kBinary = 0;
// Opening a FIFO for reading waits for a writer; a regular file ignores it.
constexpr int kNoWait = O_NONBLOCK;
int Sync(int fd) { return fsync(fd); }
#endif

std::string Reason() { return std::strerror(errno); }

int PermissionBits(const std::string &mode_from) {
    struct stat st {};
    if (!mode_from.empty() && stat(mode_from.c_str(), &st) == 0) return static_cast<int>(st.st_mode & 07777);
    return 0644;
}

// Whether the file at `path` holds exactly `pieces`, read a part at a time
// so that no second copy of a large file is held.
bool ReadsBackAs(const std::string &path, const std::vector<Span> &pieces) {
    const int fd = open(path.c_str(), O_RDONLY | kBinary);
    if (fd < 0) return false;
    std::vector<std::uint8_t> part(1 << 20);
    bool same = true;
    for (const Span &p : pieces) {
        for (std::size_t done = 0; same && done < p.size;) {
            const std::size_t want = std::min(part.size(), p.size - done);
            const auto n = read(fd, part.data(), static_cast<unsigned>(want));
            if (n <= 0 || std::memcmp(part.data(), p.data + done, static_cast<std::size_t>(n)) != 0)
                same = false;
            else
                done += static_cast<std::size_t>(n);
        }
    }
    std::uint8_t extra = 0;
    if (same && read(fd, &extra, 1) != 0) same = false;
    close(fd);
    return same;
}

// Creates `path` exclusively and writes, flushes and reads back `pieces`.
// The file is removed again on failure.
Result<bool> WriteExclusive(const std::string &path, const std::vector<Span> &pieces, int mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | kBinary, mode);
    if (fd < 0) return Fail("cannot create " + path + ": " + Reason());
    bool ok = true;
    std::string why;
    for (const Span &p : pieces) {
        for (std::size_t done = 0; ok && done < p.size;) {
            const std::size_t chunk = std::min<std::size_t>(p.size - done, 1 << 24);
            const auto n = write(fd, p.data + done, static_cast<unsigned>(chunk));
            if (n <= 0) {
                ok = false;
                why = "cannot write " + path + ": " + Reason();
            } else {
                done += static_cast<std::size_t>(n);
            }
        }
    }
#ifndef _WIN32
    // open() applied the umask; the bits of the original are wanted.
    if (ok && fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        ok = false;
        why = "cannot set the permissions of " + path + ": " + Reason();
    }
#endif
    if (ok && Sync(fd) != 0) {
        ok = false;
        why = "cannot flush " + path + ": " + Reason();
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        why = "cannot close " + path + ": " + Reason();
    }
    if (ok && !ReadsBackAs(path, pieces)) {
        ok = false;
        why = path + " did not read back as written";
    }
    if (!ok) {
        std::remove(path.c_str());
        return Fail(why);
    }
    return true;
}

bool Replace(const std::string &from, const std::string &to) {
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

Result<std::vector<std::uint8_t>> ReadWholeFile(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | kBinary | kNoWait);
    if (fd < 0) return Fail("cannot open: " + Reason());
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Fail("not a regular file");
    }
    // Refused before it is read: a PE file's offsets and sizes are 32 bits.
    if (static_cast<std::uint64_t>(st.st_size) > 0xFFFFFFFFu) {
        close(fd);
        return Fail("larger than 4 GiB, which no PE file can be");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1 << 24);
        const auto n = read(fd, bytes.data() + done, static_cast<unsigned>(chunk));
        if (n <= 0) {
            const std::string why = n < 0 ? Reason() : "the file shrank while it was read";
            close(fd);
            return Fail("cannot read: " + why);
        }
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return bytes;
}

bool FileExists(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool SameFile(const std::string &a, const std::string &b) {
    struct stat sa {};
    struct stat sb {};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
#ifdef _WIN32
    // No inode numbers here: the same spelling, without regard to case.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
#else
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
}

std::string FolderOf(const std::string &path) {
    const std::size_t slash = path.find_last_of(
#ifdef _WIN32
        "/\\:"
#else
        "/"
#endif
    );
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

Result<bool> WriteNew(const std::string &path, const std::vector<std::uint8_t> &bytes, const std::string &mode_from) {
    return WriteExclusive(path, {{bytes.data(), bytes.size()}}, PermissionBits(mode_from));
}

Result<bool> WriteAtomically(const std::string &path, const std::vector<std::uint8_t> &bytes,
                             const std::string &mode_from) {
    return WriteAtomically(path, std::vector<Span>{{bytes.data(), bytes.size()}}, mode_from);
}

Result<bool> WriteAtomically(const std::string &path, const std::vector<Span> &pieces, const std::string &mode_from) {
    const int mode = PermissionBits(mode_from);
    const std::string folder = FolderOf(path);
    const std::string base = path.substr(folder.size());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = folder + "." + base + ".mvbind-" +
#ifdef _WIN32
                                 std::to_string(GetCurrentProcessId())
#else
                                 std::to_string(getpid())
#endif
                                 + "-" + std::to_string(attempt);
        if (FileExists(temp)) continue;
        Result<bool> written = WriteExclusive(temp, pieces, mode);
        if (!written.ok()) return written;
        if (!Replace(temp, path)) {
            const std::string why = Reason();
            std::remove(temp.c_str());
            return Fail("cannot rename the temporary file to " + path + ": " + why);
        }
        return true;
    }
    return Fail("cannot find a free temporary file name beside " + path);
}

std::string ToolPath() {
#ifdef _WIN32
    char path[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return n == 0 || n >= MAX_PATH ? std::string() : std::string(path, n);
#else
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n <= 0 ? std::string() : std::string(path, static_cast<std::size_t>(n));
#endif
}

}  // namespace mvbind
