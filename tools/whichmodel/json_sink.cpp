// The JSON Lines report: one object per path, every member there whatever the file is, then
// the summary of the scan.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "json_lines.h"
#include "names.h"
#include "sink.h"
#include "spilled_texts.h"
#include "wording.h"

using whichmodel::CompanionNeed;
using whichmodel::FileKind;
using whichmodel::FileReport;
using whichmodel::Outcome;

namespace {

using Json = nlohmann::ordered_json;

// Text as JSON, null where it is empty.
Json textOrNull(std::string_view value) { return value.empty() ? Json(nullptr) : Json(value); }

// A denoiser's settings: every figure its family gives, null where it gives none; null for
// any other file.
Json settingsJson(const FileReport& report) {
    const whichmodel::Family* family = whichmodel::findFamily(report.family.id);
    if (!family || !whichmodel::isDenoiser(report.kind.kind)) return nullptr;
    const whichmodel::Settings& s = family->settings;
    Json json;
    const auto number = [&](const char* key, double value) {
        json[key] = value ? Json(value) : Json(nullptr);
    };
    const auto whole = [&](const char* key, int value) {
        json[key] = value ? Json(value) : Json(nullptr);
    };
    whole("width", s.width);
    whole("height", s.height);
    whole("steps", s.steps);
    number("cfg", s.cfg);
    number("guidance", s.guidance);
    json["sampler"] = textOrNull(s.sampler);
    json["scheduler"] = textOrNull(s.scheduler);
    number("shift", s.shift);
    whole("frames", s.frames);
    whole("fps", s.fps);
    return json;
}

// A component file's identity: {"id", "name", "candidates", "evidence", "variants",
// "layers"}, or null.
Json componentJson(const whichmodel::ComponentMatch& match) {
    if (match.id.empty()) return nullptr;
    Json json = {{"id", match.id},
                 {"name", componentName(match.id)},
                 {"candidates", match.candidates},
                 {"evidence", whichmodel::evidenceName(match.evidence)},
                 {"variants", match.variants},
                 {"layers", nullptr}};
    // An encoder cut to the layers a generator reads: how many it holds of how many.
    if (const whichmodel::Component* component = whichmodel::findComponent(match.id);
        component && match.layers > 0 && match.layers < component->layers) {
        json["layers"] = {{"held", match.layers}, {"of", component->layers}};
    }
    return json;
}

// With --hash, {"sha256", "autov1", "autov2", "autov3", "crc32", "embedded"}, a hash not
// computed null; null without --hash or for a file not hashed.
Json hashesJson(const FileReport& report) {
    if (!report.hashes) return nullptr;
    const whichmodel::FileHashes& h = *report.hashes;
    const auto hex = [](const std::string& value) {
        return value.empty() ? Json(nullptr) : Json(value);
    };
    Json embedded = Json::array();
    for (const whichmodel::EmbeddedHash& claim : h.embedded) {
        embedded.push_back({{"key", claim.key},
                            {"value", claim.value},
                            {"matches", claim.matches ? Json(*claim.matches) : Json(nullptr)}});
    }
    return {{"sha256", hex(h.sha256)}, {"autov1", hex(h.autov1)},
            {"autov2", hex(h.autov2)}, {"autov3", hex(h.autov3)},
            {"crc32", hex(h.crc32)},   {"embedded", std::move(embedded)}};
}

// Metadata may hold any bytes; invalid UTF-8 is written as U+FFFD. The JSON escapes only the
// C0 controls; DEL, the C1 controls (U+009B alone starts a terminal's escape) and the
// bidirectional embeddings, overrides and isolates are written as \u escapes too, so that a
// text printed from the line (jq -r) carries none of them raw. Other text stays UTF-8.
std::string dumped(const Json& json) {
    const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    const auto byte = [&](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    };
    // Each is found by its first bytes; outside strings the line is ASCII.
    const auto escapedLength = [&](std::size_t i) -> std::size_t {
        if (byte(i) == 0x7F) return 1;
        if (byte(i) == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) return 2;
        if (byte(i) == 0xE2 && byte(i + 1) == 0x80 && byte(i + 2) >= 0xAA && byte(i + 2) <= 0xAE)
            return 3;
        if (byte(i) == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) >= 0xA6 && byte(i + 2) <= 0xA9)
            return 3;
        return 0;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t length = escapedLength(i);
        if (length == 0) {
            out += text[i];
            continue;
        }
        std::uint32_t code = length == 1   ? 0x7F
                             : length == 2 ? (byte(i) & 0x1F) << 6 | (byte(i + 1) & 0x3F)
                                           : (byte(i) & 0x0F) << 12 | (byte(i + 1) & 0x3F) << 6 |
                                                 (byte(i + 2) & 0x3F);
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", code);
        out += escape;
        i += length - 1;
    }
    return out;
}

// A diffusers folder's pipeline and parts, or null for a file.
Json diffusersJson(const FileReport& report) {
    const auto& folder = report.folder;
    if (!folder) return nullptr;
    Json parts = Json::array();
    for (const whichmodel::FolderPart& part : folder->parts) {
        parts.push_back({{"part", part.name},
                         {"file", part.file},
                         {"outcome", whichmodel::outcomeName(part.outcome)},
                         {"kind", whichmodel::fileKindName(part.kind)},
                         {"id", textOrNull(part.id)},
                         {"shards", part.shards},
                         {"parameters", part.parameters},
                         {"fileBytes", part.fileBytes},
                         {"role", textOrNull(part.role)}});
    }
    Json disagrees = nullptr;
    if (!folder->disagreeing.empty()) {
        disagrees = {{"class", folder->disagreeing},
                     {"families", folder->disagreeingFamilies},
                     {"text", classDisagreementText(report)}};
    }
    return {{"pipeline", textOrNull(folder->pipeline)},
            {"denoiserClass", textOrNull(folder->denoiserClass)},
            {"disagrees", std::move(disagrees)},
            {"parts", std::move(parts)}};
}

// What loading the file would run: a pickle's verdict and the globals it names; a format that
// carries no code has no globals to name, and a location whose bytes were never seen (a path
// that is not there, a FIFO, a folder) has no verdict to give.
Json safetyJson(const FileReport& report) {
    if (report.format == whichmodel::Format::unknown && report.outcome != Outcome::read &&
        report.outcome != Outcome::incomplete) {
        return {{"verdict", "unknown"}, {"globals", nullptr}};
    }
    Json globals = nullptr;
    if (report.format == whichmodel::Format::pytorch) {
        globals = Json::array();
        for (const whichmodel::PickleGlobal& global : report.safety.globals) {
            globals.push_back({{"name", global.name}, {"where", global.where}});
        }
    }
    return {{"verdict", whichmodel::verdictName(report.safety.verdict)},
            {"globals", std::move(globals)}};
}

// The line's members before its companions: what the file is.
Json head(const FileReport& report) {
    Json line;
    line["type"] = "file";
    line["path"] = report.path;
    // A name that is not UTF-8 comes out with U+FFFD in "path"; its bytes let it be opened.
    line["pathBytes"] = isValidUtf8(report.path) ? Json(nullptr) : Json(base64(report.path));
    line["outcome"] = whichmodel::outcomeName(report.outcome);
    line["reason"] =
        report.outcome == Outcome::read ? Json(nullptr) : Json(reasonText(report.reason));
    line["format"] = whichmodel::formatName(report.format);
    line["shards"] = report.shards > 0 ? Json(report.shards) : Json(nullptr);
    line["diffusers"] = diffusersJson(report);
    line["kind"] = whichmodel::fileKindName(report.kind.kind);

    const whichmodel::FamilyMatch& match = report.family;
    line["family"] = nullptr;
    if (const whichmodel::Family* family = whichmodel::findFamily(match.id)) {
        line["family"] = {{"id", family->id},
                          {"name", family->name},
                          {"variants", match.variants},
                          {"evidence", whichmodel::evidenceName(match.evidence)},
                          {"candidates", match.candidates},
                          {"claimedArchitecture", textOrNull(match.claimedArchitecture)}};
    }
    return line;
}

// The detector module's record, whole; with the tensors asked for, its tensor names too.
Json recordJson(const FileReport& report, bool tensorNames) {
    const ModelDetectionResult& r = report.record;
    Json detector;
    detector["architecture"] = static_cast<std::int32_t>(r.architecture);
    detector["architectureName"] = r.architectureName;
    detector["textEncoderDim"] = r.textEncoderDim;
    detector["unetDim"] = r.unetDim;
    detector["isXL"] = r.isXL;
    detector["needsVae"] = r.needsVae;
    detector["vaeFile"] = r.vaeFile;
    detector["vaeOptional"] = r.vaeOptional;
    detector["recommendedParams"] = r.recommendedParams;
    detector["metadata"] = r.metadata;
    // The tensors the record was made from: none of a pickle's, which the detector never
    // opens, though whichmodel reads them.
    detector["tensorCount"] = report.format == whichmodel::Format::pytorch ? 0 : report.tensorCount;
    if (tensorNames) detector["tensorNames"] = r.tensorNames;
    return detector;
}

}  // namespace

std::string jsonTail(const FileReport& report, const whichmodel::LibraryFile& file,
                     JsonOptions options) {
    Json line;
    line["placement"] = nullptr;
    if (const auto& placement = file.placement) {
        line["placement"] = {{"folder", placement->folder},
                             {"expected", placement->expected},
                             {"generator", placement->generator}};
    }
    line["settings"] = settingsJson(report);
    const FileKind kind = report.kind.kind;
    line["includes"] = kind == FileKind::checkpoint ? Json(report.kind.includes) : Json::array();
    const bool component =
        kind == FileKind::vae || kind == FileKind::text_encoder || kind == FileKind::clip_vision;
    line["component"] = component ? componentJson(report.component) : Json(nullptr);
    line["latentChannels"] =
        kind == FileKind::vae ? Json(report.kind.latentChannels) : Json(nullptr);
    // What the file may be where its header cannot tell: the families an adapter may have
    // been made for, or the components that share a header.
    line["candidates"] = !report.family.candidates.empty() ? report.family.candidates
                         : component                       ? report.component.candidates
                                                           : std::vector<std::string>();
    line["detail"] = report.detail.empty() ? Json(nullptr) : Json(detailText(report.detail));

    line["contents"] = nullptr;
    line["about"] = nullptr;
    if (report.outcome == Outcome::read || report.outcome == Outcome::incomplete) {
        const whichmodel::Contents& c = report.contents;
        Json parts = Json::array();
        for (const auto& part : c.parts) {
            parts.push_back({{"part", part.part}, {"parameters", part.parameters}});
        }
        Json mix = Json::array();
        for (const auto& type : c.precision.mix) {
            mix.push_back({{"type", type.type}, {"share", type.share}});
        }
        // A header cut among its tensor infos: the figures count only the infos that were
        // whole (partialCount).
        line["contents"] = {{"parameters", c.parameters},
                            {"parts", std::move(parts)},
                            {"precision", {{"name", c.precision.name}, {"mix", std::move(mix)}}},
                            {"dataBytes", c.dataBytes},
                            {"fileBytes", c.fileBytes},
                            {"complete", c.complete},
                            {"partialCount", c.partialCount}};
        Json about = Json::object();
        for (const whichmodel::Fact& fact : report.about) about[fact.name] = fact.value;
        line["about"] = std::move(about);
    }

    line["detector"] = options.record ? recordJson(report, options.tensors) : Json(nullptr);
    line["hashes"] = hashesJson(report);
    line["safety"] = safetyJson(report);
    line["upscaler"] = nullptr;
    if (report.kind.kind == FileKind::upscaler) {
        line["upscaler"] = {{"architecture", report.kind.upscaler}, {"scale", report.kind.scale}};
    }
    line["tensors"] = nullptr;
    if (options.tensors) {
        Json tensors = Json::array();
        for (const whichmodel::TensorInfo& tensor : report.tensors) {
            tensors.push_back(
                {{"name", tensor.name}, {"shape", tensor.shape}, {"dtype", tensor.dtype}});
        }
        line["tensors"] = std::move(tensors);
    }
    return dumped(line);
}

void printJsonLineFromTail(std::ostream& out, const FileReport& report, const std::string& tail,
                           const whichmodel::Library& library) {
    Json companions = Json::array();
    for (const CompanionNeed& need : report.companions) {
        companions.push_back({{"role", need.role},
                              {"id", need.component},
                              {"name", componentName(need.component)},
                              {"file", need.file},
                              {"optional", need.optional},
                              {"found", library.find(need, report.path)}});
    }
    // The head without its closing brace, the companions, the tail without its opening one:
    // one object, its members in their order.
    const std::string first = dumped(head(report));
    out.write(first.data(), static_cast<std::streamsize>(first.size() - 1));
    out << ",\"companions\":" << dumped(companions);
    // A tail that could not be read back (a temporary file gone bad) leaves the line short
    // of its members, never malformed.
    if (tail.size() > 2) {
        out << ',';
        out.write(tail.data() + 1, static_cast<std::streamsize>(tail.size() - 1));
    } else {
        out << '}';
    }
    out << '\n';
}

void printJsonLine(std::ostream& out, const FileReport& report, const whichmodel::LibraryFile& file,
                   JsonOptions options, const whichmodel::Library& library) {
    printJsonLineFromTail(out, report, jsonTail(report, file, options), library);
}

namespace {

// What a file is counted as in the summary, as its tally is spelled in code.
std::string_view tallyName(whichmodel::Tally tally) {
    using whichmodel::Tally;
    switch (tally) {
        case Tally::checkpoint:
            return "checkpoint";
        case Tally::diffusion_model:
            return "diffusion_model";
        case Tally::lora:
            return "lora";
        case Tally::controlnet:
            return "controlnet";
        case Tally::vae:
            return "vae";
        case Tally::text_encoder:
            return "text_encoder";
        case Tally::clip_vision:
            return "clip_vision";
        case Tally::embedding:
            return "embedding";
        case Tally::upscaler:
            return "upscaler";
        case Tally::unrecognised:
            return "unrecognised";
        case Tally::incomplete:
            return "incomplete";
        case Tally::not_supported:
            return "not_supported";
        case Tally::unreadable:
            return "unreadable";
        case Tally::out_of_memory:
            return "out_of_memory";
        case Tally::not_found:
            return "not_found";
        case Tally::not_fetched:
            return "not_fetched";
    }
    return "unreadable";
}

}  // namespace

void printJsonSummary(std::ostream& out, const whichmodel::Library& library,
                      const std::vector<SkippedPath>& skipped, bool interrupted) {
    const whichmodel::Totals totals = library.totals();
    Json byFamily = Json::array();
    for (const auto& [id, count] : totals.families) {
        const whichmodel::Family* family = whichmodel::findFamily(id);
        byFamily.push_back({{"family", id},
                            {"name", family ? Json(family->name) : Json(nullptr)},
                            {"files", count.files},
                            {"bytes", count.bytes}});
    }
    Json byKind = Json::array();
    for (const auto& [tally, count] : totals.tallies) {
        byKind.push_back(
            {{"kind", tallyName(tally)}, {"files", count.files}, {"bytes", count.bytes}});
    }
    Json missing = Json::array();
    for (const whichmodel::MissingCompanion& need : library.missing()) {
        missing.push_back({{"family", need.family},
                           {"component", need.component},
                           {"name", textOrNull(componentName(need.component))}});
    }
    Json passed = Json::array();
    for (const SkippedPath& path : skipped) {
        passed.push_back(
            {{"path", path.path},
             {"pathBytes", isValidUtf8(path.path) ? Json(nullptr) : Json(base64(path.path))},
             {"why", path.why}});
    }
    const Json line = {{"type", "summary"},
                       {"files", totals.all.files},
                       {"bytes", totals.all.bytes},
                       {"byFamily", std::move(byFamily)},
                       {"byKind", std::move(byKind)},
                       {"missingCompanions", std::move(missing)},
                       {"skipped", std::move(passed)},
                       {"interrupted", interrupted}};
    out << dumped(line) << '\n';
}

namespace {

// Each line's tail is rendered as its report comes and put aside, and the report drops what
// the tail holds: a run over many large headers holds none of their records.
class JsonSink final : public Sink {
  public:
    JsonSink(std::ostream& out, JsonOptions options, std::vector<SkippedPath> skipped)
        : out_(out), options_(options), skipped_(std::move(skipped)) {}

    whichmodel::ExamineOptions wants() const override {
        return {.keepTensorNames = options_.record && options_.tensors,
                .keepMetadata = options_.record,
                .keepTensors = options_.tensors};
    }
    void keep(FileReport& report, const whichmodel::LibraryFile& file) override {
        tails_.push_back(spill_.put(jsonTail(report, file, options_)));
        MetadataMap().swap(report.record.metadata);
        std::vector<std::string>().swap(report.record.tensorNames);
        std::vector<whichmodel::Fact>().swap(report.about);
        std::vector<whichmodel::TensorInfo>().swap(report.tensors);
    }
    void print(const FileReport& report, const whichmodel::LibraryFile&,
               const whichmodel::Library& library) override {
        printJsonLineFromTail(out_, report, spill_.take(tails_[printed_++]), library);
    }
    // Always, even when no file was found.
    void finish(const whichmodel::Library& library) override {
        printJsonSummary(out_, library, skipped_, interrupted_);
    }
    void interrupted() override { interrupted_ = true; }

  private:
    std::ostream& out_;
    JsonOptions options_;
    std::vector<SkippedPath> skipped_;
    SpilledTexts spill_;
    std::vector<std::size_t> tails_;  // where each line's tail was put aside
    std::size_t printed_ = 0;
    bool interrupted_ = false;
};

}  // namespace

std::unique_ptr<Sink> jsonSink(std::ostream& out, JsonOptions options,
                               std::vector<SkippedPath> skipped) {
    return std::make_unique<JsonSink>(out, options, std::move(skipped));
}
