// The completions for bash, zsh and fish, made from the list of options
// (options.h) and from the names that the tool binds (binding/names.h),
// which `morvalin-bind --generate complete-SHELL` prints and the build
// installs where each shell looks: after --only and --except the names, a
// comma-separated list of them; after the options that take a path, files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mvbind::cli {

// What --generate KIND prints, or nothing for a KIND it does not know.
std::optional<std::string> Generate(std::string_view kind);

// The KINDs, for the help and the completions: "complete-bash ...".
inline constexpr std::string_view kGenerateKinds[] = {"complete-bash", "complete-zsh", "complete-fish"};

}  // namespace mvbind::cli
