#include "binding/names.h"

namespace mvbind {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char &c : out) c = Lower(c);
    return out;
}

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
