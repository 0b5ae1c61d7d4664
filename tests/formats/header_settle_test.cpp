// A header's tensors put in name order, of each name repeated the one each rule keeps: the
// same whether the entries are copied (a real header's few thousand) or moved in place (a
// header of millions), for every rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "formats/header.h"

namespace {

using whichmodel::formats::Header;

struct Added {
    std::string name;
    std::uint64_t begin;  // tells the entries of one name apart
    Header::Mark mark;
};

// The names in a shuffled order, every seventh given a second and a third time, some marked.
std::vector<Added> shuffled(std::size_t names, unsigned seed) {
    std::vector<Added> added;
    for (std::size_t i = 0; i < names; ++i) {
        const std::string name = "model.layers." + std::to_string(i) + ".weight";
        const int copies = i % 7 == 0 ? 3 : 1;
        for (int c = 0; c < copies; ++c) {
            const Header::Mark mark =
                i % 11 == 5 && c == copies - 1 ? Header::Mark::forgotten : Header::Mark::kept;
            added.push_back({name, added.size(), mark});
        }
    }
    std::mt19937 random(seed);
    std::shuffle(added.begin(), added.end(), random);
    return added;
}

// What each rule keeps, in name order: the name and the begin of the entry that stays.
std::vector<std::pair<std::string, std::uint64_t>> expected(const std::vector<Added>& added,
                                                            Header::Repeats repeats) {
    std::map<std::string, std::vector<const Added*>> byName;
    for (const Added& a : added) byName[a.name].push_back(&a);
    std::vector<std::pair<std::string, std::uint64_t>> kept;
    for (const auto& [name, all] : byName) {
        const Added* counts = repeats == Header::Repeats::firstCounts ? all.front() : all.back();
        if (repeats == Header::Repeats::marked && counts->mark != Header::Mark::kept) continue;
        kept.emplace_back(name, counts->begin);
    }
    return kept;
}

TEST(HeaderSettle, CopiedOrInPlaceEachRuleKeepsItsEntry) {
    const std::int64_t shape[] = {4, 8};
    for (const std::size_t names : {std::size_t{1'000}, Header::kSettleInPlaceFrom}) {
        const std::vector<Added> added = shuffled(names, static_cast<unsigned>(names));
        ASSERT_EQ(names < Header::kSettleInPlaceFrom, added.size() < Header::kSettleInPlaceFrom);
        for (const Header::Repeats repeats :
             {Header::Repeats::lastCounts, Header::Repeats::firstCounts, Header::Repeats::marked,
              Header::Repeats::refuse}) {
            SCOPED_TRACE(std::to_string(names) + " names, rule " +
                         std::to_string(static_cast<int>(repeats)));
            Header header;
            for (const Added& a : added) {
                header.add(a.name, shape, "F16", 0, a.begin, a.begin + 64);
                header.markLast(a.mark);
            }
            const bool settled = header.settle(repeats);
            if (repeats == Header::Repeats::refuse) {
                EXPECT_FALSE(settled);  // names come more than once
                continue;
            }
            EXPECT_TRUE(settled);
            const auto want = expected(added, repeats);
            ASSERT_EQ(header.size(), want.size());
            for (std::size_t i = 0; i < want.size(); ++i) {
                ASSERT_EQ(header.name(i), want[i].first) << i;
                ASSERT_EQ(header[i].begin, want[i].second) << want[i].first;
                ASSERT_EQ(header[i].type, "F16");
                ASSERT_EQ(header[i].shape.size(), 2u);
            }
        }
    }
}

// A bad mark stops the tensors at its name: the ones before it stay, in name order.
TEST(HeaderSettle, ABadMarkKeepsTheNamesBeforeIt) {
    const std::int64_t shape[] = {1};
    for (const std::size_t names : {std::size_t{100}, Header::kSettleInPlaceFrom}) {
        std::vector<std::string> all;
        for (std::size_t i = 0; i < names; ++i) all.push_back("t" + std::to_string(100'000 + i));
        std::vector<std::string> added = all;
        std::reverse(added.begin(), added.end());
        Header header;
        const std::string bad = all[names / 2];
        for (const std::string& name : added) {
            header.add(name, shape, "F32", 0, 0, 4);
            header.markLast(name == bad ? Header::Mark::bad : Header::Mark::kept);
        }
        EXPECT_FALSE(header.settle(Header::Repeats::marked));
        ASSERT_EQ(header.size(), names / 2);
        for (std::size_t i = 0; i < header.size(); ++i) ASSERT_EQ(header.name(i), all[i]);
    }
}

}  // namespace
