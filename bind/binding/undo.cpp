#include "binding/undo.h"

#include <algorithm>
#include <cstring>

#include "pe/bytes.h"

namespace mvbind {

namespace {

// "MVBIND" and two digits of version; 02 added the bound file's hash
// (morvalin-bind 1.0.0 writes it), 03 the record's own hash.
constexpr char kMagic[8] = {'M', 'V', 'B', 'I', 'N', 'D', '0', '3'};
constexpr char kMagic02[8] = {'M', 'V', 'B', 'I', 'N', 'D', '0', '2'};
constexpr std::size_t kMagicPrefix = 6;

void Put32(std::vector<std::uint8_t> &out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put64(std::vector<std::uint8_t> &out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutBytes(std::vector<std::uint8_t> &out, const std::vector<std::uint8_t> &bytes) {
    Put32(out, static_cast<std::uint32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Reads the record's fields in order, through the checked view; the first
// short read spoils it.
struct Cursor {
    ByteView view;
    std::size_t at = 0;
    bool ok = true;

    std::uint64_t Get(int bytes) {
        const std::uint8_t *p = ok ? view.At(at, static_cast<std::uint64_t>(bytes)) : nullptr;
        if (p == nullptr) {
            ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= std::uint64_t{p[i]} << (8 * i);
        at += static_cast<std::size_t>(bytes);
        return v;
    }
    std::uint32_t Get32() { return static_cast<std::uint32_t>(Get(4)); }
    std::vector<std::uint8_t> GetBytes() {
        const std::uint32_t n = Get32();
        const std::uint8_t *p = ok ? view.At(at, n) : nullptr;
        if (p == nullptr) {
            ok = false;
            return {};
        }
        at += n;
        return std::vector<std::uint8_t>(p, p + n);
    }
};

}  // namespace

bool HasUndoMagic(const std::uint8_t *data, std::size_t size) {
    return size >= sizeof kMagic && std::memcmp(data, kMagic, kMagicPrefix) == 0;
}

std::size_t HashFieldsSize(int version) { return version >= 3 ? 16 : 8; }

std::vector<std::uint8_t> EncodeUndo(const UndoRecord &r) {
    std::vector<std::uint8_t> out(kMagic, kMagic + sizeof kMagic);
    Put32(out, 0);  // the record's size, filled in below
    Put64(out, r.bound_hash);
    Put64(out, 0);  // the record's own hash, the last thing binding writes
    Put64(out, r.original_size);
    Put64(out, r.original_hash);
    Put32(out, r.selection);
    PutBytes(out, std::vector<std::uint8_t>(r.dll.begin(), r.dll.end()));
    Put32(out, r.insert_offset);
    Put32(out, r.insert_length);
    Put32(out, r.certificate_offset);
    PutBytes(out, r.certificate);
    Put32(out, static_cast<std::uint32_t>(r.patches.size()));
    for (const Patch &p : r.patches) {
        Put32(out, p.offset);
        PutBytes(out, p.original);
    }
    const auto size = static_cast<std::uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    return out;
}

Result<UndoRecord> DecodeUndo(const std::uint8_t *data, std::size_t size) {
    if (!HasUndoMagic(data, size)) return Fail("not bound by morvalin-bind");
    UndoRecord r;
    if (std::memcmp(data, kMagic02, sizeof kMagic02) == 0) {
        r.version = 2;
    } else if (std::memcmp(data, kMagic, sizeof kMagic) != 0) {
        const bool digits = data[6] >= '0' && data[6] <= '9' && data[7] >= '0' && data[7] <= '9';
        return Fail("bound by another version of morvalin-bind (its record is of version " +
                    (digits ? std::string(reinterpret_cast<const char *>(data) + 6, 2) : std::string("unknown")) +
                    "): restore it with that version");
    }
    Cursor c{ByteView(data, size), sizeof kMagic};
    const std::uint32_t record_size = c.Get32();
    if (!c.ok || record_size > size)
        return Fail("the morvalin-bind record is damaged (its size runs past its section)");
    c.view = ByteView(data, record_size);
    r.bound_hash = c.Get(8);
    // Checked before any other field is believed.
    if (r.version >= 3 && (c.Get(8) != RecordHash(data, record_size) || !c.ok))
        return Fail("the morvalin-bind record is damaged: it does not match its own hash");
    r.original_size = c.Get(8);
    r.original_hash = c.Get(8);
    r.selection = c.Get32();
    const std::vector<std::uint8_t> dll = c.GetBytes();
    r.dll.assign(dll.begin(), dll.end());
    r.insert_offset = c.Get32();
    r.insert_length = c.Get32();
    r.certificate_offset = c.Get32();
    r.certificate = c.GetBytes();
    const std::uint32_t patches = c.Get32();
    for (std::uint32_t i = 0; c.ok && i < patches; ++i) {
        Patch p;
        p.offset = c.Get32();
        p.original = c.GetBytes();
        r.patches.push_back(std::move(p));
    }
    if (!c.ok || c.at != record_size) return Fail("the morvalin-bind record is damaged");
    if ((r.selection & ~kAllNames) != 0 || r.selection == 0)
        return Fail("the morvalin-bind record is damaged (selection)");
    return r;
}

std::uint64_t FileHash(const std::vector<Span> &pieces) {
    // FNV-1a's steps over 8-byte little-endian words rather than bytes, the
    // size mixed into the offset basis, and after each word a fold of the
    // high bits into the low ones (h ^= h >> 29), which FNV-1a lacks and a
    // word at a time needs so that every bit of the word reaches the low
    // bits; the last bytes that make no whole word go in one at a time, as
    // FNV-1a takes them. Fast enough for a 100 MiB file, and any accidental
    // change shows; not a defence against a forgery, which the record does
    // not claim to be. Its value is part of every record written: it must
    // not change.
    std::size_t size = 0;
    for (const Span &p : pieces) size += p.size;
    std::uint64_t h = 0xcbf29ce484222325ull ^ size;
    std::uint64_t word = 0;
    int filled = 0;
    for (const Span &p : pieces) {
        std::size_t i = 0;
        while (i < p.size) {
            if (filled == 0 && p.size - i >= 8) {
                std::uint64_t w = 0;
                for (int k = 7; k >= 0; --k) w = w << 8 | p.data[i + static_cast<std::size_t>(k)];
                h = (h ^ w) * 0x100000001b3ull;
                h ^= h >> 29;
                i += 8;
                continue;
            }
            word |= std::uint64_t{p.data[i++]} << (8 * filled);
            if (++filled == 8) {
                h = (h ^ word) * 0x100000001b3ull;
                h ^= h >> 29;
                word = 0;
                filled = 0;
            }
        }
    }
    for (int k = 0; k < filled; ++k) h = (h ^ ((word >> (8 * k)) & 0xFF)) * 0x100000001b3ull;
    return h;
}

}  // namespace mvbind

namespace mvbind {

std::uint64_t RecordHash(const std::uint8_t *record, std::size_t size) {
    static constexpr std::uint8_t kZeros[8] = {};
    if (size < kRecordHashOffset + sizeof kZeros) return FileHash({{record, size}});
    const std::size_t after = kRecordHashOffset + sizeof kZeros;
    return FileHash({{record, kRecordHashOffset}, {kZeros, sizeof kZeros}, {record + after, size - after}});
}

std::uint64_t BoundFileHash(const std::vector<Span> &pieces, std::uint64_t record_offset, std::size_t hash_fields,
                            std::uint64_t checksum_offset) {
    // The same pieces, with the fields cut out and zeros in their place.
    static constexpr std::uint8_t kZeros[8] = {};
    const std::vector<Range> fields = Merged({{record_offset + kBoundHashOffset, hash_fields}, {checksum_offset, 4}});
    std::vector<Span> hashed;
    std::uint64_t at = 0;
    std::size_t next = 0;
    for (const Span &p : pieces) {
        std::uint64_t from = 0;
        while (from < p.size) {
            while (next < fields.size() && fields[next].end() <= at + from) ++next;
            if (next < fields.size() && fields[next].offset <= at + from) {
                const std::uint64_t n = std::min<std::uint64_t>(fields[next].end() - (at + from), p.size - from);
                for (std::uint64_t k = 0; k < n; k += sizeof kZeros)
                    hashed.push_back({kZeros, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof kZeros, n - k))});
                from += n;
                continue;
            }
            std::uint64_t n = p.size - from;
            if (next < fields.size()) n = std::min(n, fields[next].offset - (at + from));
            hashed.push_back({p.data + from, static_cast<std::size_t>(n)});
            from += n;
        }
        at += p.size;
    }
    return FileHash(hashed);
}

}  // namespace mvbind
