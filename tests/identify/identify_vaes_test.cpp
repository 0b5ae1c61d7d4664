// Identifying VAEs from the catalogue: every VAE in each layout it ships in (the LDM naming
// bare and under the checkpoints' prefixes, the diffusers naming, the Wan naming of the 3-D
// VAEs, GGUF with its dimensions turned round), the files that share a header and the names
// that pick one, the checkpoints and denoisers that must not pass for their VAE, and the
// files that must stay unknown.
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
#include "layouts/stable_diffusion.h"
#include "layouts/vaes.h"

namespace {

using whichmodel::formats::Header;

enum class Format { safetensors, gguf };

// What the file must come out as: one of our VAEs, no component at all, or anything but one
// of ours (a checkpoint whose text encoder another group's row may claim).
enum class Expect { vae, unknown, notVae };

struct Case {
    std::string name;
    std::function<fixture::Layout()> layout;
    Format format = Format::safetensors;
    std::string fileName;
    std::map<std::string, std::string> metadata = {};
    Expect expect = Expect::vae;
    std::string component = {};
    int latentChannels = 0;
    std::vector<std::string> candidates = {};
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
    // A plain conversion: the names as they are, F16 matrices, no architecture of its own.
    fixture::GgufFile file = fixture::ggufFromLayout(layout, "", fixture::kGgmlF16, /*fileType=*/1);
    for (const auto& [key, value] : c.metadata) {
        file.pairs.emplace_back(key, fixture::GgufValue::str(value));
    }
    return test_headers::gguf(file);
}

const std::vector<std::string> kOurVaes = {
    "sd_vae",        "flux_ae",   "sd3_vae",         "flux2_vae",
    "wan21_vae",     "wan22_vae", "qwen_image_vae",  "hunyuan_video_vae",
    "ltx_video_vae", "mochi_vae", "cascade_stage_b",
};

class IdentifyVaeFiles : public testing::TestWithParam<Case> {};

TEST_P(IdentifyVaeFiles, GivesTheComponentCandidatesAndEvidence) {
    const Case& c = GetParam();
    const Header header = read(c);
    const whichmodel::ComponentMatch match = whichmodel::identify::identifyComponent(
        header, c.fileName, whichmodel::identify::searchNames(header));
    switch (c.expect) {
        case Expect::unknown:
            EXPECT_TRUE(match.id.empty()) << match.id;
            return;
        case Expect::notVae:
            if (!match.id.empty()) {
                EXPECT_EQ(std::count(kOurVaes.begin(), kOurVaes.end(), std::string(match.id)), 0)
                    << match.id;
            }
            return;
        case Expect::vae:
            break;
    }
    ASSERT_FALSE(match.id.empty());
    EXPECT_EQ(match.id, c.component);
    EXPECT_EQ(whichmodel::findComponent(match.id)->kind, whichmodel::ComponentKind::vae);
    EXPECT_EQ(whichmodel::findComponent(match.id)->latentChannels, c.latentChannels);
    EXPECT_EQ(match.candidates, c.candidates);
    EXPECT_EQ(whichmodel::evidenceName(match.evidence), c.evidence);
}

using namespace fixture::layouts;

const std::vector<std::string> kFluxOrSd3 = {"flux_ae", "sd3_vae"};
const std::vector<std::string> kWanOrQwen = {"wan21_vae", "qwen_image_vae"};
// The candidates once metadata or the file name picked the second: it comes first.
const std::vector<std::string> kSd3OrFlux = {"sd3_vae", "flux_ae"};
const std::vector<std::string> kQwenOrWan = {"qwen_image_vae", "wan21_vae"};

// LTX-Video's all-in-one checkpoint: the transformer beside its VAE under "vae.".
fixture::Layout ltxVideoCheckpoint() {
    fixture::Layout layout = ltxVideoVae("vae.");
    const std::string p = "model.diffusion_model.";
    layout.tensors.push_back({p + "patchify_proj.weight", {2048, 128}});
    layout.tensors.push_back({p + "adaln_single.linear.weight", {12288, 2048}});
    layout.tensors.push_back({p + "transformer_blocks.0.attn1.to_q.weight", {2048, 2048}});
    layout.tensors.push_back({p + "transformer_blocks.27.scale_shift_table", {6, 2048}});
    return layout;
}

// A KL autoencoder with a latent width no model uses.
fixture::Layout eightChannelVae() { return ldmVae(8); }

const Case kCases[] = {
    // The SD 1.x / 2.x / XL VAE: one header for all of them.
    {.name = "SdVaeLdm",
     .layout = [] { return ldmVae(4); },
     .fileName = "vae-ft-mse-840000-ema-pruned.safetensors",
     .component = "sd_vae",
     .latentChannels = 4},
    {.name = "SdxlVaeLdm",
     .layout = [] { return ldmVae(4); },
     .fileName = "sdxl_vae.safetensors",
     .component = "sd_vae",
     .latentChannels = 4},
    {.name = "SdVaeUnderFirstStageModel",
     .layout = [] { return ldmVae(4, "first_stage_model."); },
     .fileName = "extracted_vae.safetensors",
     .component = "sd_vae",
     .latentChannels = 4},
    {.name = "SdVaeUnderVaePrefix",
     .layout = [] { return ldmVae(4, "vae."); },
     .fileName = "vae.safetensors",
     .component = "sd_vae",
     .latentChannels = 4},
    {.name = "SdVaeDiffusers",
     .layout = [] { return diffusersVae(4, true); },
     .fileName = "diffusion_pytorch_model.safetensors",
     .component = "sd_vae",
     .latentChannels = 4},
    {.name = "SdVaeDiffusersLegacyAttention",
     .layout = [] { return diffusersVae(4, true, /*legacyAttention=*/true); },
     .fileName = "diffusion_pytorch_model.safetensors",
     .component = "sd_vae",
     .latentChannels = 4},
    // The kind classifier reads decoder.conv_in dimension 1 as stored (3 in a GGUF file); the
    // rows read it in PyTorch order.
    {.name = "SdVaeGguf",
     .layout = [] { return ldmVae(4); },
     .format = Format::gguf,
     .fileName = "sdxl_vae-f16.gguf",
     .component = "sd_vae",
     .latentChannels = 4},

    // Flux.1's autoencoder and SD 3's VAE: one header, told apart by the name.
    {.name = "FluxAeUnnamed",
     .layout = [] { return ldmVae(16); },
     .fileName = "ae.safetensors",
     .component = "flux_ae",
     .latentChannels = 16,
     .candidates = kFluxOrSd3},
    {.name = "FluxAeNamed",
     .layout = [] { return ldmVae(16); },
     .fileName = "flux1-vae.safetensors",
     .component = "flux_ae",
     .latentChannels = 16,
     .candidates = kFluxOrSd3,
     .evidence = "file name"},
    {.name = "FluxAeDiffusers",
     .layout = [] { return diffusersVae(16, false); },
     .fileName = "diffusion_pytorch_model.safetensors",
     .component = "flux_ae",
     .latentChannels = 16,
     .candidates = kFluxOrSd3},
    {.name = "FluxAeGguf",
     .layout = [] { return ldmVae(16); },
     .format = Format::gguf,
     .fileName = "ae-f16.gguf",
     .component = "flux_ae",
     .latentChannels = 16,
     .candidates = kFluxOrSd3},
    {.name = "Sd3VaeNamed",
     .layout = [] { return ldmVae(16, "first_stage_model."); },
     .fileName = "sd3_vae.safetensors",
     .component = "sd3_vae",
     .latentChannels = 16,
     .candidates = kSd3OrFlux,
     .evidence = "file name"},
    {.name = "Sd35VaeDiffusersNamed",
     .layout = [] { return diffusersVae(16, false); },
     .fileName = "stable-diffusion-3.5-large-vae.safetensors",
     .component = "sd3_vae",
     .latentChannels = 16,
     .candidates = kSd3OrFlux,
     .evidence = "file name"},
    {.name = "Sd3VaeByMetadata",
     .layout = [] { return ldmVae(16); },
     .fileName = "vae.safetensors",
     .metadata = {{"modelspec.architecture", "stable-diffusion-v3-medium/vae"}},
     .component = "sd3_vae",
     .latentChannels = 16,
     .candidates = kSd3OrFlux,
     .evidence = "metadata"},

    // Flux.2's VAE.
    {.name = "Flux2Vae",
     .layout = [] { return flux2Vae(); },
     .fileName = "flux2-vae.safetensors",
     .component = "flux2_vae",
     .latentChannels = 32},
    {.name = "Flux2VaeDiffusers",
     .layout = [] { return diffusersVae(32, true, false, /*batchNorm=*/true); },
     .fileName = "diffusion_pytorch_model.safetensors",
     .component = "flux2_vae",
     .latentChannels = 32},
    {.name = "Flux2VaeGguf",
     .layout = [] { return flux2Vae(); },
     .format = Format::gguf,
     .fileName = "flux2-vae-f16.gguf",
     .component = "flux2_vae",
     .latentChannels = 32},

    // Wan 2.1's VAE and Qwen-Image's: one header, told apart by the name.
    {.name = "Wan21VaeNamed",
     .layout = [] { return wanVae(false); },
     .fileName = "wan_2.1_vae.safetensors",
     .component = "wan21_vae",
     .latentChannels = 16,
     .candidates = kWanOrQwen,
     .evidence = "file name"},
    {.name = "QwenImageVaeNamed",
     .layout = [] { return wanVae(false); },
     .fileName = "qwen_image_vae.safetensors",
     .component = "qwen_image_vae",
     .latentChannels = 16,
     .candidates = kQwenOrWan,
     .evidence = "file name"},
    {.name = "Wan21VaeUnnamed",
     .layout = [] { return wanVae(false); },
     .fileName = "vae.safetensors",
     .component = "wan21_vae",
     .latentChannels = 16,
     .candidates = kWanOrQwen},
    {.name = "Wan21VaeDiffusers",
     .layout = [] { return wanVaeDiffusers(false); },
     .fileName = "diffusion_pytorch_model.safetensors",
     .component = "wan21_vae",
     .latentChannels = 16,
     .candidates = kWanOrQwen},
    {.name = "QwenImageVaeDiffusersNamed",
     .layout = [] { return wanVaeDiffusers(false); },
     .fileName = "Qwen-Image-vae.safetensors",
     .component = "qwen_image_vae",
     .latentChannels = 16,
     .candidates = kQwenOrWan,
     .evidence = "file name"},

    // Wan 2.2's VAE.
    {.name = "Wan22Vae",
     .layout = [] { return wanVae(true); },
     .fileName = "wan2.2_vae.safetensors",
     .component = "wan22_vae",
     .latentChannels = 48},
    {.name = "Wan22VaeDiffusers",
     .layout = [] { return wanVaeDiffusers(true); },
     .fileName = "diffusion_pytorch_model.safetensors",
     .component = "wan22_vae",
     .latentChannels = 48},

    // The other video VAEs.
    {.name = "HunyuanVideoVae",
     .layout = hunyuanVideoVae,
     .fileName = "hunyuan_video_vae_bf16.safetensors",
     .component = "hunyuan_video_vae",
     .latentChannels = 16},
    {.name = "LtxVideoVae",
     .layout = [] { return ltxVideoVae(); },
     .fileName = "ltx-video-vae.safetensors",
     .component = "ltx_video_vae",
     .latentChannels = 128},
    {.name = "LtxVideoVaeUnderVaePrefix",
     .layout = [] { return ltxVideoVae("vae."); },
     .fileName = "ltxv-vae.safetensors",
     .component = "ltx_video_vae",
     .latentChannels = 128},
    {.name = "MochiVae",
     .layout = [] { return mochiVae(); },
     .fileName = "mochi_vae.safetensors",
     .component = "mochi_vae",
     .latentChannels = 12},
    {.name = "MochiVaeDecoderOnly",
     .layout = [] { return mochiVae(""); },
     .fileName = "decoder.safetensors",
     .component = "mochi_vae",
     .latentChannels = 12},

    // Stable Cascade's decoder.
    {.name = "CascadeStageB",
     .layout = [] { return stableCascadeB(); },
     .fileName = "stage_b.safetensors",
     .component = "cascade_stage_b",
     .latentChannels = 16},

    // Checkpoints and denoisers: never their VAE.
    {.name = "Sd15CheckpointIsNotAVae",
     .layout = sd15Checkpoint,
     .fileName = "v1-5-pruned-emaonly.safetensors",
     .expect = Expect::notVae},
    {.name = "SdxlCheckpointIsNotAVae",
     .layout = sdxlBaseCheckpoint,
     .fileName = "sd_xl_base_1.0.safetensors",
     .expect = Expect::notVae},
    {.name = "Sd3CheckpointIsNotAVae",
     .layout = sd3MediumCheckpoint,
     .fileName = "sd3_medium_incl_clips_t5xxlfp16.safetensors",
     .expect = Expect::notVae},
    {.name = "FluxCheckpointIsNotAVae",
     .layout = fluxDevCheckpoint,
     .fileName = "flux1-dev-fp8.safetensors",
     .expect = Expect::notVae},
    {.name = "FluxDenoiserIsNotAVae",
     .layout = [] { return fluxDev(); },
     .fileName = "flux1-dev.safetensors",
     .expect = Expect::notVae},
    {.name = "LtxVideoCheckpointIsNotAVae",
     .layout = ltxVideoCheckpoint,
     .fileName = "ltx-video-2b-v0.9.safetensors",
     .expect = Expect::notVae},
    {.name = "CascadeStageCIsNotStageB",
     .layout = [] { return stableCascadeC(); },
     .fileName = "stage_c.safetensors",
     .expect = Expect::notVae},

    // What no row knows.
    {.name = "EightChannelVaeIsUnknown",
     .layout = eightChannelVae,
     .fileName = "vae.safetensors",
     .expect = Expect::unknown},
    {.name = "EmptyHeaderIsUnknown",
     .layout = [] { return fixture::Layout{}; },
     .fileName = "ae.safetensors",
     .expect = Expect::unknown},
};

INSTANTIATE_TEST_SUITE_P(IdentifyVae, IdentifyVaeFiles, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Every VAE row has a latent width and a source, and the rows it shares its header with
// name it back.
TEST(IdentifyVaeRows, LatentWidthsSourcesAndSharedHeadersAreGiven) {
    for (const std::string& id : kOurVaes) {
        const whichmodel::catalogue::ComponentRow* row =
            whichmodel::catalogue::findComponentRow(id);
        ASSERT_NE(row, nullptr) << id;
        EXPECT_EQ(row->kind, whichmodel::ComponentKind::vae) << id;
        EXPECT_GT(row->latentChannels, 0) << id;
        EXPECT_FALSE(row->source.empty()) << id;
        for (const std::string_view other : row->sameHeaderAs) {
            const whichmodel::catalogue::ComponentRow* peer =
                whichmodel::catalogue::findComponentRow(other);
            ASSERT_NE(peer, nullptr) << id << " names " << other;
            EXPECT_NE(std::find(peer->sameHeaderAs.begin(), peer->sameHeaderAs.end(), row->id),
                      peer->sameHeaderAs.end())
                << other << " does not name " << id;
        }
    }
}

}  // namespace
