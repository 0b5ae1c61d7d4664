// Whether a piece of text occurs in a file's tensor names, and the first name that holds it,
// asked for many pieces: the names are joined once, each followed by a NUL (which no piece
// asked for holds), with a table of the three-byte runs they hold. A piece with a run no name
// has occurs nowhere, and is told so from its own bytes; any other is looked for through the
// joined names.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "identify/find_piece.h"

namespace whichmodel::identify {

class NameSearch {
  public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // A search over the names, in the order given; names that come sorted are the cheapest,
    // as a name's runs are marked only from where it parts from the name before.
    template <typename Names, typename NameOf>
    NameSearch(const Names& names, NameOf nameOf) : NameSearch(names, nameOf, nullptr) {}

    // A search over names whose every three-byte run is one of `wider`'s (each a piece of one
    // of its names, say): its table of runs is borrowed, not made. `wider` outlives this one.
    template <typename Names, typename NameOf>
    NameSearch(const Names& names, NameOf nameOf, const NameSearch& wider)
        : NameSearch(names, nameOf, &wider) {}

    NameSearch(const NameSearch&) = delete;
    NameSearch& operator=(const NameSearch&) = delete;

    std::size_t size() const { return starts_.size(); }
    std::string_view name(std::size_t index) const {
        const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : joined_.size();
        return std::string_view(joined_).substr(starts_[index], end - 1 - starts_[index]);
    }

    // Whether some name holds `piece`; an empty piece is in every name.
    bool anyContains(std::string_view piece) const { return firstHolding(piece) != npos; }

    // The index of the first name, from `from` on, that holds `piece`; npos when none does.
    std::size_t firstHolding(std::string_view piece, std::size_t from = 0) const {
        if (from >= starts_.size()) return npos;
        if (piece.empty()) return from;
        if (!mayHold(piece)) return npos;
        const std::size_t found = findPiece(std::string_view(joined_).substr(starts_[from]), piece);
        if (found == std::string_view::npos) return npos;
        const std::size_t offset = starts_[from] + found;
        // The name whose start is the last at or before the match.
        return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                                        starts_.begin()) -
               1;
    }

  private:
    static constexpr unsigned kBits = 1u << 16;

    template <typename Names, typename NameOf>
    NameSearch(const Names& names, NameOf nameOf, const NameSearch* wider) {
        std::size_t bytes = 0;
        std::size_t count = 0;
        for (const auto& entry : names) {
            bytes += nameOf(entry).size() + 1;
            ++count;
        }
        joined_.reserve(bytes);
        starts_.reserve(count);
        if (wider) {
            runs_ = wider->runs_;
        } else {
            ownRuns_.assign(kBits / 64, 0);
            runs_ = ownRuns_.data();
        }
        std::string_view previous;
        for (const auto& entry : names) {
            const std::string_view name = nameOf(entry);
            starts_.push_back(joined_.size());
            joined_.append(name);
            joined_.push_back('\0');
            if (!wider) markFrom(name, commonPrefixLength(previous, name));
            previous = name;
        }
    }

    // Marks the name's runs but those wholly inside its first `shared` bytes: those are runs
    // of the name before, marked with it.
    void markFrom(std::string_view name, std::size_t shared) {
        std::size_t i = shared >= 2 ? shared - 2 : 0;  // where the first new run starts
        if (i + 3 > name.size()) return;
        // The table through a local pointer, and the run's first two bytes read before the
        // loop: each byte then costs a shift, a hash and one OR into the table.
        const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
        std::uint64_t* bits = ownRuns_.data();
        std::uint32_t last3 = std::uint32_t{bytes[i]} << 8 | bytes[i + 1];  // one per byte lane
        for (i += 2; i < name.size(); ++i) {
            last3 = (last3 << 8 | bytes[i]) & 0xFFFFFF;
            const unsigned bit = slot(last3);
            bits[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        }
    }

    // Whether every run of the piece is marked, and it holds no NUL (so lies within a name).
    bool mayHold(std::string_view piece) const {
        std::uint32_t last3 = 0;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            last3 = (last3 << 8 | static_cast<unsigned char>(piece[i])) & 0xFFFFFF;
            if (i >= 2 && !marked(slot(last3))) return false;
        }
        return piece.find('\0') == std::string_view::npos;
    }

    // The table's bit for three bytes.
    static unsigned slot(std::uint32_t threeBytes) { return (threeBytes * 0x9E3779B1u) >> 16; }
    bool marked(unsigned bit) const { return runs_[bit >> 6] >> (bit & 63) & 1; }

    std::string joined_;
    std::vector<std::size_t> starts_;  // where each name begins in joined_
    std::vector<std::uint64_t> ownRuns_;
    const std::uint64_t* runs_ = nullptr;  // ownRuns_, or the wider search's
};

}  // namespace whichmodel::identify
