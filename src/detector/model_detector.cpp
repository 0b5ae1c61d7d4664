// The detector's entry points: the path's suffix chooses the reader, the reader fills a Header,
// and the record, the maps and the answers are made from it.
#include <whichmodel/detector_families.h>
#include <whichmodel/model_detector.h>

#include <optional>
#include <string_view>
#include <utility>

#include "detector/classifier.h"
#include "detector/record.h"
#include "formats/readers.h"
#include "io/file_source.h"
#include "io/stream_source.h"

namespace whichmodel::detector {

namespace {

bool endsWith(const std::string& text, const std::string& suffix) { return text.ends_with(suffix); }

// The keys the classifier reads, as the record's metadata holds them.
MetadataMap classifierKeys(const formats::Header& header) {
    MetadataMap keys;
    for (const char* key : {"modelspec.architecture", "diffusion_steps", "_model_name"}) {
        if (std::optional<std::string> text = header.metadataText(key)) {
            keys.emplace(key, std::move(*text));
        }
    }
    return keys;
}

// The record's family as the classifier answered, with its companions and settings.
void completeFamily(ModelDetectionResult& result, ModelArchitecture architecture) {
    result.architecture = architecture;
    result.architectureName = ModelDetector::getArchitectureName(architecture);
    if (const DetectorFamily* family = findDetectorFamily(result.architecture)) {
        result.textEncoderDim = family->textEncoderDim;
        result.unetDim = family->unetDim;
        result.isXL = family->isXL;
        // The VAE has fields of its own and only its flag among the parameters; every other
        // companion has a "<role>_required" file entry and a "<role>_flag" entry.
        for (const DetectorCompanion& companion : family->companions) {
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

// The shapes as the maps have always held them: in the order the file stores them.
void addShapes(const formats::Header& header, TensorShapeMap& shapes) {
    auto hint = shapes.end();
    for (const auto& [name, shape] : StoredShapes(header)) {
        std::vector<std::int64_t> dimensions(shape.size());
        for (std::size_t i = 0; i < shape.size(); ++i) dimensions[i] = shape[i];
        hint = shapes.insert_or_assign(hint, std::string(name), std::move(dimensions));
    }
}

// Into a caller's map, replacing what it holds under the same key.
void addMetadata(formats::Metadata&& from, MetadataMap& metadata) {
    MetadataMap text = recordMetadata(std::move(from));
    if (metadata.empty()) {
        metadata.swap(text);
        return;
    }
    while (!text.empty()) {
        auto node = text.extract(text.begin());
        metadata.insert_or_assign(std::move(node.key()), std::move(node.mapped()));
    }
}

enum class Reader { safetensors, gguf, pickle, none };

// The reader a path's suffix chooses, case counting: ".safetensors", ".gguf", then ".ckpt" and
// ".pt", which are never opened.
Reader readerFor(const std::string& path) {
    if (endsWith(path, ".safetensors")) return Reader::safetensors;
    if (endsWith(path, ".gguf")) return Reader::gguf;
    if (endsWith(path, ".ckpt") || endsWith(path, ".pt")) return Reader::pickle;
    return Reader::none;
}

bool read(Reader reader, io::Source& source, formats::Header& header) {
    // The record and the maps read no types or extents.
    return reader == Reader::safetensors
               ? formats::readSafetensors(source, header)
               : formats::readGguf(source, header, formats::TensorData::skipped);
}

// detectModel on a source of the file's bytes; the shapes go into `shapes` when given. The
// names the record lists are copied out of the header, which goes when the record is made.
ModelDetectionResult detect(const std::string& path, io::Source* source, TensorShapeMap* shapes) {
    const Reader reader = readerFor(path);
    if (reader == Reader::pickle) return pickleRecord();
    if (reader == Reader::none) return ModelDetectionResult();
    std::optional<io::FileSource> file;
    if (!source) source = &file.emplace(path);
    formats::Header header;
    const bool headerRead = read(reader, *source, header);
    if (!headerRead) {
        ModelDetectionResult result;
        result.metadata = recordMetadata(std::move(header.metadata));
        if (shapes) shapes->clear();  // the shapes of a failed read are dropped
        return result;
    }
    ModelDetectionResult result = recordOf(header, path, /*tensorNames=*/true);
    result.metadata = recordMetadata(std::move(header.metadata));
    if (shapes) addShapes(header, *shapes);
    return result;
}

// A reader on a path or a stream into the caller's maps; its answer.
bool parse(Reader reader, io::Source& source, MetadataMap& metadata, TensorShapeMap& shapes) {
    formats::Header header;
    const bool headerRead = read(reader, source, header);
    addShapes(header, shapes);
    addMetadata(std::move(header.metadata), metadata);
    // A GGUF header read to its end counts its tensors in the map it was given.
    if (reader == Reader::gguf && !headerRead) return header.walked && !shapes.empty();
    return headerRead;
}

}  // namespace

std::string fileNameOf(std::string_view path) {
    const auto separator = path.find_last_of("/\\");
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

MetadataMap recordMetadata(formats::Metadata&& metadata) {
    MetadataMap text;
    // Node by node, each freed as its text goes in: a header of a million small entries would
    // otherwise be held twice.
    while (!metadata.empty()) {
        auto node = metadata.extract(metadata.begin());
        std::optional<std::string> value = formats::textOf(std::move(node.mapped()));
        if (!value) continue;
        text.emplace_hint(text.end(), std::move(node.key()), std::move(*value));
    }
    return text;
}

ModelDetectionResult recordOf(const formats::Header& header, std::string_view path,
                              bool tensorNames) {
    ModelDetectionResult result;
    completeFamily(result, classify(header, classifierKeys(header), fileNameOf(path)));
    if (tensorNames) {
        result.tensorNames.reserve(header.size());
        for (std::size_t i = 0; i < header.size(); ++i)
            result.tensorNames.emplace_back(header.name(i));
    }
    return result;
}

ModelDetectionResult pickleRecord() {
    // Pickled checkpoints can run code when loaded, so they are never opened.
    ModelDetectionResult result;
    result.metadata["format"] = "pytorch_pickle";
    result.metadata["note"] = "Architecture detection not supported for .ckpt/.pt files";
    return result;
}

}  // namespace whichmodel::detector

using namespace whichmodel;

std::string ModelDetector::getArchitectureName(ModelArchitecture architecture) {
    const DetectorFamily* family = findDetectorFamily(architecture);
    return family ? std::string(family->displayName) : "Unknown";
}

std::map<std::string, std::string> ModelDetector::getRecommendedParams(
    ModelArchitecture architecture) {
    std::map<std::string, std::string> params;
    const DetectorFamily* family = findDetectorFamily(architecture);
    if (!family || family->settings.empty()) return params;
    const DetectorSettings& settings = family->settings;
    params.emplace("width", settings.width);
    params.emplace("height", settings.height);
    params.emplace("cfg_scale", settings.cfgScale);
    params.emplace("steps", settings.steps);
    params.emplace("sampler", settings.sampler);
    return params;
}

ModelDetectionResult ModelDetector::detectModel(const std::string& path) {
    return detector::detect(path, nullptr, nullptr);
}

ModelDetectionResult ModelDetector::detectModel(const std::string& path,
                                                TensorShapeMap& tensorShapes) {
    return detector::detect(path, nullptr, &tensorShapes);
}

ModelDetectionResult ModelDetector::detectModel(std::istream& in, const std::string& path,
                                                TensorShapeMap& tensorShapes) {
    io::StreamSource source(in);
    return detector::detect(path, &source, &tensorShapes);
}

bool ModelDetector::parseSafetensorsHeader(const std::string& path, MetadataMap& metadata,
                                           TensorShapeMap& tensorShapes) {
    io::FileSource source(path);
    return detector::parse(detector::Reader::safetensors, source, metadata, tensorShapes);
}

bool ModelDetector::parseGGUFHeader(const std::string& path, MetadataMap& metadata,
                                    TensorShapeMap& tensorShapes) {
    io::FileSource source(path);
    return detector::parse(detector::Reader::gguf, source, metadata, tensorShapes);
}

bool ModelDetector::parseSafetensorsHeader(std::istream& in, MetadataMap& metadata,
                                           TensorShapeMap& tensorShapes) {
    io::StreamSource source(in);
    return detector::parse(detector::Reader::safetensors, source, metadata, tensorShapes);
}

bool ModelDetector::parseGGUFHeader(std::istream& in, MetadataMap& metadata,
                                    TensorShapeMap& tensorShapes) {
    io::StreamSource source(in);
    return detector::parse(detector::Reader::gguf, source, metadata, tensorShapes);
}
