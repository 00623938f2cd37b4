// morvalin-bind's reader, plan and writer on any bytes: either a failure
// with a reason, or an output that reads back with the same imports slot for
// slot and the selected names moved to the target DLL, that gives the input
// back byte for byte, and that binding again leaves as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bind.h"
#include "imports.h"
#include "pe_image.h"
#include "restore.h"
#include "summary.h"
#include "verify.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void BindAndCheck(const std::vector<std::uint8_t> &input, const mvbind::BindOptions &options) {
    mvbind::Result<mvbind::BindOutput> out = mvbind::Bind(input, options);
    if (!out.ok()) {
        Check(!out.error().empty());
        return;
    }
    const std::vector<std::uint8_t> bytes = out->file.Flatten();
    if (!out->facts.changed) {
        Check(bytes == input || *mvbind::IsBoundByTool(input));
        return;
    }
    // What the tool checks before it writes, once more from the outside.
    mvbind::Result<mvbind::Restored> restored = mvbind::Restore(bytes);
    Check(restored.ok());
    const std::vector<std::uint8_t> original = restored->file.Flatten();
    if (!*mvbind::IsBoundByTool(input)) Check(original == input);
    Check(mvbind::VerifyRebound(original, out->file, out->changes, out->facts.moved, options.dll).ok());
    mvbind::Result<mvbind::PeImage> img = mvbind::ReadPeImage(bytes.data(), bytes.size());
    Check(img.ok());
    mvbind::Result<mvbind::ImportTables> imports = mvbind::ReadImports(*img);
    Check(imports.ok());
    const mvbind::Summary summary = *mvbind::Summarize(*img, *imports, options.dll);
    Check(summary.bound_by_tool && summary.tool_selection == out->facts.moved);
    for (std::size_t i = 0; i < summary.uses.size(); ++i)
        if (out->facts.moved >> i & 1)
            for (const mvbind::NameUse &u : summary.uses[i]) Check(u.kind != mvbind::UseKind::kSystem);
    // Binding again with the same selection changes nothing.
    mvbind::Result<mvbind::BindOutput> again = mvbind::Bind(bytes, options);
    Check(again.ok() && again->file.Equals(bytes) && !again->facts.changed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::vector<std::uint8_t> input(data, data + size);
    mvbind::Result<mvbind::PeImage> img = mvbind::ReadPeImage(input.data(), input.size());
    if (img.ok()) {
        mvbind::Result<mvbind::ImportTables> imports = mvbind::ReadImports(*img);
        if (imports.ok()) (void)mvbind::Summarize(*img, *imports, "morvalin.dll");
    }
    (void)mvbind::Restore(input);

    mvbind::BindOptions all;
    all.strip_signature = true;
    BindAndCheck(input, all);
    // A selection that the input's size picks, for the split runs and the
    // names that stay behind.
    mvbind::BindOptions some;
    some.selection = static_cast<mvbind::Selection>((size * 2654435761u) & mvbind::kAllNames);
    some.dll = "other.dll";
    if (some.selection != 0) BindAndCheck(input, some);
    return 0;
}
