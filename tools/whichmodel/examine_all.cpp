#include "examine_all.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

using whichmodel::FileReport;

namespace {

// Reports that wait for their turn: slot i % size holds the report of item i. An item is
// taken only once its slot is free, so a slow reader of the output bounds the reports held;
// it is admitted, in the order of the items, only while the memory of those admitted and not
// yet emitted stays within the budget, or when nothing else is admitted. Whichever thread
// holds the lock admits every item whose cost is known and fits: were each worker to admit
// its own item, a worker the system has not yet run again would hold up all after it (at
// -j 15 on fewer free cores, a run took longer than at -j 4).
class OrderedSlots {
  public:
    OrderedSlots(std::size_t count, std::size_t size, std::uint64_t budget)
        : count_(count), budget_(budget), slots_(size) {}

    // The next item to read, or nullopt when every item is taken or the run is stopped.
    std::optional<std::size_t> take() {
        std::unique_lock lock(mutex_);
        free_.wait(lock,
                   [&] { return stopped_ || next_ >= count_ || next_ < emitted_ + slots_.size(); });
        if (stopped_ || next_ >= count_) return std::nullopt;
        return next_++;
    }

    // Gives the item's cost and waits for its admission; false when the run is stopped.
    bool admit(std::size_t index, std::uint64_t cost) {
        std::unique_lock lock(mutex_);
        Slot& slot = slotOf(index);
        slot.cost = std::min(cost, budget_);  // one over the budget holds all of it, alone
        slot.costKnown = true;
        admitWhatFits();
        slot.turn.wait(lock, [&] { return stopped_ || index < admitted_; });
        return !stopped_;
    }

    void put(std::size_t index, FileReport&& report) {
        {
            std::lock_guard lock(mutex_);
            Slot& slot = slotOf(index);
            slot.report = std::move(report);
            if (slot.grownReading) {
                slot.grownReading = false;
                --grownReading_;
                grown_.notify_all();
            }
        }
        filled_.notify_all();
    }

    // The report of item `index`, once it is there.
    FileReport get(std::size_t index) {
        std::unique_lock lock(mutex_);
        Slot& slot = slotOf(index);
        filled_.wait(lock, [&] { return slot.report.has_value(); });
        FileReport report = std::move(*slot.report);
        slot.report.reset();
        return report;
    }

    // Item `index`, admitted, is found to need `cost` in all: it waits until the budget has
    // the room beyond what the items admitted hold, and is counted at the new cost. The
    // oldest item not yet emitted cannot wait for the others, whose memory goes only once
    // it is emitted: it takes the room once no other item that grew is reading (those done
    // hold only their reports). No item after those waiting is admitted before they grow.
    void grow(std::size_t index, std::uint64_t cost) {
        std::unique_lock lock(mutex_);
        Slot& slot = slotOf(index);
        cost = std::min(cost, budget_);
        if (stopped_ || cost <= slot.cost) return;
        ++growing_;
        if (slot.grownReading) ++grownWaiting_;
        grown_.wait(lock, [&] {
            return stopped_ || held_ + (cost - slot.cost) <= budget_ ||
                   (index == emitted_ && grownReading_ == grownWaiting_);
        });
        --growing_;
        if (slot.grownReading) --grownWaiting_;
        if (!stopped_) {
            held_ += cost - slot.cost;
            slot.cost = cost;
            if (!slot.grownReading) {
                slot.grownReading = true;
                ++grownReading_;
            }
        }
        admitWhatFits();
    }

    // What item `index` is counted at against the budget, once admitted.
    std::uint64_t cost(std::size_t index) {
        std::lock_guard lock(mutex_);
        return slotOf(index).cost;
    }

    // Item `index` was emitted and its report let go: its slot and its memory are free.
    void release(std::size_t index) {
        {
            std::lock_guard lock(mutex_);
            held_ -= slotOf(index).cost;
            ++emitted_;
            admitWhatFits();
        }
        free_.notify_all();
        grown_.notify_all();
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        free_.notify_all();
        grown_.notify_all();
        for (Slot& slot : slots_) slot.turn.notify_all();
    }

  private:
    // Items in flight span fewer than the slots, so each slot has one item waiting at most.
    struct Slot {
        std::optional<FileReport> report;
        std::uint64_t cost = 0;        // as counted against the budget
        bool costKnown = false;        // given, and the item not yet admitted
        bool grownReading = false;     // grown, and its report not yet put
        std::condition_variable turn;  // its item was admitted, or the run stopped
    };

    Slot& slotOf(std::size_t index) { return slots_[index % slots_.size()]; }

    // Admits, in order, the items whose cost is known while each fits and none admitted waits
    // to grow. Under the lock. (The oldest item may have grown past the budget.)
    void admitWhatFits() {
        while (admitted_ < next_ && growing_ == 0) {
            Slot& slot = slotOf(admitted_);
            if (!slot.costKnown || (held_ != 0 && held_ + slot.cost > budget_)) return;
            held_ += slot.cost;
            slot.costKnown = false;
            ++admitted_;
            slot.turn.notify_one();
        }
    }

    const std::size_t count_;
    const std::uint64_t budget_;
    std::mutex mutex_;
    std::condition_variable free_, filled_, grown_;
    std::vector<Slot> slots_;
    std::size_t next_ = 0;
    std::size_t admitted_ = 0;
    std::size_t emitted_ = 0;
    std::uint64_t held_ = 0;        // the cost of the items admitted and not yet emitted
    std::size_t growing_ = 0;       // items waiting in grow()
    std::size_t grownReading_ = 0;  // items grown whose reports are not yet put
    std::size_t grownWaiting_ = 0;  // those of them waiting in grow() again
    bool stopped_ = false;
};

// A file budgeted at this much or more has its memory handed back to the system once emitted.
constexpr std::uint64_t kHandBackAfter = 64 << 20;

}  // namespace

// jemalloc's control, where the program runs on it (the tool links it where it is found; its
// tests run on glibc's allocator).
extern "C" int mallctl(const char* name, void* old, std::size_t* oldLength, void* value,
                       std::size_t length) __attribute__((weak));

namespace {

// What the heaps keep of freed memory goes back to the system: each thread's heap would
// otherwise keep the room of the largest file it read. glibc keeps a heap per thread and
// trims them all; jemalloc keeps arenas, all purged at once (4096 stands for every arena).
void handMemoryBack() {
    if (mallctl) {
        mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
        return;
    }
    malloc_trim(0);
}

}  // namespace

SharedBudget::Hold::Hold(Hold&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

SharedBudget::Hold& SharedBudget::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void SharedBudget::Hold::grow(std::uint64_t cost) {
    if (!budget_ || cost <= bytes_) return;
    SharedBudget* budget = budget_;
    release();
    *this = budget->take(cost);
}

void SharedBudget::Hold::release() {
    if (budget_) budget_->give(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
}

SharedBudget::Hold SharedBudget::take(std::uint64_t cost) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    std::uint64_t counted = 0;
    turn_.wait(lock, [&] {
        if (ticket != serving_) return false;
        counted = std::min(cost, limit_);
        return held_ == 0 || held_ + counted <= limit_;
    });
    held_ += counted;
    mostHeld_ = std::max(mostHeld_, held_);
    ++serving_;
    lock.unlock();
    turn_.notify_all();
    return Hold(this, counted);
}

void SharedBudget::give(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    turn_.notify_all();
}

void SharedBudget::setLimit(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        limit_ = bytes ? bytes : 1;
    }
    turn_.notify_all();
}

std::uint64_t SharedBudget::limit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

std::uint64_t SharedBudget::mostHeld() const {
    std::lock_guard lock(mutex_);
    return mostHeld_;
}

std::uint64_t SharedBudget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::uint64_t SharedBudget::waiting() const {
    std::lock_guard lock(mutex_);
    return nextTicket_ - serving_;
}

void SharedBudget::resetMostHeld() {
    std::lock_guard lock(mutex_);
    mostHeld_ = held_;
}

std::uint64_t defaultMemoryBudget() {
    constexpr std::uint64_t kMost = std::uint64_t{1} << 30;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return kMost;
    return std::min(kMost,
                    static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 4);
}

std::optional<std::uint64_t> parseByteSize(std::string_view text) {
    // The number: digits, then at most nine decimals after a point.
    __extension__ typedef unsigned __int128 Wide;
    Wide mantissa = 0;
    Wide scale = 1;
    std::size_t at = 0, digits = 0;
    const auto digit = [&](std::size_t i) {
        return i < text.size() && text[i] >= '0' && text[i] <= '9';
    };
    for (; digit(at); ++at, ++digits) {
        mantissa = mantissa * 10 + static_cast<unsigned>(text[at] - '0');
        if (mantissa > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        std::size_t decimals = 0;
        for (; digit(at); ++at, ++decimals) {
            if (decimals == 9) return std::nullopt;
            mantissa = mantissa * 10 + static_cast<unsigned>(text[at] - '0');
            scale *= 10;
        }
        if (decimals == 0) return std::nullopt;
        digits += decimals;
    }
    if (digits == 0) return std::nullopt;
    // The unit: K, M, G or T alone or with iB are powers of 1024, with B alone powers of 1000;
    // B alone is bytes.
    const std::string_view unit = text.substr(at);
    const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    Wide multiplier = 1;
    if (!unit.empty() && !(unit.size() == 1 && lower(unit[0]) == 'b')) {
        constexpr std::string_view kPrefixes = "kmgt";
        const std::size_t power = kPrefixes.find(lower(unit[0]));
        if (power == std::string_view::npos) return std::nullopt;
        const std::string_view rest = unit.substr(1);
        std::uint64_t base;
        if (rest.empty() || (rest.size() == 2 && lower(rest[0]) == 'i' && lower(rest[1]) == 'b')) {
            base = 1024;
        } else if (rest.size() == 1 && lower(rest[0]) == 'b') {
            base = 1000;
        } else {
            return std::nullopt;
        }
        for (std::size_t i = 0; i <= power; ++i) multiplier *= base;
    }
    if (mantissa > static_cast<Wide>(~Wide(0)) / multiplier) return std::nullopt;
    const Wide bytes = mantissa * multiplier / scale;
    if (bytes == 0 || bytes > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    return static_cast<std::uint64_t>(bytes);
}

void runInOrder(std::size_t count, unsigned jobs, std::uint64_t memoryBudget,
                const std::function<std::uint64_t(std::size_t)>& cost,
                const std::function<FileReport(std::size_t)>& work,
                const std::function<bool(FileReport&&)>& emit) {
    runInOrderGrowing(
        count, jobs, memoryBudget, cost,
        [&](std::size_t i, const std::function<void(std::uint64_t)>&) { return work(i); }, emit);
}

void runInOrderGrowing(std::size_t count, unsigned jobs, std::uint64_t memoryBudget,
                       const std::function<std::uint64_t(std::size_t)>& cost,
                       const GrowingWork& work, const std::function<bool(FileReport&&)>& emit,
                       SharedBudget* shared) {
    // One at a time, each report is let go before the next file is read: no budget of the
    // run's own to keep, only the most the file was found to need, for handing its memory
    // back, and its share of the one the process shares.
    const auto serially = [&] {
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t most = cost(i);
            SharedBudget::Hold hold = shared ? shared->take(most) : SharedBudget::Hold();
            const std::function<void(std::uint64_t)> grow = [&](std::uint64_t needs) {
                most = std::max(most, needs);
                hold.grow(needs);
            };
            const bool more = emit(work(i, grow));
            if (most >= kHandBackAfter) handMemoryBack();
            if (!more) return;
        }
    };
    const std::size_t threads = std::min<std::size_t>(jobs, count);
    if (threads <= 1) return serially();
    OrderedSlots slots(count, 32 * threads, std::max<std::uint64_t>(memoryBudget, 1));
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
                    if (!slots.admit(*index, cost(*index))) return;
                    // The process's share is held while the file is read, and let go while
                    // the item waits to grow: one waiting holds up none it waits for.
                    SharedBudget::Hold hold;
                    if (shared) hold = shared->take(slots.cost(*index));
                    const std::function<void(std::uint64_t)> grow = [&](std::uint64_t needs) {
                        if (shared) hold.release();
                        slots.grow(*index, needs);
                        if (shared) hold = shared->take(slots.cost(*index));
                    };
                    FileReport report = work(*index, grow);
                    hold.release();
                    slots.put(*index, std::move(report));
                }
            });
        } catch (const std::system_error&) {
            break;  // a limit on threads: go on with those there are
        }
    }
    if (workers.empty()) return serially();
    for (std::size_t i = 0; i < count; ++i) {
        bool more;
        {
            FileReport report = slots.get(i);
            more = emit(std::move(report));
        }
        // Before the files it made room for are admitted, so that their memory is not taken
        // on top of what its heap still keeps.
        if (slots.cost(i) >= kHandBackAfter) handMemoryBack();
        slots.release(i);
        if (!more) return;
    }
}

void examineInOrder(const std::vector<std::string>& paths, unsigned jobs,
                    const whichmodel::ExamineOptions& options, std::uint64_t memoryBudget,
                    const std::function<bool(FileReport&&)>& emit,
                    const whichmodel::FetchOptions& fetch, SharedBudget* shared) {
    // A URL's header length is known only once its first bytes are fetched: it is admitted at
    // the fixed cost, as any path that is not a local model file, and grows to its bound then
    // (an index's to its text's and its shards').
    runInOrderGrowing(
        paths.size(), jobs, memoryBudget,
        [&](std::size_t i) { return whichmodel::examineMemoryBound(paths[i]); },
        [&](std::size_t i, const std::function<void(std::uint64_t)>& grow) {
            whichmodel::FetchOptions mine = fetch;
            mine.needs = grow;
            return whichmodel::examineLocation(paths[i], options, mine);
        },
        emit, shared);
}
