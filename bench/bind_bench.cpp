// morvalin-bind on large files: time and peak memory of --check, of binding,
// of --restore and of binding a file bound before, each a child process
// measured by wait4, on each PROGRAM grown by an overlay of several sizes.
// No figure is checked.
//   bind_bench TOOL PROGRAM... [--quick] [--rounds N]
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Measure {
    double seconds = 0;
    long peak_kib = 0;
    int status = 0;
};

Measure RunChild(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);  // or the child would print it once more
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Measure m;
    struct rusage usage {};
    wait4(pid, &m.status, 0, &usage);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peak_kib = usage.ru_maxrss;
    return m;
}

std::vector<char> ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string &path, const std::vector<char> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The program with `overlay` bytes after it, a pattern that no run of zeros
// or repeats makes cheap.
std::vector<char> Grow(const std::vector<char> &program, std::size_t overlay) {
    std::vector<char> file = program;
    file.reserve(program.size() + overlay);
    std::uint32_t x = 2463534242u;
    for (std::size_t i = 0; i < overlay; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        file.push_back(static_cast<char>(x));
    }
    return file;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bind_bench TOOL PROGRAM... [--quick] [--rounds N]\n");
        return 2;
    }
    const std::string tool = argv[1];
    std::vector<std::string> programs;
    bool quick = false;
    int rounds = 3;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick")
            quick = true;
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else
            programs.push_back(a);
    }
    if (quick) rounds = 1;
    const std::vector<std::size_t> sizes =
        quick ? std::vector<std::size_t>{1u << 20} : std::vector<std::size_t>{1u << 20, 10u << 20, 100u << 20};
    char folder[] = "/tmp/bind_bench.XXXXXX";
    if (mkdtemp(folder) == nullptr) return 2;
    const std::string dir = folder;
    const std::string in = dir + "/in.exe", out = dir + "/out.exe", back = dir + "/back.exe";

    std::printf("%-50s %10s %12s %14s %10s\n", "workload", "file MiB", "seconds", "peak MiB", "peak/file");
    int failures = 0;
    for (const std::string &path : programs) {
        const std::vector<char> program = ReadAll(path);
        const std::string shown = path.substr(path.find_last_of('/') + 1);
        for (const std::size_t size : sizes) {
            WriteAll(in, Grow(program, size));
            const double mib = static_cast<double>(program.size() + size) / (1 << 20);
            // The same file bound before: binding again starts from its original.
            RunChild({tool, in, "-o", back});
            struct Case {
                const char *name;
                std::vector<std::string> args;
            };
            const std::vector<Case> cases = {
                {"check, overlay", {tool, "--check", in}},
                {"bind, overlay", {tool, in, "-o", out}},
                {"restore, overlay", {tool, "--restore", back, "-o", out}},
                {"bind again (bound before)", {tool, back, "-o", out, "--only", "CharUpperA"}},
            };
            for (const Case &c : cases) {
                Measure best;
                for (int r = 0; r < rounds; ++r) {
                    std::remove(out.c_str());
                    const Measure m = RunChild(c.args);
                    if (r == 0 || m.seconds < best.seconds) best = m;
                }
                const int code = WIFEXITED(best.status) ? WEXITSTATUS(best.status) : -1;
                if (code != 0 && code != 1) ++failures;
                const double peak = static_cast<double>(best.peak_kib) / 1024;
                std::printf("%-50s %10.1f %12.3f %14.1f %10.2f%s\n", (shown + ": " + c.name).c_str(), mib, best.seconds,
                            peak, peak / mib, code == 0 || code == 1 ? "" : "  (failed)");
            }
        }
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(back.c_str());
    rmdir(dir.c_str());
    return failures == 0 ? 0 : 1;
}
