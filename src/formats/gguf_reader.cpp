// The GGUF header reader. It reads the key/value pairs and the tensor infos in one sequential
// pass and stops before the tensor data. Values of every standard type are walked by their
// real size, so the reader never loses its place inside a value it does not keep. Like a
// safetensors header, a GGUF header is read up to 100 MiB (the largest vocabularies take a few
// MB): a header that runs past is not read further.
#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "formats/ggml_types.h"
#include "formats/gguf_cursor.h"
#include "formats/readers.h"

namespace whichmodel::formats {

namespace {

constexpr std::uint32_t kMaxDimensions = 10;
constexpr int kMaxArrayDepth = 8;

// Size in bytes of a fixed-size value type; 0 for strings, arrays and unknown codes.
std::uint64_t fixedSize(std::uint32_t type) {
    switch (static_cast<ValueType>(type)) {
        case ValueType::u8:
        case ValueType::i8:
        case ValueType::boolean:
            return 1;
        case ValueType::u16:
        case ValueType::i16:
            return 2;
        case ValueType::u32:
        case ValueType::i32:
        case ValueType::f32:
            return 4;
        case ValueType::u64:
        case ValueType::i64:
        case ValueType::f64:
            return 8;
        default:
            return 0;
    }
}

bool knownType(std::uint32_t type) { return type <= static_cast<std::uint32_t>(ValueType::f64); }

enum class LongText { leave, pass };

// A GGUF string: its length and text, or nullopt when its length is 0, above the limit or
// cut short. Keys and tensor names leave an over-long text where it is; string values pass
// over it.
std::optional<std::string_view> readText(GgufCursor& cursor, std::string& spill,
                                         LongText longText = LongText::leave) {
    const auto length = cursor.integer<std::uint64_t>();
    if (!length || *length == 0) return std::nullopt;
    if (*length > kMaxGgufText) {
        if (longText == LongText::pass) cursor.skip(std::min(*length, kMaxGgufSkip));
        return std::nullopt;
    }
    return cursor.text(*length, spill);
}

// Passes over one array's elements. False when the array cannot be walked: an unknown element
// type, nesting too deep, or a size beyond any file.
bool skipElements(GgufCursor& cursor, std::uint32_t elementType, std::uint64_t count, int depth) {
    if (const std::uint64_t size = fixedSize(elementType)) {
        if (count > kMaxGgufSkip / size) return false;
        cursor.skip(count * size);
        return true;
    }
    if (elementType == static_cast<std::uint32_t>(ValueType::string)) {
        return cursor.skipStrings(count);
    }
    if (elementType == static_cast<std::uint32_t>(ValueType::array)) {
        for (std::uint64_t i = 0; i < count && cursor.good(); ++i) {
            if (depth >= kMaxArrayDepth) return false;  // its elements nest one deeper
            const auto innerType = cursor.integer<std::uint32_t>();
            const auto innerCount = cursor.integer<std::uint64_t>();
            if (!innerType || !innerCount) return true;  // cut short: the cursor has failed
            if (!skipElements(cursor, *innerType, *innerCount, depth + 1)) return false;
        }
        return true;
    }
    return false;
}

// What reading one value gave: the value, nothing (cut short, or a string that is empty or
// too long), or a value that cannot be walked.
struct ReadValue {
    std::optional<Value> value;
    bool walkable = true;
};

ReadValue readValue(GgufCursor& cursor, std::uint32_t type, std::string& spill) {
    if (!knownType(type)) return {std::nullopt, false};
    const auto valueType = static_cast<ValueType>(type);
    if (valueType == ValueType::string) {
        const auto text = readText(cursor, spill, LongText::pass);
        if (!text) return {};
        return {Value::string(std::string(*text))};
    }
    if (valueType == ValueType::array) {
        const auto elementType = cursor.integer<std::uint32_t>();
        const auto count = cursor.integer<std::uint64_t>();
        if (!elementType || !count) return {};  // cut short: the cursor has failed
        if (!skipElements(cursor, *elementType, *count, 1)) return {std::nullopt, false};
        if (!knownType(*elementType)) return {};
        return {Value::array(static_cast<ValueType>(*elementType), *count)};
    }
    std::uint64_t bits = 0;
    switch (fixedSize(type)) {
        case 1:
            if (const auto v = cursor.integer<std::uint8_t>())
                bits = *v;
            else
                return {};
            break;
        case 2:
            if (const auto v = cursor.integer<std::uint16_t>())
                bits = *v;
            else
                return {};
            break;
        case 4:
            if (const auto v = cursor.integer<std::uint32_t>())
                bits = *v;
            else
                return {};
            break;
        default:
            if (const auto v = cursor.integer<std::uint64_t>())
                bits = *v;
            else
                return {};
    }
    return {Value::number(valueType, bits)};
}

// The bytes of a tensor of the given type and dimensions: whole blocks of the element count.
std::optional<std::uint64_t> tensorBytes(std::uint32_t type,
                                         std::span<const std::int64_t> dimensions) {
    const GgmlType traits = ggmlType(type);
    if (traits.blockElements == 0) return std::nullopt;
    std::uint64_t elements = 1;
    if (std::find(dimensions.begin(), dimensions.end(), 0) != dimensions.end()) {
        elements = 0;
    } else {
        for (const auto signedDimension : dimensions) {  // as the file stores them, unsigned
            const auto dimension = static_cast<std::uint64_t>(signedDimension);
            if (elements > kMaxUint64 / dimension) return std::nullopt;
            elements *= dimension;
        }
    }
    const std::uint64_t blocks = elements / traits.blockElements;
    if (blocks > kMaxUint64 / traits.blockBytes) return std::nullopt;
    return blocks * traits.blockBytes;
}

// general.alignment as the data section uses it: 32 unless a power of two is given.
std::uint64_t dataAlignment(const std::optional<std::uint32_t>& given) {
    if (!given || !std::has_single_bit(*given)) return 32;
    return *given;
}

}  // namespace

bool readGguf(io::Source& source, Header& header, TensorData data) {
    header.format = Format::gguf;
    GgufCursor cursor(source, kMaxHeaderBytes);
    const auto magic = cursor.bytes<4>();
    if (!magic || (*magic)[0] != 'G' || (*magic)[1] != 'G' || (*magic)[2] != 'U' ||
        (*magic)[3] != 'F') {
        return false;
    }
    const auto version = cursor.integer<std::uint32_t>();  // any is accepted
    if (!version) return false;
    header.ggufVersion = *version;
    const auto tensorCount = cursor.integer<std::uint64_t>();
    if (!tensorCount) return false;
    const auto pairCount = cursor.integer<std::uint64_t>();
    if (!pairCount) return false;
    header.countedTensors = *tensorCount;
    header.countedPairs = *pairCount;

    // An empty key or a missing type code ends the pairs; the tensor infos are then read from
    // wherever the loop stopped, and their own checks decide.
    std::string spill;
    std::optional<std::uint32_t> alignment;  // the last u32 general.alignment, as ggml takes it
    for (std::uint64_t i = 0; i < *pairCount && cursor.good(); ++i) {
        const auto key = readText(cursor, spill);
        if (!key) break;
        std::string name(*key);
        const auto type = cursor.integer<std::uint32_t>();
        if (!type) break;
        ReadValue read = readValue(cursor, *type, spill);
        if (!read.walkable) return false;
        if (!read.value) continue;
        if (read.value->type() == ValueType::u32 && name == "general.alignment") {
            alignment = static_cast<std::uint32_t>(read.value->bits());
        }
        const auto [at, added] = header.metadata.try_emplace(std::move(name), *read.value);
        if (!added && textOf(*read.value)) at->second = std::move(*read.value);
    }

    // Room for the infos the header counts, as many as the bytes left could hold, with names of
    // the length real models' names mostly have and up to four dimensions.
    // Nothing is reserved where the size is not known: a count alone sizes no allocation.
    constexpr std::uint64_t kSmallestInfo = 8 + 1 + 4 + 4 + 8;
    constexpr std::uint64_t kUsualName = 48;
    if (const auto size = source.size(); size && *size > cursor.consumed()) {
        const std::uint64_t left = std::min(*size, kMaxHeaderBytes) -
                                   std::min(cursor.consumed(), std::min(*size, kMaxHeaderBytes));
        const std::uint64_t infos = std::min(*tensorCount, left / kSmallestInfo);
        header.reserve(static_cast<std::size_t>(infos),
                       static_cast<std::size_t>(std::min(infos * kUsualName, left)),
                       static_cast<std::size_t>(4 * infos));
    }
    // Until the data section's start is known, a tensor's begin holds its offset from there
    // and its end its size (0 when the size is not known).
    std::uint64_t wholeInfos = 0;
    // The most an info takes after its name: a name viewed in the cursor's block stays valid
    // while that much more is there; else it is copied first.
    constexpr std::size_t kMostAfterName = 4 + 8 * kMaxDimensions + 4 + 8;
    std::string kept;
    for (std::uint64_t j = 0; j < *tensorCount && cursor.good(); ++j) {
        auto name = readText(cursor, spill);
        if (!name) break;
        if (cursor.buffered() < kMostAfterName && name->data() != spill.data()) {
            kept.assign(*name);
            name = kept;
        }
        const auto dimensionCount = cursor.integer<std::uint32_t>();
        if (!dimensionCount || *dimensionCount > kMaxDimensions) break;
        std::array<std::int64_t, kMaxDimensions> read{};
        const std::span<std::int64_t> dimensions(read.data(), *dimensionCount);
        bool dimensionsRead = true;
        for (auto& dimension : dimensions) {
            const auto value = cursor.integer<std::uint64_t>();
            if (!value) {
                dimensionsRead = false;
                break;
            }
            dimension = static_cast<std::int64_t>(*value);
        }
        if (data == TensorData::skipped) {
            cursor.skip(4 + 8);             // element type and data offset
            if (cursor.pastLimit()) break;  // an info that runs past the limit is not kept
            header.addGgml(*name, dimensions, 0, 0, 0, false);
            continue;
        }
        const auto type = cursor.integer<std::uint32_t>();
        const auto offset = cursor.integer<std::uint64_t>();
        if (cursor.pastLimit()) break;  // an info that runs past the limit is not kept
        // A cut info keeps only its shape.
        const bool whole = dimensionsRead && type && offset;
        if (whole) ++wholeInfos;
        header.addGgml(*name, dimensions, whole ? *type : 0, whole ? *offset : 0,
                       whole ? tensorBytes(*type, dimensions).value_or(0) : 0, whole);
    }

    if (cursor.pastLimit()) {
        header.tooLarge = true;
        header.settle(Header::Repeats::lastCounts);
        return false;
    }
    header.tensorInfosWhole =
        data == TensorData::kept && cursor.good() && wholeInfos == *tensorCount;
    if (header.tensorInfosWhole) {
        const std::uint64_t align = dataAlignment(alignment);
        const std::uint64_t infoEnd = cursor.consumed();
        header.dataStart =
            infoEnd > kMaxUint64 - (align - 1) ? infoEnd : (infoEnd + align - 1) / align * align;
    }
    if (data == TensorData::kept) header.placeData(header.dataStart);
    header.settle(Header::Repeats::lastCounts);
    header.walked = true;
    return !header.empty();
}

}  // namespace whichmodel::formats
