// From a header that was read to a report's answers: kind, family, component, companions,
// contents and facts.
#include "examine/answers.h"

#include <algorithm>

#include "contents/contents.h"
#include "identify/header_names.h"
#include "base/text.h"

namespace whichmodel::detail {

namespace {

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

}  // namespace

// What an incomplete file lacks, in words.
std::string incompleteDetail(const TableView& table, const Contents& contents,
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

void answerFromHeader(FileReport& report, const TensorShapeMap& shapes, const TensorTable& table,
                      std::uint64_t fileBytes, bool gguf, std::string_view fileName,
                      const ExamineOptions& options) {
    answerFromHeader(report, TensorView(shapes), TableView(table), fileBytes, gguf, fileName,
                     options);
}

void answerFromHeader(FileReport& report, const TensorView& shapes, const TableView& table,
                      std::uint64_t fileBytes, bool gguf, std::string_view fileName,
                      const ExamineOptions& options) {
    report.outcome = Outcome::read;
    report.tensorCount = shapes.size();
    if (!options.keepTensorNames) std::vector<std::string>().swap(report.record.tensorNames);
    const MetadataMap& metadata = report.record.metadata;
    // One search over the names for the kind and the catalogue both.
    const NameSearch names = searchNames(shapes);
    report.kind = analyzeFileKind(shapes, metadata, names);
    switch (report.kind.kind) {
        case FileKind::LORA:
        case FileKind::CONTROLNET:
            report.family = identifyAdapter(shapes, metadata, fileName,
                                            report.kind.kind == FileKind::CONTROLNET, names);
            if (!report.family.family) report.family = baseFamily(report.kind.base);
            break;
        case FileKind::EMBEDDING:
            report.family = baseFamily(report.kind.base);
            break;
        default:
            report.family = identifyFamily(shapes, metadata, fileName, /*gguf=*/false, names);
            if (report.family.family) {
                // A file of a family the catalogue knows is its denoiser, whatever else it
                // holds.
                if (!isDenoiser(report.kind.kind)) {
                    report.kind = FileKindResult{};
                    report.kind.kind = FileKind::DIFFUSION_MODEL;
                }
            } else if (!isDenoiser(report.kind.kind)) {
                report.component =
                    identifyComponent(shapes, metadata, fileName, /*gguf=*/false, names);
                if (const ComponentRow* component = report.component.component) {
                    report.kind = kindOf(*component, report.kind);
                }
            }
    }
    report.companions = neededCompanions(report.family, report.kind);
    report.about = aboutFacts(metadata, shapes);
    report.contents = summarizeContents(table, shapes, metadata, fileBytes, gguf);
    if (!report.contents.complete) {
        report.outcome = Outcome::incomplete;
        report.reason = kIncomplete;
        report.detail = incompleteDetail(table, report.contents, shapes.size());
        familyFromArchitecture(report, metadata);
    }
    if (!options.keepMetadata) MetadataMap().swap(report.record.metadata);
}

}  // namespace whichmodel::detail
