// Work on many files at once: tasks run on up to `jobs` threads, started in
// order, with the memory that the tasks running at once hold kept within a
// budget, so that a folder of large files is worked on one or two at a time
// and a folder of small ones on every core. Each task writes only its own
// result, so the results, and every report made of them, do not depend on
// the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace mvbind {

// Runs `work(i)` for each i below `count`. Task i holds `cost(i)` bytes
// while it runs; it starts when the tasks before it have started and the
// running ones leave it room in `budget`, or when nothing else runs.
// `work` returns false to stop the tasks not yet started. An exception ends
// the run and is thrown again here once the running tasks have ended.
void ForEach(std::size_t count, unsigned jobs, std::uint64_t budget,
             const std::function<std::uint64_t(std::size_t)> &cost, const std::function<bool(std::size_t)> &work);

}  // namespace mvbind
