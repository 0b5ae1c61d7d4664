// The fast path for safetensors headers: simdjson's DOM parser (which, measured on real
// headers, parses and walks them in less time than its on-demand API does, and validates the
// whole document as nlohmann/json does), then one walk over the parsed members.
//
// It reads the headers real writers make: an object of tensors, each with a string "dtype",
// an integer array "shape" and two integer "data_offsets", and a "__metadata__" object of
// strings. Anything else that could make the streaming reader's answer differ from a plain
// walk is handed to it before a single entry is stored: a parse error, a repeated name
// (in the root, the metadata, or among the members a tensor is read for), a shape element
// that is not an integer, a shape, dtype or metadata value of another type, or a root that is
// not an object. Whatever the walk passes over (members that are no tensors, tensors without
// a shape) needs no handing over, except to check its name is not repeated.
#include <simdjson.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "formats/safetensors_json.h"

namespace whichmodel::formats {

namespace {

static_assert(kJsonPadding >= simdjson::SIMDJSON_PADDING);

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// Above this the streaming reader reads the header. The DOM parser takes room for its index
// and tape by the document's length, about 14 bytes per byte of JSON, where the streaming
// reader needs little beyond what it keeps; headers of real checkpoints take up to a few
// hundred KB (SDXL's 365 KB, 2,515 tensors), and only a few, such as LoRAs with large
// training metadata, go beyond.
constexpr std::size_t kFastPathLimit = 512 << 10;
// A parser grows to the largest document it has read and keeps that room: each thread keeps
// one, so that the headers of a folder are parsed without allocating anew for each.
constexpr std::size_t kKeptParserCapacity = kFastPathLimit;

// A tensor's members, as the walk reads them.
struct TensorMembers {
    bool hasShape = false;
    array shape;
    std::string_view type;  // empty when "dtype" is absent or not a string
    bool offsetsValid = false;
    std::uint64_t offsets[2] = {0, 0};
};

// "data_offsets" as the streaming reader takes it: exactly two integers no less than zero;
// anything else leaves the offsets unread.
bool readOffsets(element value, std::uint64_t (&offsets)[2]) {
    array elements;
    if (value.get_array().get(elements)) return false;
    std::size_t count = 0;
    for (element offset : elements) {
        if (count == 2) return false;
        std::int64_t signedOffset;
        if (offset.type() == element_type::UINT64) {
            offsets[count++] = offset.get_uint64().value_unsafe();
        } else if (!offset.get_int64().get(signedOffset) && signedOffset >= 0) {
            offsets[count++] = static_cast<std::uint64_t>(signedOffset);
        } else {
            return false;
        }
    }
    return count == 2;
}

enum class Read : std::uint8_t { kTensor, kPassedOver, kHandOver };

// Reads the members the walk reads. Each must come once; the others are not looked at.
Read readMembers(object tensor, TensorMembers& members) {
    bool hasType = false, hasOffsets = false;
    for (const auto [name, value] : tensor) {
        if (name == "shape") {
            if (members.hasShape || value.get_array().get(members.shape)) return Read::kHandOver;
            members.hasShape = true;
        } else if (name == "dtype") {
            if (hasType) return Read::kHandOver;
            hasType = true;
            if (value.get_string().get(members.type)) members.type = {};
        } else if (name == "data_offsets") {
            if (hasOffsets) return Read::kHandOver;
            hasOffsets = true;
            members.offsetsValid = readOffsets(value, members.offsets);
        }
    }
    return members.hasShape ? Read::kTensor : Read::kPassedOver;
}

// The shape's dimensions as the streaming reader converts them: a signed integer as it is, an
// unsigned one as its bits read signed. False for any other element.
bool readDimensions(array shape, std::vector<std::int64_t>& dimensions) {
    dimensions.clear();
    for (element dimension : shape) {
        switch (dimension.type()) {
            case element_type::INT64:
                dimensions.push_back(dimension.get_int64().value_unsafe());
                break;
            case element_type::UINT64:
                dimensions.push_back(
                    static_cast<std::int64_t>(dimension.get_uint64().value_unsafe()));
                break;
            default:
                return false;
        }
    }
    return true;
}

bool readMetadata(element value, Metadata& metadata) {
    object entries;
    if (value.get_object().get(entries)) return false;
    for (const auto [name, text] : entries) {
        std::string_view string;
        if (text.get_string().get(string)) return false;
        // A name that comes twice: the streaming reader's rule decides.
        const auto [at, added] =
            metadata.try_emplace(std::string(name), Value::string(std::string(string)));
        if (!added) return false;
    }
    return true;
}

// One walk over the root's members into the header; false where the walk hands over.
bool gather(object root, std::size_t jsonBytes, Header& header) {
    // Room for what real headers hold: a tensor per member, and their names and types, which
    // are never longer than the text they are read from (at most 512 KiB here).
    const std::size_t members = root.size();
    header.reserve(members, jsonBytes, 4 * members);
    std::vector<std::string_view> passedOver;  // root members that are no tensors
    std::vector<std::int64_t> dimensions;
    bool metadataSeen = false;
    for (const auto [name, value] : root) {
        if (name == "__metadata__") {
            if (metadataSeen || !readMetadata(value, header.metadata)) return false;
            metadataSeen = true;
            continue;
        }
        object tensor;
        TensorMembers members;
        const Read read =
            value.get_object().get(tensor) ? Read::kPassedOver : readMembers(tensor, members);
        if (read == Read::kHandOver) return false;
        if (read == Read::kPassedOver) {
            passedOver.push_back(name);
            continue;
        }
        if (!readDimensions(members.shape, dimensions)) return false;
        // An extent that would pass the end of the 64-bit range is left unread, as the
        // streaming reader leaves it.
        std::uint64_t begin = 0, end = 0;
        const std::uint64_t room = UINT64_MAX - header.dataStart;
        if (members.offsetsValid && members.offsets[0] <= room && members.offsets[1] <= room) {
            begin = members.offsets[0] + header.dataStart;
            end = members.offsets[1] + header.dataStart;
        }
        header.add(name, dimensions, members.type, 0, begin, end);
    }
    // Writers mostly list their tensors in name order; the safetensors library writes them by
    // dtype first. A name listed twice is handed over.
    if (!header.settle(Header::Repeats::refuse)) return false;
    // A name passed over must not come again, nor be a tensor's too: its last value decides.
    std::sort(passedOver.begin(), passedOver.end());
    if (std::adjacent_find(passedOver.begin(), passedOver.end()) != passedOver.end()) return false;
    return std::none_of(passedOver.begin(), passedOver.end(),
                        [&](std::string_view name) { return header.contains(name); });
}

// A parse on this thread's parser.
simdjson::error_code parse(std::string_view json, element& root) {
    thread_local simdjson::dom::parser parser(kKeptParserCapacity);
    return parser
        .parse(reinterpret_cast<const std::uint8_t*>(json.data()), json.size(),
               /*realloc_if_needed=*/false)
        .get(root);
}

}  // namespace

bool readJsonFast(std::string_view json, Header& header) {
    if (json.size() > kFastPathLimit) return false;
    element root;
    const simdjson::error_code error = parse(json, root);
    if (error == simdjson::MEMALLOC) throw std::bad_alloc();
    object members;
    if (error || root.get_object().get(members)) return false;
    if (!gather(members, json.size(), header)) {
        header.clearTensors();
        header.metadata.clear();
        return false;
    }
    header.tensorInfosWhole = true;
    return true;
}

}  // namespace whichmodel::formats
