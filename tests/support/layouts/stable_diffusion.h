// Faithful stand-ins of the Stable Diffusion group's files that tests/support/model_layouts.h
// does not already give: the diffusers UNet and SD 3 transformer naming, the SD 3.5 MMDiTs,
// Playground v2.5, Kolors and Stable Cascade.
#pragma once

#include <string>

#include "fixture_writer.h"

namespace fixture::layouts {

// The denoiser of an LDM / sgm checkpoint alone, its "model.diffusion_model." prefix swapped
// for `prefix` ("" for a ComfyUI diffusion_models file or a city96 GGUF).
Layout denoiserOf(const Layout& checkpoint, const std::string& prefix = "");
// The layout with the input convolution taking `channels` (9 inpainting, 8 InstructPix2Pix):
// "input_blocks.0.0.weight" in the LDM naming, "conv_in.weight" in the diffusers one.
Layout withInputChannels(Layout layout, std::int64_t channels);
// The layout with one more tensor.
Layout withTensor(Layout layout, Tensor tensor);

// diffusers UNet2DConditionModel files (unet/diffusion_pytorch_model.safetensors).
Layout diffusersSd15Unet();
Layout diffusersSd21Unet();
Layout diffusersSdxlUnet();
Layout diffusersSdxlRefinerUnet();
Layout diffusersKolorsUnet();  // the SDXL UNet with ChatGLM3's 4096-wide projection

// Playground v2.5's single file: the SDXL checkpoint with its EDM latent statistics.
Layout playgroundV25Checkpoint();
// Kolors' UNet in the LDM naming, with the given prefix.
Layout kolorsUnet(const std::string& prefix = "");

// SD 3.5 MMDiTs in the reference (sd3_impls / ComfyUI) naming, with the given prefix.
Layout sd35Medium(const std::string& prefix = "");
Layout sd35Large(const std::string& prefix = "");
// SD3Transformer2DModel files (transformer/diffusion_pytorch_model.safetensors).
Layout diffusersSd3Medium();
Layout diffusersSd35Medium();
Layout diffusersSd35Large();

// Stable Cascade's stage C (full, or lite) and stage B, in the release naming.
Layout stableCascadeC(bool lite = false);
Layout stableCascadeB();

}  // namespace fixture::layouts
