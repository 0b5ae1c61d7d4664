// The GGUF header reader. It reads the key/value pairs and the tensor infos in one sequential
// pass and stops before the tensor data. Values of every standard type are walked by their
// real size, so the reader never loses its place inside a value it does not store.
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

namespace {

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

// A little-endian cursor over the stream. The stream is read in large blocks, so reading or
// passing over the many small fields of a header costs no system call each. A short read
// fails the cursor for good; passing over the end of the data makes the next read fail.
class Reader {
  public:
    explicit Reader(std::istream& in)
        : in_(in), buffer_(std::make_unique_for_overwrite<char[]>(kBlockSize)) {}

    bool good() const { return !failed_; }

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
        count -= buffered;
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
        in_.read(buffer_.get(), static_cast<std::streamsize>(kBlockSize));
        position_ = 0;
        end_ = static_cast<std::size_t>(in_.gcount());
        if (end_ < kBlockSize) ended_ = true;
        return end_ > 0;
    }

    std::istream& in_;
    std::unique_ptr<char[]> buffer_;  // not cleared: only bytes read from the stream are used
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;   // the stream has no more data
    bool failed_ = false;  // a read came up short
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

}  // namespace

bool ModelDetector::parseGGUFHeader(std::istream& in, MetadataMap& metadata,
                                    TensorShapeMap& tensorShapes) {
    Reader reader(in);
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
    for (std::uint64_t i = 0; i < *keyValueCount && reader.good(); ++i) {
        std::string key = readGgufString(reader);
        if (key.empty()) break;
        const auto type = reader.integer<std::uint32_t>();
        if (!type) break;
        std::optional<std::string> text = readValue(reader, *type);
        if (!text) return false;
        if (!text->empty()) metadata[std::move(key)] = std::move(*text);
    }

    for (std::uint64_t j = 0; j < *tensorCount && reader.good(); ++j) {
        std::string name = readGgufString(reader);
        if (name.empty()) break;
        const auto dimensionCount = reader.integer<std::uint32_t>();
        if (!dimensionCount || *dimensionCount > kMaxDimensions) break;
        std::vector<std::int64_t> dimensions(*dimensionCount, 0);
        for (auto& dimension : dimensions) {
            const auto value = reader.integer<std::uint64_t>();
            if (!value) break;
            dimension = static_cast<std::int64_t>(*value);
        }
        reader.skip(12);  // element type and data offset
        tensorShapes[std::move(name)] = std::move(dimensions);
    }
    return !tensorShapes.empty();
}

bool ModelDetector::parseGGUFHeader(const std::string& path, MetadataMap& metadata,
                                    TensorShapeMap& tensorShapes) {
    std::ifstream in;
    if (!openRegularFile(path, in)) return false;
    return parseGGUFHeader(in, metadata, tensorShapes);
}
