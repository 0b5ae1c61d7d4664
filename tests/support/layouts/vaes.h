// Stand-ins of the VAE files the LDM-naming helper (fixture::appendVae) does not give: the
// diffusers AutoencoderKL naming, Flux.2's VAE, the causal 3-D VAEs of Wan 2.1 / Qwen-Image,
// Wan 2.2, HunyuanVideo, LTX-Video and Mochi. One or two blocks of each stage, with the
// tensors the rules read in their real shapes.
#pragma once

#include <cstdint>
#include <string>

#include "fixture_writer.h"

namespace fixture::layouts {

// A 2-D KL autoencoder in the LDM naming with `latentChannels` (4 SD, 16 Flux.1 / SD 3):
// fixture::appendVae under `prefix`.
Layout ldmVae(int latentChannels, const std::string& prefix = "");

// Flux.2's VAE in the BFL naming (LDM names, quant convolutions and the latent batch norm).
Layout flux2Vae(const std::string& prefix = "");

// AutoencoderKL (or AutoencoderKLFlux2 with `batchNorm`) as diffusers saves it
// (vae/diffusion_pytorch_model.safetensors); `quantConv` for the SD / SDXL VAEs, which keep
// quant_conv; `legacyAttention` for the early files' query / key / value / proj_attn.
Layout diffusersVae(int latentChannels, bool quantConv, bool legacyAttention = false,
                    bool batchNorm = false);

// The Wan VAE in the Wan naming (Wan2.1_VAE, qwen_image_vae: `wan22` false; Wan2.2_VAE: true).
Layout wanVae(bool wan22);
// AutoencoderKLWan (and AutoencoderKLQwenImage) as diffusers saves it.
Layout wanVaeDiffusers(bool wan22);

// HunyuanVideo's causal 3-D VAE (hunyuan_video_vae_bf16.safetensors).
Layout hunyuanVideoVae();

// LTX-Video's causal video autoencoder as the Lightricks release writes it, under `prefix`
// ("vae." in the checkpoints).
Layout ltxVideoVae(const std::string& prefix = "");

// Mochi's VAE decoder under `prefix` ("decoder." in mochi_vae.safetensors, "" in the
// decoder-only release).
Layout mochiVae(const std::string& prefix = "decoder.");

}  // namespace fixture::layouts
