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
#include <map>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "safetensors_json.h"

namespace whichmodel::detail {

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

using TableEntries = std::map<std::string, TensorData>;

// A tensor's members, as the walk reads them; `nullptr` when the fast path hands over.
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
Read readMembers(object tensor, bool gatherTable, TensorMembers& members) {
    bool hasType = false, hasOffsets = false;
    for (const auto [name, value] : tensor) {
        if (name == "shape") {
            if (members.hasShape || value.get_array().get(members.shape)) return Read::kHandOver;
            members.hasShape = true;
        } else if (gatherTable && name == "dtype") {
            if (hasType) return Read::kHandOver;
            hasType = true;
            if (value.get_string().get(members.type)) members.type = {};
        } else if (gatherTable && name == "data_offsets") {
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
    dimensions.reserve(shape.size());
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

// A new entry under `name`, put at the end without a search when the names come in order, as
// writers mostly lay them out; nullptr when the name is there already.
template <typename Map>
typename Map::mapped_type* newEntry(Map& map, std::string_view name) {
    // The hint compares the name with the last one only; a name out of order is searched for.
    const std::size_t before = map.size();
    auto placed = map.emplace_hint(map.end(), std::piecewise_construct, std::forward_as_tuple(name),
                                   std::forward_as_tuple());
    return map.size() != before ? &placed->second : nullptr;
}

// Moves every entry into the target, replacing what it holds under the same name.
template <typename Map>
void moveInto(Map& source, Map& target) {
    if (target.empty()) {
        target.swap(source);
        return;
    }
    while (!source.empty()) {
        auto node = source.extract(source.begin());
        target.insert_or_assign(std::move(node.key()), std::move(node.mapped()));
    }
}

// What the walk gathers before anything is stored.
struct Gathered {
    MetadataMap metadata;
    TensorShapeMap shapes;
    TableEntries table;
    std::vector<std::string_view> passedOver;  // root members that are no tensors
};

bool readMetadata(element value, MetadataMap& metadata) {
    object entries;
    if (value.get_object().get(entries)) return false;
    for (const auto [name, text] : entries) {
        std::string_view string;
        if (text.get_string().get(string)) return false;
        std::string* entry = newEntry(metadata, name);
        if (!entry) return false;
        entry->assign(string);
    }
    return true;
}

// The tensor's shape and, for a table, its entry, its extent made absolute; an extent that
// would pass the end of the 64-bit range is left unread, as the streaming reader leaves it.
bool keepTensor(std::string_view name, const TensorMembers& members, TensorTable* table,
                Gathered& gathered) {
    std::vector<std::int64_t>* dimensions = newEntry(gathered.shapes, name);
    if (!dimensions || !readDimensions(members.shape, *dimensions)) return false;
    if (!table) return true;
    TensorData* data = newEntry(gathered.table, name);
    data->type.assign(members.type);
    const std::uint64_t room = UINT64_MAX - table->dataStart;
    if (members.offsetsValid && members.offsets[0] <= room && members.offsets[1] <= room) {
        data->begin = members.offsets[0] + table->dataStart;
        data->end = members.offsets[1] + table->dataStart;
    }
    return true;
}

bool gather(object root, TensorTable* table, Gathered& gathered) {
    bool metadataSeen = false;
    for (const auto [name, value] : root) {
        if (name == "__metadata__") {
            if (metadataSeen || !readMetadata(value, gathered.metadata)) return false;
            metadataSeen = true;
            continue;
        }
        object tensor;
        TensorMembers members;
        const Read read = value.get_object().get(tensor)
                              ? Read::kPassedOver
                              : readMembers(tensor, table != nullptr, members);
        if (read == Read::kHandOver) return false;
        if (read == Read::kPassedOver) {
            gathered.passedOver.push_back(name);
        } else if (!keepTensor(name, members, table, gathered)) {
            return false;
        }
    }
    // A name passed over must not come again, nor be a tensor's too: its last value decides.
    std::vector<std::string_view>& names = gathered.passedOver;
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end()) return false;
    return std::none_of(names.begin(), names.end(), [&](std::string_view name) {
        return gathered.shapes.find(std::string(name)) != gathered.shapes.end();
    });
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

bool tryReadSafetensorsJsonFast(std::string_view json, MetadataMap& metadata,
                                TensorShapeMap& tensorShapes, TensorTable* table) {
    if (json.size() > kFastPathLimit) return false;
    element root;
    const simdjson::error_code error = parse(json, root);
    if (error == simdjson::MEMALLOC) throw std::bad_alloc();
    object members;
    if (error || root.get_object().get(members)) return false;
    Gathered gathered;
    if (!gather(members, table, gathered)) return false;
    moveInto(gathered.metadata, metadata);
    if (table) {
        moveInto(gathered.table, table->tensors);
        table->tensorInfosWhole = true;
    }
    moveInto(gathered.shapes, tensorShapes);
    return true;
}

}  // namespace whichmodel::detail
