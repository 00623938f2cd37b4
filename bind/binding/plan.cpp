#include "binding/plan.h"

#include <algorithm>

#include "pe/file_kinds.h"

namespace mvbind {

bool Selected(const ImportDescriptor &d, const ImportEntry &e, Selection selection) {
    if (e.by_ordinal) return false;
    const int index = SharedNameIndex(e.name);
    return index >= 0 && (selection >> index & 1) != 0 &&
           SystemDllExports(d.dll, kSharedNames[static_cast<std::size_t>(index)]);
}

std::optional<std::string> MorvalinDll(const PeImage &img) {
    const std::optional<std::string> name = ExportedName(img);
    if (!name) return std::nullopt;
    if (EqualsIgnoreCase(*name, kBridgeDll))
        return std::string("it is ") + kBridgeDll +
               ", the bridge (its export directory says so): it reaches the system through its own imports, which "
               "bound would lead back to it";
    if (EqualsIgnoreCase(*name, kLibraryDll))
        return std::string("it is ") + kLibraryDll + " (its export directory says so), the library itself";
    return std::nullopt;
}

Result<Plan> MakePlan(const PeImage &img, const ImportTables &imports, const BindOptions &options) {
    Plan plan;
    if (IsDotNet(img)) return plan;  // skipped: nothing moves
    if (std::optional<std::string> own = MorvalinDll(img)) return Fail(*own);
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
        const std::string label = "import descriptor " + std::to_string(i + 1) + " (" + d.dll + ")";
        if (d.names_lost) return Fail(label + " is bound and has no lookup table, so its names cannot be read back");
        if (plan.descriptors[i].affected)
            for (const Run &r : plan.descriptors[i].runs) plan.new_descriptors += r.rebound ? 1 : 0;
        // A bound slot is reset to its name on disk, which a slot that the
        // loader fills with zeros past the file data does not allow.
        if (plan.descriptors[i].unbind)
            for (std::size_t k = 0; k < d.entries.size(); ++k)
                if (!d.entries[k].slot_offset) {
                    const Section *s = img.SectionAt(d.entries[k].slot_rva);
                    return Fail(label + " is bound and its IAT slot " + std::to_string(k + 1) + " (RVA " +
                                Hex(d.entries[k].slot_rva) + ") lies in the zero-filled part of " +
                                (s != nullptr ? s->Label() : std::string("its section")) +
                                ": its address cannot be reset on disk");
                }
    }

    if (std::optional<std::string> installer = SelfCheckingInstaller(img)) return Fail(*installer);

    // The certificate table: the only directory that holds a file offset.
    const DirectoryEntry cert = img.Directory(pe::kCertificateDirectory);
    if (cert.size != 0) {
        if (!options.strip_signature)
            return Fail(
                "signed file (it has an Authenticode certificate table): binding would break the "
                "signature; --strip-signature removes it");
        if (cert.rva < img.end_of_sections || std::uint64_t{cert.rva} + cert.size > img.file.size())
            return Fail("the certificate table (offset " + Hex(cert.rva) + ", " + std::to_string(cert.size) +
                        " bytes) does not lie after the sections' data inside the file");
        plan.certificate_offset = cert.rva;
        plan.certificate_size = cert.size;
        if ((img.optional.dll_characteristics & pe::kDllForceIntegrity) != 0) {
            if (!options.clear_force_integrity)
                return Fail(
                    "it demands a signature (FORCE_INTEGRITY in its DllCharacteristics), so once --strip-signature "
                    "removes its signature it will not load on Windows; --clear-force-integrity clears the flag as "
                    "well");
            plan.clear_force_integrity = true;
        }
    }

    Result<HeaderRoom> room = FindHeaderRoom(img, imports);
    if (!room.ok()) return Fail(room.error());
    plan.room = *room;
    plan.insert_offset = std::max<std::uint64_t>(img.end_of_sections, plan.room.size_of_headers);
    if (plan.insert_offset > img.file.size()) return Fail("the file ends inside its headers");
    if (plan.certificate_size != 0 && plan.certificate_offset < plan.insert_offset)
        return Fail("the certificate table lies inside the headers");
    return plan;
}

}  // namespace mvbind
