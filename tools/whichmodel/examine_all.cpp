#include "examine_all.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

using whichmodel::FileReport;

namespace {

// Reports that wait for their turn: slot i % size holds the report of path i. A path is taken
// only once its slot is free, so a slow reader of the output bounds the memory held.
class OrderedSlots {
  public:
    OrderedSlots(std::size_t fileCount, std::size_t size) : fileCount_(fileCount), slots_(size) {}

    // The next path to read, or nullopt when every path is taken or the run is stopped.
    std::optional<std::size_t> take() {
        std::unique_lock lock(mutex_);
        free_.wait(lock, [&] {
            return stopped_ || next_ >= fileCount_ || next_ < emitted_ + slots_.size();
        });
        if (stopped_ || next_ >= fileCount_) return std::nullopt;
        return next_++;
    }

    void put(std::size_t index, FileReport&& report) {
        {
            std::lock_guard lock(mutex_);
            slots_[index % slots_.size()] = std::move(report);
        }
        filled_.notify_one();
    }

    // The report of path `index`, once it is there.
    FileReport get(std::size_t index) {
        std::unique_lock lock(mutex_);
        std::optional<FileReport>& slot = slots_[index % slots_.size()];
        filled_.wait(lock, [&] { return slot.has_value(); });
        FileReport report = std::move(*slot);
        slot.reset();
        ++emitted_;
        lock.unlock();
        free_.notify_all();
        return report;
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        free_.notify_all();
    }

  private:
    const std::size_t fileCount_;
    std::mutex mutex_;
    std::condition_variable free_, filled_;
    std::vector<std::optional<FileReport>> slots_;
    std::size_t next_ = 0;
    std::size_t emitted_ = 0;
    bool stopped_ = false;
};

}  // namespace

void examineInOrder(const std::vector<std::string>& paths, unsigned jobs,
                    const whichmodel::ExamineOptions& options,
                    const std::function<bool(FileReport&&)>& emit,
                    const whichmodel::FetchOptions& fetch) {
    const auto serially = [&] {
        for (const std::string& path : paths) {
            if (!emit(whichmodel::examineLocation(path, options, fetch))) return;
        }
    };
    const std::size_t threads = std::min<std::size_t>(jobs, paths.size());
    if (threads <= 1) return serially();
    OrderedSlots slots(paths.size(), 4 * threads);
    std::vector<std::jthread> workers;
    // Stopped and joined on every way out, an exception from emit included.
    struct Joiner {
        OrderedSlots& slots;
        std::vector<std::jthread>& workers;
        ~Joiner() {
            slots.stop();
            workers.clear();
        }
    } joiner{slots, workers};
    for (std::size_t t = 0; t < threads; ++t) {
        try {
            workers.emplace_back([&] {
                while (const auto index = slots.take()) {
                    slots.put(*index, whichmodel::examineLocation(paths[*index], options, fetch));
                }
            });
        } catch (const std::system_error&) {
            break;  // a limit on threads: go on with those there are
        }
    }
    if (workers.empty()) return serially();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!emit(slots.get(i))) return;
    }
}
