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
Result<bool> SameContent(const Place &a, const Place &b) {
    platform::FileInfo info;
    Result<platform::File> fa = a.folder->OpenForReading(a.name, info);
    if (!fa.ok()) return Fail(fa.error());
    Result<platform::File> fb = b.folder->OpenForReading(b.name, info);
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

// All of an open file, whose size `info` gives.
Result<std::vector<std::uint8_t>> ReadAll(platform::File &file, const platform::FileInfo &info) {
    // Refused before it is read: a PE file's offsets and sizes are 32 bits.
    if (!FitsIn32(info.size)) return Fail("larger than 4 GiB, which no PE file can be");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.size));
    for (std::size_t done = 0; done < bytes.size();) {
        Result<std::size_t> n = file.Read(bytes.data() + done, bytes.size() - done);
        if (!n.ok()) return Fail("cannot read: " + n.error());
        if (*n == 0) return Fail("cannot read: the file shrank while it was read");
        done += *n;
    }
    return bytes;
}

using Fill = std::function<Status(platform::File &)>;
using Check = std::function<Result<bool>(const Place &)>;

// Writes the new file `place` with `fill`, flushes it and holds it to
// `check`.
Result<Written> WriteNewFile(const Place &place, const Fill &fill, const Check &check, const WriteOptions &options) {
    Result<platform::File> file = place.folder->CreateNew(place.name, options.mode);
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
    Result<bool> same = check(place);
    if (!same.ok()) return Fail("cannot read back what was written: " + same.error());
    if (!*same) return Fail("it did not read back as written");
    return written;
}

// Whether the file at `place` is still `then`; the reason when it is not.
Status StillThere(const Place &place, const platform::FileInfo &then) {
    Result<platform::FileInfo> now = place.folder->Inspect(place.name);
    if (!now.ok()) return Fail("cannot look at it again: " + now.error());
    if (Unchanged(then, *now)) return Status();
    const std::string detail = now->kind == platform::Kind::kMissing ? " (it is gone)"
                               : !SameFile(then, *now)               ? " (another file has taken its name)"
                                                                     : "";
    return Fail("the file changed while the run was working on it" + detail);
}

// A new file in a temporary place beside `place`, renamed to it once whole.
Result<Written> WriteTemporaryThenRename(const Place &place, const Fill &fill, const Check &check,
                                         const WriteOptions &options) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const Place temp = place.Beside(TemporaryName(place.name, std::to_string(attempt)));
        if (temp.folder->Exists(temp.name)) continue;
        Result<Written> written = WriteNewFile(temp, fill, check, options);
        if (written.ok() && options.unchanged != nullptr) {
            Status still = StillThere(place, *options.unchanged);
            if (!still.ok()) written = Fail(still.error());
        }
        if (written.ok()) {
            Status renamed = place.folder->Rename(temp.name, place.name, options.replace);
            if (!renamed.ok()) written = Fail("cannot put the new file in its place: " + renamed.error());
        }
        if (!written.ok()) {
            Status removed = temp.folder->Remove(temp.name);
            if (!removed.ok())
                return Fail(written.error() + "; the temporary file " + temp.path() + " is left: " + removed.error());
            return written;
        }
        Status flushed = place.folder->Flush();
        if (!flushed.ok()) written->unflushed = flushed.error();
        return written;
    }
    return Fail("cannot find a free name for a temporary file beside it");
}

}  // namespace

Result<Place> PlaceOf(const std::string &path) {
    const std::string folder = platform::FolderOf(path);
    const std::string name = path.substr(folder.size());
    if (name.empty() || name == "." || name == "..") return Fail("not a file name");
    Result<platform::FolderHandle> opened = platform::Folder::Open(folder);
    if (!opened.ok()) return Fail("cannot open its folder: " + opened.error());
    return Place{std::move(*opened), name};
}

std::string TemporaryName(const std::string &name, const std::string &tag) {
    return "." + name + ".mvbind-" + std::to_string(platform::ProcessId()) + "-" + tag;
}

std::optional<WorkingName> ParseWorkingName(const std::string &name) {
    static constexpr char kMark[] = ".mvbind-";
    const std::size_t mark = name.rfind(kMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) return std::nullopt;
    const std::size_t digits = mark + sizeof kMark - 1, dash = name.find('-', digits);
    if (dash == std::string::npos || dash == digits || dash - digits > 19) return std::nullopt;
    WorkingName w;
    for (std::size_t i = digits; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
        w.process = w.process * 10 + static_cast<std::uint64_t>(name[i] - '0');
    }
    w.tag = name.substr(dash + 1);
    const bool attempt =
        !w.tag.empty() && w.tag.size() <= 3 && w.tag.find_first_not_of("0123456789") == std::string::npos;
    if (!w.undo() && !attempt) return std::nullopt;
    w.beside = name.substr(1, mark - 1);
    return w;
}

// Read a part at a time, so that no second copy of a large file is held.
Result<bool> FileHolds(const Place &place, const std::vector<Span> &pieces) {
    platform::FileInfo info;
    Result<platform::File> file = place.folder->OpenForReading(place.name, info);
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

Result<std::vector<std::uint8_t>> ReadFileStart(const Place &place, std::size_t limit) {
    platform::FileInfo info;
    Result<platform::File> file = place.folder->OpenForReading(place.name, info);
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
    return ReadAll(*file, seen);
}

Result<std::vector<std::uint8_t>> ReadWholeFile(const Place &place, platform::FileInfo *info) {
    platform::FileInfo seen;
    Result<platform::File> file = place.folder->OpenForReading(place.name, seen);
    if (!file.ok()) return Fail(file.error());
    if (info != nullptr) *info = seen;
    return ReadAll(*file, seen);
}

bool SameFile(const platform::FileInfo &a, const platform::FileInfo &b) {
    return a.kind == platform::Kind::kRegular && b.kind == platform::Kind::kRegular && a.volume == b.volume &&
           a.index == b.index;
}

bool Unchanged(const platform::FileInfo &then, const platform::FileInfo &now) {
    return SameFile(then, now) && then.size == now.size && then.modified == now.modified && then.changed == now.changed;
}

Result<Written> WriteAtomically(const Place &place, const std::vector<Span> &pieces, const WriteOptions &options) {
    const Fill fill = [&](platform::File &file) -> Status {
        for (const Span &p : pieces) {
            Status w = file.WriteAll(p.data, p.size);
            if (!w.ok()) return Fail("cannot write: " + w.error());
        }
        return Status();
    };
    return WriteTemporaryThenRename(
        place, fill, [&](const Place &temp) { return FileHolds(temp, pieces); }, options);
}

Result<Written> CopyAtomically(const Place &from, const Place &place, const WriteOptions &options) {
    const Fill fill = [&](platform::File &file) -> Status {
        platform::FileInfo info;
        Result<platform::File> source = from.folder->OpenForReading(from.name, info);
        if (!source.ok()) return Fail("cannot read " + from.path() + ": " + source.error());
        std::vector<std::uint8_t> part(kPart);
        for (;;) {
            Result<std::size_t> n = source->Read(part.data(), part.size());
            if (!n.ok()) return Fail("cannot read " + from.path() + ": " + n.error());
            if (*n == 0) return Status();
            Status w = file.WriteAll(part.data(), *n);
            if (!w.ok()) return Fail("cannot write: " + w.error());
        }
    };
    return WriteTemporaryThenRename(
        place, fill, [&](const Place &temp) { return SameContent(temp, from); }, options);
}

}  // namespace mvbind
