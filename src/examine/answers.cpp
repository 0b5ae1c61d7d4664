// From a header that was read to a report's answers: kind, family, component, companions,
// contents and facts.
#include "examine/answers.h"

#include <algorithm>

#include "base/text.h"
#include "contents/contents.h"
#include "detector/record.h"
#include "identify/identify.h"

namespace whichmodel::examination {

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
void familyFromArchitecture(FileReport& report, const formats::Header& header) {
    const std::optional<std::string> architecture = header.metadataText("general.architecture");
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
std::string incompleteDetail(const formats::Header& header, const Contents& contents) {
    if (!header.tensorInfosWhole) {
        return "the header ends after " + std::to_string(header.size()) +
               " tensors of those it counts; an interrupted download?";
    }
    const std::uint64_t dataOnDisk =
        contents.fileBytes > header.dataStart ? contents.fileBytes - header.dataStart : 0;
    return "the header describes " + sizeText(contents.dataBytes) +
           " of tensor data, the file has " + sizeText(dataOnDisk) + "; an interrupted download?";
}

void answerFromHeader(FileReport& report, formats::Header& header, std::uint64_t fileBytes,
                      std::string_view fileName, const ExamineOptions& options) {
    report.outcome = Outcome::read;
    report.tensorCount = header.size();
    // One search over the names for the kind and the catalogue both.
    const identify::NameSearch names = identify::searchNames(header);
    report.kind = identify::analyzeFileKind(header, names);
    switch (report.kind.kind) {
        case FileKind::LORA:
        case FileKind::CONTROLNET:
            report.family = identify::identifyAdapter(
                header, fileName, report.kind.kind == FileKind::CONTROLNET, names);
            if (!report.family.family) report.family = baseFamily(report.kind.base);
            break;
        case FileKind::EMBEDDING:
            report.family = baseFamily(report.kind.base);
            break;
        default:
            report.family = identify::identifyFamily(header, fileName, names);
            if (report.family.family) {
                // A file of a family the catalogue knows is its denoiser, whatever else it
                // holds.
                if (!isDenoiser(report.kind.kind)) {
                    report.kind = FileKindResult{};
                    report.kind.kind = FileKind::DIFFUSION_MODEL;
                }
            } else if (!isDenoiser(report.kind.kind)) {
                report.component = identify::identifyComponent(header, fileName, names);
                if (const ComponentRow* component = report.component.component) {
                    report.kind = kindOf(*component, report.kind);
                }
            }
    }
    report.companions = neededCompanions(report.family, report.kind);
    report.about = contents::aboutFacts(header);
    report.contents = contents::summarizeContents(header, fileBytes);
    if (!report.contents.complete) {
        report.outcome = Outcome::incomplete;
        report.reason = kIncomplete;
        report.detail = incompleteDetail(header, report.contents);
        familyFromArchitecture(report, header);
    }
    if (options.keepMetadata) {
        report.record.metadata = detector::recordMetadata(std::move(header.metadata));
    }
}

}  // namespace whichmodel::examination
