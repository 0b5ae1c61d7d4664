// model_detector: tells which image-generation model family a weights file holds, from its
// header alone, and what a generator needs beside it (VAE, text encoders, flags, parameters).
//
// Two on-disk layouts are read; every integer is little-endian, and tensor data is never read.
//
// safetensors
//   1. u64 header length N, 1 <= N <= 104,857,600
//   2. N bytes of JSON: an object whose optional "__metadata__" member maps names to strings,
//      and whose other members are tensors: {"dtype": ..., "shape": [d0, d1, ...],
//      "data_offsets": [begin, end]}
//   3. tensor data (not read)
//
// GGUF
//   1. magic "GGUF", u32 version, u64 tensor count T, u64 key/value count K
//   2. K pairs: string key, u32 value type, value (scalars, strings, typed arrays)
//   3. T tensor infos: string name, u32 dimension count D (at most 10), D x u64 dimensions
//      (innermost first), u32 element type, u64 data offset
//   4. alignment padding and tensor data (not read)
//   A GGUF string is a u64 length and that many bytes, with no terminator. Items 1 to 3 are
//   read up to 104,857,600 bytes (100 MiB) from the start of the file, as a safetensors header.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

// The model family. The numbers are fixed: callers compare and print them.
enum class ModelArchitecture : std::int32_t {
    UNKNOWN = 0,
    SD_1_5 = 1,
    SD_2_1 = 2,
    SDXL_BASE = 3,
    SDXL_REFINER = 4,
    FLUX_SCHNELL = 5,
    FLUX_DEV = 6,
    FLUX_CHROMA = 7,
    SD_3 = 8,
    QWEN2VL = 9,
};

// Header metadata as text, in ascending byte-wise key order.
using MetadataMap = std::map<std::string, std::string>;

// Every tensor's dimensions as the file stores them, in ascending byte-wise name order.
using TensorShapeMap = std::map<std::string, std::vector<std::int64_t>>;

// What detectModel answers for one file.
struct ModelDetectionResult {
    ModelArchitecture architecture = ModelArchitecture::UNKNOWN;
    // Display name of the family; empty when the file could not be read or is not supported.
    std::string architectureName;
    std::int32_t textEncoderDim = 0;
    std::int32_t unetDim = 0;
    bool isXL = false;
    bool spareFlag = false;  // reserved; always false
    bool needsVae = false;
    std::string vaeFile;
    bool vaeOptional = false;
    // Companion files ("*_required"), the generator flags that take them ("*_flag") and the
    // recommended "width", "height", "cfg_scale", "steps" and "sampler", all as text.
    std::map<std::string, std::string> recommendedParams;
    MetadataMap metadata;
    // Every tensor name of the header, once, in ascending byte-wise order.
    std::vector<std::string> tensorNames;

    bool operator==(const ModelDetectionResult&) const = default;
};

// Static operations only; the detector keeps no state, so calls may run on several threads.
//
// Failures are answers, not exceptions: an unreadable header is a record with an empty
// architectureName, or a reader's false. The one exception that leaves any operation is
// std::bad_alloc, when memory runs out while a header is read or a record filled. What the
// operation built for itself is released first; the maps a caller hands a reader may keep
// what it had stored in them.
class ModelDetector {
  public:
    ModelDetector() = delete;

    // Reads the header of a .safetensors or .gguf file and classifies it. A .ckpt or .pt path
    // is not opened and only noted as unsupported; any other path gives the defaults.
    static ModelDetectionResult detectModel(const std::string& path);
    // The same, also handing back the tensor shapes the header gave, so a caller that looks
    // further at them reads the file once. The map should be empty on entry.
    static ModelDetectionResult detectModel(const std::string& path, TensorShapeMap& tensorShapes);
    // The same on a stream positioned at the start of the file's bytes; `path` names the file
    // (its suffix chooses the reader, its last component is the file name the classifier
    // reads). The stream is not read for a .ckpt or .pt path, nor for any other suffix.
    static ModelDetectionResult detectModel(std::istream& in, const std::string& path,
                                            TensorShapeMap& tensorShapes);

    // Display name of a family; "Unknown" for any value outside 1 to 9.
    static std::string getArchitectureName(ModelArchitecture architecture);

    // Recommended width, height, cfg_scale, steps and sampler; empty for UNKNOWN, QWEN2VL and
    // any value outside the catalogue.
    static std::map<std::string, std::string> getRecommendedParams(ModelArchitecture architecture);

    // Classifies from tensor names and shapes, three metadata keys and the file name.
    static ModelArchitecture analyzeArchitecture(const TensorShapeMap& tensorShapes,
                                                 const MetadataMap& metadata,
                                                 const std::string& fileName);

    // Fill the maps from a header; true when it was read whole. On false the maps keep what
    // was stored before the reader stopped.
    static bool parseSafetensorsHeader(const std::string& path, MetadataMap& metadata,
                                       TensorShapeMap& tensorShapes);
    // True when at least one tensor info was read, and none ran past the 100 MiB bound.
    static bool parseGGUFHeader(const std::string& path, MetadataMap& metadata,
                                TensorShapeMap& tensorShapes);

    // The same readers on a stream positioned at the start of the file's bytes.
    static bool parseSafetensorsHeader(std::istream& in, MetadataMap& metadata,
                                       TensorShapeMap& tensorShapes);
    static bool parseGGUFHeader(std::istream& in, MetadataMap& metadata,
                                TensorShapeMap& tensorShapes);
};

// The project's own namespace holds everything else the library offers. The detector's names
// stay global, where its callers have always found them, and are offered here as well.
namespace whichmodel {
using ::MetadataMap;
using ::ModelArchitecture;
using ::ModelDetectionResult;
using ::ModelDetector;
using ::TensorShapeMap;
}  // namespace whichmodel
