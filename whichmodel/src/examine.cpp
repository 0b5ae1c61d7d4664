// One FileReport per file: the format from the first bytes, the detector's record, the file's
// kind and the companions it needs.
#include <whichmodel/report.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>

#include "contents.h"
#include "tensor_table.h"
#include "text.h"

namespace whichmodel {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUnsupported = "detection not supported for .ckpt/.pt files";
constexpr std::string_view kNotAModelPath = "not a model file (.safetensors, .gguf, .ckpt or .pt)";
constexpr std::string_view kOutOfMemory = "out of memory reading the header";
constexpr std::string_view kIncomplete = "incomplete";
constexpr std::string_view kHeaderTooLarge = "header larger than 100 MiB";

std::string_view unreadableReason(Format nameFormat) {
    return nameFormat == Format::gguf ? "not a readable GGUF header"
                                      : "not a readable safetensors header";
}

// Reads the first bytes and puts the stream back where it was.
bool sniff(std::istream& in, Format& format) {
    const std::istream::pos_type start = in.tellg();
    std::array<unsigned char, kSniffBytes> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    format = sniffFormat(std::span(head.data(), static_cast<std::size_t>(in.gcount())));
    in.clear();
    if (start == std::istream::pos_type(-1)) return false;
    in.seekg(start);
    return static_cast<bool>(in);
}

bool holds(const FileKindResult& kind, const CompanionRow& companion) {
    return std::any_of(kind.includes.begin(), kind.includes.end(), [&](const std::string& part) {
        return part == companion.role || part == companion.component;
    });
}

std::vector<CompanionNeed> neededCompanions(const FamilyMatch& family, const FileKindResult& kind) {
    std::vector<CompanionNeed> needs;
    if (!family.family || !isDenoiser(kind.kind)) return needs;
    for (const CompanionRow& companion : family.family->companions) {
        if (holds(kind, companion)) continue;
        const ComponentRow* component = findComponentRow(companion.component);
        needs.push_back(
            {std::string(companion.role), std::string(companion.component),
             component ? std::string(component->name) : std::string(), std::string(companion.file),
             component ? std::string(component->flag) : std::string(), companion.optional});
    }
    return needs;
}

// The family of the base model a LoRA, ControlNet or embedding was made for, from the name
// the kind classifier gives it.
FamilyMatch baseFamily(const std::string& base) {
    constexpr std::pair<std::string_view, std::string_view> kBases[] = {
        {"Stable Diffusion 1.5", "sd15"},     {"Stable Diffusion 2.1", "sd2"},
        {"Stable Diffusion XL Base", "sdxl"}, {"Flux Dev", "flux1_dev"},
        {"Qwen2-VL", "qwen_image"},
    };
    FamilyMatch match;
    for (const auto& [name, id] : kBases) {
        if (base == name) match.family = findFamilyRow(id);
    }
    return match;
}

// The kind a component's file is, keeping what the kind classifier read of it.
FileKindResult kindOf(const ComponentRow& component, FileKindResult kind) {
    switch (component.kind) {
        case ComponentKind::vae:
            kind.kind = FileKind::VAE;
            if (component.latentChannels) kind.latentChannels = component.latentChannels;
            break;
        case ComponentKind::text_encoder:
            kind.kind = FileKind::TEXT_ENCODER;
            kind.encoder = component.name;
            break;
        case ComponentKind::clip_vision:
            kind.kind = FileKind::CLIP_VISION;
            break;
    }
    return kind;
}

std::string_view fileNameOf(std::string_view path) {
    const std::size_t separator = path.find_last_of('/');
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// The bytes from the stream's position to its end; the position is kept.
std::uint64_t bytesLeft(std::istream& in) {
    const std::istream::pos_type start = in.tellg();
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.clear();
    in.seekg(start);
    return start == std::istream::pos_type(-1) || end < start
               ? 0
               : static_cast<std::uint64_t>(end - start);
}

// 1234567 as "1,234,567".
std::string thousands(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3;) {
        at -= 3;
        digits.insert(at, ",");
    }
    return digits;
}

// What an incomplete file lacks, in words.
std::string incompleteDetail(const detail::TensorTable& table, const Contents& contents,
                             std::size_t tensorsRead) {
    if (!table.tensorInfosWhole) {
        return "the header ends after " + std::to_string(tensorsRead) +
               " tensors of those it counts; an interrupted download?";
    }
    const std::uint64_t dataOnDisk =
        contents.fileBytes > table.dataStart ? contents.fileBytes - table.dataStart : 0;
    return "the header describes " + sizeText(contents.dataBytes) +
           " of tensor data, the file has " + sizeText(dataOnDisk) + "; an interrupted download?";
}

// A cut GGUF file names its own family: that answer beats one from part of its tensors.
void familyFromArchitecture(FileReport& report, const MetadataMap& metadata) {
    const std::string* architecture = metadataValue(metadata, "general.architecture");
    if (!architecture || report.kind.kind == FileKind::LORA ||
        report.kind.kind == FileKind::CONTROLNET) {
        return;
    }
    const auto names = [&](const FamilyRow& row) {
        return std::find(row.ggufArchitectures.begin(), row.ggufArchitectures.end(),
                         *architecture) != row.ggufArchitectures.end();
    };
    if (report.family.family && names(*report.family.family)) return;
    for (const FamilyRow& row : familyRows()) {
        if (!names(row)) continue;
        report.family = FamilyMatch();
        report.family.family = &row;
        report.family.evidence = Evidence::metadata;
        if (!isDenoiser(report.kind.kind)) {
            report.kind = FileKindResult{};
            report.kind.kind = FileKind::DIFFUSION_MODEL;
        }
        report.component = ComponentMatch();
        report.companions = neededCompanions(report.family, report.kind);
        return;
    }
}

// The name the detector is given: the path itself where it ends in the suffix the detector
// knows for the format, else the path with that suffix added (a .SFT file, a GGUF file named
// .safetensors), so that the reader for the format is chosen.
std::string detectorName(const std::string& path, Format readAs) {
    if (readAs == Format::pytorch) {
        return path.ends_with(".ckpt") || path.ends_with(".pt") ? path : path + ".pt";
    }
    const std::string_view suffix = readAs == Format::gguf ? ".gguf" : ".safetensors";
    return path.ends_with(suffix) ? path : path + std::string(suffix);
}

void examineStream(std::istream& in, const ExamineOptions& options, FileReport& report) {
    const Format nameFormat = formatOfName(report.path);
    if (nameFormat == Format::unknown) {
        report.outcome = Outcome::not_a_model_path;
        report.reason = kNotAModelPath;
        return;
    }
    if (!sniff(in, report.format)) {
        report.outcome = Outcome::unreadable;
        report.reason = unreadableReason(nameFormat);
        return;
    }
    // Header bytes say what they are; only where they show neither header does the name
    // decide. Pickles are never read, whatever they are named.
    const bool header = report.format == Format::safetensors || report.format == Format::gguf;
    const Format readAs = header ? report.format : nameFormat;
    const std::uint64_t fileBytes = bytesLeft(in);
    TensorShapeMap shapes;
    detail::TensorTable table;
    report.record = detail::detectModel(in, detectorName(report.path, readAs), shapes, &table,
                                        options.keepTensorNames);
    if (readAs == Format::pytorch) {
        report.outcome = Outcome::unsupported_format;
        report.reason = kUnsupported;
        return;
    }
    if (report.record.architectureName.empty()) {
        report.outcome = Outcome::unreadable;
        report.reason = unreadableReason(readAs);
        if (table.headerTooLarge) {
            report.detail = kHeaderTooLarge;
        } else if (readAs == Format::safetensors && table.dataStart > fileBytes) {
            report.detail = "the file ends at byte " + thousands(fileBytes) + ", inside its " +
                            thousands(table.dataStart) + "-byte header";
        }
        return;
    }
    report.outcome = Outcome::read;
    report.tensorCount = shapes.size();
    // The rules read shapes outermost first; a GGUF file stores them the other way round.
    if (readAs == Format::gguf) {
        for (auto& [name, shape] : shapes) std::reverse(shape.begin(), shape.end());
    }
    const MetadataMap& metadata = report.record.metadata;
    const std::string_view fileName = fileNameOf(report.path);
    report.kind = analyzeFileKind(shapes, metadata);
    switch (report.kind.kind) {
        case FileKind::LORA:
        case FileKind::CONTROLNET:
            report.family = identifyAdapter(shapes, metadata, fileName,
                                            report.kind.kind == FileKind::CONTROLNET);
            if (!report.family.family) report.family = baseFamily(report.kind.base);
            break;
        case FileKind::EMBEDDING:
            report.family = baseFamily(report.kind.base);
            break;
        default:
            report.family = identifyFamily(shapes, metadata, fileName, /*gguf=*/false);
            if (report.family.family) {
                // A file of a family the catalogue knows is its denoiser, whatever else it
                // holds.
                if (!isDenoiser(report.kind.kind)) {
                    report.kind = FileKindResult{};
                    report.kind.kind = FileKind::DIFFUSION_MODEL;
                }
            } else if (!isDenoiser(report.kind.kind)) {
                report.component = identifyComponent(shapes, metadata, fileName, /*gguf=*/false);
                if (const ComponentRow* component = report.component.component) {
                    report.kind = kindOf(*component, report.kind);
                }
            }
    }
    report.companions = neededCompanions(report.family, report.kind);
    report.about = detail::aboutFacts(metadata, shapes);
    report.contents =
        detail::summarizeContents(table, shapes, metadata, fileBytes, readAs == Format::gguf);
    if (!report.contents.complete) {
        report.outcome = Outcome::incomplete;
        report.reason = kIncomplete;
        report.detail = incompleteDetail(table, report.contents, shapes.size());
        familyFromArchitecture(report, metadata);
    }
    if (!options.keepMetadata) MetadataMap().swap(report.record.metadata);
}

// Drops what an examination had built, keeping the path where it was copied whole.
void fail(FileReport& report, Outcome outcome, std::string_view reason) noexcept {
    report.record = ModelDetectionResult();
    report.kind = FileKindResult();
    std::vector<CompanionNeed>().swap(report.companions);
    report.family = FamilyMatch();
    report.component = ComponentMatch();
    report.contents = Contents();
    std::vector<Fact>().swap(report.about);
    report.tensorCount = 0;
    report.detail.clear();
    report.outcome = outcome;
    report.reason = reason;
}

// Runs one examination; whatever it throws becomes the report's outcome. In practice only
// memory runs out here: the readers answer every other failure themselves.
template <typename Examination>
FileReport guarded(const std::string& path, Examination examination) noexcept {
    FileReport report;
    try {
        report.path = path;
        examination(report);
    } catch (const std::bad_alloc&) {
        fail(report, Outcome::out_of_memory, kOutOfMemory);
    } catch (const std::exception&) {
        fail(report, Outcome::unreadable, unreadableReason(formatOfName(path)));
    }
    return report;
}

}  // namespace

std::string sizeText(std::uint64_t bytes) {
    constexpr std::pair<double, const char*> kUnits[] = {
        {1e12, " TB"}, {1e9, " GB"}, {1e6, " MB"}, {1e3, " KB"}};
    for (const auto& [scale, unit] : kUnits) {
        if (static_cast<double>(bytes) >= scale) {
            char text[32];
            std::snprintf(text, sizeof text, "%.3g", static_cast<double>(bytes) / scale);
            std::string shown = text;
            if (shown.find('.') == std::string::npos && shown.size() < 3) shown += ".0";
            return shown + unit;
        }
    }
    return std::to_string(bytes) + " bytes";
}

std::string_view outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::read:
            return "read";
        case Outcome::unreadable:
            return "unreadable";
        case Outcome::incomplete:
            return "incomplete";
        case Outcome::unsupported_format:
            return "unsupported_format";
        case Outcome::not_a_model_path:
            return "not_a_model_path";
        case Outcome::not_a_regular_file:
            return "not_a_regular_file";
        case Outcome::not_found:
            return "not_found";
        case Outcome::out_of_memory:
            return "out_of_memory";
    }
    return "unreadable";
}

FileReport examine(std::istream& in, const std::string& path,
                   const ExamineOptions& options) noexcept {
    return guarded(path, [&](FileReport& report) { examineStream(in, options, report); });
}

FileReport examine(const std::string& path, const ExamineOptions& options) noexcept {
    return guarded(path, [&](FileReport& report) {
        if (!hasModelSuffix(path)) {
            report.outcome = Outcome::not_a_model_path;
            report.reason = kNotAModelPath;
            return;
        }
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (status.type() == fs::file_type::not_found) {
            report.outcome = Outcome::not_found;
            report.reason = "no such file";
            return;
        }
        if (!fs::is_regular_file(status)) {
            report.outcome = error ? Outcome::unreadable : Outcome::not_a_regular_file;
            report.reason = error ? unreadableReason(formatOfName(path)) : "not a regular file";
            return;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in.is_open()) {
            report.outcome = Outcome::unreadable;
            report.reason = unreadableReason(formatOfName(path));
            return;
        }
        examineStream(in, options, report);
    });
}

}  // namespace whichmodel
