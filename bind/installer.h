// Installers that check their own bytes. An installer stub that verifies a
// checksum of the file it runs from cannot be bound: binding changes the
// headers, inserts a section and moves the payload, so the bound installer
// finds its checksum wrong and exits without installing. The program it
// installs is what should be bound.
#pragma once

#include <optional>
#include <string>

#include "pe_image.h"

namespace mvbind {

// Why `img` is such an installer, or nothing when it is not one.
std::optional<std::string> SelfCheckingInstaller(const PeImage &img);

}  // namespace mvbind
