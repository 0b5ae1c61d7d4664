// Whether a piece of text occurs in any of a file's tensor names, asked for many pieces: the
// names are joined once, each followed by a NUL (which no piece asked for holds), with a table
// of the three-byte runs they hold. A piece with a run no name has occurs nowhere, and is told
// so from its own bytes; any other is looked for once through the joined names.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace whichmodel::detail {

class NameSearch {
  public:
    template <typename Names, typename NameOf>
    NameSearch(const Names& names, NameOf nameOf) {
        std::size_t bytes = 0;
        for (const auto& entry : names) bytes += nameOf(entry).size() + 1;
        joined_.reserve(bytes);
        for (const auto& entry : names) {
            const std::string_view name = nameOf(entry);
            joined_.append(name);
            joined_.push_back('\0');
            std::uint32_t last3 = 0;  // the name's last three bytes read, one per byte lane
            for (std::size_t i = 0; i < name.size(); ++i) {
                last3 = (last3 << 8 | static_cast<unsigned char>(name[i])) & 0xFFFFFF;
                if (i >= 2) mark(slot(last3));
            }
            ++count_;
        }
    }

    // Whether some name holds `piece`; an empty piece is in every name.
    bool anyContains(std::string_view piece) const {
        if (count_ == 0) return false;
        if (piece.empty()) return true;
        std::uint32_t last3 = 0;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            last3 = (last3 << 8 | static_cast<unsigned char>(piece[i])) & 0xFFFFFF;
            if (i >= 2 && !marked(slot(last3))) return false;
        }
        if (piece.find('\0') != std::string_view::npos) return false;  // within no name
        return memmem(joined_.data(), joined_.size(), piece.data(), piece.size()) != nullptr;
    }

  private:
    static constexpr unsigned kBits = 1u << 16;

    // The table's bit for three bytes.
    static unsigned slot(std::uint32_t threeBytes) { return (threeBytes * 0x9E3779B1u) >> 16; }
    void mark(unsigned bit) { runs_[bit >> 6] |= std::uint64_t{1} << (bit & 63); }
    bool marked(unsigned bit) const { return runs_[bit >> 6] >> (bit & 63) & 1; }

    std::string joined_;
    std::vector<std::uint64_t> runs_ = std::vector<std::uint64_t>(kBits / 64, 0);
    std::size_t count_ = 0;
};

}  // namespace whichmodel::detail
