// What the tool's reader (pe/image.h) makes of a file at the addresses it is
// given: extent_read FILE RVA+LENGTH... (in hex), one line of hex bytes for
// each, in the probe's form (probe.c), or "error: ..." where the reader
// refuses. Run under Wine beside the probe, so that the two lines of each
// address can be held side by side: the reader's and the loader's.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pe/image.h"

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: extent_read FILE RVA+LENGTH...\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    mvbind::Result<mvbind::PeImage> img = mvbind::ReadPeImage(file.data(), file.size());
    if (!img.ok()) {
        std::printf("error: %s\n", img.error().c_str());
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string range = argv[i];
        const std::size_t plus = range.find('+');
        const auto rva = static_cast<std::uint32_t>(std::strtoul(range.substr(0, plus).c_str(), nullptr, 16));
        const auto length = static_cast<std::uint32_t>(std::strtoul(range.substr(plus + 1).c_str(), nullptr, 16));
        std::string line;
        for (std::uint32_t k = 0; k < length; ++k) {
            mvbind::Result<std::uint8_t> byte = img->Read<std::uint8_t>(rva + k, "the byte at " + mvbind::Hex(rva + k));
            if (!byte.ok()) {
                line = "error: " + byte.error();
                break;
            }
            line += "0123456789abcdef"[*byte >> 4];
            line += "0123456789abcdef"[*byte & 15];
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
