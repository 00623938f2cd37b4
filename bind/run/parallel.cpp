#include "run/parallel.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace mvbind {

namespace {

class Runner {
   public:
    Runner(std::size_t count, std::uint64_t budget, const std::function<std::uint64_t(std::size_t)> &cost,
           const std::function<bool(std::size_t)> &work)
        : count_(count), budget_(budget), cost_(cost), work_(work) {}

    void Worker() {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (stop_ || taken_ == count_) return;
            const std::size_t i = taken_++;
            const std::uint64_t cost = std::min(cost_(i), budget_);
            // In order, so that a large task is not passed forever by small ones.
            changed_.wait(lock, [&] { return stop_ || (started_ == i && (held_ == 0 || held_ + cost <= budget_)); });
            if (stop_) return;
            ++started_;
            held_ += cost;
            changed_.notify_all();
            lock.unlock();
            bool go_on = false;
            std::exception_ptr failure;
            try {
                go_on = work_(i);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            held_ -= cost;
            if (failure && !failure_) failure_ = failure;
            if (!go_on) stop_ = true;
            changed_.notify_all();
        }
    }

    void Rethrow() const {
        if (failure_) std::rethrow_exception(failure_);
    }

   private:
    const std::size_t count_;
    const std::uint64_t budget_;
    const std::function<std::uint64_t(std::size_t)> &cost_;
    const std::function<bool(std::size_t)> &work_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t taken_ = 0;
    std::size_t started_ = 0;
    std::uint64_t held_ = 0;
    bool stop_ = false;
    std::exception_ptr failure_;
};

}  // namespace

void ForEach(std::size_t count, unsigned jobs, std::uint64_t budget,
             const std::function<std::uint64_t(std::size_t)> &cost, const std::function<bool(std::size_t)> &work) {
    Runner runner(count, budget, cost, work);
    const std::size_t threads = std::min<std::size_t>(std::max(1u, jobs), count);
    if (threads <= 1) {
        runner.Worker();
    } else {
        std::vector<std::thread> pool;
        pool.reserve(threads);
        for (std::size_t t = 0; t < threads; ++t) pool.emplace_back([&runner] { runner.Worker(); });
        for (std::thread &t : pool) t.join();
    }
    runner.Rethrow();
}

}  // namespace mvbind
