#include "binding/product.h"

#include "binding/bind.h"
#include "binding/restore.h"

namespace mvbind {

Result<Product> MakeProduct(const std::vector<std::uint8_t> &input, const BindOptions &options, bool restore) {
    Product product;
    if (restore) {
        Result<Restored> original = Restore(input, options.keep_changes);
        if (!original.ok()) return Fail(original.error());
        product.restored = std::move(original->file);
        product.changes_kept = original->changes_kept;
        return product;
    }
    BindOptions bind = options;
    // A file that the tool bound has no signature left to keep: binding it
    // again removes its original's once more.
    Result<bool> bound_before = IsBoundByTool(input);
    if (bound_before.ok() && *bound_before) bind.strip_signature = true;
    Result<BindOutput> bound = Bind(input, bind);
    if (!bound.ok()) return Fail(bound.error());
    product.changed = bound->facts.changed;
    product.bound = std::move(*bound);
    return product;
}

}  // namespace mvbind
