#include "run/atomic_file.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "pe/bytes.h"

namespace mvbind {

namespace {

// What is read or written at a time: small, since many files may be copied
// at once, and large enough that the calls cost nothing beside the copying.
constexpr std::size_t kPart = 256 << 10;

// Fills `size` bytes at `to` from `file`, short only at its end.
Result<std::size_t> ReadFull(platform::File &file, std::uint8_t *to, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        Result<std::size_t> n = file.Read(to + done, size - done);
        if (!n.ok()) return n;
        if (*n == 0) break;
        done += *n;
    }
    return done;
}

// Whether the files at `a` and `b` hold the same bytes.
Result<bool> SameContent(const std::string &a, const std::string &b) {
    platform::FileInfo info;
    Result<platform::File> fa = platform::File::OpenForReading(a, info);
    if (!fa.ok()) return Fail(fa.error());
    Result<platform::File> fb = platform::File::OpenForReading(b, info);
    if (!fb.ok()) return Fail(fb.error());
    std::vector<std::uint8_t> pa(kPart), pb(kPart);
    for (;;) {
        Result<std::size_t> na = ReadFull(*fa, pa.data(), kPart);
        if (!na.ok()) return Fail(na.error());
        Result<std::size_t> nb = ReadFull(*fb, pb.data(), kPart);
        if (!nb.ok()) return Fail(nb.error());
        if (*na != *nb || std::memcmp(pa.data(), pb.data(), *na) != 0) return false;
        if (*na < kPart) return true;
    }
}

using Fill = std::function<Status(platform::File &)>;
using Check = std::function<Result<bool>(const std::string &)>;

// Writes the new file `path` with `fill`, flushes it and holds it to
// `check`.
Result<Written> WriteNewFile(const std::string &path, const Fill &fill, const Check &check,
                             const WriteOptions &options) {
    Result<platform::File> file = platform::File::CreateNew(path, options.mode);
    if (!file.ok()) return Fail("cannot create: " + file.error());
    Status filled = fill(*file);
    if (!filled.ok()) return Fail(filled.error());
    Written written;
    if (options.owner_from != nullptr) {
        Status owner = file->SetOwner(*options.owner_from);
        if (!owner.ok()) written.owner_lost = owner.error();
    }
    Status mode = file->SetMode(options.mode);
    if (!mode.ok()) return Fail("cannot set its permissions: " + mode.error());
    if (options.modified) {
        Status time = file->SetModified(*options.modified);
        if (!time.ok()) return Fail("cannot set its modification time: " + time.error());
    }
    Status flushed = file->Flush();
    if (!flushed.ok()) return Fail("cannot flush: " + flushed.error());
    Status closed = file->Close();
    if (!closed.ok()) return Fail("cannot close: " + closed.error());
    Result<bool> same = check(path);
    if (!same.ok()) return Fail("cannot read back what was written: " + same.error());
    if (!*same) return Fail("it did not read back as written");
    return written;
}

// A new file in a temporary place beside `path`, renamed to it once whole.
Result<Written> WriteTemporaryThenRename(const std::string &path, const Fill &fill, const Check &check,
                                         const WriteOptions &options) {
    const std::string folder = platform::FolderOf(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = TemporaryName(path, std::to_string(attempt));
        if (platform::Exists(temp)) continue;
        Result<Written> written = WriteNewFile(temp, fill, check, options);
        if (written.ok()) {
            Status renamed = platform::Rename(temp, path, options.replace);
            if (!renamed.ok()) written = Fail("cannot put the new file in its place: " + renamed.error());
        }
        if (!written.ok()) {
            Status removed = platform::Remove(temp);
            if (!removed.ok())
                return Fail(written.error() + "; the temporary file " + temp + " is left: " + removed.error());
            return written;
        }
        Status flushed = platform::FlushFolder(folder);
        if (!flushed.ok()) written->unflushed = flushed.error();
        return written;
    }
    return Fail("cannot find a free name for a temporary file beside it");
}

}  // namespace

std::string TemporaryName(const std::string &path, const std::string &tag) {
    const std::string folder = platform::FolderOf(path);
    return folder + "." + path.substr(folder.size()) + ".mvbind-" + std::to_string(platform::ProcessId()) + "-" + tag;
}

// Read a part at a time, so that no second copy of a large file is held.
Result<bool> FileHolds(const std::string &path, const std::vector<Span> &pieces) {
    platform::FileInfo info;
    Result<platform::File> file = platform::File::OpenForReading(path, info);
    if (!file.ok()) return Fail(file.error());
    std::vector<std::uint8_t> part(kPart);
    for (const Span &p : pieces) {
        for (std::size_t done = 0; done < p.size;) {
            Result<std::size_t> n = file->Read(part.data(), std::min(part.size(), p.size - done));
            if (!n.ok()) return Fail(n.error());
            if (*n == 0 || std::memcmp(part.data(), p.data + done, *n) != 0) return false;
            done += *n;
        }
    }
    Result<std::size_t> extra = file->Read(part.data(), 1);
    if (!extra.ok()) return Fail(extra.error());
    return *extra == 0;
}

Result<std::vector<std::uint8_t>> ReadFileStart(const std::string &path, std::size_t limit) {
    platform::FileInfo info;
    Result<platform::File> file = platform::File::OpenForReading(path, info);
    if (!file.ok()) return Fail(file.error());
    std::vector<std::uint8_t> bytes(limit);
    Result<std::size_t> n = ReadFull(*file, bytes.data(), limit);
    if (!n.ok()) return Fail("cannot read: " + n.error());
    bytes.resize(*n);
    return bytes;
}

Result<std::vector<std::uint8_t>> ReadWholeFile(const std::string &path, platform::FileInfo *info) {
    platform::FileInfo seen;
    Result<platform::File> file = platform::File::OpenForReading(path, seen);
    if (!file.ok()) return Fail(file.error());
    if (info != nullptr) *info = seen;
    // Refused before it is read: a PE file's offsets and sizes are 32 bits.
    if (!FitsIn32(seen.size)) return Fail("larger than 4 GiB, which no PE file can be");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(seen.size));
    for (std::size_t done = 0; done < bytes.size();) {
        Result<std::size_t> n = file->Read(bytes.data() + done, bytes.size() - done);
        if (!n.ok()) return Fail("cannot read: " + n.error());
        if (*n == 0) return Fail("cannot read: the file shrank while it was read");
        done += *n;
    }
    return bytes;
}

bool SameFile(const platform::FileInfo &a, const platform::FileInfo &b) {
    return a.kind == platform::Kind::kRegular && b.kind == platform::Kind::kRegular && a.volume == b.volume &&
           a.index == b.index;
}

Result<Written> WriteAtomically(const std::string &path, const std::vector<Span> &pieces, const WriteOptions &options) {
    const Fill fill = [&](platform::File &file) -> Status {
        for (const Span &p : pieces) {
            Status w = file.WriteAll(p.data, p.size);
            if (!w.ok()) return Fail("cannot write: " + w.error());
        }
        return Status();
    };
    return WriteTemporaryThenRename(
        path, fill, [&](const std::string &temp) { return FileHolds(temp, pieces); }, options);
}

Result<Written> CopyAtomically(const std::string &from, const std::string &path, const WriteOptions &options) {
    const Fill fill = [&](platform::File &file) -> Status {
        platform::FileInfo info;
        Result<platform::File> source = platform::File::OpenForReading(from, info);
        if (!source.ok()) return Fail("cannot read " + from + ": " + source.error());
        std::vector<std::uint8_t> part(kPart);
        for (;;) {
            Result<std::size_t> n = source->Read(part.data(), part.size());
            if (!n.ok()) return Fail("cannot read " + from + ": " + n.error());
            if (*n == 0) return Status();
            Status w = file.WriteAll(part.data(), *n);
            if (!w.ok()) return Fail("cannot write: " + w.error());
        }
    };
    return WriteTemporaryThenRename(
        path, fill, [&](const std::string &temp) { return SameContent(temp, from); }, options);
}

}  // namespace mvbind
