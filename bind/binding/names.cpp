#include "binding/names.h"

namespace mvbind {

namespace {

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

int SharedNameIndex(std::string_view name) {
    for (std::size_t i = 0; i < kSharedNames.size(); ++i)
        if (kSharedNames[i].name == name) return static_cast<int>(i);
    return -1;
}

bool SystemDllExports(std::string_view dll, const SharedName &shared) {
    if (shared.from == SystemDll::kUser32) return EqualsIgnoreCase(dll, "user32.dll");
    return EqualsIgnoreCase(dll, "kernel32.dll") || EqualsIgnoreCase(dll, "kernelbase.dll") ||
           (StartsWithIgnoreCase(dll, "api-ms-win-core-") && dll.size() > 20 &&
            EqualsIgnoreCase(dll.substr(dll.size() - 4), ".dll"));
}

}  // namespace mvbind
