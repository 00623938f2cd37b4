#include "run/tree.h"

#include <algorithm>
#include <map>
#include <utility>

#include "report/printable.h"

namespace mvbind {

namespace {

using Type = platform::FolderEntry::Type;

bool EndsWithSeparator(const std::string &path) {
    if (path.empty()) return false;
    const char last = path.back();
#ifdef _WIN32
    return last == '\\' || last == '/' || last == ':';
#else
    return last == '/';
#endif
}

// A file or folder by its identity, where the system gives one.
using Identity = std::pair<std::uint64_t, std::uint64_t>;

bool HasIdentity(const platform::FileInfo &info) { return info.volume != 0 || info.index != 0; }

class Walker {
   public:
    explicit Walker(Tree &tree) : tree_(tree) {}

    Status Root(std::size_t root, const std::string &path) {
        Result<platform::FileInfo> info = platform::Inspect(path);
        if (!info.ok()) return Fail(Printable(path) + ": cannot open: " + info.error());
        if (info->kind == platform::Kind::kMissing) return Fail(Printable(path) + ": no such file or folder");
        if (info->kind == platform::Kind::kOther && !info->folder)
            return Fail(Printable(path) + ": not a regular file or a folder (" + info->what + ")");
        TreeEntry e;
        e.root = root;
        e.path = path;
        e.type = info->folder ? Type::kFolder : Type::kFile;
        e.info = *info;
        Status s = Add(e);
        if (!s.ok()) return s;
        tree_.folders.push_back(info->folder);
        return info->folder ? Folder(root, path) : Status();
    }

   private:
    // The entries under the folder `top`, depth first, each folder's
    // entries sorted, without recursion: a tree may be deeper than the stack.
    Status Folder(std::size_t root, const std::string &top) {
        struct Level {
            std::string path, relative;
            std::vector<platform::FolderEntry> entries;
            std::size_t next = 0;
        };
        std::vector<Level> stack;
        Status opened = Open(top, "", stack);
        if (!opened.ok()) return opened;
        while (!stack.empty()) {
            Level &level = stack.back();
            if (level.next == level.entries.size()) {
                stack.pop_back();
                continue;
            }
            platform::FolderEntry &child = level.entries[level.next++];
            TreeEntry e;
            e.root = root;
            e.relative = JoinPath(level.relative, child.name);
            e.path = JoinPath(level.path, child.name);
            e.type = child.type;
            e.info = std::move(child.info);
            Status s = Add(e);
            if (!s.ok()) return s;
            if (e.type == Type::kFolder) {
                // `level` may move as the stack grows.
                const std::string path = e.path, relative = e.relative;
                s = Open(path, relative, stack);
                if (!s.ok()) return s;
            }
        }
        return Status();
    }

    template <class Stack>
    static Status Open(const std::string &path, const std::string &relative, Stack &stack) {
        Result<std::vector<platform::FolderEntry>> entries = platform::ListFolder(path);
        if (!entries.ok()) return Fail(Printable(path) + ": cannot list the folder: " + entries.error());
        std::sort(entries->begin(), entries->end(),
                  [](const platform::FolderEntry &a, const platform::FolderEntry &b) { return a.name < b.name; });
        stack.push_back({path, relative, std::move(*entries), 0});
        return Status();
    }

    // Records `e`, and refuses a file or folder met twice: under two PATHs,
    // or a folder inside itself (a file system mounted within itself). Hard
    // links to one file inside one PATH are different names, each a file.
    Status Add(const TreeEntry &e) {
        if (HasIdentity(e.info) && (e.type == Type::kFolder || e.type == Type::kFile)) {
            const auto [at, added] = seen_.emplace(Identity{e.info.volume, e.info.index}, tree_.entries.size());
            if (!added) {
                const TreeEntry &first = tree_.entries[at->second];
                if (first.root != e.root)
                    return Fail(Printable(e.path) + " is " + Printable(first.path) +
                                " once more: give each file once, in one PATH");
                if (e.type == Type::kFolder)
                    return Fail(Printable(e.path) + " is " + Printable(first.path) + ", a folder inside itself");
            }
        }
        tree_.entries.push_back(e);
        return Status();
    }

    Tree &tree_;
    std::map<Identity, std::size_t> seen_;
};

}  // namespace

std::string JoinPath(const std::string &folder, const std::string &name) {
    if (folder.empty()) return name;
    return EndsWithSeparator(folder) ? folder + name : folder + platform::kSeparator + name;
}

Result<Tree> Walk(const std::vector<std::string> &paths) {
    Tree tree;
    tree.roots = paths;
    Walker walker(tree);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Status s = walker.Root(i, paths[i]);
        if (!s.ok()) return Fail(s.error());
    }
    return tree;
}

}  // namespace mvbind
