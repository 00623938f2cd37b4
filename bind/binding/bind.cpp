#include "binding/bind.h"

#include "binding/restore.h"
#include "binding/verify.h"
#include "pe/image.h"
#include "pe/imports.h"

namespace mvbind {

namespace {

Result<BindOutput> BindOriginal(const std::vector<std::uint8_t> &file, const BindOptions &options) {
    Result<PeImage> read = ReadPeImage(file.data(), file.size());
    if (!read.ok()) return Fail(read.error());
    const PeImage &img = *read;
    if (img.file_header.machine != pe::kMachineI386)
        return Fail("not a 32-bit x86 program (machine " + Hex(img.file_header.machine) + ")");
    Result<ImportTables> imports = ReadImports(img);
    if (!imports.ok()) return Fail(imports.error());
    Result<Plan> plan = MakePlan(img, *imports, options);
    if (!plan.ok()) return Fail(plan.error());
    if (plan->moved == 0) {
        BindOutput out;
        out.facts.overlay = img.file.size() - img.end_of_sections;
        out.file.rest.push_back({file.data(), file.size()});
        return out;
    }
    Result<BindOutput> out = WriteBinding(file, img, *imports, *plan, options);
    if (!out.ok()) return out;
    Status verified = VerifyRebound(file, out->file, out->changes, options.mode, options.selection, options.dll);
    if (!verified.ok())
        return Fail("internal error, nothing written: the bound copy does not check out (" + verified.error() + ")");
    return out;
}

}  // namespace

Status CheckTarget(const BindOptions &options) {
    if (options.dll.empty() || options.dll.size() > 255) return Fail("the DLL name must have 1 to 255 characters");
    // The loader looks the name up as a file name; --copy-dll writes it.
    for (const char c : options.dll)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            return Fail("the DLL name must be a plain file name, without a folder");
    if (options.mode == Mode::kBridge && EqualsIgnoreCase(options.dll, kLibraryDll))
        return Fail(std::string("the DLL bound to cannot be ") + kLibraryDll +
                    " without --direct: the bridge imports the library by that name, so under it the bridge would "
                    "load itself");
    if (options.mode == Mode::kDirect && EqualsIgnoreCase(options.dll, kBridgeDll))
        return Fail(std::string("the DLL bound to cannot be ") + kBridgeDll +
                    " with --direct: that is the bridge's name");
    const Selection outside = options.selection & ~NamesOf(options.mode);
    for (std::size_t i = 0; i < kSharedNames.size(); ++i)
        if (outside >> i & 1)
            return Fail(std::string(kSharedNames[i].name) + " is not one of the seventeen names: " + kLibraryDll +
                        " does not answer it (without --direct the bridge does)");
    return Status();
}

Result<BindOutput> Bind(const std::vector<std::uint8_t> &file, const BindOptions &options) {
    Status target = CheckTarget(options);
    if (!target.ok()) return Fail(target.error());
    Result<PeImage> img = ReadPeImage(file.data(), file.size());
    if (!img.ok()) return Fail(img.error());
    Result<std::optional<ToolBinding>> binding = FindToolBinding(*img);
    if (!binding.ok()) return Fail(binding.error());
    if (!*binding) {
        Result<BindOutput> out = BindOriginal(file, options);
        if (out.ok()) out->facts.changed = !out->file.Equals(file);
        return out;
    }
    Result<Restored> restored = Restore(file, options.keep_changes);
    if (!restored.ok()) return Fail(restored.error());
    std::vector<std::uint8_t> original = restored->file.Flatten();
    Result<BindOutput> out = BindOriginal(original, options);
    if (!out.ok()) return out;
    out->file.kept.push_back(std::move(original));  // what its spans point into
    out->facts.started_from_original = true;
    out->facts.earlier_dll = (*binding)->record.dll;
    out->facts.binding_removed = out->facts.moved == 0;
    out->facts.changes_kept = restored->changes_kept;
    out->facts.changed = !out->file.Equals(file);
    return out;
}

}  // namespace mvbind
