// How long the classifier's evidence gathering takes over every tensor name of a real layout,
// with the multi-pattern automaton it uses (classifier_evidence.h), with a plain
// std::string_view::find for each wanted pattern (plain_search.h), and with the library's other
// name search, the indexed one identification uses (identify/name_search.h), built for the
// file and asked each pattern. The first two run the same pass, with the same set of wanted
// patterns per name; the third gathers the same evidence pattern by pattern.
//
// Beside them, the whole classifier and the plain priority chain the tests check it against
// (tests/support/classifier_reference.cpp), which looks for one pattern at a time, name after
// name until one has it, and stops at the first answer.
//
// bench/pattern_search.sh runs this in time and in instructions (callgrind) and prints a table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "classifier_reference.h"
#include "detector/classifier_evidence.h"
#include "formats/readers.h"
#include "identify/identify.h"
#include "identify/name_search.h"
#include "io/stream_source.h"
#include "layouts/adapters.h"
#include "layouts/flux.h"
#include "layouts/other_image.h"
#include "layouts/stable_diffusion.h"
#include "layouts/text_encoders.h"
#include "layouts/vaes.h"
#include "plain_search.h"

namespace {

using whichmodel::classifier::Evidence;
using whichmodel::classifier::gatherEvidence;
using whichmodel::classifier::plainPatternsIn;

struct Family {
    Family(const char* name, const fixture::Layout& layout) : name(name) {
        for (const auto& t : layout.tensors) shapes[t.name] = t.shape;
        std::istringstream in(fixture::safetensorsHeader(layout));
        whichmodel::io::StreamSource source(in);
        whichmodel::formats::readSafetensors(source, header);
    }
    const char* name;
    TensorShapeMap shapes;
    whichmodel::formats::Header header;  // as the safetensors reader makes it
};

const std::vector<Family>& families() {
    static const std::vector<Family> all = [] {
        fixture::Layout vae, clipL, t5;
        fixture::layouts::appendVae(vae, "", 4);
        fixture::layouts::appendClipTextModel(clipL, "", 768, 12, false);
        fixture::layouts::appendT5XxlEncoder(t5, "");
        return std::vector<Family>{
            {"sd15", fixture::layouts::sd15Checkpoint()},
            {"sd21", fixture::layouts::sd21Checkpoint()},
            {"sd21_turbo", fixture::layouts::sd21TurboCheckpoint()},
            {"sdxl_base", fixture::layouts::sdxlBaseCheckpoint()},
            {"sdxl_refiner", fixture::layouts::sdxlRefinerCheckpoint()},
            {"sd3_medium", fixture::layouts::sd3MediumCheckpoint()},
            {"flux_dev", fixture::layouts::fluxDev()},
            {"flux_schnell", fixture::layouts::fluxSchnell()},
            {"chroma", fixture::layouts::chroma()},
            {"flux_dev_checkpoint", fixture::layouts::fluxDevCheckpoint()},
            {"qwen_image", fixture::layouts::qwenImage()},
            {"lora_sdxl", fixture::layouts::kohyaLdmLora(2048, 640)},
            {"lora_flux", fixture::layouts::fluxKohyaQkvLora()},
            {"vae", vae},
            {"clip_l", clipL},
            {"t5xxl", t5},
            {"controlnet_sd15", fixture::layouts::controlNetSd15()},
        };
    }();
    return all;
}

// The measured steps are functions of their own, so that callgrind's --toggle-collect can
// count exactly one of them.
[[gnu::noinline]] void automatonEvidenceOnce(const Family& family) {
    const TensorShapeMap& shapes = family.shapes;
    Evidence e = gatherEvidence(shapes);
    benchmark::DoNotOptimize(e);
}

[[gnu::noinline]] void plainEvidenceOnce(const Family& family) {
    const TensorShapeMap& shapes = family.shapes;
    Evidence e = gatherEvidence<plainPatternsIn>(shapes);
    benchmark::DoNotOptimize(e);
}

// The same evidence from the indexed search: each pattern asked of the names once, then the
// names that hold the patterns the widths and CLIP's token embedding read.
Evidence nameSearchEvidence(const TensorShapeMap& shapes) {
    using whichmodel::identify::NameSearch;
    std::vector<const std::vector<std::int64_t>*> shapeAt;
    shapeAt.reserve(shapes.size());
    for (const auto& entry : shapes) shapeAt.push_back(&entry.second);
    const NameSearch names(shapes,
                           [](const auto& entry) -> std::string_view { return entry.first; });
    Evidence e;
    for (unsigned p = 0; p < whichmodel::classifier::kPatternCount; ++p) {
        if (names.anyContains(whichmodel::classifier::kPatterns[p])) e.anyName.set(p);
    }
    using namespace whichmodel::classifier;
    const auto holding = [&](Pattern pattern, auto each) {
        for (std::size_t i = names.firstHolding(kPatterns[pattern]); i != NameSearch::npos;
             i = names.firstHolding(kPatterns[pattern], i + 1)) {
            each(names.name(i), *shapeAt[i]);
        }
    };
    holding(kClipTextModel, [&](std::string_view name, const auto&) {
        e.hasClipTokenEmbedding |= whichmodel::contains(name, kPatterns[kTokenEmbedding]);
    });
    for (const Pattern pattern : {kDiffusionModel, kUnet}) {
        holding(pattern, [&](std::string_view, const auto& shape) {
            if (shape.size() >= 2) e.unetWidth = std::max(e.unetWidth, narrow(shape[0]));
        });
    }
    holding(kProj, [&](std::string_view name, const auto& shape) {
        if (shape.size() >= 2 && (whichmodel::contains(name, kPatterns[kCondStage]) ||
                                  whichmodel::contains(name, kPatterns[kTextEncoder]))) {
            e.textEncoderWidth = std::max(e.textEncoderWidth, narrow(shape[1]));
        }
    });
    return e;
}

[[gnu::noinline]] void nameSearchEvidenceOnce(const Family& family) {
    const TensorShapeMap& shapes = family.shapes;
    Evidence e = nameSearchEvidence(shapes);
    benchmark::DoNotOptimize(e);
}

const MetadataMap kNoMetadata;

// Identification's own questions of the same names, through the indexed search: the kind, the
// catalogue's family and component rows.
[[gnu::noinline]] void identifyOnce(const Family& family) {
    const whichmodel::identify::NameSearch names = whichmodel::identify::searchNames(family.header);
    benchmark::DoNotOptimize(whichmodel::identify::analyzeFileKind(family.header, names));
    benchmark::DoNotOptimize(
        whichmodel::identify::identifyFamily(family.header, "model.safetensors", names));
    benchmark::DoNotOptimize(
        whichmodel::identify::identifyComponent(family.header, "model.safetensors", names));
}
const std::string kFileName = "model.safetensors";

[[gnu::noinline]] void classifierOnce(const Family& family) {
    const TensorShapeMap& shapes = family.shapes;
    benchmark::DoNotOptimize(ModelDetector::analyzeArchitecture(shapes, kNoMetadata, kFileName));
}

[[gnu::noinline]] void chainOnce(const Family& family) {
    const TensorShapeMap& shapes = family.shapes;
    benchmark::DoNotOptimize(fixture::referenceAnalyzeArchitecture(shapes, kNoMetadata, kFileName));
}

// The step comes as an argument: a template argument would put its name into this function's,
// and callgrind would toggle on both.
void evidence(benchmark::State& state, const Family* family, void (*once)(const Family&)) {
    std::size_t nameBytes = 0;
    for (const auto& entry : family->shapes) nameBytes += entry.first.size();
    for (auto _ : state) once(*family);
    state.counters["names"] = static_cast<double>(family->shapes.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * nameBytes));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const Family& family : families()) {
        // The searches must gather the same evidence, or the figures compare different work.
        // This first call also builds the automaton, outside every measurement.
        if (gatherEvidence(family.shapes) != gatherEvidence<plainPatternsIn>(family.shapes) ||
            gatherEvidence(family.shapes) != nameSearchEvidence(family.shapes)) {
            std::fprintf(stderr, "the searches disagree on %s\n", family.name);
            return EXIT_FAILURE;
        }
        const std::pair<const char*, void (*)(const Family&)> steps[] = {
            {"automaton/", automatonEvidenceOnce},
            {"plain/", plainEvidenceOnce},
            {"namesearch/", nameSearchEvidenceOnce},
            {"classifier/", classifierOnce},
            {"identify/", identifyOnce},
            {"chain/", chainOnce},
        };
        for (const auto& [prefix, once] : steps) {
            benchmark::RegisterBenchmark((prefix + std::string(family.name)).c_str(), evidence,
                                         &family, once)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
