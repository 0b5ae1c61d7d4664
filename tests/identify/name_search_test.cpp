// The search over tensor names that the kind classifier and the catalogue share: it answers as
// a plain scan of the names would, whatever the names, their order and the pieces asked.
#include "identify/name_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "identify/find_piece.h"

namespace {

using whichmodel::identify::NameSearch;

std::string_view itself(const std::string& name) { return name; }

// The first name from `from` on that holds the piece, by a plain scan.
std::size_t scan(const std::vector<std::string>& names, std::string_view piece, std::size_t from) {
    for (std::size_t i = from; i < names.size(); ++i) {
        if (names[i].find(piece) != std::string::npos) return i;
    }
    return NameSearch::npos;
}

// Every index the search gives, one after another, for the piece: as the scan gives them.
void expectAsScan(const NameSearch& search, const std::vector<std::string>& names,
                  std::string_view piece) {
    ASSERT_EQ(search.size(), names.size());
    EXPECT_EQ(search.anyContains(piece), scan(names, piece, 0) != NameSearch::npos)
        << "piece \"" << piece << "\"";
    for (std::size_t from = 0; from <= names.size(); ++from) {
        ASSERT_EQ(search.firstHolding(piece, from), scan(names, piece, from))
            << "piece \"" << piece << "\" from " << from;
    }
}

struct Case {
    const char* name;
    std::vector<std::string> names;
    std::vector<std::string> pieces;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class NameSearchCases : public testing::TestWithParam<Case> {};

TEST_P(NameSearchCases, AnswersAsAScan) {
    const Case& c = GetParam();
    const NameSearch search(c.names, itself);
    for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(search.name(i), c.names[i]);
    for (const std::string& piece : c.pieces) expectAsScan(search, c.names, piece);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Edges, NameSearchCases,
    testing::Values(
        Case{"NoNames", {}, {"", "a", "abc"}}, Case{"EmptyPieceIsInEveryName", {"x", "y"}, {""}},
        Case{"EmptyName", {"", "abc", ""}, {"", "a", "abc", "abcd"}},
        // The second name's runs that begin inside the part it shares with the first, and
        // end past it, are its own: "abc" and "bcd" start two and one bytes before it parts.
        Case{"RunsAcrossWhereNamesPart", {"xxab", "xxabcd"}, {"abc", "bcd", "xab", "xabc"}},
        // Where a name parts two bytes from its end, its one new run is its last three bytes;
        // one byte shorter, it has none.
        Case{"NewRunEndsTheName", {"abc", "abd", "ab", "abde"}, {"abd", "bde", "abc", "ab"}},
        Case{"NameInsideTheNameBefore", {"abcdef", "abcd", "bc"}, {"abcd", "bcd", "cde", "bc"}},
        Case{"SharedPrefixLongerThanAWord",
             {"model.diffusion_model.input_blocks.0.0.weight",
              "model.diffusion_model.input_blocks.0.0.bias",
              "model.diffusion_model.input_blocks.1.0.weight"},
             {"0.0.bias", "s.1.0", "blocks.0.0.w", "0.weight", "1.0.bias"}},
        Case{"UnsortedNames", {"zeta.weight", "alpha.bias", "zeta.bias"}, {"zeta.b", "a.b", "ta"}},
        // No piece spans two names, not even one that holds the NUL they are joined by.
        Case{"NoPieceAcrossNames", {"ab", "cd"}, {"bc", "b\0c"s, "ab\0"s}},
        // A name may hold a NUL (pieces never do): the name a piece is in is still found.
        Case{"NamesWithNul", {"a\0bc"s, "bcd", "x\0"s}, {"bc", "a", "cd", "x"}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(NameSearch, RandomNamesAnswerAsAScan) {
    // clang-format off
    const std::vector<std::string> pieces = {
        "model.", "diffusion_model.", "input_blocks.", "0.", "1.", "10.", "attn2.", "to_k.",
        "weight", "bias", "conditioner.embedders.", "transformer.", "text_model.", "a", "ab",
        "abc", ".", "_", "\xff", "z"};
    // clang-format on
    std::mt19937 random(20250611);
    auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> names(pick(12));
        for (std::string& name : names) {
            for (std::size_t k = pick(5); k-- > 0;) name += pieces[pick(pieces.size())];
        }
        if (pick(2) == 0) std::sort(names.begin(), names.end());
        const NameSearch search(names, itself);
        // The tails of the names: every run of theirs is one of the names'.
        std::vector<std::string> tails;
        for (const std::string& name : names) tails.push_back(name.substr(pick(name.size() + 1)));
        const NameSearch tailSearch(tails, itself, search);
        for (int ask = 0; ask < 20; ++ask) {
            std::string piece;
            for (std::size_t k = 1 + pick(3); k-- > 0;) piece += pieces[pick(pieces.size())];
            if (pick(3) == 0) piece = piece.substr(pick(piece.size()));
            SCOPED_TRACE("round " + std::to_string(round));
            expectAsScan(search, names, piece);
            expectAsScan(tailSearch, tails, piece);
        }
    }
}

// The scan the search makes of its joined names finds each piece where string_view::find does:
// in texts of every length around the 32-byte blocks it compares, over an alphabet of three
// bytes (so that nearly every position is a candidate) and with pieces cut from the text,
// found in its last possible place, or of one byte.
TEST(FindPiece, FindsWhatFindFinds) {
    std::mt19937 random(20261220);
    auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    for (std::size_t length = 0; length < 200; ++length) {
        for (int ask = 0; ask < 40; ++ask) {
            std::string text(length, 'a');
            for (char& c : text) c = "ab."[pick(3)];
            std::string piece;
            switch (ask % 4) {
                case 0:  // a piece of the text
                    if (length > 0) {
                        const std::size_t at = pick(length);
                        piece = text.substr(at, 1 + pick(length - at));
                    }
                    break;
                case 1:  // the text's tail: found only at the end, if at all before it
                    piece = text.substr(length - std::min(length, 1 + pick(40)));
                    break;
                default:  // random, mostly absent
                    piece.resize(1 + pick(40));
                    for (char& c : piece) c = "ab."[pick(3)];
            }
            EXPECT_EQ(whichmodel::identify::findPiece(text, piece),
                      std::string_view(text).find(piece))
                << "text \"" << text << "\", piece \"" << piece << "\"";
            if (HasFailure()) return;
        }
    }
}

}  // namespace
