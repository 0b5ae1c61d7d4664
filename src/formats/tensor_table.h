// What the header says of each tensor's data, beside the shapes the detector reads: its
// element type and where its bytes lie. The report reads it for precision, size and
// completeness; the detector's own answers never depend on it.
#pragma once

#include <whichmodel/model_detector.h>

#include <cstdint>
#include <istream>
#include <map>
#include <string>

namespace whichmodel::detail {

struct TensorData {
    // The element type as the format names it: the safetensors dtype ("BF16", "F8_E4M3",
    // "U8", ...) or the ggml type's name ("Q4_K", "F16", ...).
    std::string type;
    std::uint32_t ggmlType = 0;  // GGUF only
    // Where the tensor's bytes lie in the file: [begin, end), absolute offsets. For GGUF the
    // end is the begin plus the size the type and dimensions give.
    std::uint64_t begin = 0;
    std::uint64_t end = 0;

    bool operator==(const TensorData&) const = default;
};

struct TensorTable {
    std::map<std::string, TensorData> tensors;
    std::uint64_t dataStart = 0;  // where the tensor data section begins
    // GGUF: every tensor info the header counts was read whole. Safetensors: always true
    // once the header parsed.
    bool tensorInfosWhole = false;
    // The header runs past the 100 MiB the readers read: a safetensors length above it, or
    // GGUF key/value pairs and tensor infos that go on beyond it.
    bool headerTooLarge = false;

    bool operator==(const TensorTable&) const = default;
};

// The readers, also filling the table when one is given. With a null table they are the
// detector's readers exactly; with one, their answers and maps are the same.
bool readSafetensorsHeader(std::istream& in, MetadataMap& metadata, TensorShapeMap& tensorShapes,
                           TensorTable* table);
bool readGgufHeader(std::istream& in, MetadataMap& metadata, TensorShapeMap& tensorShapes,
                    TensorTable* table);

// detectModel on an open stream, also filling the table from the same read; without the
// record's tensor names (never made) when `tensorNames` is false.
ModelDetectionResult detectModel(std::istream& in, const std::string& path,
                                 TensorShapeMap& tensorShapes, TensorTable* table,
                                 bool tensorNames = true);

// The record detectModel gives for a header already read into these maps (several shards of
// one model, say); `path` names the file as detectModel's does. The shapes are kept as they
// are.
ModelDetectionResult recordFromHeader(const std::string& path, MetadataMap metadata,
                                      TensorShapeMap& tensorShapes);

// The ggml type's name and its block: `blockElements` elements take `blockBytes` bytes;
// {"", 0, 0} for a type number ggml does not define.
struct GgmlType {
    std::string_view name;
    std::uint32_t blockElements;
    std::uint32_t blockBytes;
};
GgmlType ggmlType(std::uint32_t type);

}  // namespace whichmodel::detail
