// Faithful stand-ins of LoRA and ControlNet files: the modules each trainer patches, in its
// own names, with the real input and output widths (a few blocks, not all of them).
#pragma once

#include "fixture_writer.h"

namespace fixture::layouts {

// Stable Diffusion UNet LoRAs: kohya on diffusers names (SD 1.5), PEFT (SD 1.5), diffusers'
// old attention processors (SD 1.5), kohya with both text encoders (SDXL), LyCORIS LoHa and
// LoKr (SDXL), and a LoRA of only text-encoder tensors.
Layout sd15KohyaLora();
Layout sd15PeftLora();
Layout sd15AttnProcLora();
Layout sd2KohyaLora();
Layout sdxlKohyaLora();
Layout sdxlLohaLora();
Layout sdxlLokrLora();
Layout textEncoderOnlyLora();

// SD3 / SD3.5.
Layout sd35LargeKohyaLora();
Layout sd35MediumPeftLora();
Layout sd3MediumPeftLora();  // no attn2: SD3 Medium or SD3.5 Medium

// Flux.1 and its kin.
Layout fluxKohyaModLora();  // double blocks with img_mod.lin
Layout fluxPeftLora();      // ai-toolkit / diffusers: "transformer.single_transformer_blocks..."
Layout fluxComfyLora();     // BFL names under "diffusion_model.", lora_A / lora_B
Layout fluxXlabsLora();     // XLabs processors
Layout chromaKohyaLora();   // distilled guidance layer trained too
Layout flux2DevKohyaLora();
Layout flux2Klein9bComfyLora();
Layout flux2Klein4bPeftLora();

// Qwen-Image.
Layout qwenImagePeftLora();
Layout qwenImageKohyaLora();
Layout qwenImageAttentionLora();  // attention of all 60 blocks only

// Wan 2.1 / 2.2, HunyuanVideo.
Layout wan14bComfyLora();
Layout wan1_3bKohyaLora();
Layout wan14bDiffusersLora();
Layout wanI2v14bComfyLora();
Layout wan5bComfyLora();
Layout hunyuanKohyaLora();
Layout hunyuanComfyLora();

// HiDream-I1, Z-Image, and Lumina 2 (no row: it must stay unknown).
Layout hidreamPeftLora();
Layout zImagePeftLora();
Layout lumina2ComfyLora();

// ControlNets.
Layout controlNetSd15Diffusers();
Layout controlNetSdxlDiffusers();
Layout controlNetFluxXlabs();
Layout controlNetFluxInstantX();
Layout controlNetSd35Large();
Layout controlNetQwenInstantX();
Layout t2iAdapterSd15();  // not a ControlNet of any row

}  // namespace fixture::layouts
