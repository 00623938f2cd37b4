#include "run/tree.h"

#include <algorithm>
#include <map>
#include <utility>

#include "report/printable.h"

namespace mvbind {

namespace {

using Type = platform::FolderEntry::Type;

// A file or folder by its identity, where the system gives one.
using Identity = std::pair<std::uint64_t, std::uint64_t>;

bool HasIdentity(const platform::FileInfo &info) { return info.volume != 0 || info.index != 0; }

// Whether `a` and `b` are one file or folder, by identity.
bool SameIdentity(const platform::FileInfo &a, const platform::FileInfo &b) {
    return a.volume == b.volume && a.index == b.index;
}

}  // namespace

std::size_t Folders::AddTop(platform::FolderHandle folder) {
    std::lock_guard<std::mutex> lock(*mutex_);
    Node n;
    n.parent = nodes_.size();
    n.info = folder->info();
    n.open = folder;
    n.top = std::move(folder);
    nodes_.push_back(std::move(n));
    return nodes_.size() - 1;
}

std::size_t Folders::Add(std::size_t parent, const std::string &name, const platform::FileInfo &info) {
    std::lock_guard<std::mutex> lock(*mutex_);
    Node n;
    n.parent = parent;
    n.name = name;
    n.info = info;
    nodes_.push_back(std::move(n));
    return nodes_.size() - 1;
}

Result<platform::FolderHandle> Folders::Open(std::size_t node) const {
    std::lock_guard<std::mutex> lock(*mutex_);
    return OpenLocked(node);
}

Result<platform::FolderHandle> Folders::OpenLocked(std::size_t node) const {
    const Node &n = nodes_[node];
    // A top folder is held for the run, and stays what the user named.
    if (n.top) return n.top;
    // Every other folder is looked up by its name in its parent at each
    // call, so that one moved or swapped since is found; the folder still
    // open from an earlier call serves when the name still leads to it.
    Result<platform::FolderHandle> parent = OpenLocked(n.parent);
    if (!parent.ok()) return parent;
    const std::string changed = "its folder " + (*parent)->PathOf(n.name) + " changed while the run was working on it";
    if (platform::FolderHandle open = n.open.lock()) {
        Result<platform::FileInfo> now = (*parent)->Inspect(n.name);
        if (now.ok() && now->folder && SameIdentity(*now, n.info)) return open;
    }
    Result<platform::FolderHandle> folder = (*parent)->OpenFolder(n.name);
    if (!folder.ok()) return Fail(changed + " (" + folder.error() + ")");
    if (!SameIdentity((*folder)->info(), n.info)) return Fail(changed + " (another folder has its name now)");
    n.open = *folder;
    return folder;
}

Result<Place> Tree::PlaceOf(std::size_t i) const {
    const TreeEntry &e = entries[i];
    Result<platform::FolderHandle> folder = places.Open(e.folder);
    if (!folder.ok()) return Fail(folder.error());
    return Place{std::move(*folder), e.name};
}

namespace {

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
        // What the walk works in from here on: the folder, or the folder of
        // the file, opened through the links that the user named.
        if (info->folder) {
            Result<platform::FolderHandle> folder = platform::Folder::Open(path);
            if (!folder.ok()) return Fail(Printable(path) + ": cannot open the folder: " + folder.error());
            e.info = (*folder)->info();
            e.node = e.folder = tree_.places.AddTop(std::move(*folder));
        } else {
            Result<std::string> real = platform::FollowLinks(path);
            Result<Place> place = real.ok() ? mvbind::PlaceOf(*real) : Result<Place>(Fail(real.error()));
            if (!place.ok()) return Fail(Printable(path) + ": cannot open: " + place.error());
            Result<platform::FileInfo> seen = place->folder->Inspect(place->name);
            if (!seen.ok()) return Fail(Printable(path) + ": cannot open: " + seen.error());
            e.info = *seen;
            e.name = place->name;
            e.folder = tree_.places.AddTop(std::move(place->folder));
        }
        if (!SameIdentity(e.info, *info))
            return Fail(Printable(path) + ": it changed while the run was looking at it; run again");
        Status s = Add(e);
        if (!s.ok()) return s;
        tree_.folders.push_back(info->folder);
        return info->folder ? Folder(root, path, e.node) : Status();
    }

   private:
    struct Level {
        std::string path, relative;
        std::size_t node = 0;
        platform::FolderHandle folder;  // open while its entries are walked
        std::vector<platform::FolderEntry> entries;
        std::size_t next = 0;
    };

    // The entries under the folder `top`, depth first, each folder's
    // entries sorted, without recursion: a tree may be deeper than the stack.
    Status Folder(std::size_t root, const std::string &top, std::size_t node) {
        std::vector<Level> stack;
        Status opened = Open(top, "", node, stack);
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
            e.relative = platform::JoinPath(level.relative, child.name);
            e.path = platform::JoinPath(level.path, child.name);
            e.type = child.type;
            e.info = std::move(child.info);
            e.folder = level.node;
            e.name = child.name;
            // An entry that cannot be looked at is a file that cannot be
            // read, for the run to list with its reason.
            e.problem = std::move(child.problem);
            if (!e.problem.empty()) e.type = Type::kFile;
            if (e.type == Type::kFolder) e.node = tree_.places.Add(level.node, e.name, e.info);
            Status s = Add(e);
            if (!s.ok()) return s;
            if (e.type == Type::kFolder) {
                // `level` may move as the stack grows.
                const std::string path = e.path, relative = e.relative;
                s = Open(path, relative, e.node, stack);
                if (!s.ok()) return s;
            }
        }
        return Status();
    }

    Status Open(const std::string &path, const std::string &relative, std::size_t node, std::vector<Level> &stack) {
        Result<platform::FolderHandle> folder = tree_.places.Open(node);
        if (!folder.ok()) return Fail(Printable(path) + ": cannot open the folder: " + folder.error());
        Result<std::vector<platform::FolderEntry>> entries = (*folder)->List();
        if (!entries.ok()) return Fail(Printable(path) + ": cannot list the folder: " + entries.error());
        std::sort(entries->begin(), entries->end(),
                  [](const platform::FolderEntry &a, const platform::FolderEntry &b) { return a.name < b.name; });
        // Names that the system takes for one (on Windows, those that differ
        // only in case, as a folder made elsewhere may hold) cannot be
        // worked on apart: each is listed with the reason.
        std::map<std::string, std::vector<std::size_t>> folded;
        for (std::size_t i = 0; i < entries->size(); ++i) folded[platform::FoldedName((*entries)[i].name)].push_back(i);
        for (const auto &[key, same] : folded)
            for (std::size_t k = 0; k < same.size() && same.size() > 1; ++k) {
                platform::FolderEntry &e = (*entries)[same[k]];
                const std::string &other = (*entries)[same[k == 0 ? 1 : 0]].name;
                e.problem = "its name and that of " + Printable(platform::JoinPath(path, other)) +
                            " differ only in case, which Windows takes for one name: rename one of them";
            }
        stack.push_back({path, relative, node, std::move(*folder), std::move(*entries), 0});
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
                if (first.root != e.root) return Fail(Overlap(first, e) + ": give each file once, in one PATH");
                if (e.type == Type::kFolder)
                    return Fail(Printable(e.path) + " is " + Printable(first.path) + ", a folder inside itself");
            }
        }
        tree_.entries.push_back(e);
        return Status();
    }

    // What two PATHs that meet in `first` and `again` (found under a later
    // PATH) have in common.
    std::string Overlap(const TreeEntry &first, const TreeEntry &again) const {
        const std::string &root = tree_.roots[first.root], &later = tree_.roots[again.root];
        if (again.relative.empty() && first.relative.empty())
            return root == later ? Printable(root) + " is named twice"
                                 : Printable(later) + " is " + Printable(root) + " once more";
        if (again.relative.empty()) return Printable(later) + " lies inside " + Printable(root);
        if (first.relative.empty()) return Printable(root) + " lies inside " + Printable(later);
        return Printable(again.path) + " is " + Printable(first.path) + " once more";
    }

    Tree &tree_;
    std::map<Identity, std::size_t> seen_;
};

}  // namespace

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
