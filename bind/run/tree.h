// The files of a run: each PATH as given and, for a PATH that is a folder,
// everything under it. A walk never follows a link: a symbolic link (on
// Windows, any reparse point) found in a folder is listed as a link, so that
// a link to a folder cannot take the run outside the tree or round in a
// circle. The order is fixed by the names alone, whatever order the system
// lists a folder in: the PATHs as given, each folder before what it holds,
// and a folder's entries in the byte order of their names.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/platform.h"

namespace mvbind {

struct TreeEntry {
    using Type = platform::FolderEntry::Type;
    std::size_t root = 0;  // the PATH it was found under
    std::string relative;  // its path from that PATH, "" for the PATH itself
    std::string path;      // the PATH and `relative` joined: the name the system is given
    Type type = Type::kFile;
    platform::FileInfo info;
};

struct Tree {
    std::vector<std::string> roots;  // the PATHs as given
    std::vector<bool> folders;       // whether each PATH is a folder
    std::vector<TreeEntry> entries;  // the PATHs themselves included
};

// Walks `paths`. A PATH may be a link (it is followed: the user named it);
// it must be a regular file or a folder. Two PATHs that overlap (one is, or
// holds, the other) are refused, so that no file is worked on twice.
Result<Tree> Walk(const std::vector<std::string> &paths);

// `name` in `folder`, with the system's separator.
std::string JoinPath(const std::string &folder, const std::string &name);

}  // namespace mvbind
