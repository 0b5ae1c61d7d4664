// The ordered run over many files: the memory of the files in flight stays within the budget,
// a file over the budget runs alone, the order and the output never change; the sizes the
// budget is given in; and the reports of real files handed over in order.
#include "examine_all.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixture_writer.h"
#include "http_server.h"
#include "layouts/flux.h"
#include "layouts/stable_diffusion.h"
#include "run.h"
#include "temp_dir.h"

namespace {

using whichmodel::FileReport;
using whichmodel::Outcome;

// Items of the given costs run under a budget: the cost of the items begun and not yet
// emitted, as the work and the output see it, and the order they come out in.
struct Observed {
    std::uint64_t mostHeld = 0;
    bool overBudgetAlone = true;  // an item over the budget ran with nothing else held
    std::vector<std::size_t> order;
};

Observed runWithCosts(const std::vector<std::uint64_t>& costs, std::uint64_t budget,
                      unsigned jobs) {
    std::mutex mutex;
    std::uint64_t held = 0;
    Observed seen;
    runInOrder(
        costs.size(), jobs, budget, [&](std::size_t i) { return costs[i]; },
        [&](std::size_t i) {
            {
                std::lock_guard lock(mutex);
                if (costs[i] > budget && held != 0) seen.overBudgetAlone = false;
                held += std::min(costs[i], budget);
                seen.mostHeld = std::max(seen.mostHeld, held);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200 + 50 * (i % 7)));
            FileReport report;
            report.path = std::to_string(i);
            return report;
        },
        [&](FileReport&& report) {
            const std::size_t i = std::stoul(report.path);
            seen.order.push_back(i);
            std::lock_guard lock(mutex);
            held -= std::min(costs[i], budget);
            return true;
        });
    return seen;
}

std::vector<std::size_t> inOrder(std::size_t count) {
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    return order;
}

TEST(RunInOrder, KeepsTheMemoryInFlightWithinTheBudget) {
    std::mt19937 random(18);
    std::vector<std::uint64_t> costs(300);
    for (auto& cost : costs) cost = 1 + random() % 40;
    for (const unsigned jobs : {2u, 8u, 32u}) {
        for (const std::uint64_t budget : {40u, 100u, 1000u}) {
            const Observed seen = runWithCosts(costs, budget, jobs);
            EXPECT_LE(seen.mostHeld, budget) << jobs << " jobs, budget " << budget;
            EXPECT_EQ(seen.order, inOrder(costs.size())) << jobs << " jobs, budget " << budget;
        }
    }
}

TEST(RunInOrder, AFileOverTheBudgetRunsAlone) {
    std::vector<std::uint64_t> costs(120, 10);
    for (std::size_t i = 5; i < costs.size(); i += 17) costs[i] = 5000;
    const Observed seen = runWithCosts(costs, 100, 8);
    EXPECT_TRUE(seen.overBudgetAlone);
    EXPECT_LE(seen.mostHeld, 100u);
    EXPECT_EQ(seen.order, inOrder(costs.size()));
}

// With room for two, the second item is read while the first is: the budget does not make a
// run serial. With room for one, it is never begun before the first is emitted.
TEST(RunInOrder, ReadsTogetherWhatTheBudgetHasRoomFor) {
    for (const std::uint64_t budget : {20u, 10u}) {
        std::mutex mutex;
        std::condition_variable changed;
        bool secondBegun = false, firstEmitted = false, secondBeforeFirstEmitted = false;
        runInOrder(
            2, 2, budget, [](std::size_t) { return 10; },
            [&](std::size_t i) {
                std::unique_lock lock(mutex);
                if (i == 1) {
                    secondBegun = true;
                    secondBeforeFirstEmitted = !firstEmitted;
                    changed.notify_all();
                } else if (budget == 20u) {
                    // Waits for the second, which comes at once when there is room for it.
                    changed.wait_for(lock, std::chrono::seconds(20), [&] { return secondBegun; });
                }
                return FileReport{};
            },
            [&](FileReport&&) {
                std::lock_guard lock(mutex);
                firstEmitted = true;
                return true;
            });
        EXPECT_EQ(secondBeforeFirstEmitted, budget == 20u) << budget;
    }
}

// The items being read at once, as their work sees them: the most their costs (each at most
// the budget) came to, and whether one over the budget was ever read beside another.
class Readers {
  public:
    explicit Readers(std::uint64_t budget) : budget_(budget) {}

    // An item that grew to `grown`, read for `time`: the report of item `index`.
    FileReport read(std::size_t index, std::uint64_t grown, std::chrono::microseconds time) {
        const std::uint64_t cost = std::min(grown, budget_);
        {
            std::lock_guard lock(mutex_);
            reading_ += cost;
            ++readers_;
            most_ = std::max(most_, reading_);
            if (grown > budget_ && readers_ > 1) overBudgetAlone_ = false;
        }
        std::this_thread::sleep_for(time);
        {
            std::lock_guard lock(mutex_);
            if (reading_ > budget_) overBudgetAlone_ = false;
            reading_ -= cost;
            --readers_;
        }
        FileReport report;
        report.path = std::to_string(index);
        return report;
    }

    std::uint64_t most() const { return most_; }
    bool overBudgetAlone() const { return overBudgetAlone_; }

  private:
    const std::uint64_t budget_;
    std::mutex mutex_;
    std::uint64_t reading_ = 0, most_ = 0;
    std::size_t readers_ = 0;
    bool overBudgetAlone_ = true;
};

// Items admitted at a small cost that learn their cost as they go (URLs): each waits for the
// room it grows to, so that the items being read after growing stay within the budget, one
// grown over the budget is read with no other, and the order never changes.
TEST(RunInOrder, AnItemThatGrowsWaitsForItsRoom) {
    std::mt19937 random(7);
    std::vector<std::uint64_t> grown(200);
    for (auto& cost : grown) cost = 1 + random() % 40;
    for (std::size_t i = 9; i < grown.size(); i += 31) grown[i] = 5000;
    for (const unsigned jobs : {2u, 8u}) {
        constexpr std::uint64_t kBudget = 100;
        Readers readers(kBudget);
        std::mutex mutex;
        std::vector<std::size_t> order;
        runInOrderGrowing(
            grown.size(), jobs, kBudget, [](std::size_t) { return 1; },
            [&](std::size_t i, const std::function<void(std::uint64_t)>& grow) {
                grow(grown[i]);
                return readers.read(i, grown[i], std::chrono::microseconds(100 + 40 * (i % 5)));
            },
            [&](FileReport&& report) {
                std::lock_guard lock(mutex);
                order.push_back(std::stoul(report.path));
                return true;
            });
        EXPECT_LE(readers.most(), kBudget) << jobs << " jobs";
        EXPECT_TRUE(readers.overBudgetAlone()) << jobs << " jobs";
        EXPECT_EQ(order, inOrder(grown.size())) << jobs << " jobs";
    }
}

// Four URLs of 1 MiB headers (a bound of 16 MiB and more each), each sent over 400 ms.
class BigHeaderUrls : public testing::Test {
  protected:
    void SetUp() override {
        setenv("no_proxy", "*", 1);
        const std::string json =
            R"({"__metadata__":{"note":")" + std::string(1 << 20, 'x') + R"("}})";
        for (int i = 0; i < 4; ++i) {
            const std::string name = "/m" + std::to_string(i) + ".safetensors";
            fixture::writeFile(dir_.path() / name.substr(1), fixture::le64(json.size()) + json);
            fixture::Route route =
                fixture::serveFile(dir_.path() / name.substr(1), fixture::Serve::drip);
            route.dripBytes = 256 << 10;
            server_.route(name, route);
            urls_.push_back(server_.url(name));
        }
    }

    fixture::TempDir dir_;
    fixture::HttpServer server_;
    std::vector<std::string> urls_;
};

// URLs whose headers each take the whole budget are fetched one after another, however many
// jobs, as local copies of them are read: a URL is budgeted at its header once its first
// bytes give the header's length.
TEST_F(BigHeaderUrls, AreBudgetedAtTheirHeaders) {
    std::vector<Outcome> outcomes;
    examineInOrder(urls_, 4, {}, 16 << 20, [&](FileReport&& report) {
        outcomes.push_back(report.outcome);
        return true;
    });
    EXPECT_EQ(outcomes, std::vector<Outcome>(4, Outcome::read));
    EXPECT_EQ(server_.mostLargeBodiesAtOnce(), 1u);
}

// And so in the tool's run, the hashes' read buffer counted on top.
TEST_F(BigHeaderUrls, AreBudgetedAtTheirHeadersInTheToolsRun) {
    for (const bool hashes : {false, true}) {
        RunOptions options;
        options.output = Output::json;
        options.jobs = 4;
        options.memoryBudget = 16 << 20;
        options.noCache = true;
        if (hashes) options.hash = *whichmodel::hashing::parseWanted("sha256");
        std::ostringstream out, err;
        server_.clearLog();
        EXPECT_EQ(run(urls_, options, {.out = out, .err = err}), 0) << err.str();
        EXPECT_EQ(server_.mostLargeBodiesAtOnce(), 1u) << hashes;
    }
}

// Runs made at once on several threads, one file at a time or many, take their files' room
// in the budget they share: the items being read by all of them together stay within it, one
// over it is read with nothing else, and each run keeps its own order. Items grow past the
// budget while others hold their shares, and no run waits for ever.
TEST(SharedBudget, RunsAtOnceStayWithinItTogether) {
    constexpr std::uint64_t kBudget = 100;
    SharedBudget shared(kBudget);
    Readers readers(kBudget);
    std::vector<std::jthread> runs;
    std::vector<std::vector<std::size_t>> orders(6);
    for (std::size_t r = 0; r < orders.size(); ++r) {
        runs.emplace_back([&, r] {
            std::mt19937 random(static_cast<unsigned>(r));
            std::vector<std::uint64_t> grown(80);
            for (auto& cost : grown) cost = 1 + random() % 60;
            for (std::size_t i = 3 + r; i < grown.size(); i += 23) grown[i] = 5000;
            runInOrderGrowing(
                grown.size(), r % 2 ? 4 : 1, 1000, [](std::size_t) { return 1; },
                [&](std::size_t i, const std::function<void(std::uint64_t)>& grow) {
                    grow(grown[i]);
                    return readers.read(i, grown[i], std::chrono::microseconds(50 + 30 * (i % 5)));
                },
                [&, r](FileReport&& report) {
                    orders[r].push_back(std::stoul(report.path));
                    return true;
                },
                &shared);
        });
    }
    runs.clear();
    EXPECT_LE(readers.most(), kBudget);
    EXPECT_TRUE(readers.overBudgetAlone());
    EXPECT_LE(shared.mostHeld(), kBudget);
    EXPECT_EQ(shared.held(), 0u);
    for (const auto& order : orders) EXPECT_EQ(order, inOrder(80));
}

// Shares are given in the order they are asked for: a small one that would fit waits behind a
// large one that does not, so a large one is never starved by a stream of small ones. A
// lower budget holds back those that no longer fit.
TEST(SharedBudget, GivesRoomFirstComeFirstServed) {
    SharedBudget shared(100);
    SharedBudget::Hold first = shared.take(30);
    std::atomic<bool> largeIn = false, smallIn = false;
    std::jthread large([&] {
        SharedBudget::Hold hold = shared.take(90);
        largeIn = true;
    });
    while (shared.waiting() < 1) std::this_thread::yield();
    std::jthread small([&] {
        SharedBudget::Hold hold = shared.take(10);
        smallIn = true;
    });
    while (shared.waiting() < 2) std::this_thread::yield();
    EXPECT_FALSE(largeIn);
    EXPECT_FALSE(smallIn);  // 30 + 10 fits, but the large share asked first
    first.release();
    large.join();
    small.join();
    EXPECT_TRUE(largeIn);
    EXPECT_TRUE(smallIn);

    SharedBudget::Hold most = shared.take(60);
    shared.setLimit(50);
    std::jthread more([&] { SharedBudget::Hold hold = shared.take(10); });
    while (shared.waiting() < 1) std::this_thread::yield();
    EXPECT_EQ(shared.held(), 60u);
    most.release();
    more.join();
    EXPECT_EQ(shared.held(), 0u);
    EXPECT_EQ(shared.take(500).bytes(), 50u);  // one over the budget holds all of it
}

TEST(ByteSize, ReadsSizesAsPeopleWriteThem) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"1", 1},
        {"4096", 4096},
        {"1536k", 1536ULL << 10},
        {"512M", 512ULL << 20},
        {"2G", 2ULL << 30},
        {"2g", 2ULL << 30},
        {"1T", 1ULL << 40},
        {"16777215T", 16777215ULL << 40},
        {"18446744073709551615", ~0ULL},
        {"0", std::nullopt},
        {"0M", std::nullopt},
        {"", std::nullopt},
        {"M", std::nullopt},
        // Units with B after them are powers of 1000, with iB or alone powers of 1024.
        {"12MB", 12000000ULL},
        {"1.5G", 3ULL << 29},
        {"512k", 512ULL << 10},
        {"1GiB", 1ULL << 30},
        {"1gib", 1ULL << 30},
        {"1MB", 1000000ULL},
        {"2kB", 2000ULL},
        {"1.5GB", 1500000000ULL},
        {"1TB", 1000000000000ULL},
        {"300B", 300ULL},
        {"0.5K", 512ULL},
        {"1.0000000001K", std::nullopt},
        {"0.1", std::nullopt},
        {"1.", std::nullopt},
        {".5G", 1ULL << 29},
        {".", std::nullopt},
        {"1Mi", std::nullopt},
        {"1MiBs", std::nullopt},
        {"1BB", std::nullopt},
        {"1 G", std::nullopt},
        {"16777216TiB", std::nullopt},
        {"18446744073709551615.9", ~0ULL},
        {"-1", std::nullopt},
        {" 1G", std::nullopt},
        {"1P", std::nullopt},
        {"16777216T", std::nullopt},
        {"18446744073709551616", std::nullopt},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(parseByteSize(text), bytes) << text;
}

TEST(ByteSize, TheDefaultBudgetIsAtMostOneGiB) {
    EXPECT_GT(defaultMemoryBudget(), 0u);
    EXPECT_LE(defaultMemoryBudget(), 1ULL << 30);
}

class ExamineInOrder : public testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 60; ++i) {
            const std::string path = dir_.file("m" + std::to_string(100 + i) + ".safetensors");
            fixture::writeSafetensorsFile(
                path, i % 3 ? fixture::layouts::fluxDev() : fixture::layouts::sd15Checkpoint());
            paths_.push_back(path);
        }
    }

    fixture::TempDir dir_;
    std::vector<std::string> paths_;
};

TEST_F(ExamineInOrder, HandsReportsOverInPathOrderWhateverTheThreads) {
    for (unsigned jobs : {1u, 3u, 16u, 256u}) {
        std::vector<std::string> seen;
        examineInOrder(paths_, jobs, {}, defaultMemoryBudget(), [&](FileReport&& report) {
            EXPECT_EQ(report.outcome, Outcome::read);
            seen.push_back(report.path);
            return true;
        });
        EXPECT_EQ(seen, paths_) << jobs;
    }
    std::size_t calls = 0;
    examineInOrder({}, 8, {}, defaultMemoryBudget(), [&](FileReport&&) { return ++calls, true; });
    EXPECT_EQ(calls, 0u);
}

TEST_F(ExamineInOrder, StopsWhenTheOutputDoes) {
    for (unsigned jobs : {1u, 4u}) {
        std::size_t calls = 0;
        examineInOrder(paths_, jobs, {}, defaultMemoryBudget(),
                       [&](FileReport&&) { return ++calls < 2; });
        EXPECT_EQ(calls, 2u) << jobs;
    }
}

TEST_F(ExamineInOrder, AnExceptionFromTheOutputEndsTheRunCleanly) {
    EXPECT_THROW(examineInOrder(paths_, 4, {}, defaultMemoryBudget(),
                                [](FileReport&&) -> bool { throw std::runtime_error("disk"); }),
                 std::runtime_error);
}

}  // namespace
