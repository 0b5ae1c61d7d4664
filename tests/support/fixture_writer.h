// Builds safetensors and GGUF headers in memory, as real writers lay them out, and writes
// them as header-only or sparse files. Used by the tests, the sample maker and the benchmarks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

// One tensor as the model defines it: dimensions outermost first (PyTorch order).
struct Tensor {
    std::string name;
    std::vector<std::int64_t> shape;
    std::string dtype = "F16";
};

// A model's header content: its tensors in definition order and its string metadata.
struct Layout {
    std::vector<Tensor> tensors;
    std::map<std::string, std::string> metadata;
};

// Little-endian encodings.
std::string le16(std::uint16_t value);
std::string le32(std::uint32_t value);
std::string le64(std::uint64_t value);

// The JSON header text: "__metadata__" first when there is metadata, then each tensor with
// "dtype", "shape" and "data_offsets" laid end to end, as the safetensors library writes it.
std::string safetensorsJson(const Layout& layout);
// Length field, JSON, padded with spaces to a multiple of 8.
std::string safetensorsHeader(const Layout& layout);
// Length field followed by the given text, unpadded.
std::string safetensorsWithJson(const std::string& json);
// Bytes of tensor data the header's offsets describe.
std::uint64_t safetensorsDataSize(const Layout& layout);

// GGUF value types, as the format numbers them.
enum GgufType : std::uint32_t {
    kU8 = 0,
    kI8 = 1,
    kU16 = 2,
    kI16 = 3,
    kU32 = 4,
    kI32 = 5,
    kF32 = 6,
    kBool = 7,
    kString = 8,
    kArray = 9,
    kU64 = 10,
    kI64 = 11,
    kF64 = 12,
};

// One typed GGUF value: its type code and its encoded bytes.
struct GgufValue {
    std::uint32_t type;
    std::string payload;

    static GgufValue u8(std::uint8_t v);
    static GgufValue i8(std::int8_t v);
    static GgufValue u16(std::uint16_t v);
    static GgufValue i16(std::int16_t v);
    static GgufValue u32(std::uint32_t v);
    static GgufValue i32(std::int32_t v);
    static GgufValue f32(float v);
    static GgufValue boolean(bool v);
    static GgufValue str(const std::string& v);
    static GgufValue u64(std::uint64_t v);
    static GgufValue i64(std::int64_t v);
    static GgufValue f64(double v);
    // An array of values that all have the given element type.
    static GgufValue array(std::uint32_t elementType, const std::vector<GgufValue>& elements);
    static GgufValue stringArray(const std::vector<std::string>& elements);
    // A value of any type code with raw bytes, for corruptions.
    static GgufValue raw(std::uint32_t type, std::string payload);
};

// ggml tensor types used by the stand-ins.
enum GgmlType : std::uint32_t {
    kGgmlF32 = 0,
    kGgmlF16 = 1,
    kGgmlQ4_0 = 2,
    kGgmlQ5_0 = 6,
    kGgmlQ8_0 = 8,
    kGgmlQ2_K = 10,
    kGgmlQ3_K = 11,
    kGgmlQ4_K = 12,
    kGgmlQ5_K = 13,
    kGgmlBF16 = 30,
};

struct GgufTensor {
    std::string name;
    std::vector<std::uint64_t> dims;  // innermost first, as GGUF stores them
    std::uint32_t type = kGgmlF16;
};

using GgufPairs = std::vector<std::pair<std::string, GgufValue>>;

struct GgufFile {
    std::uint32_t version = 3;
    GgufPairs pairs;
    std::vector<GgufTensor> tensors;
};

std::string ggufString(const std::string& text);
// Magic, version, counts, pairs, tensor infos (offsets laid out with 32-byte alignment) and
// the padding up to the data section.
std::string ggufHeader(const GgufFile& file);
// Bytes of tensor data the header's tensor infos describe (each tensor 32-byte aligned).
std::uint64_t ggufDataSize(const GgufFile& file);
// The file as a quantising converter writes a diffusion model: dimensions reversed, the
// given tensor type for matrices and F32 for vectors, and "general.*" keys.
GgufFile ggufFromLayout(const Layout& layout, const std::string& architecture,
                        std::uint32_t matrixType, std::uint32_t fileType);

// A whole model file: the header, then the tensor data it describes as a sparse hole, so a
// stand-in of a file of many gigabytes takes the disk of its header.
void writeSafetensorsFile(const std::filesystem::path& path, const Layout& layout);
void writeGgufFile(const std::filesystem::path& path, const GgufFile& file);

// A model saved in shards as transformers and diffusers save one: its tensors in order, split
// into `shards` files of about equal tensor counts named STEM-0000i-of-0000n.safetensors (each
// whole and sparse), and STEM.safetensors.index.json beside them with the "weight_map" of
// tensor names to file names and the total size. Returns the shard file names.
std::vector<std::string> writeShardedSafetensors(const std::filesystem::path& folder,
                                                 const std::string& stem, const Layout& layout,
                                                 int shards);

// Writes the bytes, then extends the file to totalSize (sparse) when it is larger.
void writeFile(const std::filesystem::path& path, const std::string& bytes,
               std::uint64_t totalSize = 0);

}  // namespace fixture
