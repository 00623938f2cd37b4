#include "plan.h"

#include <algorithm>

#include "file_kinds.h"

namespace mvbind {

namespace {

std::uint64_t AlignUp(std::uint64_t v, std::uint32_t alignment) {
    return (v + alignment - 1) & ~std::uint64_t{alignment - 1};
}

}  // namespace

bool Selected(const ImportDescriptor &d, const ImportEntry &e, Selection selection) {
    if (e.by_ordinal) return false;
    const int index = SharedNameIndex(e.name);
    return index >= 0 && (selection >> index & 1) != 0 &&
           SystemDllExports(d.dll, kSharedNames[static_cast<std::size_t>(index)]);
}

Result<Plan> MakePlan(const PeImage &img, const ImportTables &imports, const BindOptions &options) {
    Plan plan;
    if (IsDotNet(img)) return plan;  // skipped: nothing moves
    for (const ImportDescriptor &d : imports.descriptors) {
        DescriptorPlan dp;
        dp.unbind = d.time_date_stamp != 0;
        for (std::size_t i = 0; i < d.entries.size(); ++i) {
            const bool rebound = Selected(d, d.entries[i], options.selection);
            if (rebound) {
                dp.affected = true;
                plan.moved |= Selection{1} << SharedNameIndex(d.entries[i].name);
                ++plan.slots;
            }
            if (dp.runs.empty() || dp.runs.back().rebound != rebound) dp.runs.push_back({i, 0, rebound});
            ++dp.runs.back().count;
        }
        plan.descriptors.push_back(std::move(dp));
    }
    if (plan.moved == 0) return plan;

    for (std::size_t i = 0; i < imports.descriptors.size(); ++i) {
        const ImportDescriptor &d = imports.descriptors[i];
        if (d.names_lost)
            return Fail("import descriptor " + std::to_string(i + 1) + " (" + d.dll +
                        ") is bound and has no lookup table, so its names cannot be read back");
        if (plan.descriptors[i].affected)
            for (const Run &r : plan.descriptors[i].runs) plan.new_descriptors += r.rebound ? 1 : 0;
    }

    if (img.directory_count <= kBoundImportDirectory && imports.bound_directory)
        return Fail("internal: bound directory beyond the directory count");
    if (std::optional<std::string> installer = SelfCheckingInstaller(img)) return Fail(*installer);

    // The certificate table: the only directory that holds a file offset.
    if (img.directory_count > kCertificateDirectory && img.directories[kCertificateDirectory].size != 0) {
        const DataDirectory cert = img.directories[kCertificateDirectory];
        if (!options.strip_signature)
            return Fail(
                "signed file (it has an Authenticode certificate table): binding would break the "
                "signature; --strip-signature removes it");
        if (cert.rva < img.end_of_sections || std::uint64_t{cert.rva} + cert.size > img.size)
            return Fail("the certificate table (offset " + Hex(cert.rva) + ", " + std::to_string(cert.size) +
                        " bytes) does not lie after the sections' data inside the file");
        plan.certificate_offset = cert.rva;
        plan.certificate_size = cert.size;
        if ((img.dll_characteristics & kForceIntegrity) != 0) {
            if (!options.clear_force_integrity)
                return Fail(
                    "it demands a signature (FORCE_INTEGRITY in its DllCharacteristics), so once --strip-signature "
                    "removes its signature it will not load on Windows; --clear-force-integrity clears the flag as "
                    "well");
            plan.clear_force_integrity = true;
        }
    }

    // Room for one more section header, before the first section's data and
    // its first mapped page.
    plan.header_end =
        img.section_table_offset + layout::kSectionHeaderSize * static_cast<std::uint32_t>(img.sections.size());
    if (img.sections.size() >= 0xFFFF) return Fail("the file has the most sections a PE file can have");
    const std::uint64_t new_end = std::uint64_t{plan.header_end} + layout::kSectionHeaderSize;
    std::uint64_t first_data = img.size;
    std::uint64_t first_page = 0xFFFFFFFFu;
    for (const Section &s : img.sections) {
        if (s.raw_size != 0) first_data = std::min<std::uint64_t>(first_data, s.raw_pointer);
        first_page = std::min<std::uint64_t>(first_page, s.virtual_address);
    }
    const DataDirectory bound = imports.bound_directory ? img.directories[kBoundImportDirectory] : DataDirectory{};
    for (std::uint64_t at = plan.header_end; at < new_end; ++at) {
        const bool in_bound = at >= bound.rva && at < std::uint64_t{bound.rva} + bound.size;
        if (at < img.size && img.data[at] != 0 && !in_bound)
            return Fail("no room for another section header: the bytes after the section table (at " +
                        Hex(plan.header_end) + ") are in use");
    }
    plan.size_of_headers = img.size_of_headers;
    if (new_end > img.size_of_headers) {
        const std::uint64_t grown = AlignUp(new_end, img.file_alignment);
        if (grown > first_data || grown > first_page)
            return Fail("no room for another section header: the headers end at " + Hex(img.size_of_headers) +
                        " and the first section's data begins at " + Hex(first_data) +
                        ", so they cannot grow without moving sections");
        plan.size_of_headers = static_cast<std::uint32_t>(grown);
    }
    plan.insert_offset = std::max<std::uint64_t>(img.end_of_sections, plan.size_of_headers);
    if (plan.insert_offset > img.size) return Fail("the file ends inside its headers");
    if (plan.certificate_size != 0 && plan.certificate_offset < plan.insert_offset)
        return Fail("the certificate table lies inside the headers");
    return plan;
}

}  // namespace mvbind
