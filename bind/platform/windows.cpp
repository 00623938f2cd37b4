// The system layer on Windows: every name goes through the wide (UTF-16)
// interfaces, so that a file name means what it says whatever the ANSI code
// page, and every failure is told in the system's own words, from
// GetLastError.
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

}  // namespace

Result<FileInfo> Inspect(const std::string &path) {
    // Attributes only: this neither waits on a pipe nor meets another
    // process's sharing mode.
    const HANDLE h = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (NotThere(error)) return FileInfo{};
        return Fail(SystemMessage(error));
    }
    const FileInfo info = Describe(h);
    CloseHandle(h);
    return info;
}

Result<std::vector<FolderEntry>> ListFolder(const std::string &folder) {
    const std::string prefix = folder.empty() || folder.back() == '\\' || folder.back() == '/' ? folder : folder + "\\";
    WIN32_FIND_DATAW found{};
    const HANDLE h = FindFirstFileW(Wide(prefix + "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return Fail(LastError());
    std::vector<FolderEntry> entries;
    do {
        const std::string name = Narrow(found.cFileName, wcslen(found.cFileName));
        if (name == "." || name == "..") continue;
        FolderEntry e;
        e.name = name;
        const DWORD attributes = found.dwFileAttributes;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            e.type = FolderEntry::Type::kLink;
            e.info.kind = Kind::kOther;
            e.info.what = "a symbolic link or another reparse point";
        } else {
            // The identity of a file or folder comes only from itself.
            Result<FileInfo> info = Inspect(prefix + name);
            if (!info.ok()) {
                FindClose(h);
                return Fail(name + ": " + info.error());
            }
            if (info->kind == Kind::kMissing) continue;  // gone since it was listed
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

bool Exists(const std::string &path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES || !NotThere(GetLastError());
}

Result<std::string> FollowLinks(const std::string &path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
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

Result<File> File::OpenForReading(const std::string &path, FileInfo &info) {
    Result<FileInfo> seen = Inspect(path);
    if (!seen.ok()) return Fail("cannot open: " + seen.error());
    if (seen->kind == Kind::kMissing) return Fail("cannot open: " + SystemMessage(ERROR_FILE_NOT_FOUND));
    if (seen->kind != Kind::kRegular) return Fail("not a regular file (" + seen->what + ")");
    const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Fail("cannot open: " + LastError());
    File file;
    file.handle_ = reinterpret_cast<std::intptr_t>(h);
    info = Describe(h);
    if (info.kind != Kind::kRegular) return Fail("not a regular file (" + info.what + ")");
    return file;
}

Result<File> File::CreateNew(const std::string &path, unsigned mode) {
    const DWORD attributes = (mode & 0222) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Fail(LastError());
    File file;
    file.handle_ = reinterpret_cast<std::intptr_t>(h);
    return file;
}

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

Status Rename(const std::string &from, const std::string &to, bool replace) {
    // Write-through: the move is on the disk when the call returns.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), flags)) return Fail(LastError());
    return Status();
}

// MoveFileExW's write-through has done it.
Status FlushFolder(const std::string & /*folder*/) { return Status(); }

Status Remove(const std::string &path) {
    const std::wstring wide = Wide(path);
    // A read-only file cannot be deleted until the attribute is cleared.
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(wide.c_str()) && !NotThere(GetLastError())) return Fail(LastError());
    return Status();
}

Status MakeFolder(const std::string &path) {
    if (!CreateDirectoryW(Wide(path).c_str(), nullptr)) return Fail(LastError());
    return Status();
}

Status RemoveFolder(const std::string &path) {
    if (!RemoveDirectoryW(Wide(path).c_str()) && !NotThere(GetLastError())) return Fail(LastError());
    return Status();
}

// A folder's read-only attribute means something else on Windows (a folder
// with a customised view), so only the time is given.
Status SetFolderAttributes(const std::string &path, unsigned /*mode*/, std::optional<std::int64_t> modified) {
    if (!modified) return Status();
    const HANDLE h = CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Fail(LastError());
    const FILETIME t = FileTime(*modified);
    const bool ok = SetFileTime(h, nullptr, nullptr, &t) != 0;
    const std::string why = ok ? std::string() : LastError();
    CloseHandle(h);
    if (!ok) return Fail(why);
    return Status();
}

Result<std::string> ReadLink(const std::string & /*path*/) {
    return Fail("a reparse point, which the Windows build does not copy");
}

Status MakeLink(const std::string & /*text*/, const std::string & /*path*/) {
    return Fail("a reparse point, which the Windows build does not copy");
}

std::string FolderOf(const std::string &path) {
    const std::size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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
