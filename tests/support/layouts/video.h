// Faithful stand-ins of the video families' files: the distinctive tensors of each layout
// with their real names and shapes, and the blocks of two layers.
#pragma once

#include <cstdint>
#include <string>

#include "fixture_writer.h"

namespace fixture::layouts {

// A Wan transformer (Wan-Video/Wan2.1 and Wan2.2, model.py).
struct WanConfig {
    std::int64_t dim;             // 1536 (1.3B), 3072 (Wan 2.2 5B), 5120 (14B)
    std::int64_t ffnDim;          // 8960, 14336, 13824
    std::int64_t inDim;           // 16 text-to-video, 36 image-to-video, 48 Wan 2.2 5B
    std::int64_t outDim;          // 16, or 48 for the Wan 2.2 VAE's latents
    bool imageEmbedding = false;  // Wan 2.1 image-to-video: CLIP vision projection
    bool firstLastFrame = false;  // FLF2V: the image embedder's position embedding
    bool vace = false;            // VACE's patch embedding and blocks
};
WanConfig wan21T2v1_3b();
WanConfig wan21T2v14b();
WanConfig wan21I2v14b();
WanConfig wan22Ti2v5b();
WanConfig wan22I2vA14b();

// The original names (and ComfyUI's repackaged files), under the given prefix.
Layout wanOriginal(const WanConfig& config, const std::string& prefix = "");
// diffusers WanTransformer3DModel.
Layout wanDiffusers(const WanConfig& config);

// HunyuanVideo with Tencent's names (in channels 16; 33 image-to-video; 32 SkyReels I2V), and
// diffusers HunyuanVideoTransformer3DModel.
Layout hunyuanVideoOriginal(std::int64_t inChannels = 16, const std::string& prefix = "");
Layout hunyuanVideoDiffusers(std::int64_t inChannels = 16);

// LTX-Video: the released checkpoint's transformer under "model.diffusion_model." (width 2048
// for the 2B models, 4096 for 13B), and diffusers LTXVideoTransformer3DModel.
Layout ltxVideoOriginal(std::int64_t dim = 2048,
                        const std::string& prefix = "model.diffusion_model.");
Layout ltxVideoDiffusers(std::int64_t dim = 2048);
// diffusers PixArtTransformer2DModel (PixArt-Sigma XL/2), LTX-Video's look-alike.
Layout pixArtSigmaDiffusers();

// Mochi 1: genmo's dit.safetensors, and diffusers MochiTransformer3DModel.
Layout mochiOriginal(const std::string& prefix = "");
Layout mochiDiffusers();

}  // namespace fixture::layouts
