// Detection entry and the family catalogue.
#include <whichmodel/family_catalogue.h>
#include <whichmodel/model_detector.h>

#include <algorithm>
#include <fstream>
#include <istream>
#include <string_view>
#include <utility>

#include "io/regular_file.h"
#include "formats/tensor_list.h"
#include "formats/tensor_table.h"
#include "formats/tensor_view.h"

using whichmodel::CompanionSpec;
using whichmodel::DetectorFamily;
using whichmodel::findFamily;
using whichmodel::GenerationSettings;

namespace {

bool endsWith(const std::string& text, const std::string& suffix) { return text.ends_with(suffix); }

std::string fileNameOf(const std::string& path) {
    const auto separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

std::string ModelDetector::getArchitectureName(ModelArchitecture architecture) {
    const DetectorFamily* family = findFamily(architecture);
    return family ? std::string(family->displayName) : "Unknown";
}

std::map<std::string, std::string> ModelDetector::getRecommendedParams(
    ModelArchitecture architecture) {
    std::map<std::string, std::string> params;
    const DetectorFamily* family = findFamily(architecture);
    if (!family || family->settings.empty()) return params;
    const GenerationSettings& settings = family->settings;
    params.emplace("width", settings.width);
    params.emplace("height", settings.height);
    params.emplace("cfg_scale", settings.cfgScale);
    params.emplace("steps", settings.steps);
    params.emplace("sampler", settings.sampler);
    return params;
}

namespace {

// The record's family as the classifier answered, with its companions and settings.
void completeFamily(ModelDetectionResult& result, ModelArchitecture architecture) {
    result.architecture = architecture;
    result.architectureName = ModelDetector::getArchitectureName(architecture);
    if (const DetectorFamily* family = findFamily(result.architecture)) {
        result.textEncoderDim = family->textEncoderDim;
        result.unetDim = family->unetDim;
        result.isXL = family->isXL;
        // The VAE has fields of its own and only its flag among the parameters; every other
        // companion has a "<role>_required" file entry and a "<role>_flag" entry.
        for (const CompanionSpec& companion : family->companions) {
            const std::string role(companion.role);
            if (role == "vae") {
                result.needsVae = true;
                result.vaeFile = companion.file;
                result.vaeOptional = companion.optional;
            } else {
                result.recommendedParams.emplace(role + "_required", companion.file);
            }
            result.recommendedParams.emplace(role + "_flag", companion.flag);
        }
    }
    // emplace keeps a value already present, so the companion entries take precedence.
    for (auto& entry : ModelDetector::getRecommendedParams(result.architecture)) {
        result.recommendedParams.emplace(std::move(entry));
    }
}

// The record of a header that was read: the family, the names, the companions and settings.
// When the caller keeps the shapes, the names are copied into the record; otherwise they move
// out of the map, which is not needed past the classifier. A caller that wants no names gets
// none.
void completeRecord(ModelDetectionResult& result, const std::string& path,
                    TensorShapeMap& tensorShapes, bool keepShapes, bool tensorNames = true) {
    const ModelArchitecture architecture =
        ModelDetector::analyzeArchitecture(tensorShapes, result.metadata, fileNameOf(path));
    if (tensorNames) result.tensorNames.reserve(tensorShapes.size());
    if (tensorNames && keepShapes) {
        for (const auto& entry : tensorShapes) result.tensorNames.push_back(entry.first);
    } else if (tensorNames) {
        while (!tensorShapes.empty()) {
            auto node = tensorShapes.extract(tensorShapes.begin());
            result.tensorNames.push_back(std::move(node.key()));
        }
    }
    completeFamily(result, architecture);
}

// The record of a GGUF file whose shapes the caller does not keep: its tensors are read into a
// list and sorted, and their names then move into the record.
ModelDetectionResult detectListedGguf(const std::string& path) {
    ModelDetectionResult result;
    whichmodel::detail::TensorList tensors;
    std::ifstream in;
    if (!openRegularFile(path, in) ||
        !whichmodel::detail::readGgufHeader(in, result.metadata, tensors)) {
        return result;
    }
    const std::vector<whichmodel::detail::ListedTensor*> sorted =
        whichmodel::detail::inNameOrder(tensors);
    completeFamily(
        result, whichmodel::detail::analyzeArchitecture(sorted, result.metadata, fileNameOf(path)));
    result.tensorNames.reserve(sorted.size());
    for (whichmodel::detail::ListedTensor* tensor : sorted) {
        result.tensorNames.push_back(std::move(tensor->name));
    }
    return result;
}

// Detection proper, from the open stream when there is one, else from the path.
ModelDetectionResult detect(const std::string& path, std::istream* in, TensorShapeMap& tensorShapes,
                            bool keepShapes, whichmodel::detail::TensorTable* table = nullptr,
                            bool tensorNames = true) {
    ModelDetectionResult result;

    bool headerRead = false;
    if (endsWith(path, ".safetensors")) {
        headerRead =
            in ? whichmodel::detail::readSafetensorsHeader(*in, result.metadata, tensorShapes,
                                                           table)
               : ModelDetector::parseSafetensorsHeader(path, result.metadata, tensorShapes);
    } else if (endsWith(path, ".gguf")) {
        headerRead =
            in ? whichmodel::detail::readGgufHeader(*in, result.metadata, tensorShapes, table)
               : ModelDetector::parseGGUFHeader(path, result.metadata, tensorShapes);
    } else if (endsWith(path, ".ckpt") || endsWith(path, ".pt")) {
        // Pickled checkpoints can run code when loaded, so they are never opened.
        result.metadata["format"] = "pytorch_pickle";
        result.metadata["note"] = "Architecture detection not supported for .ckpt/.pt files";
        return result;
    }
    if (!headerRead) {
        tensorShapes.clear();  // the shapes of a failed read are dropped
        return result;
    }
    completeRecord(result, path, tensorShapes, keepShapes, tensorNames);
    return result;
}

}  // namespace

ModelDetectionResult ModelDetector::detectModel(const std::string& path) {
    if (endsWith(path, ".gguf")) return detectListedGguf(path);
    TensorShapeMap tensorShapes;
    if (endsWith(path, ".safetensors")) {
        // No shapes are kept: the header is read into views of its parsed JSON where it can be.
        std::ifstream in;
        if (!openRegularFile(path, in)) return ModelDetectionResult();
        whichmodel::detail::HeaderTensors tensors;
        return whichmodel::detail::detectSafetensors(in, path, tensors, tensorShapes,
                                                     /*table=*/nullptr, /*tensorNames=*/true,
                                                     /*keepShapes=*/false);
    }
    return detect(path, nullptr, tensorShapes, /*keepShapes=*/false);
}

ModelDetectionResult ModelDetector::detectModel(const std::string& path,
                                                TensorShapeMap& tensorShapes) {
    return detect(path, nullptr, tensorShapes, /*keepShapes=*/true);
}

ModelDetectionResult ModelDetector::detectModel(std::istream& in, const std::string& path,
                                                TensorShapeMap& tensorShapes) {
    return detect(path, &in, tensorShapes, /*keepShapes=*/true);
}

namespace whichmodel::detail {

ModelDetectionResult detectModel(std::istream& in, const std::string& path,
                                 TensorShapeMap& tensorShapes, TensorTable* table,
                                 bool tensorNames) {
    return detect(path, &in, tensorShapes, /*keepShapes=*/true, table, tensorNames);
}

ModelDetectionResult detectSafetensors(std::istream& in, const std::string& path,
                                       HeaderTensors& tensors, TensorShapeMap& tensorShapes,
                                       TensorTable* table, bool tensorNames, bool keepShapes) {
    ModelDetectionResult result;
    if (!readSafetensorsHeader(in, result.metadata, tensors, tensorShapes, table)) {
        tensorShapes.clear();  // the shapes of a failed read are dropped
        return result;
    }
    if (!tensors.fromJson) {
        completeRecord(result, path, tensorShapes, keepShapes, tensorNames);
        return result;
    }
    completeFamily(result, analyzeArchitecture(tensors.shapes, result.metadata, fileNameOf(path)));
    if (tensorNames) {
        result.tensorNames.reserve(tensors.shapes.size());
        for (const auto& [name, shape] : tensors.shapes) result.tensorNames.emplace_back(name);
    }
    return result;
}

ModelDetectionResult recordFromHeader(const std::string& path, MetadataMap metadata,
                                      TensorShapeMap& tensorShapes) {
    ModelDetectionResult result;
    result.metadata = std::move(metadata);
    completeRecord(result, path, tensorShapes, /*keepShapes=*/true);
    return result;
}

}  // namespace whichmodel::detail

namespace whichmodel::detail {

std::vector<ListedTensor*> inNameOrder(TensorList& tensors) {
    std::vector<ListedTensor*> sorted;
    sorted.reserve(tensors.size());
    for (ListedTensor& tensor : tensors) sorted.push_back(&tensor);
    // Stable, so that a repeated name's entries stay in file order; merging also takes up the
    // runs of names the file has in order.
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const ListedTensor* a, const ListedTensor* b) { return a->name < b->name; });
    // Of each run of one name, the last entry stays.
    auto kept = sorted.begin();
    for (auto at = sorted.begin(); at != sorted.end(); ++at) {
        const auto next = std::next(at);
        if (next == sorted.end() || (*next)->name != (*at)->name) *kept++ = *at;
    }
    sorted.erase(kept, sorted.end());
    return sorted;
}

}  // namespace whichmodel::detail
