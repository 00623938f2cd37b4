// The writing of a run in place, for a set and for one FILE alike: the DLL
// copies first, then the planned files one after another, in order, each in
// place of its file (or, for a run over one FILE, at OUT), so that the last
// write is a program's and keeps no copy to be put back: nothing can fail
// after it. A failure leaves the writes before it to be taken back.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "binding/product.h"
#include "run/dll_copy.h"
#include "run/ending.h"
#include "run/file_plan.h"
#include "run/progress.h"
#include "run/transaction.h"

namespace mvbind {

// A planned file as it is written: its bytes as planned, the information
// of that read, and what they become.
struct Prepared {
    std::vector<std::uint8_t> input;
    platform::FileInfo read;
    std::optional<Product> product;
};

struct InPlace {
    std::vector<const DllCopy *> copies;
    std::vector<const FilePlan *> files;
    // Fills in file k as it is written: read again and made again by a set,
    // which keeps no file in memory meanwhile, or kept from the plan.
    std::function<Status(std::size_t k, Prepared &into)> prepare;
};

// Runs one write of a run, so that an exception in the middle of the writes
// (out of memory) ends in a failure, which takes back the writes before it
// as any failure does.
Status Guarded(const std::function<Status()> &step);

// Writes `work` in `t`; the failure, naming the file, if a write failed.
std::optional<Message> WriteInPlace(Transaction &t, const InPlace &work, Progress &progress);

// The end of a run whose writing failed: every write taken back, and then
// `taken_back` said (unless ""), with every file as it was; or, when not all
// of it could be, each step that could not, and the files left changed.
Ending Failed(Transaction &t, Message failure, const std::string &taken_back);
// The end of a run whose writing is done: committed, and `report` shown;
// files left changed when the run could not remove what it kept meanwhile.
Ending Done(Transaction &t, std::string report);

}  // namespace mvbind
