// The GGUF header reader. It reads the key/value pairs and the tensor infos in one sequential
// pass and stops before the tensor data. Values of every standard type are walked by their
// real size, so the reader never loses its place inside a value it does not store. Like a
// safetensors header, a GGUF header is read up to 100 MiB (the largest vocabularies take a few
// MB): a header that runs past is not read further.
#include <whichmodel/model_detector.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <span>

#include "formats/gguf_cursor.h"
#include "io/regular_file.h"
#include "formats/tensor_list.h"
#include "formats/tensor_table.h"

namespace {

using whichmodel::detail::GgufCursor;

constexpr std::uint64_t kMaxHeaderBytes = 104'857'600;  // 100 MiB, from the start of the file
constexpr std::uint64_t kMaxStringLength = 10000;
constexpr std::uint32_t kMaxDimensions = 10;
constexpr int kMaxArrayDepth = 8;
constexpr std::uint64_t kMaxSkip = whichmodel::detail::kMaxGgufSkip;

enum GgufType : std::uint32_t {
    kUint8 = 0,
    kInt8 = 1,
    kUint16 = 2,
    kInt16 = 3,
    kUint32 = 4,
    kInt32 = 5,
    kFloat32 = 6,
    kBool = 7,
    kString = 8,
    kArray = 9,
    kUint64 = 10,
    kInt64 = 11,
    kFloat64 = 12,
};

// Size in bytes of a fixed-size value type; 0 for strings, arrays and unknown codes.
std::uint64_t fixedSize(std::uint32_t type) {
    switch (type) {
        case kUint8:
        case kInt8:
        case kBool:
            return 1;
        case kUint16:
        case kInt16:
            return 2;
        case kUint32:
        case kInt32:
        case kFloat32:
            return 4;
        case kUint64:
        case kInt64:
        case kFloat64:
            return 8;
        default:
            return 0;
    }
}

enum class LongString { kLeave, kSkip };

// A GGUF string, or the empty string when its length is 0, above the limit or cut short.
// Keys and tensor names leave an over-long text unconsumed; string values pass over it.
std::string readGgufString(GgufCursor& reader, LongString longString = LongString::kLeave) {
    const auto length = reader.integer<std::uint64_t>();
    if (!length || *length == 0) return {};
    if (*length > kMaxStringLength) {
        if (longString == LongString::kSkip) reader.skip(std::min(*length, kMaxSkip));
        return {};
    }
    std::string result;
    if (!reader.text(result, *length)) return {};
    return result;
}

// Passes over one array value (element type, count, elements). False when the array cannot be
// walked: an unknown element type, nesting too deep, or a size beyond any file.
bool skipArray(GgufCursor& reader, int depth) {
    if (depth > kMaxArrayDepth) return false;
    const auto elementType = reader.integer<std::uint32_t>();
    const auto count = reader.integer<std::uint64_t>();
    if (!elementType || !count) return true;  // cut short: the stream has failed

    if (const std::uint64_t size = fixedSize(*elementType)) {
        if (*count > kMaxSkip / size) return false;
        reader.skip(*count * size);
        return true;
    }
    if (*elementType == kString) return reader.skipStrings(*count);
    if (*elementType == kArray) {
        for (std::uint64_t i = 0; i < *count && reader.good(); ++i) {
            if (!skipArray(reader, depth + 1)) return false;
        }
        return true;
    }
    return false;
}

std::string decimal(std::int64_t value) { return std::to_string(value); }

// The value as "%f" prints it in the C locale, whatever locale the program has set: a '.' and
// six decimals, and "nan", "-nan", "inf" or "-inf" for the values that are not finite (spelt
// out here, as standard libraries differ on those).
std::string fixedNotation(float value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char text[64];  // the longest, -FLT_MAX, takes 47 characters
    const auto [end, error] = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                            std::chars_format::fixed, 6);
    if (error != std::errc()) return {};
    return std::string(text, end);
}

// Reads one value and returns the text stored for it: empty for the types that are passed
// over and for a value cut short. nullopt when the value cannot be walked.
std::optional<std::string> readValue(GgufCursor& reader, std::uint32_t type) {
    switch (type) {
        case kUint8:
            if (const auto v = reader.integer<std::uint8_t>()) return decimal(*v);
            return std::string();
        case kInt8:
            if (const auto v = reader.integer<std::int8_t>()) return decimal(*v);
            return std::string();
        case kUint32:
            if (const auto v = reader.integer<std::uint32_t>()) return decimal(*v);
            return std::string();
        case kInt32:
            if (const auto v = reader.integer<std::int32_t>()) return decimal(*v);
            return std::string();
        case kFloat32:
            if (const auto v = reader.integer<std::uint32_t>()) {
                return fixedNotation(std::bit_cast<float>(*v));
            }
            return std::string();
        case kString:
            return readGgufString(reader, LongString::kSkip);
        case kArray:
            if (!skipArray(reader, 1)) return std::nullopt;
            return std::string();
        default:
            if (const std::uint64_t size = fixedSize(type)) {
                reader.skip(size);
                return std::string();
            }
            return std::nullopt;
    }
}

// The bytes of a tensor of the given type and dimensions: whole blocks of the element count.
std::optional<std::uint64_t> tensorBytes(std::uint32_t type,
                                         std::span<const std::int64_t> dimensions) {
    const whichmodel::detail::GgmlType traits = whichmodel::detail::ggmlType(type);
    if (traits.blockElements == 0) return std::nullopt;
    std::uint64_t elements = 1;
    if (std::find(dimensions.begin(), dimensions.end(), 0) != dimensions.end()) {
        elements = 0;
    } else {
        for (const auto signedDimension : dimensions) {  // as the file stores them, unsigned
            const auto dimension = static_cast<std::uint64_t>(signedDimension);
            if (elements > std::numeric_limits<std::uint64_t>::max() / dimension) {
                return std::nullopt;
            }
            elements *= dimension;
        }
    }
    const std::uint64_t blocks = elements / traits.blockElements;
    if (blocks > std::numeric_limits<std::uint64_t>::max() / traits.blockBytes) {
        return std::nullopt;
    }
    return blocks * traits.blockBytes;
}

// general.alignment as the data section uses it: 32 unless a power of two is given.
std::uint64_t dataAlignment(const std::optional<std::uint32_t>& given) {
    if (!given || !std::has_single_bit(*given)) return 32;
    return *given;
}

std::optional<std::uint32_t> parseUnsigned(const std::string& text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

bool ModelDetector::parseGGUFHeader(std::istream& in, MetadataMap& metadata,
                                    TensorShapeMap& tensorShapes) {
    return whichmodel::detail::readGgufHeader(in, metadata, tensorShapes, nullptr);
}

bool ModelDetector::parseGGUFHeader(const std::string& path, MetadataMap& metadata,
                                    TensorShapeMap& tensorShapes) {
    std::ifstream in;
    if (!openRegularFile(path, in)) return false;
    return parseGGUFHeader(in, metadata, tensorShapes);
}

namespace whichmodel::detail {

namespace {

// Into the map, each insertion hinted with the previous one's place: names that follow each
// other in the file often sort side by side (in a sorted file, always), and a wrong hint
// costs two comparisons.
class MapStore {
  public:
    explicit MapStore(TensorShapeMap& shapes) : shapes_(shapes), hint_(shapes.end()) {}
    void put(std::string&& name, std::span<const std::int64_t> dimensions) {
        hint_ = shapes_.insert_or_assign(
            hint_, std::move(name),
            std::vector<std::int64_t>(dimensions.begin(), dimensions.end()));
    }
    bool stored() const { return !shapes_.empty(); }

  private:
    TensorShapeMap& shapes_;
    TensorShapeMap::iterator hint_;
};

class ListStore {
  public:
    explicit ListStore(TensorList& tensors) : tensors_(tensors) {}
    void put(std::string&& name, std::span<const std::int64_t> dimensions) {
        tensors_.push_back({std::move(name), ShapeHead(dimensions)});
    }
    bool stored() const { return !tensors_.empty(); }

  private:
    TensorList& tensors_;
};

// The reader, storing each tensor's name and dimensions through `store`.
template <typename Store>
bool readGguf(std::istream& in, MetadataMap& metadata, TensorTable* table, Store& store) {
    if (table) *table = TensorTable{};
    GgufCursor reader(in, kMaxHeaderBytes);
    const auto magic = reader.bytes<4>();
    if (!magic || (*magic)[0] != 'G' || (*magic)[1] != 'G' || (*magic)[2] != 'U' ||
        (*magic)[3] != 'F') {
        return false;
    }
    if (!reader.integer<std::uint32_t>()) return false;  // version: any is accepted
    const auto tensorCount = reader.integer<std::uint64_t>();
    if (!tensorCount) return false;
    const auto keyValueCount = reader.integer<std::uint64_t>();
    if (!keyValueCount) return false;

    // An empty key or a missing type code ends the pairs; the tensor infos are then read
    // from wherever the loop stopped, and their own checks decide.
    std::optional<std::uint32_t> alignment;  // the last u32 general.alignment, as ggml takes it
    for (std::uint64_t i = 0; i < *keyValueCount && reader.good(); ++i) {
        std::string key = readGgufString(reader);
        if (key.empty()) break;
        const auto type = reader.integer<std::uint32_t>();
        if (!type) break;
        std::optional<std::string> text = readValue(reader, *type);
        if (!text) return false;
        if (table && *type == kUint32 && key == "general.alignment" && !text->empty()) {
            alignment = parseUnsigned(*text);
        }
        if (!text->empty()) metadata[std::move(key)] = std::move(*text);
    }

    // With a table, each info's type and offset are read rather than passed over; the maps
    // and the answer are the same either way. The table's insertions are hinted as the map's.
    std::map<std::string, TensorData>::iterator dataHint;
    if (table) dataHint = table->tensors.end();
    std::uint64_t wholeInfos = 0;
    for (std::uint64_t j = 0; j < *tensorCount && reader.good(); ++j) {
        std::string name = readGgufString(reader);
        if (name.empty()) break;
        const auto dimensionCount = reader.integer<std::uint32_t>();
        if (!dimensionCount || *dimensionCount > kMaxDimensions) break;
        std::array<std::int64_t, kMaxDimensions> read{};
        const std::span<std::int64_t> dimensions(read.data(), *dimensionCount);
        bool dimensionsRead = true;
        for (auto& dimension : dimensions) {
            const auto value = reader.integer<std::uint64_t>();
            if (!value) {
                dimensionsRead = false;
                break;
            }
            dimension = static_cast<std::int64_t>(*value);
        }
        if (table) {
            const auto type = reader.integer<std::uint32_t>();
            const auto offset = reader.integer<std::uint64_t>();
            if (dimensionsRead && type && offset) {
                ++wholeInfos;
                // Until the data section's start is known, begin holds the offset from it and
                // end the size (0 when the size is not known).
                TensorData data;
                data.type = std::string(ggmlType(*type).name);
                data.ggmlType = *type;
                data.begin = *offset;
                data.end = tensorBytes(*type, dimensions).value_or(0);
                dataHint = table->tensors.insert_or_assign(dataHint, name, std::move(data));
            } else {
                table->tensors.erase(name);  // a cut info has no data entry, only its shape
                dataHint = table->tensors.end();
            }
        } else {
            reader.skip(12);  // element type and data offset
        }
        if (reader.pastLimit()) break;  // an info that runs past the limit is not stored
        store.put(std::move(name), dimensions);
    }

    if (reader.pastLimit()) {
        if (table) {
            table->tensors.clear();
            table->headerTooLarge = true;
        }
        return false;
    }
    if (table) {
        table->tensorInfosWhole = reader.good() && wholeInfos == *tensorCount;
        if (table->tensorInfosWhole) {
            const std::uint64_t align = dataAlignment(alignment);
            const std::uint64_t infoEnd = reader.consumed();
            table->dataStart = infoEnd > std::numeric_limits<std::uint64_t>::max() - (align - 1)
                                   ? infoEnd
                                   : (infoEnd + align - 1) / align * align;
        }
        constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
        for (auto& [name, data] : table->tensors) {
            const std::uint64_t offset = data.begin, size = data.end;
            data.begin = offset > kLast - table->dataStart ? kLast : table->dataStart + offset;
            data.end = size <= kLast - data.begin ? data.begin + size : data.begin;
        }
    }
    return store.stored();
}

}  // namespace

bool readGgufHeader(std::istream& in, MetadataMap& metadata, TensorShapeMap& tensorShapes,
                    TensorTable* table) {
    MapStore store(tensorShapes);
    return readGguf(in, metadata, table, store);
}

bool readGgufHeader(std::istream& in, MetadataMap& metadata, TensorList& tensors) {
    ListStore store(tensors);
    return readGguf(in, metadata, nullptr, store);
}

}  // namespace whichmodel::detail
