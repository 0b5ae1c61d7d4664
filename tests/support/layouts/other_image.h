// Faithful stand-ins of the files of the other image families: Qwen-Image, HiDream-I1,
// Lumina Image 2.0, Z-Image, AuraFlow and PixArt. Each holds the distinctive tensors with
// their real names and shapes and the blocks of one or two layers; `prefix` is put before
// every name ("model.diffusion_model." for the all-in-one checkpoints).
#pragma once

#include <string>

#include "fixture_writer.h"

namespace fixture::layouts {

// HiDream-I1 (Full, Dev and Fast share the transformer): the original and diffusers names
// are the same.
Layout hidreamI1(const std::string& prefix = "");

// Lumina Image 2.0 (NextDiT, 2304 wide, Gemma 2 2B captions), as released and repackaged.
Layout lumina2(const std::string& prefix = "");
// The same transformer under diffusers' Lumina2Transformer2DModel names.
Layout lumina2Diffusers();

// Z-Image (NextDiT-style, 3840 wide, Qwen3 4B captions), as ComfyUI repackages it (fused
// qkv, Lumina-style names).
Layout zImage(const std::string& prefix = "");
// The same transformer under diffusers' ZImageTransformer2DModel names.
Layout zImageDiffusers();

// AuraFlow (MMDiT with register tokens, Pile T5-XL captions), as released.
Layout auraFlow(const std::string& prefix = "");
// The same transformer under diffusers' AuraFlowTransformer2DModel names.
Layout auraFlowDiffusers();

// PixArt (DiT-XL/2 with T5 cross-attention). Sigma reads 300 caption tokens, Alpha 120;
// the multi-scale Alpha models (1024px) add the size and aspect-ratio embedders.
Layout pixartSigma(const std::string& prefix = "");
Layout pixartAlpha(bool multiScale, const std::string& prefix = "");
// The diffusers PixArtTransformer2DModel names; `resolutionEmbedders` for Alpha 1024.
Layout pixartDiffusers(bool resolutionEmbedders);

}  // namespace fixture::layouts
