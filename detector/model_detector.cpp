// Detection entry and the family catalogue.
#include "model_detector.h"

#include <string_view>
#include <utility>

namespace {

// Turns a file path into a detection record. The path's suffix picks a header reader, the header's
// shapes and metadata go to analyzeArchitecture together with the bare file name, and the family
// it answers is looked up in a constant table that fills in the rest of the record. Both
// detectModel overloads run the same detect function and differ only in whether the shape map
// survives the call. The name and parameter lookups read the same table, so a family's values are
// changed in one place.
bool endsWith(const std::string& text, const std::string& suffix) {
    // The size test has to come first: for a text shorter than the suffix the subtraction would
    // wrap around to a huge position and compare would throw. The comparison is case-sensitive, so
    // "model.GGUF" does not end with ".gguf".
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Cuts after the last slash or backslash, whichever comes later, so "chroma/flux.gguf" gives
// "flux.gguf" and a directory name cannot sway the classifier's file name test. A path without a
// separator is returned whole.
std::string fileNameOf(const std::string& path) {
    const auto separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The rows are filled by position, so the order of the fields is part of the table: two
// neighbouring text fields swapped in a row would still compile. The views point at string
// literals, which outlive every use.
struct FamilyEntry {
    ModelArchitecture architecture;
    std::string_view displayName;
    std::int32_t textEncoderDim;
    std::int32_t unetDim;
    bool isXL;
    bool needsVae;
    std::string_view vaeFile;
    bool vaeOptional;
    // Companion-file and flag entries, in the order they are put in recommendedParams.
    std::vector<std::pair<std::string_view, std::string_view>> companions;
    // width, height, cfg_scale, steps, sampler; all empty where no parameters are given.
    std::string_view width, height, cfgScale, steps, sampler;
};

// Built once, on the first call, and not changed afterwards; initialization of a local static is
// thread-safe, so concurrent detections can share it.
const std::vector<FamilyEntry>& catalogue() {
    using enum ModelArchitecture;
    static const std::vector<FamilyEntry> entries = {
        {SD_1_5,
         "Stable Diffusion 1.5",
         768,
         1280,
         false,
         true,
         "vae-ft-mse-840000-ema-pruned.safetensors",
         true,
         {{"vae_flag", "--vae"}},
         "512",
         "512",
         "7.5",
         "20",
         "euler_a"},
        {SD_2_1,
         "Stable Diffusion 2.1",
         1024,
         1280,
         false,
         true,
         "vae-ft-ema-560000.safetensors",
         true,
         {{"vae_flag", "--vae"}},
         "768",
         "768",
         "7.0",
         "25",
         "euler_a"},
        {SDXL_BASE,
         "Stable Diffusion XL Base",
         1280,
         2560,
         true,
         true,
         "sdxl_vae.safetensors",
         true,
         {{"vae_flag", "--vae"}},
         "1024",
         "1024",
         "7.0",
         "30",
         "dpm++2m"},
        {SDXL_REFINER,
         "Stable Diffusion XL Refiner",
         1280,
         2560,
         true,
         true,
         "sdxl_vae.safetensors",
         true,
         {{"vae_flag", "--vae"}},
         "1024",
         "1024",
         "7.0",
         "30",
         "dpm++2m"},
        {FLUX_SCHNELL,
         "Flux Schnell",
         4096,
         0,
         false,
         true,
         "ae.safetensors",
         false,
         {{"vae_flag", "--vae"},
          {"clip_l_required", "clip_l.safetensors"},
          {"t5xxl_required", "t5xxl_fp16.safetensors"},
          {"clip_l_flag", "--clip-l"},
          {"t5xxl_flag", "--t5xxl"}},
         "1024",
         "1024",
         "1.0",
         "4",
         "euler"},
        {FLUX_DEV,
         "Flux Dev",
         4096,
         0,
         false,
         true,
         "ae.safetensors",
         false,
         {{"vae_flag", "--vae"},
          {"clip_l_required", "clip_l.safetensors"},
          {"t5xxl_required", "t5xxl_fp16.safetensors"},
          {"clip_l_flag", "--clip-l"},
          {"t5xxl_flag", "--t5xxl"}},
         "1024",
         "1024",
         "1.0",
         "20",
         "euler"},
        {FLUX_CHROMA,
         "Flux Chroma (Unlocked)",
         4096,
         0,
         false,
         true,
         "ae.safetensors",
         false,
         {{"vae_flag", "--vae"},
          {"t5xxl_required", "t5xxl_fp16.safetensors"},
          {"t5xxl_flag", "--t5xxl"}},
         "1024",
         "1024",
         "1.0",
         "20",
         "euler"},
        {SD_3,
         "Stable Diffusion 3",
         4096,
         0,
         false,
         true,
         "sd3_vae.safetensors",
         false,
         {{"vae_flag", "--vae"},
          {"clip_l_required", "clip_l.safetensors"},
          {"clip_g_required", "clip_g.safetensors"},
          {"t5xxl_required", "t5xxl_fp16.safetensors"},
          {"clip_l_flag", "--clip-l"},
          {"clip_g_flag", "--clip-g"},
          {"t5xxl_flag", "--t5xxl"}},
         "1024",
         "1024",
         "5.0",
         "28",
         "dpm++2m"},
        {QWEN2VL,
         "Qwen2-VL",
         0,
         0,
         false,
         false,
         "",
         false,
         {{"qwen2vl_required", "qwen2vl.safetensors"},
          {"qwen2vl_vision_required", "qwen2vl_vision.safetensors"},
          {"qwen2vl_flag", "--qwen2vl"},
          {"qwen2vl_vision_flag", "--qwen2vl-vision"}},
         "",
         "",
         "",
         "",
         ""},
    };
    return entries;
}

// The returned pointer refers into the static table and needs no release. UNKNOWN has no row, so
// it gives nullptr like any number outside the table, and callers must test for that.
const FamilyEntry* findFamily(ModelArchitecture architecture) {
    for (const auto& entry : catalogue()) {
        if (entry.architecture == architecture) return &entry;
    }
    return nullptr;
}

}  // namespace

std::string ModelDetector::getArchitectureName(ModelArchitecture architecture) {
    const FamilyEntry* family = findFamily(architecture);
    return family ? std::string(family->displayName) : "Unknown";
}

std::map<std::string, std::string> ModelDetector::getRecommendedParams(
    ModelArchitecture architecture) {
    std::map<std::string, std::string> params;
    const FamilyEntry* family = findFamily(architecture);
    // An empty width stands for a row without settings, as in QWEN2VL. The five settings are
    // therefore given together or not at all, and a row that fills in only some of them must at
    // least fill in the width.
    if (!family || family->width.empty()) return params;
    params.emplace("width", family->width);
    params.emplace("height", family->height);
    params.emplace("cfg_scale", family->cfgScale);
    params.emplace("steps", family->steps);
    params.emplace("sampler", family->sampler);
    return params;
}

namespace {

// Detection proper. When the caller keeps the shapes, the names are copied into the record;
// otherwise they move out of the map, which is not needed past the classifier.
ModelDetectionResult detect(const std::string& path, TensorShapeMap& tensorShapes,
                            bool keepShapes) {
    // Starts as UNKNOWN with an empty name, which is what the early returns below hand back.
    ModelDetectionResult result;

    bool headerRead = false;
    if (endsWith(path, ".safetensors")) {
        headerRead = ModelDetector::parseSafetensorsHeader(path, result.metadata, tensorShapes);
    } else if (endsWith(path, ".gguf")) {
        headerRead = ModelDetector::parseGGUFHeader(path, result.metadata, tensorShapes);
    } else if (endsWith(path, ".ckpt") || endsWith(path, ".pt")) {
        // Pickled checkpoints can run code when loaded, so they are never opened.
        result.metadata["format"] = "pytorch_pickle";
        result.metadata["note"] = "Architecture detection not supported for .ckpt/.pt files";
        return result;
    }
    // Also reached with any suffix not tested above, since no reader ran. Metadata stored before a
    // reader stopped stays in the record.
    if (!headerRead) {
        tensorShapes.clear();  // the shapes of a failed read are dropped
        return result;
    }

    // A header that was read but fits no family still goes on: its name becomes "Unknown" rather
    // than empty, the widths stay 0 and the tensor names are still listed.
    result.architecture =
        ModelDetector::analyzeArchitecture(tensorShapes, result.metadata, fileNameOf(path));
    result.architectureName = ModelDetector::getArchitectureName(result.architecture);

    result.tensorNames.reserve(tensorShapes.size());
    if (keepShapes) {
        for (const auto& entry : tensorShapes) result.tensorNames.push_back(entry.first);
    } else {
        // Extracting a node gives access to its key as a non-const string, so the name can be
        // moved instead of copied. Taking the first node each time keeps the ascending order. This
        // empties the map, so it must come after the classifier has run.
        while (!tensorShapes.empty()) {
            auto node = tensorShapes.extract(tensorShapes.begin());
            result.tensorNames.push_back(std::move(node.key()));
        }
    }

    // FLUX_CHROMA, for example, puts in three companion entries here and gains five settings
    // below, eight in all; QWEN2VL ends with its four companion entries alone.
    if (const FamilyEntry* family = findFamily(result.architecture)) {
        result.textEncoderDim = family->textEncoderDim;
        result.unetDim = family->unetDim;
        result.isXL = family->isXL;
        result.needsVae = family->needsVae;
        result.vaeFile = family->vaeFile;
        result.vaeOptional = family->vaeOptional;
        for (const auto& [key, value] : family->companions) {
            result.recommendedParams.emplace(key, value);
        }
    }
    // emplace keeps a value already present, so the companion entries take precedence.
    for (auto& entry : ModelDetector::getRecommendedParams(result.architecture)) {
        // No companion key in the table equals a setting's key at present, so both groups arrive
        // complete.
        result.recommendedParams.emplace(std::move(entry));
    }
    return result;
}

}  // namespace

// The shape map lives only for this call, which is why detect may take it apart for the names.
ModelDetectionResult ModelDetector::detectModel(const std::string& path) {
    TensorShapeMap tensorShapes;
    return detect(path, tensorShapes, /*keepShapes=*/false);
}

// The caller's map is passed on without being cleared first; after a failed read it comes back
// empty.
ModelDetectionResult ModelDetector::detectModel(const std::string& path,
                                                TensorShapeMap& tensorShapes) {
    return detect(path, tensorShapes, /*keepShapes=*/true);
}
