// The system layer on Windows: every name goes through the wide (UTF-16)
// interfaces, so that a file name means what it says whatever the ANSI code
// page, and in the \\?\ form of its whole path, so that the Win32 layer
// alters none (a trailing dot or space, NUL.exe, COM1.dll); every failure is
// told in the system's own words, from GetLastError.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "platform/platform.h"

namespace mvbind::platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::wstring Wide(const std::string &text) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const wchar_t *text, std::size_t size) {
    if (size == 0) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), narrow.data(), n, nullptr, nullptr);
    return narrow;
}

std::string SystemMessage(DWORD code) {
    wchar_t *text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string message = n == 0 ? "system error " + std::to_string(code) : Narrow(text, n);
    if (text != nullptr) LocalFree(text);
    // One line, like the rest of the tool's messages: no line break or full
    // stop at the end.
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

std::string LastError() { return SystemMessage(GetLastError()); }

bool Separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// What the Win32 layer makes of `path`: GetFullPathNameW's answer.
std::wstring FullPath(const std::wstring &path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return std::wstring();
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n);
    }
}

// The \\?\ form of `path`: absolute, its "." and ".." names taken out as the
// system takes them out, every other name as it stands. A path that the
// user gave for a device (NUL, COM1) stays the device's.
std::wstring LongPath(const std::string &path) {
    std::wstring p = Wide(path);
    for (wchar_t &c : p)
        if (c == L'/') c = L'\\';
    if (p.rfind(L"\\\\?\\", 0) == 0 || p.rfind(L"\\\\.\\", 0) == 0) return p;
    if (const std::wstring full = FullPath(p); full.rfind(L"\\\\.\\", 0) == 0) return full;
    // What the path is relative to, as the system has it: the current
    // folder, or that of a drive ("C:x"), or the root of the current drive.
    const bool unc = p.size() >= 2 && p[0] == L'\\' && p[1] == L'\\';
    const bool drive = p.size() >= 2 && p[1] == L':';
    if (!unc && !(drive && p.size() >= 3 && p[2] == L'\\')) {
        const std::wstring anchor = drive ? p.substr(0, 2) : p.empty() || p[0] != L'\\' ? L"." : L"\\";
        const std::wstring base = FullPath(anchor);
        if (base.size() < 2) return p;  // for CreateFileW to fail on with its own reason
        p = base + L"\\" + p.substr(drive ? 2 : p.empty() || p[0] != L'\\' ? 0 : 1);
    }
    // The root that ".." never leaves: "C:" or "\\server\share".
    std::size_t at = 2;
    std::wstring out;
    if (p[1] == L':') {
        out = L"\\\\?\\" + p.substr(0, 2);
    } else {
        std::size_t share = p.find(L'\\', 2);
        share = share == std::wstring::npos ? p.size() : p.find(L'\\', share + 1);
        if (share == std::wstring::npos) share = p.size();
        out = L"\\\\?\\UNC" + p.substr(1, share - 1);
        at = share;
    }
    std::vector<std::wstring> names;
    while (at < p.size()) {
        while (at < p.size() && Separator(p[at])) ++at;
        const std::size_t end = std::min(p.find(L'\\', at), p.size());
        const std::wstring name = p.substr(at, end - at);
        at = end;
        if (name.empty() || name == L".") continue;
        if (name == L"..") {
            if (!names.empty()) names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    for (const std::wstring &name : names) out += L"\\" + name;
    if (names.empty()) out += L"\\";
    return out;
}

std::int64_t Ticks(const FILETIME &t) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime);
}

FILETIME FileTime(std::int64_t ticks) {
    FILETIME t{};
    t.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks));
    t.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    return t;
}

bool NotThere(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// What an open handle is. Devices and pipes have no file information.
FileInfo Describe(HANDLE h) {
    FileInfo info;
    info.kind = Kind::kOther;
    const DWORD type = GetFileType(h);
    if (type == FILE_TYPE_CHAR) {
        info.what = "a character device";
        return info;
    }
    if (type == FILE_TYPE_PIPE) {
        info.what = "a pipe";
        return info;
    }
    BY_HANDLE_FILE_INFORMATION fi{};
    if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &fi)) {
        info.what = "a device";
        return info;
    }
    info.volume = fi.dwVolumeSerialNumber;
    info.index = static_cast<std::uint64_t>(fi.nFileIndexHigh) << 32 | fi.nFileIndexLow;
    info.modified = Ticks(fi.ftLastWriteTime);
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) info.changed = basic.ChangeTime.QuadPart;
    if (fi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        info.what = "a symbolic link or another reparse point";
        return info;
    }
    if (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        info.what = "a folder";
        info.folder = true;
        return info;
    }
    info.kind = Kind::kRegular;
    info.links = fi.nNumberOfLinks;
    info.size = static_cast<std::uint64_t>(fi.nFileSizeHigh) << 32 | fi.nFileSizeLow;
    info.mode = (fi.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
    return info;
}

// What the file or folder at `path` (a \\?\ path) is; with
// FILE_FLAG_OPEN_REPARSE_POINT in `flags`, a link itself.
Result<FileInfo> InspectLong(const std::wstring &path, DWORD flags) {
    const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (NotThere(error)) return FileInfo{};
        return Fail(SystemMessage(error));
    }
    const FileInfo info = Describe(h);
    CloseHandle(h);
    return info;
}

}  // namespace

Result<FileInfo> Inspect(const std::string &path) {
    // Attributes only: this neither waits on a pipe nor meets another
    // process's sharing mode.
    return InspectLong(LongPath(path), 0);
}

bool Exists(const std::string &path) {
    return GetFileAttributesW(LongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES || !NotThere(GetLastError());
}

Result<std::string> FollowLinks(const std::string &path) {
    const DWORD attributes = GetFileAttributesW(LongPath(path).c_str());
    // Replacing a reparse point would replace the link, not what it names.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return Fail("a symbolic link or another reparse point: name the file that it stands for");
    return path;
}

File::File(File &&other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File &File::operator=(File &&other) noexcept {
    if (this != &other) {
        if (handle_ != -1) CloseHandle(Handle(handle_));
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

File::~File() {
    if (handle_ != -1) CloseHandle(Handle(handle_));
}

namespace {

// A regular file at the \\?\ path `path`, for reading. Its attributes are
// looked at first, which neither waits on a pipe nor meets another process's
// sharing mode; with FILE_FLAG_OPEN_REPARSE_POINT in `flags` a link is
// refused rather than followed.
Result<std::intptr_t> OpenLongForReading(const std::wstring &path, DWORD flags, FileInfo &info) {
    Result<FileInfo> seen = InspectLong(path, flags);
    if (!seen.ok()) return Fail("cannot open: " + seen.error());
    if (seen->kind == Kind::kMissing) return Fail("cannot open: " + SystemMessage(ERROR_FILE_NOT_FOUND));
    if (seen->kind != Kind::kRegular) return Fail("not a regular file (" + seen->what + ")");
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN | flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Fail("cannot open: " + LastError());
    info = Describe(h);
    if (info.kind != Kind::kRegular) {
        CloseHandle(h);
        return Fail("not a regular file (" + info.what + ")");
    }
    return reinterpret_cast<std::intptr_t>(h);
}

}  // namespace

Result<File> File::OpenForReading(const std::string &path, FileInfo &info) {
    Result<std::intptr_t> h = OpenLongForReading(LongPath(path), 0, info);
    if (!h.ok()) return Fail(h.error());
    return Opened(*h, info);
}

Result<File> File::Opened(std::intptr_t handle, FileInfo &info) {
    File file;
    file.handle_ = handle;
    info = Describe(Handle(handle));
    if (info.kind != Kind::kRegular) return Fail("not a regular file (" + info.what + ")");
    return file;
}

Result<FileInfo> File::Info() const { return Describe(Handle(handle_)); }

Result<std::size_t> File::Read(std::uint8_t *to, std::size_t size) {
    DWORD n = 0;
    if (!ReadFile(Handle(handle_), to, static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30)), &n, nullptr))
        return Fail(LastError());
    return static_cast<std::size_t>(n);
}

Status File::WriteAll(const std::uint8_t *from, std::size_t size) {
    while (size != 0) {
        DWORD n = 0;
        if (!WriteFile(Handle(handle_), from, static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30)), &n, nullptr))
            return Fail(LastError());
        if (n == 0) return Fail("nothing was written");
        from += n;
        size -= n;
    }
    return Status();
}

// A new file takes its owner and permissions from the folder it is made in.
Status File::SetOwner(const FileInfo & /*like*/) { return Status(); }
// The read-only attribute, the one permission bit, was given at creation.
Status File::SetMode(unsigned /*mode*/) { return Status(); }

Status File::SetModified(std::int64_t modified) {
    const FILETIME t = FileTime(modified);
    if (!SetFileTime(Handle(handle_), nullptr, nullptr, &t)) return Fail(LastError());
    return Status();
}

Status File::Flush() {
    if (!FlushFileBuffers(Handle(handle_))) return Fail(LastError());
    return Status();
}

Status File::Close() {
    const HANDLE h = Handle(handle_);
    handle_ = -1;
    if (!CloseHandle(h)) return Fail(LastError());
    return Status();
}

namespace {

// How a folder of a run is held: its names may be read and made and
// renamed, but the folder itself neither renamed nor removed while it is.
Result<HANDLE> OpenFolderLong(const std::wstring &path, DWORD flags) {
    const HANDLE h =
        CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Fail(LastError());
    return h;
}

}  // namespace

Folder::~Folder() {
    if (handle_ != -1) CloseHandle(Handle(handle_));
}

Result<FolderHandle> Folder::Open(const std::string &path) {
    const std::wstring full = LongPath(path.empty() ? "." : path);
    Result<HANDLE> h = OpenFolderLong(full, 0);
    if (!h.ok()) return Fail(h.error());
    std::shared_ptr<Folder> folder(new Folder());
    folder->handle_ = reinterpret_cast<std::intptr_t>(*h);
    folder->path_ = path;
    folder->system_path_ = Narrow(full.data(), full.size());
    folder->info_ = Describe(*h);
    if (!folder->info_.folder) return Fail("not a folder");
    return FolderHandle(std::move(folder));
}

Result<FolderHandle> Folder::OpenFolder(const std::string &name) const {
    const std::wstring full = Wide(SystemPath(name));
    Result<HANDLE> h = OpenFolderLong(full, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!h.ok()) return Fail(h.error());
    std::shared_ptr<Folder> folder(new Folder());
    folder->handle_ = reinterpret_cast<std::intptr_t>(*h);
    folder->path_ = PathOf(name);
    folder->system_path_ = SystemPath(name);
    folder->info_ = Describe(*h);
    folder->parent_ = shared_from_this();
    if (!folder->info_.folder)
        return Fail(folder->info_.what.empty() ? std::string("not a folder")
                                               : folder->info_.what + ", which the run does not follow");
    return FolderHandle(std::move(folder));
}

std::string Folder::PathOf(const std::string &name) const { return JoinPath(path_, name); }

std::string Folder::SystemPath(const std::string &name) const {
    return system_path_.back() == '\\' ? system_path_ + name : system_path_ + "\\" + name;
}

Result<FileInfo> Folder::Inspect(const std::string &name) const {
    return InspectLong(Wide(SystemPath(name)), FILE_FLAG_OPEN_REPARSE_POINT);
}

bool Folder::Exists(const std::string &name) const {
    return GetFileAttributesW(Wide(SystemPath(name)).c_str()) != INVALID_FILE_ATTRIBUTES || !NotThere(GetLastError());
}

Result<std::vector<FolderEntry>> Folder::List() const {
    WIN32_FIND_DATAW found{};
    const HANDLE h = FindFirstFileW(Wide(SystemPath("*")).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return Fail(LastError());
    std::vector<FolderEntry> entries;
    do {
        const std::string name = Narrow(found.cFileName, wcslen(found.cFileName));
        if (name == "." || name == "..") continue;
        FolderEntry e;
        e.name = name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            e.type = FolderEntry::Type::kLink;
            e.info.kind = Kind::kOther;
            e.info.what = "a symbolic link or another reparse point";
            entries.push_back(std::move(e));
            continue;
        }
        // The identity of a file or folder comes only from itself.
        Result<FileInfo> info = Inspect(name);
        if (!info.ok()) {
            e.problem = "cannot look at it: " + info.error();
        } else if (info->kind == Kind::kMissing) {
            e.problem = "it is listed, but cannot be found by its name";
        } else {
            e.info = *info;
            e.type = info->kind == Kind::kRegular ? FolderEntry::Type::kFile
                     : info->folder               ? FolderEntry::Type::kFolder
                                                  : FolderEntry::Type::kOther;
        }
        entries.push_back(std::move(e));
    } while (FindNextFileW(h, &found));
    const DWORD error = GetLastError();
    FindClose(h);
    if (error != ERROR_NO_MORE_FILES) return Fail(SystemMessage(error));
    return entries;
}

Result<File> Folder::OpenForReading(const std::string &name, FileInfo &info) const {
    Result<std::intptr_t> h = OpenLongForReading(Wide(SystemPath(name)), FILE_FLAG_OPEN_REPARSE_POINT, info);
    if (!h.ok()) {
        const std::string why = h.error();
        if (why.find("reparse point") != std::string::npos)
            return Fail("cannot open: a symbolic link or another reparse point, which the run does not follow");
        return Fail(why);
    }
    return File::Opened(*h, info);
}

Result<File> Folder::CreateNew(const std::string &name, unsigned mode) const {
    const DWORD attributes = (mode & 0222) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    const HANDLE h = CreateFileW(Wide(SystemPath(name)).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_NEW, attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Fail(LastError());
    File file;
    file.handle_ = reinterpret_cast<std::intptr_t>(h);
    return file;
}

Status Folder::Rename(const std::string &from, const std::string &to, bool replace) const {
    // Write-through: the move is on the disk when the call returns.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(Wide(SystemPath(from)).c_str(), Wide(SystemPath(to)).c_str(), flags)) return Fail(LastError());
    return Status();
}

// MoveFileExW's write-through has done it.
Status Folder::Flush() const { return Status(); }

Status Folder::Remove(const std::string &name) const {
    const std::wstring wide = Wide(SystemPath(name));
    // A read-only file cannot be deleted until the attribute is cleared.
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(wide.c_str()) && !NotThere(GetLastError())) return Fail(LastError());
    return Status();
}

Status Folder::MakeFolder(const std::string &name) const {
    if (!CreateDirectoryW(Wide(SystemPath(name)).c_str(), nullptr)) return Fail(LastError());
    return Status();
}

Status Folder::RemoveFolder(const std::string &name) const {
    if (!RemoveDirectoryW(Wide(SystemPath(name)).c_str()) && !NotThere(GetLastError())) return Fail(LastError());
    return Status();
}

// A folder's read-only attribute means something else on Windows (a folder
// with a customised view), so only the time is given.
Status Folder::SetFolderAttributes(const std::string &name, unsigned /*mode*/,
                                   std::optional<std::int64_t> modified) const {
    if (!modified) return Status();
    const HANDLE h = CreateFileW(Wide(SystemPath(name)).c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Fail(LastError());
    const FILETIME t = FileTime(*modified);
    const bool ok = SetFileTime(h, nullptr, nullptr, &t) != 0;
    const std::string why = ok ? std::string() : LastError();
    CloseHandle(h);
    if (!ok) return Fail(why);
    return Status();
}

Result<std::string> Folder::ReadLink(const std::string & /*name*/) const {
    return Fail("a reparse point, which the Windows build does not copy");
}

Status Folder::MakeLink(const std::string & /*text*/, const std::string & /*name*/) const {
    return Fail("a reparse point, which the Windows build does not copy");
}

// As the file system compares names: upper case, as the invariant locale
// maps it, code unit for code unit.
std::string FoldedName(const std::string &name) {
    std::wstring wide = Wide(name);
    if (!wide.empty())
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()), wide.data(),
                     static_cast<int>(wide.size()));
    return Narrow(wide.data(), wide.size());
}

Process ProcessState(std::uint64_t id) {
    if (id > 0xFFFFFFFFu) return Process::kGone;
    const HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (h == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER ? Process::kGone : Process::kTool;
    DWORD code = 0;
    Process state = Process::kTool;
    if (GetExitCodeProcess(h, &code) && code != STILL_ACTIVE) state = Process::kGone;
    std::wstring image(MAX_PATH, L'\0');
    DWORD size = static_cast<DWORD>(image.size());
    if (state != Process::kGone && QueryFullProcessImageNameW(h, 0, image.data(), &size)) {
        image.resize(size);
        const std::wstring name = image.substr(image.find_last_of(L"\\/") + 1);
        state = name.size() >= 13 && CompareStringOrdinal(name.data(), 13, L"morvalin-bind", 13, TRUE) == CSTR_EQUAL
                    ? Process::kTool
                    : Process::kOther;
    }
    CloseHandle(h);
    return state;
}

std::string FolderOf(const std::string &path) {
    const std::size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string JoinPath(const std::string &folder, const std::string &name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return last == '\\' || last == '/' || last == ':' ? folder + name : folder + kSeparator + name;
}

std::string ToolPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::string();
        if (n < path.size()) return Narrow(path.data(), n);
        if (path.size() > 32768) return std::string();
        path.resize(path.size() * 2);
    }
}

std::uint64_t ProcessId() { return GetCurrentProcessId(); }

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

// The heap takes blocks of more than half a megabyte straight from the
// system and gives them back when they are freed.
void ReturnLargeBuffers() {}

// Windows has no signal for a file-size limit: a write past a quota fails.
void PrepareProcess() {}

std::vector<std::string> Arguments(int argc, wchar_t **argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(Narrow(argv[i], wcslen(argv[i])));
    return args;
}

void Print(const std::string &text, bool to_error) {
    std::fflush(to_error ? stderr : stdout);
    const HANDLE h = GetStdHandle(to_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    DWORD n = 0;
    if (GetConsoleMode(h, &mode)) {
        // A console shows characters, whatever its code page.
        const std::wstring wide = Wide(text);
        WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &n, nullptr);
        return;
    }
    // A file or a pipe gets UTF-8, with the line ends of Windows text.
    std::string lines;
    for (const char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    WriteFile(h, lines.data(), static_cast<DWORD>(lines.size()), &n, nullptr);
}

bool ConsoleOfItsOwn() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

std::string ReadLine() {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    std::string line;
    if (GetConsoleMode(in, &mode)) {
        // Characters, whatever the console's code page, up to the Enter key.
        std::wstring wide;
        wchar_t part[128];
        DWORD n = 0;
        while (wide.find(L'\r') == std::wstring::npos && wide.find(L'\n') == std::wstring::npos &&
               ReadConsoleW(in, part, 128, &n, nullptr) && n != 0)
            wide.append(part, n);
        line = Narrow(wide.data(), wide.size());
    } else {
        char c = 0;
        DWORD n = 0;
        while (ReadFile(in, &c, 1, &n, nullptr) && n == 1 && c != '\n') line += c;
    }
    line.erase(std::min(line.find_first_of("\r\n"), line.size()));
    return line;
}

void WaitForKey() {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(in, &mode)) {
        ReadLine();
        return;
    }
    // One key, not a line, and not a modifier alone.
    SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
    INPUT_RECORD record{};
    DWORD n = 0;
    while (ReadConsoleInputW(in, &record, 1, &n) && n == 1) {
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        const WORD key = record.Event.KeyEvent.wVirtualKeyCode;
        if (key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU) break;
    }
    SetConsoleMode(in, mode);
}

bool ErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void ShowStatus(const std::string &text) {
    const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    const std::size_t width =
        GetConsoleScreenBufferInfo(h, &screen) && screen.dwSize.X > 1 ? static_cast<std::size_t>(screen.dwSize.X) : 80;
    // The console has no code to clear the rest of a line everywhere, so the
    // line is filled with spaces, one column short of the width so that it
    // never wraps.
    std::wstring line = Wide(text);
    line.resize(width - 1, L' ');
    line = L"\r" + line + L"\r";
    if (!text.empty()) line.pop_back();
    DWORD n = 0;
    WriteConsoleW(h, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
}

}  // namespace mvbind::platform
