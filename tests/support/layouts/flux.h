// Stand-ins of the Flux family's files: Flux.1 (dev, schnell, Fill, Depth / Canny), Flux.2
// (dev, klein 4B and 9B), Chroma and Chroma Radiance, in the BFL naming their releases and
// ComfyUI's repackaged files use and in the diffusers naming; and the look-alikes that share
// the double-stream / single-stream design.
#pragma once

#include <cstdint>
#include <string>

#include "fixture_writer.h"

namespace fixture::layouts {

// Flux.1 dev in the BFL naming with the image embedder taking `imageInFeatures` (64 for the
// text-to-image models, 384 for Fill, 128 for Depth and Canny).
Layout flux1Tools(std::int64_t imageInFeatures, const std::string& prefix = "");

// FluxTransformer2DModel as diffusers saves it; `guidance` gives dev's guidance embedder.
Layout flux1Diffusers(bool guidance, std::int64_t imageInFeatures = 64);

// ChromaTransformer2DModel as diffusers saves it.
Layout chromaDiffusers();

// Chroma1-Radiance: pixel-space Chroma with the NeRF decoder head; `convHead` for the
// convolutional final head of the later releases, the linear one otherwise; `x0` for the
// x0-predicting releases, which carry the "__x0__" marker tensor.
Layout chromaRadiance(bool convHead = true, bool x0 = false, const std::string& prefix = "");

enum class Flux2Size { dev, klein4b, klein9b };

// Flux.2 in the BFL naming (flux2-dev.safetensors, flux-2-klein-4b.safetensors, ...).
Layout flux2(Flux2Size size, const std::string& prefix = "");
// Flux2Transformer2DModel as diffusers saves it.
Layout flux2Diffusers(Flux2Size size);

// HunyuanVideo in the reference naming ComfyUI loads: double_blocks / single_blocks as Flux,
// with its token refiner on the text input.
Layout hunyuanVideo();

}  // namespace fixture::layouts
