// The safetensors header reader: a u64 length, then that many bytes of JSON, read by the fast
// path where it can and by the streaming reader where it hands over (safetensors_json.h).
#include <whichmodel/model_detector.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "io/regular_file.h"
#include "formats/safetensors_json.h"
#include "formats/tensor_table.h"
#include "formats/tensor_view.h"

namespace {

constexpr std::uint64_t kMaxHeaderLength = 104'857'600;  // 100 MiB

std::uint64_t decodeU64(const unsigned char* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

bool ModelDetector::parseSafetensorsHeader(std::istream& in, MetadataMap& metadata,
                                           TensorShapeMap& tensorShapes) {
    return whichmodel::detail::readSafetensorsHeader(in, metadata, tensorShapes, nullptr);
}

bool ModelDetector::parseSafetensorsHeader(const std::string& path, MetadataMap& metadata,
                                           TensorShapeMap& tensorShapes) {
    std::ifstream in;
    if (!openRegularFile(path, in)) return false;
    return parseSafetensorsHeader(in, metadata, tensorShapes);
}

namespace whichmodel::detail {

bool readSafetensorsJson(std::string_view json, MetadataMap& metadata, TensorShapeMap& tensorShapes,
                         TensorTable* table) {
    return tryReadSafetensorsJsonFast(json, metadata, tensorShapes, table) ||
           readSafetensorsJsonStreaming(json, metadata, tensorShapes, table);
}

namespace {

// The header's JSON, padded for the fast path; null when the length field or the file rules
// it out. The table learns where the data begins, and whether the length is past the bound.
std::unique_ptr<char[]> readJson(std::istream& in, TensorTable* table, std::uint64_t& length) {
    unsigned char lengthBytes[8];
    in.read(reinterpret_cast<char*>(lengthBytes), sizeof lengthBytes);
    if (in.gcount() != sizeof lengthBytes) return nullptr;
    const std::uint64_t headerLength = decodeU64(lengthBytes);
    if (headerLength == 0) return nullptr;
    if (headerLength > kMaxHeaderLength) {
        if (table) table->headerTooLarge = true;
        return nullptr;
    }
    // Where the data would begin, known even when the header then cannot be read.
    if (table) table->dataStart = sizeof lengthBytes + headerLength;

    // A header longer than what follows cannot be read: say so before allocating for it.
    if (const std::streampos start = in.tellg(); start != std::streampos(-1)) {
        in.seekg(0, std::ios::end);
        const std::streamoff available = in.tellg() - start;
        in.seekg(start);
        if (!in || static_cast<std::uint64_t>(available) < headerLength) return nullptr;
    }

    // Memory running out is no answer about the header: it reaches the caller.
    auto header = std::make_unique_for_overwrite<char[]>(headerLength + kJsonPadding);
    in.read(header.get(), static_cast<std::streamsize>(headerLength));
    if (static_cast<std::uint64_t>(in.gcount()) != headerLength) return nullptr;
    std::fill_n(header.get() + headerLength, kJsonPadding, '\0');
    length = headerLength;
    return header;
}

}  // namespace

bool readSafetensorsHeader(std::istream& in, MetadataMap& metadata, TensorShapeMap& tensorShapes,
                           TensorTable* table) {
    std::uint64_t length = 0;
    const std::unique_ptr<char[]> header = readJson(in, table, length);
    return header && readSafetensorsJson(std::string_view(header.get(), length), metadata,
                                         tensorShapes, table);
}

bool readSafetensorsHeader(std::istream& in, MetadataMap& metadata, HeaderTensors& tensors,
                           TensorShapeMap& tensorShapes, TensorTable* table) {
    TensorTable scalars;  // where the data begins, when no table is given
    TensorTable& fields = table ? *table : scalars;
    std::uint64_t length = 0;
    const std::unique_ptr<char[]> header = readJson(in, &fields, length);
    if (!header) return false;
    const std::string_view json(header.get(), length);
    if (tryReadSafetensorsJsonView(json, metadata, tensors, fields.dataStart)) {
        fields.tensorInfosWhole = true;
        return true;
    }
    // What the fast path hands over, it would hand over for the maps too.
    return readSafetensorsJsonStreaming(json, metadata, tensorShapes, table);
}

}  // namespace whichmodel::detail
