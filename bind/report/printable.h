// Names and paths are bytes, whatever the file or the system says they
// mean. To show one in a report, a message or JSON, the bytes that are not
// UTF-8 and the control characters are spelled out as \xFF, so that what is
// shown is always valid UTF-8, one line, and tells the bytes apart.
#pragma once

#include <string>
#include <string_view>

namespace mvbind {

std::string Printable(std::string_view bytes);

}  // namespace mvbind
