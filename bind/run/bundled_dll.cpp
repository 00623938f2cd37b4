#include "run/bundled_dll.h"

#include <vector>

#include "platform/platform.h"

namespace mvbind {

namespace {

constexpr char kDllName[] = "morvalin.dll";

// The places to look, in order, for the tool at the full path `tool`.
std::vector<std::string> BundledDllPlaces(const std::string &tool) {
    std::vector<std::string> places;
    const std::string folder = platform::FolderOf(tool);
    if (folder.empty()) return places;
    places.push_back(folder + kDllName);
    // The prefix is the folder above the tool's own: /usr for /usr/bin/.
    // A tool at the root of a file system (or of a drive) has none.
    const std::string prefix = platform::FolderOf(folder.substr(0, folder.size() - 1));
    if (!prefix.empty() && prefix.back() != ':') places.push_back(prefix + "share/morvalin/" + kDllName);
    return places;
}

}  // namespace

Result<std::string> FindBundledDll() {
    const std::string tool = platform::ToolPath();
    if (tool.empty()) return Fail("cannot tell where the tool is; give --dll-from PATH");
    std::string looked;
    for (const std::string &place : BundledDllPlaces(tool)) {
        if (platform::Exists(place)) return place;
        looked += (looked.empty() ? "" : " or ") + place;
    }
    return Fail(std::string("no ") + kDllName + " at " + looked + "; give --dll-from PATH");
}

}  // namespace mvbind
