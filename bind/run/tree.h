// The files of a run: each PATH as given and, for a PATH that is a folder,
// everything under it. A walk never follows a link: a symbolic link (on
// Windows, any reparse point) found in a folder is listed as a link, so that
// a link to a folder cannot take the run outside the tree or round in a
// circle. The order is fixed by the names alone, whatever order the system
// lists a folder in: the PATHs as given, each folder before what it holds,
// and a folder's entries in the byte order of their names.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/platform.h"
#include "run/atomic_file.h"

namespace mvbind {

// The folders of a tree, each looked up when it is needed by its name in
// the folder that holds it, never through a link, and held to the identity
// it had when the walk (or the run that made it) met it: a folder moved or
// swapped since, for a link or for another folder, is refused, so that no
// name is looked up outside the tree. An open folder is shared while anyone
// holds it; nothing is held open for long but the top folders (a PATH, or
// the folder of a PATH that is a file). Safe to use from several threads.
class Folders {
   public:
    // A folder that a PATH names or holds, opened already.
    std::size_t AddTop(platform::FolderHandle folder);
    // The folder `name` in `parent`, which is `info`.
    std::size_t Add(std::size_t parent, const std::string &name, const platform::FileInfo &info);
    Result<platform::FolderHandle> Open(std::size_t node) const;

   private:
    struct Node {
        std::size_t parent = 0;
        std::string name;
        platform::FileInfo info;
        platform::FolderHandle top;  // for a top folder, held for the run
        mutable std::weak_ptr<const platform::Folder> open;
    };
    Result<platform::FolderHandle> OpenLocked(std::size_t node) const;

    std::deque<Node> nodes_;
    std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
};

struct TreeEntry {
    using Type = platform::FolderEntry::Type;
    std::size_t root = 0;  // the PATH it was found under
    std::string relative;  // its path from that PATH, "" for the PATH itself
    std::string path;      // the PATH and `relative` joined: the name the user knows it by
    Type type = Type::kFile;
    platform::FileInfo info;
    std::size_t folder = 0;  // the node of the folder that holds it (for a PATH that is a link, of what it names)
    std::string name;        // its name there
    std::size_t node = 0;    // kFolder: its own node
    std::string problem;     // why it could not be looked at; "" when it could
};

struct Tree {
    std::vector<std::string> roots;  // the PATHs as given
    std::vector<bool> folders;       // whether each PATH is a folder
    std::vector<TreeEntry> entries;  // the PATHs themselves included
    Folders places;                  // the folders of the entries

    // Where entry `i` is: its name in its folder, opened.
    Result<Place> PlaceOf(std::size_t i) const;
};

// Walks `paths`. A PATH may be a link (it is followed: the user named it);
// it must be a regular file or a folder. Two PATHs that overlap (one is, or
// holds, the other) are refused, so that no file is worked on twice.
Result<Tree> Walk(const std::vector<std::string> &paths);

}  // namespace mvbind
