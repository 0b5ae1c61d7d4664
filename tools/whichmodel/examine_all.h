// Examines many files on several threads and hands the reports over in the order of the
// paths, each as soon as it and every one before it are done; the memory the headers being
// read may take at once stays within a budget.
#pragma once

#include <whichmodel/remote.h>
#include <whichmodel/report.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The budget when none is given: the smaller of 1 GiB and a quarter of the physical memory.
std::uint64_t defaultMemoryBudget();

// A size as a person writes it: a number of bytes, whole or with up to nine decimals, alone or
// followed by B, by K, M, G or T or KiB, MiB, GiB, TiB (powers of 1024: "512M", "1.5G",
// "1GiB") or by kB, MB, GB, TB (powers of 1000: "1MB"), in any case; a fraction of a byte is
// dropped. nullopt for anything else, 0 and sizes beyond 64 bits included.
std::optional<std::uint64_t> parseByteSize(std::string_view text);

// Memory the runs of one process share: the room each run's files take within its own budget
// they take here too, so that runs made at once on several threads (an in-process caller's,
// each examining one file) stay within one budget between them. Room is given first come,
// first served; a share over the whole budget waits until nothing is held and holds it all.
class SharedBudget {
  public:
    explicit SharedBudget(std::uint64_t bytes) : limit_(bytes ? bytes : 1) {}
    SharedBudget(const SharedBudget&) = delete;
    SharedBudget& operator=(const SharedBudget&) = delete;

    // A share of the budget, given back when let go.
    class Hold {
      public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        ~Hold() { release(); }
        // The share raised to `cost`: given back, then taken again at its turn, so that one
        // waiting to grow never holds up those it waits for.
        void grow(std::uint64_t cost);
        void release();
        std::uint64_t bytes() const { return bytes_; }

      private:
        friend class SharedBudget;
        Hold(SharedBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
        SharedBudget* budget_ = nullptr;
        std::uint64_t bytes_ = 0;
    };

    // Waits until `cost` fits beside what is held, after those who asked before.
    Hold take(std::uint64_t cost);

    // A new budget for the shares taken from now on; those waiting are weighed against it.
    void setLimit(std::uint64_t bytes);
    std::uint64_t limit() const;
    // The most held at once since the last reset, and what is held now.
    std::uint64_t mostHeld() const;
    std::uint64_t held() const;
    void resetMostHeld();
    // How many wait for their share.
    std::uint64_t waiting() const;

  private:
    void give(std::uint64_t bytes);

    mutable std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t limit_;
    std::uint64_t held_ = 0;
    std::uint64_t mostHeld_ = 0;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;
};

// Calls `emit` with the report of each path, in order, on the calling thread. Never starts
// more threads than there are files, and holds at most a few reports per thread that wait
// for their turn. A file is taken only while the memory its header may need
// (whichmodel::examineMemoryBound), added to that of the files being read and of the reports
// waiting for their turn, stays within `memoryBudget`; a file that needs more than the whole
// budget is read alone. When `emit` returns false, no further report is emitted and the run
// ends as soon as the files being read are done. URLs and indexes are fetched by the same
// threads, with `fetch`.
// With `shared`, each file takes its room there too.
void examineInOrder(const std::vector<std::string>& paths, unsigned jobs,
                    const whichmodel::ExamineOptions& options, std::uint64_t memoryBudget,
                    const std::function<bool(whichmodel::FileReport&&)>& emit,
                    const whichmodel::FetchOptions& fetch = {}, SharedBudget* shared = nullptr);

// The scheduling of examineInOrder over `count` items, with the work and its cost given:
// `cost(i)` is asked on a worker before item i is admitted, `work(i)` makes its report.
void runInOrder(std::size_t count, unsigned jobs, std::uint64_t memoryBudget,
                const std::function<std::uint64_t(std::size_t)>& cost,
                const std::function<whichmodel::FileReport(std::size_t)>& work,
                const std::function<bool(whichmodel::FileReport&&)>& emit);

// As runInOrder, with `work(i, grow)` told how to raise item i's cost once more of it is
// known (a URL's header length, from its first bytes): grow(cost) waits until the budget has
// the room, or until the item is the oldest not yet emitted and no other grown item is being
// read (those read hold only their reports); no later item is admitted while one waits. A
// cost over the budget is the whole budget. With `shared`, an item admitted takes its room
// there too, for as long as it is read.
using GrowingWork = std::function<whichmodel::FileReport(
    std::size_t, const std::function<void(std::uint64_t)>& grow)>;
void runInOrderGrowing(std::size_t count, unsigned jobs, std::uint64_t memoryBudget,
                       const std::function<std::uint64_t(std::size_t)>& cost,
                       const GrowingWork& work,
                       const std::function<bool(whichmodel::FileReport&&)>& emit,
                       SharedBudget* shared = nullptr);
