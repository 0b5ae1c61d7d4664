// Faithful stand-ins of text-encoder and vision-encoder files: the names and shapes
// transformers, ComfyUI's repackaged files and llama.cpp's converter give them. A stand-in
// holds the first and the last block and every tensor outside the blocks; the rules read
// the blocks' names and the tables' shapes only.
#pragma once

#include <cstdint>
#include <string>

#include "fixture_writer.h"

namespace fixture::layouts {

// transformers' CLIPTextModel ("text_model...", width 768 for CLIP-L, 1024 for OpenCLIP-H
// as SD 2.x's diffusers folders hold it, 1280 for CLIP-G), under an optional prefix.
Layout clipText(int width, int layers, bool withProjection, const std::string& prefix = "");
// OpenCLIP's own naming ("transformer.resblocks...", "token_embedding").
Layout openClipText(int width, int layers);
// SD3's text-encoder file: CLIP-L and CLIP-G under "clip_l." and "clip_g.".
Layout sd3ClipPair();
// transformers' CLIPVisionModelWithProjection of a ViT-*/14 (width 1280 for ViT-H, 1024
// for ViT-L, 1664 for ViT-bigG), and OpenCLIP's visual tower alone.
Layout clipVision(int width, int layers, int projection);
Layout openClipVision(int width, int layers, int projection);
// CLIPModel: text and vision towers in one file (laion/CLIP-ViT-H-14 ships so).
Layout clipModelH();

// T5 encoders as transformers' T5EncoderModel / UMT5EncoderModel names them.
struct T5Config {
    std::int64_t vocabulary;
    std::int64_t width;        // d_model
    std::int64_t feedForward;  // d_ff
    std::int64_t heads;
    int blocks;
    bool biasInEveryBlock;  // UMT5: relative attention bias per block
};
inline constexpr T5Config kT5Xxl{32128, 4096, 10240, 64, 24, false};
inline constexpr T5Config kT5Xl{32128, 2048, 5120, 32, 24, false};
inline constexpr T5Config kUmt5Xxl{256384, 4096, 10240, 64, 24, true};
inline constexpr T5Config kPileT5Xl{32128, 2048, 5120, 32, 24, true};
Layout t5Encoder(const T5Config& config);
// llama.cpp's naming: "t5encoder" (encoder alone) or "t5" (encoder and decoder).
GgufFile t5Gguf(const T5Config& config, bool withDecoder);

// ComfyUI's "fp8 scaled" repackaging: matrices in F8_E4M3 with a "scale_weight" beside
// each and a "scaled_fp8" marker.
Layout scaledFp8(Layout layout);

// Decoder language models.
struct LlmConfig {
    std::int64_t vocabulary;
    std::int64_t hidden;
    std::int64_t intermediate;
    int layers;
    std::int64_t heads;
    std::int64_t kvHeads;
    std::int64_t headDim;
    bool qkvBias = false;
    bool qkNorm = false;      // Qwen3
    bool gemmaNorms = false;  // Gemma 2: norms before and after the MLP
    bool tiedEmbeddings = false;
};
inline constexpr LlmConfig kQwen25Vl7bText{152064, 3584, 18944, 28, 28, 4, 128, true};
inline constexpr LlmConfig kQwen25Vl3bText{151936, 2048, 11008, 36,    16,  2,
                                           128,    true, false, false, true};
inline constexpr LlmConfig kQwen25Coder7b{152064, 3584, 18944, 28, 28, 4, 128, true};
inline constexpr LlmConfig kQwen3_1_7b{151936, 2048,  6144, 28,    16,  8,
                                       128,    false, true, false, true};
inline constexpr LlmConfig kQwen3_4b{151936, 2560, 9728, 36, 32, 8, 128, false, true, false, true};
inline constexpr LlmConfig kQwen3_8b{151936, 4096, 12288, 36, 32, 8, 128, false, true};
inline constexpr LlmConfig kMistralSmall31{131072, 5120, 32768, 40, 32, 8, 128};
inline constexpr LlmConfig kMistral7b{32768, 4096, 14336, 32, 32, 8, 128};
inline constexpr LlmConfig kLlama31_8b{128256, 4096, 14336, 32, 32, 8, 128};
inline constexpr LlmConfig kLlavaLlama3_8b{128320, 4096, 14336, 32, 32, 8, 128};
inline constexpr LlmConfig kLlama32_3b{128256, 3072,  8192,  28,    24,  8,
                                       128,    false, false, false, true};
inline constexpr LlmConfig kGemma2_2b{256000, 2304, 9216, 26, 8, 4, 256, false, false, true, true};
inline constexpr LlmConfig kGemma2_9b{256000, 3584,  14336, 42,   16,  8,
                                      256,    false, false, true, true};

// transformers' names under `prefix` ("model." for the CausalLM classes,
// "model.language_model." for the newer multimodal ones).
Layout llm(const LlmConfig& config, const std::string& prefix = "model.");
// llama.cpp's names, with general.architecture and the "<arch>.*" sizes.
GgufFile llmGguf(const LlmConfig& config, const std::string& architecture, const std::string& name);

// Qwen2.5-VL as ComfyUI repackages it: the language model beside its vision tower, whose
// merger projects to the language model's width.
Layout qwen25Vl(const LlmConfig& text);
// The vision tower alone in llama.cpp's mmproj naming.
GgufFile qwen25VlMmproj(std::int64_t textWidth);
// Mistral Small 3.1 as transformers' Mistral3ForConditionalGeneration: the language model
// beside the Pixtral tower and the projector.
Layout mistralSmall31WithTower();

// ChatGLM3 6B (vocabulary 65024) and GLM-4 9B (151552, 40 layers).
Layout chatGlm(std::int64_t vocabulary, int layers);
GgufFile chatGlmGguf(std::int64_t vocabulary, int layers);

}  // namespace fixture::layouts
