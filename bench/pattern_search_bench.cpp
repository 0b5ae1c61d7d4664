// How long the classifier's evidence gathering takes over every tensor name of a real layout,
// with the multi-pattern automaton it uses (classifier_evidence.h) and with a plain
// std::string_view::find for each wanted pattern (plain_search.h). Both run the same pass, with
// the same set of wanted patterns per name; only the search in one name differs.
//
// Beside them, the whole classifier and the plain priority chain the tests check it against
// (tests/support/classifier_reference.cpp), which looks for one pattern at a time, name after
// name until one has it, and stops at the first answer.
//
// bench/pattern_search.sh runs this in time and in instructions (callgrind) and prints a table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "classifier_reference.h"
#include "detector/classifier_evidence.h"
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
    const char* name;
    TensorShapeMap shapes;
};

TensorShapeMap shapesOf(const fixture::Layout& layout) {
    TensorShapeMap shapes;
    for (const auto& t : layout.tensors) shapes[t.name] = t.shape;
    return shapes;
}

const std::vector<Family>& families() {
    static const std::vector<Family> all = [] {
        fixture::Layout vae, clipL, t5;
        fixture::layouts::appendVae(vae, "", 4);
        fixture::layouts::appendClipTextModel(clipL, "", 768, 12, false);
        fixture::layouts::appendT5XxlEncoder(t5, "");
        return std::vector<Family>{
            {"sd15", shapesOf(fixture::layouts::sd15Checkpoint())},
            {"sd21", shapesOf(fixture::layouts::sd21Checkpoint())},
            {"sd21_turbo", shapesOf(fixture::layouts::sd21TurboCheckpoint())},
            {"sdxl_base", shapesOf(fixture::layouts::sdxlBaseCheckpoint())},
            {"sdxl_refiner", shapesOf(fixture::layouts::sdxlRefinerCheckpoint())},
            {"sd3_medium", shapesOf(fixture::layouts::sd3MediumCheckpoint())},
            {"flux_dev", shapesOf(fixture::layouts::fluxDev())},
            {"flux_schnell", shapesOf(fixture::layouts::fluxSchnell())},
            {"chroma", shapesOf(fixture::layouts::chroma())},
            {"flux_dev_checkpoint", shapesOf(fixture::layouts::fluxDevCheckpoint())},
            {"qwen_image", shapesOf(fixture::layouts::qwenImage())},
            {"lora_sdxl", shapesOf(fixture::layouts::kohyaLdmLora(2048, 640))},
            {"lora_flux", shapesOf(fixture::layouts::fluxKohyaQkvLora())},
            {"vae", shapesOf(vae)},
            {"clip_l", shapesOf(clipL)},
            {"t5xxl", shapesOf(t5)},
            {"controlnet_sd15", shapesOf(fixture::layouts::controlNetSd15())},
        };
    }();
    return all;
}

// The measured steps are functions of their own, so that callgrind's --toggle-collect can
// count exactly one of them.
[[gnu::noinline]] void automatonEvidenceOnce(const TensorShapeMap& shapes) {
    Evidence e = gatherEvidence(shapes);
    benchmark::DoNotOptimize(e);
}

[[gnu::noinline]] void plainEvidenceOnce(const TensorShapeMap& shapes) {
    Evidence e = gatherEvidence<plainPatternsIn>(shapes);
    benchmark::DoNotOptimize(e);
}

const MetadataMap kNoMetadata;
const std::string kFileName = "model.safetensors";

[[gnu::noinline]] void classifierOnce(const TensorShapeMap& shapes) {
    benchmark::DoNotOptimize(ModelDetector::analyzeArchitecture(shapes, kNoMetadata, kFileName));
}

[[gnu::noinline]] void chainOnce(const TensorShapeMap& shapes) {
    benchmark::DoNotOptimize(fixture::referenceAnalyzeArchitecture(shapes, kNoMetadata, kFileName));
}

// The step comes as an argument: a template argument would put its name into this function's,
// and callgrind would toggle on both.
void evidence(benchmark::State& state, const Family* family, void (*once)(const TensorShapeMap&)) {
    std::size_t nameBytes = 0;
    for (const auto& entry : family->shapes) nameBytes += entry.first.size();
    for (auto _ : state) once(family->shapes);
    state.counters["names"] = static_cast<double>(family->shapes.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * nameBytes));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const Family& family : families()) {
        // Both searches must gather the same evidence, or the figures compare different work.
        // This first call also builds the automaton, outside every measurement.
        if (gatherEvidence(family.shapes) != gatherEvidence<plainPatternsIn>(family.shapes)) {
            std::fprintf(stderr, "the two searches disagree on %s\n", family.name);
            return EXIT_FAILURE;
        }
        const std::pair<const char*, void (*)(const TensorShapeMap&)> steps[] = {
            {"automaton/", automatonEvidenceOnce},
            {"plain/", plainEvidenceOnce},
            {"classifier/", classifierOnce},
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
