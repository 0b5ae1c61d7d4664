// Small text helpers that the detector's sources and the whichmodel library share. Where the
// standard library already says it (starts_with, ends_with), it is used as it is.
#pragma once

#include <whichmodel/model_detector.h>

#include <string>
#include <string_view>

namespace whichmodel {

// Whether the pattern occurs anywhere in the text; an empty pattern occurs in every text.
inline bool contains(std::string_view text, std::string_view pattern) {
    return text.find(pattern) != std::string_view::npos;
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
