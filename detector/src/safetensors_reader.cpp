// The safetensors header reader: a u64 length, then that many bytes of JSON.
//
// The JSON is read as a stream of parse events, keeping only what the detector needs: the
// "__metadata__" members and each tensor's "shape". No document is built, so memory stays
// near the size of what is kept. The answer is the one a walk over the whole document gives:
// members are visited in ascending name order, a repeated name counts once with its last
// value, a parse error anywhere stores nothing, a metadata value that is not a string stops
// the metadata there, and a shape element that is not a number stops the tensors there.
#include <whichmodel/model_detector.h>

#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "regular_file.h"

namespace {

constexpr std::uint64_t kMaxHeaderLength = 104'857'600;  // 100 MiB

std::uint64_t decodeU64(const unsigned char* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// A floating shape element truncated toward zero; nullopt outside the signed 64-bit range.
std::optional<std::int64_t> floatDimension(double value) {
    // -2^63 <= value < 2^63; NaN fails both comparisons.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// Gathers the header's metadata and shapes from the parser's events.
//
// Names and values are copied out of the parser's buffers, never moved: a moved-from buffer
// would grow again from nothing for the next token, and the working strings keep their room.
//
// Depth counts the containers open around an event: the root's members are at depth 1, a
// tensor's members (and the metadata's) at depth 2, the elements of a "shape" at depth 3.
class HeaderCollector {
  public:
    using Json = nlohmann::json;

    // Stores what was gathered, as the walk over the document would; false where it fails.
    // The map nodes move over as they are, so nothing is copied on the way.
    bool store(MetadataMap& metadata, TensorShapeMap& tensorShapes) {
        if (root_ == Root::kInvalid) return false;
        if (root_ != Root::kObject) return true;  // null or an empty array: nothing to read
        if (metadataForm_ == MetadataForm::kInvalid) return false;
        if (!moveBefore(metadata_, badMetadata_, metadata)) return false;
        return moveBefore(tensors_, badTensors_, tensorShapes);
    }

    // Scalars.
    bool null() { return scalar(Scalar::kNull); }
    bool boolean(bool) { return scalar(Scalar::kOther); }
    bool number_integer(Json::number_integer_t value) { return number(value); }
    bool number_unsigned(Json::number_unsigned_t value) {
        return number(static_cast<std::int64_t>(value));  // as the library converts it
    }
    bool number_float(Json::number_float_t value, const Json::string_t&) {
        return number(floatDimension(value));
    }
    bool string(Json::string_t& value) {
        if (depth_ == 2 && member_ == Member::kMetadata && metadataForm_ == MetadataForm::kObject) {
            badMetadata_.erase(metadataKey_);
            metadata_.insert_or_assign(metadataKey_, value);
            return true;
        }
        return scalar(Scalar::kOther);
    }
    bool binary(Json::binary_t&) { return scalar(Scalar::kOther); }

    // Containers.
    bool start_object(std::size_t) {
        containerValue(/*isObject=*/true);
        ++depth_;
        return true;
    }
    bool end_object() {
        --depth_;
        if (depth_ == 1 && member_ == Member::kTensor) finishTensor();
        if (depth_ == 2 && shapeForm_ == ShapeForm::kObject) finishShapeObject();
        return true;
    }
    bool start_array(std::size_t) {
        containerValue(/*isObject=*/false);
        ++depth_;
        return true;
    }
    bool end_array() {
        --depth_;
        if (depth_ == 2 && shapeForm_ == ShapeForm::kArray) shapeForm_ = ShapeForm::kNone;
        if (depth_ == 1 && member_ == Member::kMetadata &&
            metadataForm_ == MetadataForm::kEmptyArrayOpen) {
            metadataForm_ = MetadataForm::kAbsent;  // [] holds no metadata
        }
        return true;
    }

    bool key(Json::string_t& name) {
        if (depth_ == 1) {
            memberKey_.assign(name);
            member_ = memberKey_ == "__metadata__" ? Member::kMetadata : Member::kPending;
        } else if (depth_ == 2 && member_ == Member::kMetadata) {
            metadataKey_.assign(name);
        } else if (depth_ == 2 && member_ == Member::kTensor) {
            readingShape_ = name == "shape";
            if (readingShape_) {  // a repeated "shape" counts with its last value
                tensorHasShape_ = true;
                shapeValid_ = true;
                dimensions_.clear();
            }
        } else if (depth_ == 3 && shapeForm_ == ShapeForm::kObject) {
            shapeElementKey_.assign(name);
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

  private:
    enum class Root { kUnknown, kObject, kEmpty, kEmptyArrayOpen, kInvalid };
    enum class Member { kPending, kMetadata, kTensor, kOther };
    enum class MetadataForm { kAbsent, kObject, kEmptyArrayOpen, kInvalid };
    enum class ShapeForm { kNone, kArray, kObject };
    enum class Scalar { kNull, kOther };

    // Any value inside a root array makes it a non-empty array, which cannot be read.
    void rootArrayElement() {
        if (depth_ == 1 && root_ == Root::kEmptyArrayOpen) root_ = Root::kInvalid;
    }

    // A value of the metadata member: only an object of strings, null or [] can be read.
    void metadataValue(bool isObject, bool isArray, bool isNull) {
        metadata_.clear();
        badMetadata_.clear();
        metadataForm_ = isObject  ? MetadataForm::kObject
                        : isArray ? MetadataForm::kEmptyArrayOpen
                        : isNull  ? MetadataForm::kAbsent
                                  : MetadataForm::kInvalid;
    }

    bool scalar(Scalar kind) {
        if (depth_ == 0) {
            root_ = kind == Scalar::kNull ? Root::kEmpty : Root::kInvalid;
        } else if (depth_ == 1) {
            rootArrayElement();
            if (member_ == Member::kMetadata) {
                metadataValue(false, false, kind == Scalar::kNull);
            } else {
                notATensor();
            }
        } else {
            elementValue(std::nullopt, /*isNumber=*/false, kind == Scalar::kNull);
        }
        return true;
    }

    bool number(std::optional<std::int64_t> dimension) {
        if (depth_ <= 1) return scalar(Scalar::kOther);
        elementValue(dimension, /*isNumber=*/true, /*isNull=*/false);
        return true;
    }

    // A scalar below the root's members: a metadata value, a whole shape or a shape element.
    void elementValue(std::optional<std::int64_t> dimension, bool isNumber, bool isNull) {
        if (depth_ == 2 && member_ == Member::kMetadata) {
            if (metadataForm_ == MetadataForm::kEmptyArrayOpen) {
                metadataForm_ = MetadataForm::kInvalid;
            } else {
                metadata_.erase(metadataKey_);
                badMetadata_.insert(metadataKey_);
            }
        } else if (depth_ == 2 && member_ == Member::kTensor && readingShape_) {
            // The shape itself is a scalar: null is an empty shape, a number one dimension.
            if (isNumber && dimension) {
                dimensions_.push_back(*dimension);
            } else if (!isNull) {
                shapeValid_ = false;
            }
        } else if (depth_ == 3 && shapeForm_ == ShapeForm::kArray) {
            if (dimension) {
                dimensions_.push_back(*dimension);
            } else {
                shapeValid_ = false;
            }
        } else if (depth_ == 3 && shapeForm_ == ShapeForm::kObject) {
            shapeObject_.insert_or_assign(shapeElementKey_, dimension);
        }
    }

    void containerValue(bool isObject) {
        if (depth_ == 0) {
            root_ = isObject ? Root::kObject : Root::kEmptyArrayOpen;
        } else if (depth_ == 1) {
            rootArrayElement();
            if (member_ == Member::kMetadata) {
                metadataValue(isObject, !isObject, false);
            } else if (isObject && root_ == Root::kObject) {
                member_ = Member::kTensor;
                tensorHasShape_ = false;
                readingShape_ = false;
            } else {
                notATensor();
            }
        } else if (depth_ == 2 && member_ == Member::kMetadata) {
            elementValue(std::nullopt, false, false);  // a container is no string
        } else if (depth_ == 2 && member_ == Member::kTensor && readingShape_) {
            shapeForm_ = isObject ? ShapeForm::kObject : ShapeForm::kArray;
            shapeObject_.clear();
        } else if (depth_ == 3 && shapeForm_ != ShapeForm::kNone) {
            elementValue(std::nullopt, false, false);  // a container is no number
        }
    }

    void notATensor() {
        if (root_ == Root::kObject) {
            tensors_.erase(memberKey_);
            badTensors_.erase(memberKey_);
        }
        member_ = Member::kOther;
    }

    void finishShapeObject() {
        // An object's members are its elements, in name order.
        for (const auto& [name, dimension] : shapeObject_) {
            if (!dimension) {
                shapeValid_ = false;
                break;
            }
            dimensions_.push_back(*dimension);
        }
        shapeObject_.clear();
        shapeForm_ = ShapeForm::kNone;
    }

    void finishTensor() {
        if (tensorHasShape_ && shapeValid_) {
            badTensors_.erase(memberKey_);
            // Writers list tensors in name order (within each dtype), so the end is the place
            // to try first: one comparison where a search would take a dozen.
            tensors_.insert_or_assign(tensors_.end(), memberKey_, dimensions_);
        } else if (tensorHasShape_) {
            tensors_.erase(memberKey_);
            badTensors_.insert(memberKey_);
        } else {
            notATensor();
        }
        dimensions_.clear();
        member_ = Member::kOther;
    }

    // Moves the entries that come before the first bad name (in name order) into the target,
    // replacing what it holds under the same name; false when there was a bad name. They come
    // in ascending order, so each one goes in at the end of an empty target without a search.
    template <typename Map>
    static bool moveBefore(Map& source, const std::set<std::string>& bad, Map& target) {
        if (bad.empty() && target.empty()) {  // the usual case: all of it, into nothing
            target.swap(source);
            return true;
        }
        const auto firstBad = bad.empty() ? source.end() : source.lower_bound(*bad.begin());
        for (auto it = source.begin(); it != firstBad;) {
            auto node = source.extract(it++);
            const auto placed = target.insert(target.end(), std::move(node));
            if (node) placed->second = std::move(node.mapped());  // the name was there already
        }
        return bad.empty();
    }

    Root root_ = Root::kUnknown;
    int depth_ = 0;

    std::string memberKey_;
    Member member_ = Member::kPending;

    // The last value of each name decides; a name whose last value cannot be read is bad.
    MetadataForm metadataForm_ = MetadataForm::kAbsent;
    std::string metadataKey_;
    MetadataMap metadata_;
    std::set<std::string> badMetadata_;  // values that are no strings

    bool tensorHasShape_ = false;
    bool readingShape_ = false;
    bool shapeValid_ = true;
    ShapeForm shapeForm_ = ShapeForm::kNone;
    std::vector<std::int64_t> dimensions_;
    std::string shapeElementKey_;
    std::map<std::string, std::optional<std::int64_t>> shapeObject_;
    TensorShapeMap tensors_;
    std::set<std::string> badTensors_;  // shapes with an element that is no number
};

}  // namespace

bool ModelDetector::parseSafetensorsHeader(std::istream& in, MetadataMap& metadata,
                                           TensorShapeMap& tensorShapes) {
    unsigned char lengthBytes[8];
    in.read(reinterpret_cast<char*>(lengthBytes), sizeof lengthBytes);
    if (in.gcount() != sizeof lengthBytes) return false;
    const std::uint64_t headerLength = decodeU64(lengthBytes);
    if (headerLength == 0 || headerLength > kMaxHeaderLength) return false;

    // A header longer than what follows cannot be read: say so before allocating for it.
    if (const std::streampos start = in.tellg(); start != std::streampos(-1)) {
        in.seekg(0, std::ios::end);
        const std::streamoff available = in.tellg() - start;
        in.seekg(start);
        if (!in || static_cast<std::uint64_t>(available) < headerLength) return false;
    }

    // Exhaustion here is not a parse failure; it reaches the caller.
    const auto header = std::make_unique_for_overwrite<char[]>(headerLength);
    in.read(header.get(), static_cast<std::streamsize>(headerLength));
    if (static_cast<std::uint64_t>(in.gcount()) != headerLength) return false;

    try {
        HeaderCollector collector;
        const bool parsed =
            nlohmann::json::sax_parse(header.get(), header.get() + headerLength, &collector,
                                      nlohmann::json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
        return parsed && collector.store(metadata, tensorShapes);
    } catch (const std::exception&) {
        return false;  // memory exhaustion while gathering
    }
}

bool ModelDetector::parseSafetensorsHeader(const std::string& path, MetadataMap& metadata,
                                           TensorShapeMap& tensorShapes) {
    std::ifstream in;
    if (!openRegularFile(path, in)) return false;
    return parseSafetensorsHeader(in, metadata, tensorShapes);
}
