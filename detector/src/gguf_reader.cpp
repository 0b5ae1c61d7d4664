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

#include "regular_file.h"
#include "tensor_table.h"

namespace {

constexpr std::uint64_t kMaxHeaderBytes = 104'857'600;  // 100 MiB, from the start of the file
constexpr std::uint64_t kMaxStringLength = 10000;
constexpr std::uint32_t kMaxDimensions = 10;
constexpr int kMaxArrayDepth = 8;
constexpr std::uint64_t kMaxSkip =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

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

// N bytes (at most eight) as a little-endian integer: one load on little-endian hosts.
template <std::size_t N>
std::uint64_t loadLe(const char* bytes) {
    std::uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, bytes, N);
    } else {
        for (std::size_t i = N; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

// A little-endian cursor over the stream's first `limit` bytes. The stream is read in large
// blocks, so reading or passing over the many small fields of a header costs no system call
// each. A short read fails the cursor for good; passing over the end of the data makes the
// next read fail. Reading or passing over anything past the limit fails it too, and says so.
class Reader {
  public:
    Reader(std::istream& in, std::uint64_t limit)
        : in_(in), buffer_(std::make_unique_for_overwrite<char[]>(kBlockSize)), limit_(limit) {}

    bool good() const { return !failed_; }
    // A read or a skip went past the limit.
    bool pastLimit() const { return pastLimit_; }

    // Bytes taken from the stream since the cursor was made, passed-over ones included.
    std::uint64_t consumed() const { return base_ + position_; }

    bool read(char* out, std::size_t count) {
        if (failed_) return false;
        while (count > 0) {
            if (position_ == end_ && !refill()) {
                failed_ = true;
                return false;
            }
            const std::size_t take = std::min(count, end_ - position_);
            std::copy_n(buffer_.get() + position_, take, out);
            position_ += take;
            out += take;
            count -= take;
        }
        return true;
    }

    template <std::size_t N>
    std::optional<std::array<unsigned char, N>> bytes() {
        std::array<unsigned char, N> buffer;
        if (!read(reinterpret_cast<char*>(buffer.data()), N)) return std::nullopt;
        return buffer;
    }

    template <typename T>
    std::optional<T> integer() {
        if (!failed_ && end_ - position_ >= sizeof(T)) {  // the usual case: whole in the buffer
            const std::uint64_t value = loadLe<sizeof(T)>(buffer_.get() + position_);
            position_ += sizeof(T);
            return static_cast<T>(value);
        }
        const auto raw = bytes<sizeof(T)>();
        if (!raw) return std::nullopt;
        return static_cast<T>(loadLe<sizeof(T)>(reinterpret_cast<const char*>(raw->data())));
    }

    bool text(std::string& out, std::uint64_t length) {
        if (!failed_ && length <= end_ - position_) {
            out.assign(buffer_.get() + position_, length);
            position_ += length;
            return true;
        }
        out.resize(length);
        return read(out.data(), length);
    }

    // Passes over `count` GGUF strings (a u64 length, then the text). Vocabularies hold
    // hundreds of thousands of them, so lengths are taken straight from the buffer where
    // they lie whole in it. False when a length is beyond any file.
    bool skipStrings(std::uint64_t count) {
        for (std::uint64_t i = 0; i < count && !failed_; ++i) {
            std::uint64_t length;
            if (end_ - position_ >= 8) {
                length = loadLe<8>(buffer_.get() + position_);
                position_ += 8;
            } else if (const auto read = integer<std::uint64_t>()) {
                length = *read;
            } else {
                break;
            }
            if (length <= end_ - position_) {
                position_ += length;
            } else if (length > kMaxSkip) {
                return false;
            } else {
                skip(length);
            }
        }
        return true;
    }

    // Moves the read position forward.
    void skip(std::uint64_t count) {
        if (failed_) return;
        const std::size_t buffered = end_ - position_;
        if (count <= buffered) {
            position_ += count;
            return;
        }
        if (count > limit_ - consumed()) {  // the buffer never holds bytes past the limit
            failed_ = pastLimit_ = true;
            return;
        }
        count -= buffered;
        base_ += end_ + count;
        position_ = end_ = 0;
        if (ended_) return;
        in_.seekg(static_cast<std::streamoff>(count), std::ios::cur);
        if (!in_) ended_ = true;
    }

  private:
    // GgufBlockBoundary in tests/gguf_reader_test.cpp places fields across the end of a block of
    // this size; it checks that the blocks asked for are this size.
    static constexpr std::size_t kBlockSize = 64 * 1024;

    bool refill() {
        if (ended_) return false;
        base_ += end_;  // called with the buffer used up: position_ == end_
        position_ = end_ = 0;
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, limit_ - base_));
        if (wanted == 0) {  // the stream may go on, but the header may not
            pastLimit_ = true;
            return false;
        }
        in_.read(buffer_.get(), static_cast<std::streamsize>(wanted));
        end_ = static_cast<std::size_t>(in_.gcount());
        if (end_ < wanted) ended_ = true;
        return end_ > 0;
    }

    std::istream& in_;
    std::unique_ptr<char[]> buffer_;  // not cleared: only bytes read from the stream are used
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    std::uint64_t base_ = 0;  // bytes consumed before buffer_[0]
    const std::uint64_t limit_;
    bool ended_ = false;      // the stream has no more data
    bool failed_ = false;     // a read came up short
    bool pastLimit_ = false;  // a read or a skip went past the limit
};

enum class LongString { kLeave, kSkip };

// A GGUF string, or the empty string when its length is 0, above the limit or cut short.
// Keys and tensor names leave an over-long text unconsumed; string values pass over it.
std::string readGgufString(Reader& reader, LongString longString = LongString::kLeave) {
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
bool skipArray(Reader& reader, int depth) {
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
std::optional<std::string> readValue(Reader& reader, std::uint32_t type) {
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

// Where a tensor info's type and offset are recorded while the infos are read.
struct PendingTensor {
    std::uint32_t type;
    std::uint64_t offset;
    std::optional<std::uint64_t> size;  // nullopt: undefined type or a size beyond 64 bits
};

// The bytes of a tensor of the given type and dimensions: whole blocks of the element count.
std::optional<std::uint64_t> tensorBytes(std::uint32_t type,
                                         const std::vector<std::int64_t>& dimensions) {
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

bool readGgufHeader(std::istream& in, MetadataMap& metadata, TensorShapeMap& tensorShapes,
                    TensorTable* table) {
    if (table) *table = TensorTable{};
    Reader reader(in, kMaxHeaderBytes);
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
    // and the answer are the same either way.
    std::map<std::string, PendingTensor> pending;
    std::uint64_t wholeInfos = 0;
    for (std::uint64_t j = 0; j < *tensorCount && reader.good(); ++j) {
        std::string name = readGgufString(reader);
        if (name.empty()) break;
        const auto dimensionCount = reader.integer<std::uint32_t>();
        if (!dimensionCount || *dimensionCount > kMaxDimensions) break;
        std::vector<std::int64_t> dimensions(*dimensionCount, 0);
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
                pending[name] = {*type, *offset, tensorBytes(*type, dimensions)};
            } else {
                pending.erase(name);  // a cut info has no data entry, only its shape
            }
        } else {
            reader.skip(12);  // element type and data offset
        }
        if (reader.pastLimit()) break;  // an info that runs past the limit is not stored
        tensorShapes[std::move(name)] = std::move(dimensions);
    }

    if (reader.pastLimit()) {
        if (table) table->headerTooLarge = true;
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
        for (auto& [name, tensor] : pending) {
            TensorData data;
            data.type = std::string(ggmlType(tensor.type).name);
            data.ggmlType = tensor.type;
            data.begin =
                tensor.offset > kLast - table->dataStart ? kLast : table->dataStart + tensor.offset;
            data.end = tensor.size && *tensor.size <= kLast - data.begin ? data.begin + *tensor.size
                                                                         : data.begin;
            table->tensors.emplace(name, std::move(data));
        }
    }
    return !tensorShapes.empty();
}

namespace {

// The ggml types by number: name, elements per block, bytes per block. Numbers ggml has
// retired or never used are left empty.
constexpr std::array<GgmlType, 43> kGgmlTypes = {{
    {"F32", 1, 4},         // 0
    {"F16", 1, 2},         // 1
    {"Q4_0", 32, 18},      // 2
    {"Q4_1", 32, 20},      // 3
    {"", 0, 0},            // 4: Q4_2, removed
    {"", 0, 0},            // 5: Q4_3, removed
    {"Q5_0", 32, 22},      // 6
    {"Q5_1", 32, 24},      // 7
    {"Q8_0", 32, 34},      // 8
    {"Q8_1", 32, 36},      // 9
    {"Q2_K", 256, 84},     // 10
    {"Q3_K", 256, 110},    // 11
    {"Q4_K", 256, 144},    // 12
    {"Q5_K", 256, 176},    // 13
    {"Q6_K", 256, 210},    // 14
    {"Q8_K", 256, 292},    // 15
    {"IQ2_XXS", 256, 66},  // 16
    {"IQ2_XS", 256, 74},   // 17
    {"IQ3_XXS", 256, 98},  // 18
    {"IQ1_S", 256, 50},    // 19
    {"IQ4_NL", 32, 18},    // 20
    {"IQ3_S", 256, 110},   // 21
    {"IQ2_S", 256, 82},    // 22
    {"IQ4_XS", 256, 136},  // 23
    {"I8", 1, 1},          // 24
    {"I16", 1, 2},         // 25
    {"I32", 1, 4},         // 26
    {"I64", 1, 8},         // 27
    {"F64", 1, 8},         // 28
    {"IQ1_M", 256, 56},    // 29
    {"BF16", 1, 2},        // 30
    {"", 0, 0},            // 31: Q4_0_4_4, removed
    {"", 0, 0},            // 32: Q4_0_4_8, removed
    {"", 0, 0},            // 33: Q4_0_8_8, removed
    {"TQ1_0", 256, 54},    // 34
    {"TQ2_0", 256, 66},    // 35
    {"", 0, 0},            // 36: IQ4_NL_4_4, removed
    {"", 0, 0},            // 37: IQ4_NL_4_8, removed
    {"", 0, 0},            // 38: IQ4_NL_8_8, removed
    {"MXFP4", 32, 17},     // 39
    {"NVFP4", 64, 36},     // 40
    {"Q1_0", 128, 18},     // 41
    {"Q2_0", 64, 18},      // 42
}};

}  // namespace

GgmlType ggmlType(std::uint32_t type) {
    if (type >= kGgmlTypes.size()) return {"", 0, 0};
    return kGgmlTypes[type];
}

}  // namespace whichmodel::detail
