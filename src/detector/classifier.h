// The nine-family classifier on a Header: the answer analyzeArchitecture gives for the map of
// the same tensors.
#pragma once

#include <whichmodel/model_detector.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "formats/header.h"

namespace whichmodel::detector {

// The header's tensors, each a name and its shape in the order the file stores the
// dimensions, as the detector has always read them: a GGUF file's innermost first (its
// reader turned them round for the other layers), any other file's outermost first.
class StoredShapes {
  public:
    class Shape {
      public:
        Shape(std::span<const std::int64_t> dimensions, bool reversed)
            : dimensions_(dimensions), reversed_(reversed) {}
        std::size_t size() const { return dimensions_.size(); }
        std::int64_t operator[](std::size_t i) const {
            return reversed_ ? dimensions_[dimensions_.size() - 1 - i] : dimensions_[i];
        }

      private:
        std::span<const std::int64_t> dimensions_;
        bool reversed_;
    };

    class Iterator {
      public:
        Iterator(const formats::Header& header, std::size_t at, bool reversed)
            : header_(&header), at_(at), reversed_(reversed) {}
        std::pair<std::string_view, Shape> operator*() const {
            return {header_->name(at_), Shape(header_->shape(at_), reversed_)};
        }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

      private:
        const formats::Header* header_;
        std::size_t at_;
        bool reversed_;
    };

    explicit StoredShapes(const formats::Header& header)
        : header_(header), reversed_(header.format == Format::gguf) {}
    Iterator begin() const { return {header_, 0, reversed_}; }
    Iterator end() const { return {header_, header_.size(), reversed_}; }

  private:
    const formats::Header& header_;
    bool reversed_;
};

// `metadata` holds the record's metadata, or at least the keys the classifier reads.
ModelArchitecture classify(const formats::Header& header, const MetadataMap& metadata,
                           const std::string& fileName);

}  // namespace whichmodel::detector
