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

#include "formats/safetensors_json.h"
#include "formats/tensor_view.h"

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

// The shape's dimensions as the streaming reader converts them, put after those the array
// holds: a signed integer as it is, an unsigned one as its bits read signed. False for any
// other element.
bool readDimensions(array shape, std::vector<std::int64_t>& dimensions) {
    if (dimensions.empty()) dimensions.reserve(shape.size());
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

// The tensor's extent made absolute; an extent that would pass the end of the 64-bit range is
// left unread, as the streaming reader leaves it.
void absoluteExtent(const TensorMembers& members, std::uint64_t dataStart, std::uint64_t& begin,
                    std::uint64_t& end) {
    const std::uint64_t room = UINT64_MAX - dataStart;
    if (members.offsetsValid && members.offsets[0] <= room && members.offsets[1] <= room) {
        begin = members.offsets[0] + dataStart;
        end = members.offsets[1] + dataStart;
    }
}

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

// The maps the walk fills, before anything is stored.
struct MapSink {
    TensorTable* table;  // nullptr when only the shapes are read
    TensorShapeMap shapes;
    TableEntries entries;

    bool gatherTable() const { return table != nullptr; }
    // The tensor's shape and, for a table, its entry; false when the name came before.
    bool keep(std::string_view name, const TensorMembers& members) {
        std::vector<std::int64_t>* dimensions = newEntry(shapes, name);
        if (!dimensions || !readDimensions(members.shape, *dimensions)) return false;
        if (!table) return true;
        TensorData* data = newEntry(entries, name);
        data->type.assign(members.type);
        absoluteExtent(members, table->dataStart, data->begin, data->end);
        return true;
    }
    bool finish() { return true; }
    bool holds(std::string_view name) const {
        return shapes.find(std::string(name)) != shapes.end();
    }
};

// The views the walk fills: each tensor listed as it comes, its dimensions in one array, then
// put in name order.
struct ViewSink {
    struct Listed {
        std::string_view name;
        std::string_view type;
        std::size_t first;  // where its dimensions begin in the array
        std::size_t rank;
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
    };
    std::uint64_t dataStart;
    HeaderTensors& tensors;
    std::vector<Listed> listed;

    bool gatherTable() const { return true; }
    bool keep(std::string_view name, const TensorMembers& members) {
        std::vector<std::int64_t>& dimensions = tensors.dimensions;
        Listed entry{name, members.type, dimensions.size(), 0};
        if (!readDimensions(members.shape, dimensions)) return false;
        entry.rank = dimensions.size() - entry.first;
        absoluteExtent(members, dataStart, entry.begin, entry.end);
        listed.push_back(entry);
        return true;
    }
    // Writers mostly list their tensors in name order; others are sorted. A name listed twice
    // is handed over.
    bool finish() {
        const auto before = [](const Listed& a, const Listed& b) { return a.name < b.name; };
        const auto notBefore = [](const Listed& a, const Listed& b) { return !(a.name < b.name); };
        if (std::adjacent_find(listed.begin(), listed.end(), notBefore) != listed.end()) {
            std::sort(listed.begin(), listed.end(), before);
            const auto same = [](const Listed& a, const Listed& b) { return a.name == b.name; };
            if (std::adjacent_find(listed.begin(), listed.end(), same) != listed.end()) {
                return false;
            }
        }
        return true;
    }
    bool holds(std::string_view name) const {
        const auto at = std::lower_bound(
            listed.begin(), listed.end(), name,
            [](const Listed& entry, std::string_view key) { return entry.name < key; });
        return at != listed.end() && at->name == name;
    }
    // The views, once every tensor is listed and sorted.
    void store() {
        std::vector<TensorView::value_type> shapes;
        shapes.reserve(listed.size());
        std::vector<TableEntry>& table = tensors.table.listed;
        table.reserve(listed.size());
        const std::int64_t* dimensions = tensors.dimensions.data();
        for (const Listed& entry : listed) {
            shapes.emplace_back(entry.name,
                                TensorView::Shape(dimensions + entry.first, entry.rank));
            table.push_back({entry.name, entry.type, entry.begin, entry.end});
        }
        tensors.shapes = TensorView(std::move(shapes));
    }
};

// One walk over the root's members into the metadata and the sink; false where the walk hands
// over.
template <typename Sink>
bool gather(object root, MetadataMap& metadata, Sink& sink) {
    std::vector<std::string_view> passedOver;  // root members that are no tensors
    bool metadataSeen = false;
    for (const auto [name, value] : root) {
        if (name == "__metadata__") {
            if (metadataSeen || !readMetadata(value, metadata)) return false;
            metadataSeen = true;
            continue;
        }
        object tensor;
        TensorMembers members;
        const Read read = value.get_object().get(tensor)
                              ? Read::kPassedOver
                              : readMembers(tensor, sink.gatherTable(), members);
        if (read == Read::kHandOver) return false;
        if (read == Read::kPassedOver) {
            passedOver.push_back(name);
        } else if (!sink.keep(name, members)) {
            return false;
        }
    }
    if (!sink.finish()) return false;
    // A name passed over must not come again, nor be a tensor's too: its last value decides.
    std::sort(passedOver.begin(), passedOver.end());
    if (std::adjacent_find(passedOver.begin(), passedOver.end()) != passedOver.end()) return false;
    return std::none_of(passedOver.begin(), passedOver.end(),
                        [&](std::string_view name) { return sink.holds(name); });
}

// A parse on this thread's parser.
simdjson::error_code parse(std::string_view json, element& root) {
    thread_local simdjson::dom::parser parser(kKeptParserCapacity);
    return parser
        .parse(reinterpret_cast<const std::uint8_t*>(json.data()), json.size(),
               /*realloc_if_needed=*/false)
        .get(root);
}

// The parsed root object; false where the fast path hands over.
bool parseRoot(std::string_view json, object& members) {
    if (json.size() > kFastPathLimit) return false;
    element root;
    const simdjson::error_code error = parse(json, root);
    if (error == simdjson::MEMALLOC) throw std::bad_alloc();
    return !error && !root.get_object().get(members);
}

}  // namespace

bool tryReadSafetensorsJsonFast(std::string_view json, MetadataMap& metadata,
                                TensorShapeMap& tensorShapes, TensorTable* table) {
    object members;
    if (!parseRoot(json, members)) return false;
    MetadataMap gatheredMetadata;
    MapSink sink{table, {}, {}};
    if (!gather(members, gatheredMetadata, sink)) return false;
    moveInto(gatheredMetadata, metadata);
    if (table) {
        moveInto(sink.entries, table->tensors);
        table->tensorInfosWhole = true;
    }
    moveInto(sink.shapes, tensorShapes);
    return true;
}

bool tryReadSafetensorsJsonView(std::string_view json, MetadataMap& metadata,
                                HeaderTensors& tensors, std::uint64_t dataStart) {
    object members;
    if (!parseRoot(json, members)) return false;
    MetadataMap gatheredMetadata;
    HeaderTensors gathered;
    ViewSink sink{dataStart, gathered, {}};
    if (!gather(members, gatheredMetadata, sink)) return false;
    sink.store();
    moveInto(gatheredMetadata, metadata);
    gathered.table.dataStart = dataStart;
    gathered.table.tensorInfosWhole = true;
    gathered.fromJson = true;
    tensors = std::move(gathered);
    return true;
}

}  // namespace whichmodel::detail
