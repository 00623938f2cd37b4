// The progress line of a run over many files: on a terminal's standard
// error, "checking 12/700: plugins/spell.dll" (the files done of the total,
// and the file being worked on), drawn again at most ten times a second and
// cleared at the end, so that nothing of it is left among the messages.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace mvbind {

// Whether a run over `files` files shows its progress: more than a few,
// standard error a terminal, and no --quiet.
bool ShowsProgress(bool quiet, std::size_t files);

class Progress {
   public:
    // Shows nothing unless `shown`. `doing` names the work: "checking".
    Progress(bool shown, std::string doing, std::size_t total);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // A file is begun, or done; from any thread.
    void Begin(const std::string &name);
    void Done();
    // Clears the line; later calls show nothing.
    void Finish();

   private:
    void Show();

    bool shown_;
    const std::string doing_;
    const std::size_t total_;
    std::mutex mutex_;
    std::size_t done_ = 0;
    std::string current_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace mvbind
