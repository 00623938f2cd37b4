#include "run/progress.h"

#include <utility>

#include "platform/platform.h"
#include "report/printable.h"

namespace mvbind {

namespace {

// "More than a few files": a run over fewer is over before a line would help.
constexpr std::size_t kFewFiles = 3;
constexpr std::chrono::milliseconds kRedraw{100};

}  // namespace

bool ShowsProgress(bool quiet, std::size_t files) { return !quiet && files > kFewFiles && platform::ErrorIsTerminal(); }

Progress::Progress(bool shown, std::string doing, std::size_t total)
    : shown_(shown), doing_(std::move(doing)), total_(total) {}

Progress::~Progress() { Finish(); }

void Progress::Begin(const std::string &name) {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = name;
    Show();
}

void Progress::Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    Show();
}

void Progress::Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shown_ && drawn_) platform::ShowStatus("");
    shown_ = false;
}

void Progress::Show() {
    const auto at = std::chrono::steady_clock::now();
    if (!shown_ || (drawn_ && at - last_ < kRedraw)) return;
    last_ = at;
    drawn_ = true;
    platform::ShowStatus(doing_ + " " + std::to_string(done_) + "/" + std::to_string(total_) + ": " +
                         Printable(current_));
}

}  // namespace mvbind
