// Identifying Flux and its kin from the catalogue: every family and variant in each layout it
// ships in (BFL naming bare and inside checkpoints, diffusers naming, city96-style GGUF), the
// look-alikes that must not pass for them, and the files that must stay unknown.
#include <gtest/gtest.h>
#include <whichmodel/catalogue.h>
#include <whichmodel/model_detector.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/rows.h"
#include "headers.h"
#include "identify/identify.h"
#include "layouts/flux.h"
#include "layouts/other_image.h"
#include "layouts/stable_diffusion.h"

namespace {

using fixture::layouts::Flux2Size;
using whichmodel::formats::Header;

enum class Format { safetensors, gguf };

// What the file must come out as: one of our families, no family at all, or anything but
// one of ours (a look-alike another group's row may claim).
enum class Expect { family, unknown, notFlux };

struct Case {
    std::string name;
    std::function<fixture::Layout()> layout;
    Format format = Format::safetensors;
    std::string fileName;
    std::map<std::string, std::string> metadata = {};
    Expect expect = Expect::family;
    std::string family = {};
    std::vector<std::string> variants = {};
    std::string evidence = "tensors";
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The header as the readers give it: the safetensors header as written, or a GGUF header
// (dimensions innermost first in the file) read back by the GGUF reader.
Header read(const Case& c) {
    fixture::Layout layout = c.layout();
    if (c.format == Format::safetensors) {
        for (const auto& [key, value] : c.metadata) layout.metadata[key] = value;
        return test_headers::safetensors(layout);
    }
    fixture::GgufFile file =
        fixture::ggufFromLayout(layout, "flux", fixture::kGgmlQ8_0, /*fileType=*/7);
    for (const auto& [key, value] : c.metadata) {
        file.pairs.emplace_back(key, fixture::GgufValue::str(value));
    }
    return test_headers::gguf(file);
}

const std::vector<std::string> kOurFamilies = {
    "flux1_dev",      "flux1_schnell", "flux2_dev",       "flux2_klein_4b",
    "flux2_klein_9b", "chroma",        "chroma_radiance",
};

class IdentifyFluxFiles : public testing::TestWithParam<Case> {};

TEST_P(IdentifyFluxFiles, GivesTheFamilyVariantsAndEvidence) {
    const Case& c = GetParam();
    const Header header = read(c);
    const whichmodel::FamilyMatch match = whichmodel::identify::identifyFamily(
        header, c.fileName, whichmodel::identify::searchNames(header));
    switch (c.expect) {
        case Expect::unknown:
            EXPECT_TRUE(match.id.empty()) << match.id;
            return;
        case Expect::notFlux:
            if (!match.id.empty()) {
                EXPECT_EQ(
                    std::count(kOurFamilies.begin(), kOurFamilies.end(), std::string(match.id)), 0)
                    << match.id;
            }
            return;
        case Expect::family:
            break;
    }
    ASSERT_FALSE(match.id.empty());
    EXPECT_EQ(match.id, c.family);
    EXPECT_EQ(match.variants, c.variants);
    EXPECT_EQ(whichmodel::evidenceName(match.evidence), c.evidence);
}

fixture::Layout fluxDev() { return fixture::layouts::fluxDev(); }
fixture::Layout fluxSchnell() { return fixture::layouts::fluxSchnell(); }
fixture::Layout chroma() { return fixture::layouts::chroma(); }
fixture::Layout fluxFill() { return fixture::layouts::flux1Tools(384); }
fixture::Layout fluxDepth() { return fixture::layouts::flux1Tools(128); }

// LongCat-Image keeps Flux.1's block names around its own 3584-wide text encoder.
fixture::Layout fluxBlocksWithLongCatText() {
    fixture::Layout layout = fixture::layouts::fluxDev();
    for (fixture::Tensor& t : layout.tensors) {
        if (t.name == "txt_in.weight") t.shape = {3072, 3584};
    }
    return layout;
}

const Case kCases[] = {
    // Flux.1 dev in every layout.
    {"Flux1DevDiffusionModel",
     fluxDev,
     Format::safetensors,
     "flux1-dev.safetensors",
     {},
     Expect::family,
     "flux1_dev"},
    {"Flux1DevCheckpoint",
     fixture::layouts::fluxDevCheckpoint,
     Format::safetensors,
     "flux1-dev-fp8.safetensors",
     {},
     Expect::family,
     "flux1_dev"},
    {"Flux1DevDiffusionModelPrefix",
     [] { return fixture::layouts::fluxDev("diffusion_model."); },
     Format::safetensors,
     "flux1-dev.safetensors",
     {},
     Expect::family,
     "flux1_dev"},
    {"Flux1DevGguf",
     fluxDev,
     Format::gguf,
     "flux1-dev-Q4_K_S.gguf",
     {},
     Expect::family,
     "flux1_dev"},
    {"Flux1DevDiffusers",
     [] { return fixture::layouts::flux1Diffusers(true); },
     Format::safetensors,
     "diffusion_pytorch_model.safetensors",
     {},
     Expect::family,
     "flux1_dev"},
    // Flux.1 schnell in every layout.
    {"Flux1SchnellDiffusionModel",
     fluxSchnell,
     Format::safetensors,
     "flux1-schnell.safetensors",
     {},
     Expect::family,
     "flux1_schnell"},
    {"Flux1SchnellCheckpoint",
     [] { return fixture::layouts::fluxSchnell("model.diffusion_model."); },
     Format::safetensors,
     "flux1-schnell-fp8.safetensors",
     {},
     Expect::family,
     "flux1_schnell"},
    {"Flux1SchnellGguf",
     fluxSchnell,
     Format::gguf,
     "flux1-schnell-Q8_0.gguf",
     {},
     Expect::family,
     "flux1_schnell"},
    {"Flux1SchnellDiffusers",
     [] { return fixture::layouts::flux1Diffusers(false); },
     Format::safetensors,
     "diffusion_pytorch_model.safetensors",
     {},
     Expect::family,
     "flux1_schnell"},
    // Flux.1 Fill, Depth and Canny (Depth and Canny have the same tensors).
    {"Flux1FillDiffusionModel",
     fluxFill,
     Format::safetensors,
     "flux1-fill-dev.safetensors",
     {},
     Expect::family,
     "flux1_dev",
     {"inpainting"}},
    {"Flux1FillGguf",
     fluxFill,
     Format::gguf,
     "flux1-fill-dev-Q5_K_M.gguf",
     {},
     Expect::family,
     "flux1_dev",
     {"inpainting"}},
    {"Flux1FillDiffusers",
     [] { return fixture::layouts::flux1Diffusers(true, 384); },
     Format::safetensors,
     "diffusion_pytorch_model.safetensors",
     {},
     Expect::family,
     "flux1_dev",
     {"inpainting"}},
    {"Flux1FillCheckpoint",
     [] { return fixture::layouts::flux1Tools(384, "model.diffusion_model."); },
     Format::safetensors,
     "flux1-fill-dev-fp8.safetensors",
     {},
     Expect::family,
     "flux1_dev",
     {"inpainting"}},
    {"Flux1DepthDiffusionModel",
     fluxDepth,
     Format::safetensors,
     "flux1-depth-dev.safetensors",
     {},
     Expect::family,
     "flux1_dev",
     {"depth", "canny"}},
    {"Flux1CannyGguf",
     fluxDepth,
     Format::gguf,
     "flux1-canny-dev-Q8_0.gguf",
     {},
     Expect::family,
     "flux1_dev",
     {"depth", "canny"}},
    {"Flux1DepthDiffusers",
     [] { return fixture::layouts::flux1Diffusers(true, 128); },
     Format::safetensors,
     "diffusion_pytorch_model.safetensors",
     {},
     Expect::family,
     "flux1_dev",
     {"depth", "canny"}},
    // Kontext and Krea have dev's tensors: metadata first, then the file name.
    {"Flux1KontextByTitle",
     fluxDev,
     Format::safetensors,
     "model.safetensors",
     {{"modelspec.title", "FLUX.1 Kontext [dev]"}},
     Expect::family,
     "flux1_dev",
     {"kontext"},
     "metadata"},
    {"Flux1KontextByFileName",
     fluxDev,
     Format::safetensors,
     "flux1-kontext-dev.safetensors",
     {},
     Expect::family,
     "flux1_dev",
     {"kontext"},
     "file name"},
    {"Flux1KontextGgufByFileName",
     fluxDev,
     Format::gguf,
     "flux1-kontext-dev-Q4_K_M.gguf",
     {},
     Expect::family,
     "flux1_dev",
     {"kontext"},
     "file name"},
    {"Flux1KreaByFileName",
     fluxDev,
     Format::safetensors,
     "flux1-krea-dev_fp8_scaled.safetensors",
     {},
     Expect::family,
     "flux1_dev",
     {"krea"},
     "file name"},
    // Structure beats names and tags.
    {"Flux1DevNamedAsChromaStaysDev",
     fluxDev,
     Format::safetensors,
     "my-chroma-merge.safetensors",
     {},
     Expect::family,
     "flux1_dev"},
    {"Flux1DevWithSdxlModelspecStaysFlux",
     fluxDev,
     Format::safetensors,
     "model.safetensors",
     {{"modelspec.architecture", "stable-diffusion-xl-v1-base"}},
     Expect::family,
     "flux1_dev"},
    {"Flux1DevWithFortyStepsIsNotSchnell",
     fluxDev,
     Format::safetensors,
     "flux-finetune.safetensors",
     {{"diffusion_steps", "40"}},
     Expect::family,
     "flux1_dev"},
    {"Flux1SchnellNamedDevStaysSchnell",
     fluxSchnell,
     Format::safetensors,
     "flux1-dev.safetensors",
     {{"diffusion_steps", "40"}},
     Expect::family,
     "flux1_schnell"},
    // Chroma.
    {"ChromaDiffusionModel",
     chroma,
     Format::safetensors,
     "chroma-unlocked-v40.safetensors",
     {},
     Expect::family,
     "chroma"},
    {"ChromaCheckpoint",
     [] { return fixture::layouts::chroma("model.diffusion_model."); },
     Format::safetensors,
     "chroma-unlocked-v50-aio.safetensors",
     {},
     Expect::family,
     "chroma"},
    {"ChromaGguf",
     chroma,
     Format::gguf,
     "chroma-unlocked-v40-Q8_0.gguf",
     {},
     Expect::family,
     "chroma"},
    {"ChromaDiffusers",
     fixture::layouts::chromaDiffusers,
     Format::safetensors,
     "diffusion_pytorch_model.safetensors",
     {},
     Expect::family,
     "chroma"},
    {"ChromaNamedFluxDevStaysChroma",
     chroma,
     Format::safetensors,
     "flux1-dev.safetensors",
     {},
     Expect::family,
     "chroma"},
    // Chroma Radiance.
    {"ChromaRadianceConvHead",
     [] { return fixture::layouts::chromaRadiance(true); },
     Format::safetensors,
     "Chroma1-Radiance-v0.4.safetensors",
     {},
     Expect::family,
     "chroma_radiance"},
    {"ChromaRadianceLinearHead",
     [] { return fixture::layouts::chromaRadiance(false); },
     Format::safetensors,
     "chroma-radiance-v0.1.safetensors",
     {},
     Expect::family,
     "chroma_radiance"},
    {"ChromaRadianceX0",
     [] { return fixture::layouts::chromaRadiance(true, true); },
     Format::safetensors,
     "chroma-radiance-x0.safetensors",
     {},
     Expect::family,
     "chroma_radiance",
     {"x0"}},
    {"ChromaRadiancePrefixed",
     [] { return fixture::layouts::chromaRadiance(true, false, "model.diffusion_model."); },
     Format::safetensors,
     "chroma-radiance.safetensors",
     {},
     Expect::family,
     "chroma_radiance"},
    {"ChromaRadianceGguf",
     [] { return fixture::layouts::chromaRadiance(true); },
     Format::gguf,
     "Chroma1-Radiance-v0.4-Q8_0.gguf",
     {},
     Expect::family,
     "chroma_radiance"},
    // Flux.2 dev, klein 4B and klein 9B, told apart by widths.
    {"Flux2DevDiffusionModel",
     [] { return fixture::layouts::flux2(Flux2Size::dev); },
     Format::safetensors,
     "flux2_dev_fp8mixed.safetensors",
     {},
     Expect::family,
     "flux2_dev"},
    {"Flux2DevCheckpoint",
     [] { return fixture::layouts::flux2(Flux2Size::dev, "model.diffusion_model."); },
     Format::safetensors,
     "flux2-dev-aio.safetensors",
     {},
     Expect::family,
     "flux2_dev"},
    {"Flux2DevGguf",
     [] { return fixture::layouts::flux2(Flux2Size::dev); },
     Format::gguf,
     "flux2-dev-Q4_K_S.gguf",
     {},
     Expect::family,
     "flux2_dev"},
    {"Flux2DevDiffusers",
     [] { return fixture::layouts::flux2Diffusers(Flux2Size::dev); },
     Format::safetensors,
     "diffusion_pytorch_model.safetensors",
     {},
     Expect::family,
     "flux2_dev"},
    {"Flux2Klein4bDiffusionModel",
     [] { return fixture::layouts::flux2(Flux2Size::klein4b); },
     Format::safetensors,
     "flux-2-klein-4b.safetensors",
     {},
     Expect::family,
     "flux2_klein_4b"},
    {"Flux2Klein4bGguf",
     [] { return fixture::layouts::flux2(Flux2Size::klein4b); },
     Format::gguf,
     "flux-2-klein-4b-Q8_0.gguf",
     {},
     Expect::family,
     "flux2_klein_4b"},
    {"Flux2Klein4bDiffusers",
     [] { return fixture::layouts::flux2Diffusers(Flux2Size::klein4b); },
     Format::safetensors,
     "diffusion_pytorch_model.safetensors",
     {},
     Expect::family,
     "flux2_klein_4b"},
    {"Flux2Klein4bBaseByFileName",
     [] { return fixture::layouts::flux2(Flux2Size::klein4b); },
     Format::safetensors,
     "flux-2-klein-base-4b.safetensors",
     {},
     Expect::family,
     "flux2_klein_4b",
     {"base"},
     "file name"},
    {"Flux2Klein9bDiffusionModel",
     [] { return fixture::layouts::flux2(Flux2Size::klein9b); },
     Format::safetensors,
     "flux-2-klein-9b.safetensors",
     {},
     Expect::family,
     "flux2_klein_9b"},
    {"Flux2Klein9bGguf",
     [] { return fixture::layouts::flux2(Flux2Size::klein9b); },
     Format::gguf,
     "flux-2-klein-9b-Q4_K_M.gguf",
     {},
     Expect::family,
     "flux2_klein_9b"},
    {"Flux2Klein9bDiffusers",
     [] { return fixture::layouts::flux2Diffusers(Flux2Size::klein9b); },
     Format::safetensors,
     "diffusion_pytorch_model.safetensors",
     {},
     Expect::family,
     "flux2_klein_9b"},
    {"Flux2Klein9bNamedFlux1StaysKlein",
     [] { return fixture::layouts::flux2(Flux2Size::klein9b); },
     Format::safetensors,
     "flux1-dev.safetensors",
     {},
     Expect::family,
     "flux2_klein_9b"},
    // Look-alikes that share the double-stream / single-stream design.
    {"HunyuanVideoIsNotFlux",
     fixture::layouts::hunyuanVideo,
     Format::safetensors,
     "hunyuan_video_720_cfgdistill_bf16.safetensors",
     {},
     Expect::notFlux},
    {"HunyuanVideoGgufIsNotFlux",
     fixture::layouts::hunyuanVideo,
     Format::gguf,
     "hunyuan-video-t2v-720p-Q8_0.gguf",
     {},
     Expect::notFlux},
    {"QwenImageIsNotFlux",
     [] { return fixture::layouts::qwenImage(); },
     Format::safetensors,
     "qwen_image_fp8_e4m3fn.safetensors",
     {},
     Expect::notFlux},
    {"LongCatTextWidthIsNotFlux",
     fluxBlocksWithLongCatText,
     Format::safetensors,
     "longcat_image.safetensors",
     {},
     Expect::notFlux},
    {"Sd3IsNotFlux",
     fixture::layouts::sd3MediumCheckpoint,
     Format::safetensors,
     "sd3_medium_incl_clips_t5xxlfp16.safetensors",
     {},
     Expect::notFlux},
    // Unknowns.
    {"EmptyHeaderIsUnknown",
     [] { return fixture::Layout{}; },
     Format::safetensors,
     "flux1-dev.safetensors",
     {},
     Expect::unknown},
};

INSTANTIATE_TEST_SUITE_P(IdentifyFlux, IdentifyFluxFiles, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Every row names its figures' source and companions the component table knows.
TEST(IdentifyFluxRows, CompanionsAreKnownComponentsAndSourcesAreGiven) {
    for (const std::string& id : kOurFamilies) {
        const whichmodel::catalogue::FamilyRow* row = whichmodel::catalogue::findFamilyRow(id);
        ASSERT_NE(row, nullptr) << id;
        EXPECT_FALSE(row->source.empty()) << id;
        EXPECT_FALSE(row->companions.empty()) << id;
        for (const whichmodel::catalogue::CompanionRow& companion : row->companions) {
            EXPECT_NE(whichmodel::catalogue::findComponentRow(companion.component), nullptr)
                << id << ": " << companion.component;
        }
    }
}

}  // namespace
