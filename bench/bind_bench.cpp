// morvalin-bind on large files and on folders: time and peak memory of
// --check, of binding, of --restore and of binding a file bound before, each
// a child process measured by wait4, on each PROGRAM grown by an overlay of
// several sizes; then --check and -o OUTDIR of whole folders, with one
// thread and with all cores: a folder of the PROGRAMs in many sizes and
// nested folders, and with --folder DIR one of up to 700 programs found in
// DIR (the Wine prefix's system32, say). No figure is checked.
//   bind_bench TOOL PROGRAM... [--quick] [--rounds N] [--folder DIR]
#include <malloc.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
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

namespace fs = std::filesystem;

// A folder to measure, written file by file so that the benchmark itself
// holds little: a child's peak memory counts the pages it had from its
// parent before exec.
struct Folder {
    std::size_t files = 0, programs = 0;
    std::uint64_t total = 0, largest = 0;

    void Add(const fs::path &path, const std::vector<char> &bytes) {
        fs::create_directories(path.parent_path());
        WriteAll(path.string(), bytes);
        ++files;
        programs += bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z' ? 1 : 0;
        total += bytes.size();
        largest = std::max<std::uint64_t>(largest, bytes.size());
    }
};

// Up to `limit` programs found under `source`, by their content, in the
// order of their paths.
Folder CopyPrograms(const std::string &source, std::size_t limit, const std::string &tree) {
    std::vector<fs::path> paths;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(source))
        if (e.is_regular_file() && !e.is_symlink()) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    Folder folder;
    for (const fs::path &p : paths) {
        if (folder.programs == limit) break;
        const std::vector<char> bytes = ReadAll(p.string());
        if (bytes.size() >= 64 && bytes[0] == 'M' && bytes[1] == 'Z') folder.Add(tree / fs::relative(p, source), bytes);
    }
    return folder;
}

// `count` programs made of `programs` grown by overlays of several sizes,
// in folders nested one to three deep, with a data file in every tenth.
Folder Generate(const std::vector<std::string> &programs, std::size_t count, const std::string &tree) {
    const std::vector<std::size_t> overlays = {0, 0, 0, 4096, 65536, 1u << 20, 0, 300000};
    Folder folder;
    for (std::size_t k = 0; k < count; ++k) {
        std::string sub = "d" + std::to_string(k % 7);
        if (k % 3 != 0) sub += "/e" + std::to_string(k % 5);
        if (k % 11 == 0) sub += "/f" + std::to_string(k % 2);
        const fs::path at = fs::path(tree) / sub;
        folder.Add(at / ("p" + std::to_string(k) + ".dll"),
                   Grow(ReadAll(programs[k % programs.size()]), overlays[k % overlays.size()]));
        if (k % 10 == 0) folder.Add(at / ("data" + std::to_string(k) + ".txt"), std::vector<char>(1000, 'x'));
    }
    return folder;
}

// --check and -o OUTDIR of the folder at `tree`, with one thread and with
// all; false when a run fails.
bool FolderRows(const std::string &tool, const std::string &tree, const std::string &out, const std::string &shown,
                const Folder &folder, int rounds) {
    const double largest_mib = static_cast<double>(folder.largest) / (1 << 20);
    std::printf("%s: %zu files, %zu programs, %.1f MiB, the largest %.1f MiB\n", shown.c_str(), folder.files,
                folder.programs, static_cast<double>(folder.total) / (1 << 20), largest_mib);
    struct Case {
        const char *name;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"check, 1 thread", {tool, "--check", "--skip-refused", "-j", "1", tree}},
        {"check, all cores", {tool, "--check", "--skip-refused", tree}},
        {"-o OUTDIR, 1 thread", {tool, tree, "-o", out, "--skip-refused", "-j", "1"}},
        {"-o OUTDIR, all cores", {tool, tree, "-o", out, "--skip-refused"}},
    };
    bool ok = true;
    for (const Case &c : cases) {
        Measure best;
        for (int r = 0; r < rounds; ++r) {
            fs::remove_all(out);
            const Measure m = RunChild(c.args);
            if (r == 0 || m.seconds < best.seconds) best = m;
        }
        const int code = WIFEXITED(best.status) ? WEXITSTATUS(best.status) : -1;
        ok = ok && (code == 0 || code == 1);
        const double peak = static_cast<double>(best.peak_kib) / 1024;
        std::printf("%-50s %10zu %12.3f %14.1f %10.2f%s\n", ("  " + std::string(c.name)).c_str(), folder.programs,
                    best.seconds, peak, peak / largest_mib, code == 0 || code == 1 ? "" : "  (failed)");
    }
    fs::remove_all(out);
    fs::remove_all(tree);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    // Large buffers straight from the system and back, so that what the
    // benchmark freed is not counted in its children's peak memory.
    mallopt(M_MMAP_THRESHOLD, 64 << 10);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bind_bench TOOL PROGRAM... [--quick] [--rounds N] [--folder DIR]\n");
        return 2;
    }
    const std::string tool = argv[1];
    std::vector<std::string> programs;
    bool quick = false;
    int rounds = 3;
    std::string folder_source;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick")
            quick = true;
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (a == "--folder" && i + 1 < argc)
            folder_source = argv[++i];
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

    std::printf("\n%-50s %10s %12s %14s %10s\n", "folder", "programs", "seconds", "peak MiB", "peak/largest");
    const std::string tree = dir + "/tree", tree_out = dir + "/tree-out";
    if (!FolderRows(tool, tree, tree_out, "generated", Generate(programs, quick ? 40 : 700, tree), rounds)) ++failures;
    if (!folder_source.empty() &&
        !FolderRows(tool, tree, tree_out, folder_source, CopyPrograms(folder_source, 700, tree), rounds))
        ++failures;
    fs::remove_all(dir);
    return failures == 0 ? 0 : 1;
}
