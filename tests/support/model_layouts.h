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

// Parts, for building other files from.
void appendClipTextModel(Layout& layout, const std::string& prefix, int width, int layers,
                         bool withProjection);
void appendOpenClipText(Layout& layout, const std::string& prefix, int width, int layers);
void appendT5Encoder(Layout& layout, const std::string& prefix);
void appendVae(Layout& layout, const std::string& prefix, int latentChannels);

}  // namespace fixture
