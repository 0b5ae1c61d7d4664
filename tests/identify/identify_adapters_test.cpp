// LoRA and ControlNet identification: what each was made for, in every naming it ships in,
// the files whose names fit several families, and the ones no row must claim.
#include <gtest/gtest.h>
#include <whichmodel/catalogue.h>

#include <ostream>
#include <string>
#include <vector>

#include "catalogue/rows.h"
#include "headers.h"
#include "identify/identify.h"
#include "layouts/adapters.h"

namespace {

using fixture::Layout;
namespace L = fixture::layouts;

struct AdapterCase {
    std::string name;
    Layout layout;
    std::string fileName;
    std::string family;                   // "none": no family
    std::vector<std::string> candidates;  // empty: the names decide alone
    std::string evidence = "tensors";
};

void PrintTo(const AdapterCase& c, std::ostream* os) { *os << c.name; }

Layout with(Layout layout, std::map<std::string, std::string> metadata) {
    layout.metadata = std::move(metadata);
    return layout;
}

void check(const AdapterCase& c, bool controlnet) {
    const whichmodel::formats::Header header = test_headers::safetensors(c.layout);
    const whichmodel::FamilyMatch match = whichmodel::identify::identifyAdapter(
        header, c.fileName, controlnet, whichmodel::identify::searchNames(header));
    EXPECT_EQ(match.id.empty() ? "none" : std::string(match.id), c.family);
    EXPECT_EQ(match.candidates, c.candidates);
    if (!match.id.empty()) {
        EXPECT_EQ(std::string(whichmodel::evidenceName(match.evidence)), c.evidence);
    }
}

const std::vector<std::string> kFluxAll = {"flux1_dev", "chroma", "flux1_schnell"};
const std::vector<std::string> kFluxMod = {"flux1_dev", "flux1_schnell"};
// The same candidates once a hint picked one of the others: the one picked comes first.
const std::vector<std::string> kChromaFirst = {"chroma", "flux1_dev", "flux1_schnell"};
const std::vector<std::string> kSchnellFirst = {"flux1_schnell", "flux1_dev", "chroma"};

std::vector<AdapterCase> loraCases() {
    return {
        // Stable Diffusion: the cross-attention key's input width.
        {"Sd15KohyaLdmNames",
         fixture::layouts::kohyaLdmLora(768, 320),
         "lora.safetensors",
         "sd15",
         {}},
        {"Sd15KohyaDiffusersNames", L::sd15KohyaLora(), "lora.safetensors", "sd15", {}},
        {"Sd15Peft", L::sd15PeftLora(), "pytorch_lora_weights.safetensors", "sd15", {}},
        {"Sd15AttnProcessors",
         L::sd15AttnProcLora(),
         "pytorch_lora_weights.safetensors",
         "sd15",
         {}},
        {"Sd2Kohya", L::sd2KohyaLora(), "lora.safetensors", "sd2", {}},
        {"SdxlKohyaLdmNames",
         fixture::layouts::kohyaLdmLora(2048, 640),
         "lora.safetensors",
         "sdxl",
         {}},
        {"SdxlKohya", L::sdxlKohyaLora(), "lora.safetensors", "sdxl", {}},
        {"SdxlLoha", L::sdxlLohaLora(), "loha.safetensors", "sdxl", {}},
        {"SdxlLokrBySecondTextEncoder", L::sdxlLokrLora(), "lokr.safetensors", "sdxl", {}},
        // Trap: SDXL's metadata on an SD 1.5-shaped LoRA: the widths win.
        {"Sd15WidthBeatsSdxlMetadata",
         with(L::sd15KohyaLora(), {{"ss_base_model_version", "sdxl_base_v1-0"}}),
         "my_sdxl_lora.safetensors",
         "sd15",
         {}},
        // Trap: a handful of text-encoder tensors; only the metadata decides.
        {"TextEncoderOnlyBySdxlMetadata",
         with(L::textEncoderOnlyLora(), {{"ss_base_model_version", "sdxl_base_v1-0"}}),
         "te.safetensors",
         "sdxl",
         {},
         "metadata"},
        {"TextEncoderOnlyByModelspec",
         with(L::textEncoderOnlyLora(), {{"modelspec.architecture", "stable-diffusion-v1/lora"}}),
         "te.safetensors",
         "sd15",
         {},
         "metadata"},
        {"TextEncoderOnlyWithoutMetadata", L::textEncoderOnlyLora(), "te.safetensors", "none", {}},
        // SD3 / SD3.5.
        {"Sd35LargeKohya", L::sd35LargeKohyaLora(), "lora.safetensors", "sd35_large", {}},
        {"Sd35MediumPeftWithAttn2", L::sd35MediumPeftLora(), "lora.safetensors", "sd35_medium", {}},
        {"Sd3MediumPeftEitherMedium",
         L::sd3MediumPeftLora(),
         "lora.safetensors",
         "sd35_medium",
         {"sd35_medium", "sd3_medium"}},
        {"Sd3MediumPeftByFileName",
         L::sd3MediumPeftLora(),
         "SD3_Medium_style.safetensors",
         "sd3_medium",
         {"sd3_medium", "sd35_medium"},
         "file name"},
        // Flux.1: Chroma and schnell share the names.
        {"FluxKohya", fixture::layouts::fluxKohyaQkvLora(), "lora.safetensors", "flux1_dev",
         kFluxAll},
        {"FluxKohyaWithModulation", L::fluxKohyaModLora(), "lora.safetensors", "flux1_dev",
         kFluxMod, "metadata"},
        {"FluxPeft", L::fluxPeftLora(), "lora.safetensors", "flux1_dev", kFluxAll},
        {"FluxComfy", L::fluxComfyLora(), "lora.safetensors", "flux1_dev", kFluxAll},
        {"FluxXlabs", L::fluxXlabsLora(), "lora.safetensors", "flux1_dev", kFluxAll},
        {"FluxSchnellByFileName", fixture::layouts::fluxKohyaQkvLora(), "schnell_style.safetensors",
         "flux1_schnell", kSchnellFirst, "file name"},
        // Trap: a Chroma LoRA has Flux's names; sd-scripts' modelspec or the name tells.
        {"ChromaByModelspec",
         with(fixture::layouts::fluxKohyaQkvLora(), {{"modelspec.architecture", "chroma/lora"}}),
         "lora.safetensors", "chroma", kChromaFirst, "metadata"},
        {"ChromaByFileName", fixture::layouts::fluxKohyaQkvLora(), "Chroma1-HD_style.safetensors",
         "chroma", kChromaFirst, "file name"},
        {"ChromaByGuidanceLayer", L::chromaKohyaLora(), "lora.safetensors", "chroma", {}},
        // Flux.2.
        {"Flux2DevKohya", L::flux2DevKohyaLora(), "lora.safetensors", "flux2_dev", {}},
        {"Flux2Klein9bComfy", L::flux2Klein9bComfyLora(), "lora.safetensors", "flux2_klein_9b", {}},
        {"Flux2Klein4bPeft", L::flux2Klein4bPeftLora(), "lora.safetensors", "flux2_klein_4b", {}},
        // Qwen-Image: Flux's attention names, its own MLPs and 60 blocks.
        {"QwenImagePeft", L::qwenImagePeftLora(), "lora.safetensors", "qwen_image", {}},
        {"QwenImageKohya", L::qwenImageKohyaLora(), "lora.safetensors", "qwen_image", {}},
        {"QwenImageAttentionOnly",
         L::qwenImageAttentionLora(),
         "lora.safetensors",
         "qwen_image",
         {}},
        // Wan.
        {"Wan14bComfy", L::wan14bComfyLora(), "lora.safetensors", "wan21_t2v_14b", {}},
        {"Wan1_3bKohya", L::wan1_3bKohyaLora(), "lora.safetensors", "wan21_t2v_1_3b", {}},
        {"Wan14bDiffusers", L::wan14bDiffusersLora(), "lora.safetensors", "wan21_t2v_14b", {}},
        {"WanI2v14bByImageKeys", L::wanI2v14bComfyLora(), "lora.safetensors", "wan21_i2v_14b", {}},
        {"Wan22Ti2v5b", L::wan5bComfyLora(), "lora.safetensors", "wan22_ti2v_5b", {}},
        {"Wan22T2vByFileName",
         L::wan14bComfyLora(),
         "Wan2.2-Lightning_T2V-A14B-4steps-lora_HIGH_fp16.safetensors",
         "wan22_t2v_a14b",
         {},
         "file name"},
        {"Wan22I2vByFileName",
         L::wan14bComfyLora(),
         "wan2.2_i2v_lightx2v_4steps_lora_v1_high_noise.safetensors",
         "wan22_i2v_a14b",
         {},
         "file name"},
        // HunyuanVideo: Flux's blocks and width, its own module names.
        {"HunyuanKohya", L::hunyuanKohyaLora(), "lora.safetensors", "hunyuan_video", {}},
        {"HunyuanComfy", L::hunyuanComfyLora(), "lora.safetensors", "hunyuan_video", {}},
        {"HiDreamPeft", L::hidreamPeftLora(), "lora.safetensors", "hidream_i1", {}},
        {"ZImagePeft", L::zImagePeftLora(), "lora.safetensors", "z_image", {}},
        // Must stay unknown: Lumina 2's NextDiT names at 2304 are not Z-Image's.
        {"Lumina2StaysUnknown", L::lumina2ComfyLora(), "lora.safetensors", "none", {}},
    };
}

class IdentifyAdapterLora : public testing::TestWithParam<AdapterCase> {};

TEST_P(IdentifyAdapterLora, Family) { check(GetParam(), /*controlnet=*/false); }

INSTANTIATE_TEST_SUITE_P(IdentifyAdapterLoras, IdentifyAdapterLora, testing::ValuesIn(loraCases()),
                         [](const auto& info) { return info.param.name; });

std::vector<AdapterCase> controlNetCases() {
    return {
        {"Sd15Original",
         fixture::layouts::controlNetSd15(),
         "control_v11p_sd15_canny.pth",
         "sd15",
         {}},
        {"Sd15Diffusers",
         L::controlNetSd15Diffusers(),
         "diffusion_pytorch_model.safetensors",
         "sd15",
         {}},
        {"SdxlDiffusers",
         L::controlNetSdxlDiffusers(),
         "diffusion_pytorch_model.safetensors",
         "sdxl",
         {}},
        {"FluxXlabs",
         L::controlNetFluxXlabs(),
         "flux-canny-controlnet-v3.safetensors",
         "flux1_dev",
         {}},
        {"FluxInstantX",
         L::controlNetFluxInstantX(),
         "diffusion_pytorch_model.safetensors",
         "flux1_dev",
         {}},
        {"Sd35Large",
         L::controlNetSd35Large(),
         "sd3.5_large_controlnet_canny.safetensors",
         "sd35_large",
         {}},
        {"QwenImageInstantX",
         L::controlNetQwenInstantX(),
         "diffusion_pytorch_model.safetensors",
         "qwen_image",
         {}},
        {"T2iAdapterStaysUnknown", L::t2iAdapterSd15(), "t2iadapter_canny.safetensors", "none", {}},
        // A LoRA asked as a ControlNet is not one.
        {"LoraIsNoControlNet",
         fixture::layouts::fluxKohyaQkvLora(),
         "lora.safetensors",
         "none",
         {}},
    };
}

class IdentifyAdapterControlNet : public testing::TestWithParam<AdapterCase> {};

TEST_P(IdentifyAdapterControlNet, Family) { check(GetParam(), /*controlnet=*/true); }

INSTANTIATE_TEST_SUITE_P(IdentifyAdapterControlNets, IdentifyAdapterControlNet,
                         testing::ValuesIn(controlNetCases()),
                         [](const auto& info) { return info.param.name; });

TEST(IdentifyAdapterRows, HoldTogether) {
    for (const whichmodel::catalogue::AdapterRow& row : whichmodel::catalogue::adapterRows()) {
        if (!row.family.empty()) {
            EXPECT_NE(whichmodel::catalogue::findFamilyRow(row.family), nullptr) << row.family;
        }
        for (const std::string_view other : row.alsoFor) {
            EXPECT_NE(whichmodel::catalogue::findFamilyRow(other), nullptr) << other;
        }
        for (const whichmodel::catalogue::Hint& hint : row.hints) {
            EXPECT_NE(whichmodel::catalogue::findFamilyRow(hint.family), nullptr) << hint.family;
        }
        for (const whichmodel::catalogue::Layout& layout : row.layouts) {
            EXPECT_FALSE(layout.all.empty() && layout.shapes.empty()) << row.family;
        }
    }
}

}  // namespace
