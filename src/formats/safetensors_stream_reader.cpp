// The safetensors header's JSON read as a stream of parse events (nlohmann/json's SAX
// parser): the reader that defines the answer on every input, and the fallback of the fast
// path.
//
// Only what the detector needs is kept: the "__metadata__" members and each tensor's "shape",
// and, when a tensor table is asked for, each tensor's "dtype" and "data_offsets". No document
// is built, so memory stays near the size of what is kept. The answer is the one a walk over
// the whole document gives: members are visited in ascending name order, a repeated name
// counts once with its last value, a parse error anywhere stores nothing, a metadata value
// that is not a string stops the metadata there, and a shape element that is not a number
// stops the tensors there.
#include <map>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "formats/safetensors_json.h"

namespace whichmodel::formats {

namespace {

// Shapes longer than this make room for themselves before they are added.
constexpr std::size_t kLongShape = 64;

// A floating shape element truncated toward zero; nullopt outside the signed 64-bit range.
std::optional<std::int64_t> floatDimension(double value) {
    // -2^63 <= value < 2^63; NaN fails both comparisons.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// The walk's rule for a repeated metadata name, that its last value decides: each name is held
// with its last value, or marked bad when that value cannot be read. A walk in name order
// stops at the first bad name, so only the names before it are kept. (The tensors follow the
// same rule through the header's marks: Header::settle.)
template <typename Map>
class LastValues {
  public:
    void keep(const std::string& name, const typename Map::mapped_type& value) {
        bad_.erase(name);
        // Writers list tensors in name order (within each dtype), so the end is the place to
        // try first: one comparison where a search would take a dozen, and one more where the
        // names come in any order.
        values_.insert_or_assign(values_.end(), name, value);
    }
    void markBad(const std::string& name) {
        values_.erase(name);
        bad_.insert(name);
    }
    void clear() {
        values_.clear();
        bad_.clear();
    }

    // Moves the names before the first bad one into the target, replacing what it holds under
    // the same name; false when there was a bad name. They come in ascending order, so each
    // one goes in at the end of an empty target without a search. The map nodes move over as
    // they are, so nothing is copied on the way.
    bool moveInto(Map& target) {
        if (bad_.empty() && target.empty()) {  // the usual case: all of it, into nothing
            target.swap(values_);
            return true;
        }
        const auto firstBad = bad_.empty() ? values_.end() : values_.lower_bound(*bad_.begin());
        for (auto it = values_.begin(); it != firstBad;) {
            auto node = values_.extract(it++);
            const auto placed = target.insert(target.end(), std::move(node));
            if (node) placed->second = std::move(node.mapped());  // the name was there already
        }
        return bad_.empty();
    }

  private:
    Map values_;
    std::set<std::string> bad_;
};

// Gathers the header's metadata and tensors from the parser's events.
//
// Each open container is a context on a stack, and every event goes to the context on top:
// the root object (its members), the "__metadata__" value (its entries), a tensor (its
// members), a tensor's "shape" (its elements), a tensor's "data_offsets" array (its
// elements), or a container nobody reads (skipped, with all it holds). A container pushes the
// context its contents are read in; its end pops it, and a tensor or a shape object is settled
// then.
//
// What each value is, to the walk over the document: an object yields its members, an array
// its elements, null nothing, any other value itself once, without a name. So a metadata
// value of null or [] holds no entries, and any other scalar or a non-empty array cannot be
// read; a shape of null is empty, a number is one dimension, and an object's members are its
// elements in name order.
//
// A tensor's "dtype" is read when it is a string and its "data_offsets" when it is an array of
// exactly two unsigned integers; a repeated member counts with its last value, as "shape"
// does. Whatever of them cannot be read is left out of the tensor (an empty type, or begin =
// end = 0); the tensor still counts as one.
//
// Each tensor's last value is added to the header as it ends, with what became of it (read,
// not readable, or no tensor after all), and the header settles them in name order at the end
// (Header::settle), as the walk over the document would.
//
// Names and values are copied out of the parser's buffers, never moved: a moved-from buffer
// would grow again from nothing for the next token, and the working strings keep their room.
class HeaderCollector {
  public:
    using Json = nlohmann::json;

    // Into `header`, the extents made absolute by adding its dataStart, where the data
    // section begins.
    explicit HeaderCollector(Header& header) : header_(header), dataStart_(header.dataStart) {
        contexts_.reserve(8);
    }

    // Settles what was gathered, as the walk over the document would; false where it fails.
    bool store() {
        if (!rootIsObject_) return true;  // null or an empty array: nothing to read
        if (metadata_.unreadable || !metadata_.entries.moveInto(header_.metadata)) {
            header_.clearTensors();
            return false;
        }
        return header_.settle(Header::Repeats::marked);
    }

    // The parser's events. Returning false stops the parse, which then fails: done only when
    // nothing later can change the answer.
    bool null() { return value(Kind::kNull); }
    bool boolean(bool) { return value(Kind::kOtherScalar); }
    bool number_integer(Json::number_integer_t number) {
        // Only "-0" comes here without a sign; as an offset it is the 0 it stands for.
        return value(
            Kind::kNumber, number, nullptr,
            number >= 0 ? std::optional(static_cast<std::uint64_t>(number)) : std::nullopt);
    }
    bool number_unsigned(Json::number_unsigned_t number) {
        // A dimension as the library takes it; an offset as written.
        return value(Kind::kNumber, static_cast<std::int64_t>(number), nullptr, number);
    }
    bool number_float(Json::number_float_t number, const Json::string_t&) {
        return value(Kind::kNumber, floatDimension(number));
    }
    bool string(Json::string_t& text) { return value(Kind::kString, std::nullopt, &text); }
    bool binary(Json::binary_t&) { return value(Kind::kOtherScalar); }
    bool start_object(std::size_t) { return value(Kind::kObject); }
    bool start_array(std::size_t) { return value(Kind::kArray); }
    bool end_object() { return end(); }
    bool end_array() { return end(); }

    bool key(Json::string_t& name) {
        switch (contexts_.back().context) {
            case Context::kRoot:
                memberName_.assign(name);
                break;
            case Context::kMetadata:
                metadata_.name.assign(name);
                break;
            case Context::kTensor:
                tensor_.readingShape = name == "shape";
                if (tensor_.readingShape) {  // a repeated "shape" counts with its last value
                    tensor_.hasShape = true;
                    tensor_.shapeValid = true;
                    tensor_.dimensions.clear();
                    tensor_.field = Field::kNone;
                } else {
                    tableMemberName(name);
                }
                break;
            case Context::kShape:
                shapeObject_.name.assign(name);
                break;
            case Context::kOffsets:  // an array: its elements have no names
            case Context::kSkipped:
                break;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

  private:
    enum class Kind : std::uint8_t { kNull, kString, kNumber, kOtherScalar, kObject, kArray };
    enum class Context : std::uint8_t { kRoot, kMetadata, kTensor, kShape, kOffsets, kSkipped };
    // The tensor member being read besides "shape".
    enum class Field : std::uint8_t { kNone, kType, kOffsets };

    // An open container: the context its contents are read in, and whether it is an object
    // (its contents are named members) or an array.
    struct Frame {
        Context context;
        Kind container;
    };

    static constexpr std::string_view kMetadataName = "__metadata__";

    // A value of any kind, handed to the context on top. `dimension` is set for a number that
    // makes a shape dimension, `text` for a string, `offset` for an integer that is no less
    // than zero.
    bool value(Kind kind, std::optional<std::int64_t> dimension = std::nullopt,
               const std::string* text = nullptr,
               std::optional<std::uint64_t> offset = std::nullopt) {
        Context opened = Context::kSkipped;
        if (contexts_.empty()) {
            // The document: an object is read, null and [] hold nothing, the rest fails.
            rootIsObject_ = kind == Kind::kObject;
            if (kind != Kind::kObject && kind != Kind::kArray && kind != Kind::kNull) return false;
            opened = Context::kRoot;
        } else {
            const Frame& top = contexts_.back();
            switch (top.context) {
                case Context::kRoot:
                    if (top.container == Kind::kArray) return false;  // an element: not []
                    opened = memberValue(kind);
                    break;
                case Context::kMetadata:
                    metadataEntry(top.container, kind, text);
                    break;
                case Context::kTensor:
                    opened = tensorMember(kind, dimension, text);
                    break;
                case Context::kShape:
                    shapeElement(top.container, dimension);
                    break;
                case Context::kOffsets:
                    offsetElement(offset);
                    break;
                case Context::kSkipped:
                    break;
            }
        }
        if (kind == Kind::kObject || kind == Kind::kArray) contexts_.push_back({opened, kind});
        return true;
    }

    bool end() {
        const Frame closed = contexts_.back();
        contexts_.pop_back();
        if (closed.context == Context::kTensor) {
            finishTensor();
        } else if (closed.context == Context::kShape && closed.container == Kind::kObject) {
            finishShapeObject();
        } else if (closed.context == Context::kOffsets && tensor_.offsetCount != 2) {
            tensor_.offsetsValid = false;
        }
        return true;
    }

    // A member of the root: the metadata, a tensor, or something the walk passes over. A
    // repeated "__metadata__" replaces all that came before it.
    Context memberValue(Kind kind) {
        if (memberName_ == kMetadataName) {
            metadata_.entries.clear();
            metadata_.unreadable =
                kind != Kind::kObject && kind != Kind::kArray && kind != Kind::kNull;
            return Context::kMetadata;
        }
        if (kind == Kind::kObject) {
            tensor_.hasShape = false;
            tensor_.readingShape = false;
            tensor_.field = Field::kNone;
            tensor_.type.clear();
            tensor_.offsetsValid = false;
            return Context::kTensor;
        }
        addTensor(Header::Mark::forgotten);
        return Context::kSkipped;
    }

    // An element of the metadata value: in an object, an entry whose value must be a string;
    // in an array, an element without a name, which cannot be read.
    void metadataEntry(Kind container, Kind kind, const std::string* text) {
        if (container == Kind::kArray) {
            metadata_.unreadable = true;
        } else if (kind == Kind::kString) {
            metadata_.entries.keep(metadata_.name, Value::string(*text));
        } else {
            metadata_.entries.markBad(metadata_.name);
        }
    }

    // A member of a tensor: the values of "shape", "dtype" and "data_offsets" are read.
    Context tensorMember(Kind kind, std::optional<std::int64_t> dimension,
                         const std::string* text) {
        if (!tensor_.readingShape) {
            if (tensor_.field == Field::kNone) return Context::kSkipped;
            return tableMember(kind, text);
        }
        if (kind == Kind::kObject || kind == Kind::kArray) return Context::kShape;
        if (dimension) {
            tensor_.dimensions.push_back(*dimension);
        } else if (kind != Kind::kNull) {
            tensor_.shapeValid = false;
        }
        return Context::kSkipped;
    }

    // An element of a shape: a dimension, or what makes the shape unreadable. An object's
    // elements are settled at its end, once their name order is known.
    void shapeElement(Kind container, std::optional<std::int64_t> dimension) {
        if (container == Kind::kObject) {
            shapeObject_.elements.insert_or_assign(shapeObject_.name, dimension);
        } else if (dimension) {
            tensor_.dimensions.push_back(*dimension);
        } else {
            tensor_.shapeValid = false;
        }
    }

    // The name of a tensor member other than "shape": a repeated "dtype" or "data_offsets"
    // counts with its last value, so each one starts that field afresh.
    void tableMemberName(const std::string& name) {
        if (name == "dtype") {
            tensor_.field = Field::kType;
            tensor_.type.clear();
        } else if (name == "data_offsets") {
            tensor_.field = Field::kOffsets;
            tensor_.offsetsValid = false;
        } else {
            tensor_.field = Field::kNone;
        }
    }

    // The value of "dtype" (read when it is a string) or of "data_offsets" (an array, whose
    // elements are read in its own context).
    Context tableMember(Kind kind, const std::string* text) {
        if (tensor_.field == Field::kType) {
            if (kind == Kind::kString) tensor_.type.assign(*text);
            return Context::kSkipped;
        }
        if (kind != Kind::kArray) return Context::kSkipped;  // the offsets stay unread
        tensor_.offsetsValid = true;
        tensor_.offsetCount = 0;
        return Context::kOffsets;
    }

    // An element of "data_offsets": one of two integers no less than zero, or what makes the
    // offsets unreadable. A nested container is skipped, with all it holds.
    void offsetElement(std::optional<std::uint64_t> offset) {
        if (offset && tensor_.offsetCount < 2) {
            tensor_.offsets[tensor_.offsetCount++] = *offset;
        } else {
            tensor_.offsetsValid = false;
        }
    }

    void finishShapeObject() {
        for (const auto& [name, dimension] : shapeObject_.elements) {
            if (!dimension) {
                tensor_.shapeValid = false;
                break;
            }
            tensor_.dimensions.push_back(*dimension);
        }
        shapeObject_.elements.clear();
    }

    // A tensor without a shape is passed over by the walk, like any member that is no tensor.
    void finishTensor() {
        if (!tensor_.hasShape) {
            addTensor(Header::Mark::forgotten);
        } else if (tensor_.shapeValid) {
            addTensor(Header::Mark::kept);
        } else {
            addTensor(Header::Mark::bad);
        }
    }

    // The root member's last value, as a tensor of the header with its mark; the extent made
    // absolute, or left unread where it would pass the end of the 64-bit range.
    void addTensor(Header::Mark mark) {
        if (mark != Header::Mark::kept) {
            header_.add(memberName_, {}, {}, 0, 0, 0);
            header_.markLast(mark);
            return;
        }
        std::uint64_t begin = 0, end = 0;
        const std::uint64_t room = UINT64_MAX - dataStart_;
        if (tensor_.offsetsValid && tensor_.offsets[0] <= room && tensor_.offsets[1] <= room) {
            begin = tensor_.offsets[0] + dataStart_;
            end = tensor_.offsets[1] + dataStart_;
        }
        // A shape of millions of dimensions (a hostile header's) takes the room it needs.
        if (tensor_.dimensions.size() > kLongShape) header_.roomForShape(tensor_.dimensions.size());
        header_.add(memberName_, tensor_.dimensions, tensor_.type, 0, begin, end);
    }

    Header& header_;
    const std::uint64_t dataStart_;
    std::vector<Frame> contexts_;
    bool rootIsObject_ = false;
    std::string memberName_;  // the root member being read

    struct {
        std::string name;  // the entry being read
        LastValues<Metadata> entries;
        bool unreadable = false;  // the last "__metadata__" value has no entries to read
    } metadata_;

    struct {
        bool readingShape = false;  // the member being read is "shape"
        bool hasShape = false;
        bool shapeValid = true;
        std::vector<std::int64_t> dimensions;
        Field field = Field::kNone;  // the member being read, besides "shape"
        std::string type;            // the last "dtype" string; empty when there is none
        bool offsetsValid = false;   // the last "data_offsets" is two integers no less than 0
        std::uint8_t offsetCount = 0;
        std::uint64_t offsets[2] = {0, 0};
    } tensor_;

    struct {
        std::string name;  // the element being read
        std::map<std::string, std::optional<std::int64_t>> elements;
    } shapeObject_;
};

}  // namespace

bool readJsonStreaming(std::string_view json, Header& header) {
    // Memory running out is no answer about the header: it reaches the caller. Any other
    // failure means the header cannot be read, and keeps nothing of its tensors.
    try {
        HeaderCollector collector(header);
        const bool parsed =
            nlohmann::json::sax_parse(json.data(), json.data() + json.size(), &collector,
                                      nlohmann::json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
        if (!parsed) {
            header.clearTensors();
            return false;
        }
        header.tensorInfosWhole = true;
        return collector.store();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        header.clearTensors();
        return false;
    }
}

}  // namespace whichmodel::formats
