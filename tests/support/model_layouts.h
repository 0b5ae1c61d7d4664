// Tensor layouts of real model files, generated from each architecture's configuration with
// the names and shapes their reference implementations give them.
#pragma once

#include <string>

#include "fixture_writer.h"

namespace fixture {

// Full single-file checkpoints in the LDM / sgm layout (UNet, text encoders, VAE).
Layout sd15Checkpoint();
Layout sd21Checkpoint();
Layout sd21TurboCheckpoint();  // sgm layout with one OpenCLIP-H embedder and denoiser.sigmas
Layout sdxlBaseCheckpoint();
Layout sdxlRefinerCheckpoint();
Layout sd3MediumCheckpoint();  // MMDiT with CLIP-L, CLIP-G and T5-XXL inside

// Flux-family transformers in the reference (BFL) naming, with the given prefix
// ("" for a diffusion-model file, "model.diffusion_model." inside a checkpoint).
Layout fluxDev(const std::string& prefix = "");
Layout fluxSchnell(const std::string& prefix = "");
Layout chroma(const std::string& prefix = "");
// Flux Dev with CLIP-L, T5-XXL and the VAE inside, as an all-in-one checkpoint.
Layout fluxDevCheckpoint();

// The Qwen image transformer (60 blocks; pruned variants have fewer).
Layout qwenImage(int blocks = 60);

// Files that go with a model: a kohya LoRA on the UNet's cross-attention (context width 768
// for SD 1.x, 1024 for SD 2.x, 2048 for SDXL), a Flux LoRA, an SD 1.5 ControlNet, and a
// Qwen2.5-VL text encoder as llama.cpp's converter writes it.
Layout kohyaLora(std::int64_t contextWidth, std::int64_t channels);
Layout fluxLora();
Layout controlNetSd15();
GgufFile qwen25VlGguf(int vocabulary = 150'000);

// Parts, for building other files from.
void appendClipTextModel(Layout& layout, const std::string& prefix, int width, int layers,
                         bool withProjection);
void appendOpenClipText(Layout& layout, const std::string& prefix, int width, int layers);
void appendT5Encoder(Layout& layout, const std::string& prefix);
void appendVae(Layout& layout, const std::string& prefix, int latentChannels);

}  // namespace fixture
