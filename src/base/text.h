// Small text helpers that every layer shares. Where the standard library already says it
// (starts_with, ends_with), it is used as it is.
#pragma once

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

// The text with A to Z lowered; every other byte, UTF-8 included, stays as it is.
inline std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

inline char lowerAsciiChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether two texts are the same with A to Z taken as a to z.
inline bool equalsFolded(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return lowerAsciiChar(x) == lowerAsciiChar(y); });
}

// Whether the text begins with `prefix`, A to Z taken as a to z.
inline bool startsWithFolded(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsFolded(text.substr(0, prefix.size()), prefix);
}

// Whether the text ends in `suffix`, A to Z taken as a to z.
inline bool endsWithFolded(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           equalsFolded(text.substr(text.size() - suffix.size()), suffix);
}

// The last component of a path: what follows its last '/', or the whole path.
inline std::string_view fileNameOf(std::string_view path) {
    const std::size_t separator = path.rfind('/');
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace whichmodel
