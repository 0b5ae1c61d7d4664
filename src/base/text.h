// Small text helpers that the detector's sources and the whichmodel library share. Where the
// standard library already says it (starts_with, ends_with), it is used as it is.
#pragma once

#include <whichmodel/model_detector.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace whichmodel {

// Whether the pattern occurs anywhere in the text; an empty pattern occurs in every text.
inline bool contains(std::string_view text, std::string_view pattern) {
    return text.find(pattern) != std::string_view::npos;
}

// How many bytes two texts begin with alike, compared a word at a time: names in order mostly
// share long beginnings.
inline std::size_t commonPrefixLength(std::string_view a, std::string_view b) {
    const std::size_t most = std::min(a.size(), b.size());
    std::size_t same = 0;
    for (; same + 8 <= most; same += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + same, 8);
        std::memcpy(&y, b.data() + same, 8);
        if (const std::uint64_t differ = x ^ y) {
            const int bits = std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                        : std::countl_zero(differ);
            return same + static_cast<std::size_t>(bits / 8);
        }
    }
    while (same < most && a[same] == b[same]) ++same;
    return same;
}

// The value under an exact metadata key, or nullptr when the key is absent.
inline const std::string* metadataValue(const MetadataMap& metadata, const std::string& key) {
    const auto found = metadata.find(key);
    return found == metadata.end() ? nullptr : &found->second;
}

// The text with A to Z lowered; every other byte, UTF-8 included, stays as it is.
inline std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace whichmodel
