// Family rows: Stability's UNets (SD 1.x, 2.x, XL and its refiner, with the SDXL-based
// Playground v2.5 and Kolors), the MMDiT line (SD 3 and 3.5) and Stable Cascade's stage C.
//
// The UNets are told apart by the cross-attention context width (the input width of the first
// attn2.to_k: 768 for SD 1.x, 1024 for SD 2.x, 2048 for SDXL, 1280 for the refiner) and by the
// width of the pooled/size conditioning (label_emb.0.0 / add_embedding.linear_1: 2816 for SDXL,
// 2560 for the refiner, 5632 for Kolors). Every UNet layout keeps out LoRA and ControlNet files,
// which carry the same block names.
#include "catalogue/rows.h"

namespace whichmodel::catalogue {

namespace {

using Names = std::string_view;

// ---------------------------------------------------------------------------------------------
// Patterns shared by the UNet layouts.

// The LDM / sgm naming (original checkpoints, ComfyUI diffusion_models files, city96 GGUF).
constexpr Names kLdmUnet[] = {"input_blocks.0.0.weight", "middle_block.1.", "output_blocks.",
                              "out.2.weight", "attn2.to_k"};
// The diffusers UNet2DConditionModel naming (unet/diffusion_pytorch_model.safetensors).
constexpr Names kDiffusersUnet[] = {"conv_in.weight", "mid_block.attentions.0.", "up_blocks.",
                                    "conv_out.weight", "attn2.to_k"};

// What a UNet file never holds: adapters, ControlNets, video layers, other denoisers.
constexpr Names kNotSd1Unet[] = {"lora",
                                 "input_hint_block",
                                 "zero_convs",
                                 "controlnet_",
                                 "time_stack.",
                                 "motion_modules",
                                 "label_emb.0.0.",
                                 "add_embedding.linear_1",
                                 "encoder_hid_proj"};
constexpr Names kNotSd2Unet[] = {"lora",        "input_hint_block", "zero_convs",    "controlnet_",
                                 "time_stack.", "time_mixer",       "motion_modules"};
constexpr Names kNotSdxl[] = {"lora",        "input_hint_block", "zero_convs",
                              "controlnet_", "motion_modules",   "edm_mean",
                              "edm_std",     "encoder_hid_proj"};
constexpr Names kNotUnetAdapter[] = {"lora", "input_hint_block", "zero_convs", "controlnet_",
                                     "motion_modules"};

// SD 1.x: context 768.
constexpr ShapeRule kSd1Ldm[] = {{"attn2.to_k", 1, 768}, {"input_blocks.0.0.weight", 0, 320}};
constexpr ShapeRule kSd1Diffusers[] = {{"attn2.to_k", 1, 768}, {"conv_in.weight", 0, 320}};
// SD 2.x: context 1024.
constexpr ShapeRule kSd2Ldm[] = {{"attn2.to_k", 1, 1024}, {"input_blocks.0.0.weight", 0, 320}};
constexpr ShapeRule kSd2Diffusers[] = {{"attn2.to_k", 1, 1024}, {"conv_in.weight", 0, 320}};
// SDXL base: context 2048, pooled CLIP-G plus six size embeddings (1280 + 6 * 256 = 2816).
constexpr ShapeRule kSdxlLdm[] = {{"attn2.to_k", 1, 2048}, {"label_emb.0.0.weight", 1, 2816}};
constexpr ShapeRule kSdxlDiffusers[] = {{"attn2.to_k", 1, 2048},
                                        {"add_embedding.linear_1.weight", 1, 2816}};
// SDXL refiner: model channels 384, context 1280, conditioning 1280 + 5 * 256 = 2560.
constexpr ShapeRule kRefinerLdm[] = {{"attn2.to_k", 1, 1280},
                                     {"label_emb.0.0.weight", 1, 2560},
                                     {"input_blocks.0.0.weight", 0, 384}};
constexpr ShapeRule kRefinerDiffusers[] = {{"attn2.to_k", 1, 1280},
                                           {"add_embedding.linear_1.weight", 1, 2560},
                                           {"conv_in.weight", 0, 384}};
// Kolors: the SDXL UNet fed by ChatGLM3 (4096 wide, projected to 2048); its conditioning is
// the pooled 4096 plus six size embeddings (5632).
constexpr ShapeRule kKolorsLdm[] = {{"attn2.to_k", 1, 2048}, {"label_emb.0.0.weight", 1, 5632}};
constexpr ShapeRule kKolorsDiffusers[] = {{"attn2.to_k", 1, 2048},
                                          {"add_embedding.linear_1.weight", 1, 5632},
                                          {"encoder_hid_proj.weight", 1, 4096}};

constexpr Names kSdxlLdmAll[] = {
    "input_blocks.0.0.weight", "middle_block.1.", "output_blocks.", "out.2.weight", "attn2.to_k",
    "label_emb.0.0.weight"};
constexpr Names kSdxlDiffusersAll[] = {"conv_in.weight", "mid_block.attentions.0.",
                                       "up_blocks.",     "conv_out.weight",
                                       "attn2.to_k",     "add_embedding.linear_1.weight"};
// Playground v2.5 keeps the SDXL UNet and stores its EDM latent statistics beside it.
constexpr Names kPlaygroundLdmAll[] = {
    "input_blocks.0.0.weight", "middle_block.1.", "output_blocks.", "out.2.weight", "attn2.to_k",
    "label_emb.0.0.weight",    "edm_mean",        "edm_std"};
constexpr Names kKolorsDiffusersAll[] = {"conv_in.weight",
                                         "mid_block.attentions.0.",
                                         "up_blocks.",
                                         "conv_out.weight",
                                         "attn2.to_k",
                                         "add_embedding.linear_1.weight",
                                         "encoder_hid_proj.weight"};

// Variants every UNet family shows the same way.
constexpr ShapeRule kInpaintLdm[] = {{"input_blocks.0.0.weight", 1, 9}};
constexpr ShapeRule kInpaintDiffusers[] = {{"conv_in.weight", 1, 9}};
constexpr ShapeRule kPix2PixLdm[] = {{"input_blocks.0.0.weight", 1, 8}};
constexpr ShapeRule kPix2PixDiffusers[] = {{"conv_in.weight", 1, 8}};
constexpr Names kVPred[] = {"v_pred"};
constexpr Names kEdmVPred[] = {"edm_vpred.sigma_max"};
constexpr Names kEdm[] = {"edm_mean", "edm_std"};

constexpr VariantRule kUnetVariants[] = {
    {"inpainting", {.all = {}, .shapes = kInpaintLdm}},
    {"inpainting", {.all = {}, .shapes = kInpaintDiffusers}},
    {"instruct_pix2pix", {.all = {}, .shapes = kPix2PixLdm}},
    {"instruct_pix2pix", {.all = {}, .shapes = kPix2PixDiffusers}},
    {"v_prediction", {.all = kVPred}},
};
constexpr VariantRule kSdxlVariants[] = {
    {"inpainting", {.all = {}, .shapes = kInpaintLdm}},
    {"inpainting", {.all = {}, .shapes = kInpaintDiffusers}},
    {"instruct_pix2pix", {.all = {}, .shapes = kPix2PixLdm}},
    {"instruct_pix2pix", {.all = {}, .shapes = kPix2PixDiffusers}},
    {"v_prediction", {.all = kVPred}},
    // CosXL and its kin: EDM v-prediction, the sigma range stored as tensors.
    {"v_prediction", {.all = kEdmVPred}},
    {"edm", {.all = kEdmVPred}},
};
constexpr VariantRule kPlaygroundVariants[] = {
    {"edm", {.all = kEdm}},
    {"inpainting", {.all = {}, .shapes = kInpaintLdm}},
};

// ---------------------------------------------------------------------------------------------
// Stable Diffusion 1.5. Figures: https://huggingface.co/stable-diffusion-v1-5/stable-diffusion-v1-5
// (512x512) and stable-diffusion.cpp's docs (20 steps, cfg 7, euler_a, discrete).
constexpr Layout kSd15Layouts[] = {
    {.all = kLdmUnet, .none = kNotSd1Unet, .shapes = kSd1Ldm},
    {.all = kDiffusersUnet, .none = kNotSd1Unet, .shapes = kSd1Diffusers},
};
constexpr Names kSd1Gguf[] = {"sd1"};
constexpr Hint kSd15Hints[] = {
    {"modelspec.prediction_type", "v", {}, "v_prediction"},
    {{}, "vpred", {}, "v_prediction"},
    {{}, "v-pred", {}, "v_prediction"},
};
constexpr CompanionRow kSd15Companions[] = {
    {"vae", "sd_vae", "vae-ft-mse-840000-ema-pruned.safetensors"},
    {"clip_l", "clip_l"},
};

// Stable Diffusion 2.x (2.0, 2.1, 512 and 768-v). Figures:
// https://huggingface.co/stabilityai/stable-diffusion-2-1 (768x768, v-prediction) and
// stable-diffusion.cpp's docs (20 steps, cfg 7, euler_a).
constexpr Layout kSd2Layouts[] = {
    {.all = kLdmUnet, .none = kNotSd2Unet, .shapes = kSd2Ldm},
    {.all = kDiffusersUnet, .none = kNotSd2Unet, .shapes = kSd2Diffusers},
};
constexpr Hint kSd2Hints[] = {
    {"modelspec.prediction_type", "v", {}, "v_prediction"},
    {"modelspec.architecture", "768-v", {}, "v_prediction"},
    {{}, "768-v", {}, "v_prediction"},
    {{}, "768v", {}, "v_prediction"},
    {{}, "v2-1_768", {}, "v_prediction"},  // the 2.1 release: v2-1_768-ema-pruned
    {{}, "vpred", {}, "v_prediction"},
    {{}, "v-pred", {}, "v_prediction"},
    {{}, "turbo", {}, "turbo"},
};
constexpr CompanionRow kSd2Companions[] = {
    {"vae", "sd_vae", "vae-ft-mse-840000-ema-pruned.safetensors"},
    {"openclip_h", "openclip_h"},
};

// Stable Diffusion XL base. Figures:
// https://huggingface.co/stabilityai/stable-diffusion-xl-base-1.0 (1024x1024) and
// stable-diffusion.cpp's docs/sdxl (20 steps, cfg 7, euler_a).
constexpr Layout kSdxlLayouts[] = {
    {.all = kSdxlLdmAll, .none = kNotSdxl, .shapes = kSdxlLdm},
    {.all = kSdxlDiffusersAll, .none = kNotSdxl, .shapes = kSdxlDiffusers},
};
constexpr Names kSdxlGguf[] = {"sdxl"};
constexpr Hint kSdxlHints[] = {
    {"modelspec.prediction_type", "v", {}, "v_prediction"},
    // The diffusers Playground v2.5 UNet has no EDM tensors: only its name tells.
    {{}, "playground-v2.5", "playground_v25", "edm"},
    {{}, "playground_v2.5", "playground_v25", "edm"},
    {{}, "playground_v25", "playground_v25", "edm"},
    {{}, "lightning", {}, "lightning"},
    {{}, "turbo", {}, "turbo"},
    {{}, "vpred", {}, "v_prediction"},
    {{}, "v-pred", {}, "v_prediction"},
};
constexpr CompanionRow kSdxlCompanions[] = {
    {"vae", "sd_vae"},
    {"clip_l", "clip_l"},
    {"clip_g", "clip_g"},
};

// Stable Diffusion XL refiner. Figures:
// https://huggingface.co/stabilityai/stable-diffusion-xl-refiner-1.0 (1024x1024, img2img after
// the base) and stable-diffusion.cpp's docs (20 steps, cfg 7, euler_a).
constexpr Layout kRefinerLayouts[] = {
    {.all = kSdxlLdmAll, .none = kNotUnetAdapter, .shapes = kRefinerLdm},
    {.all = kSdxlDiffusersAll, .none = kNotUnetAdapter, .shapes = kRefinerDiffusers},
};
constexpr CompanionRow kRefinerCompanions[] = {
    {"vae", "sd_vae"},
    {"clip_g", "clip_g"},
};

// Playground v2.5. Figures: https://huggingface.co/playgroundai/playground-v2.5-1024px-aesthetic
// (1024x1024, 50 steps, guidance 3, EDM DPM-Solver++).
constexpr Layout kPlaygroundLayouts[] = {
    {.all = kPlaygroundLdmAll, .none = kNotUnetAdapter, .shapes = kSdxlLdm},
};

// Kolors. Figures: https://huggingface.co/Kwai-Kolors/Kolors-diffusers (1024x1024, 50 steps,
// guidance 5, EulerDiscreteScheduler).
constexpr Layout kKolorsLayouts[] = {
    {.all = kSdxlLdmAll, .none = kNotUnetAdapter, .shapes = kKolorsLdm},
    {.all = kKolorsDiffusersAll, .none = kNotUnetAdapter, .shapes = kKolorsDiffusers},
};
constexpr CompanionRow kKolorsCompanions[] = {
    {"vae", "sd_vae"},
    {"text_encoder", "chatglm3_6b"},
};

// ---------------------------------------------------------------------------------------------
// The MMDiT line. SD 3 medium: 24 joint blocks of 1536, no QK norm, positions for 192x192
// patches. SD 3.5 medium: the same width and depth with a second self-attention in the first
// 13 image blocks (MMDiT-X), QK norm, positions for 384x384. SD 3.5 large: 38 blocks of 2432
// with QK norm.
constexpr Names kMmditLdm[] = {"joint_blocks.0.x_block.attn.qkv",
                               "joint_blocks.0.context_block.",
                               "x_embedder.proj.weight",
                               "context_embedder.weight",
                               "pos_embed",
                               "y_embedder.mlp.0.weight"};
constexpr Names kMmditDiffusers[] = {"transformer_blocks.0.attn.add_q_proj.weight",
                                     "transformer_blocks.0.norm1_context.linear.weight",
                                     "pos_embed.proj.weight",
                                     "pos_embed.pos_embed",
                                     "context_embedder.weight",
                                     "time_text_embed.text_embedder.linear_1.weight"};
constexpr Names kNotSd3Medium[] = {"x_block.attn2.",
                                   "attn.ln_q.",
                                   "attn.norm_q.",
                                   "attn2.to_q",
                                   "single_transformer_blocks",
                                   "joint_transformer_blocks",
                                   "lora"};
constexpr Names kNotMmditX[] = {"single_transformer_blocks", "joint_transformer_blocks", "lora"};
constexpr Names kNotSd35Large[] = {"x_block.attn2.", "attn2.to_q", "single_transformer_blocks",
                                   "joint_transformer_blocks", "lora"};

constexpr ShapeRule kSd3MediumLdm[] = {{"x_embedder.proj.weight", 0, 1536},
                                       {"pos_embed", 1, 36864}};
constexpr ShapeRule kSd3MediumDiffusers[] = {{"pos_embed.proj.weight", 0, 1536},
                                             {"pos_embed.pos_embed", 1, 36864}};
constexpr Names kSd35MediumLdmAll[] = {"joint_blocks.0.x_block.attn.qkv",
                                       "joint_blocks.0.context_block.",
                                       "x_embedder.proj.weight",
                                       "context_embedder.weight",
                                       "pos_embed",
                                       "y_embedder.mlp.0.weight",
                                       "joint_blocks.0.x_block.attn2.qkv",
                                       "joint_blocks.0.x_block.attn.ln_q."};
constexpr Names kSd35MediumDiffusersAll[] = {"transformer_blocks.0.attn.add_q_proj.weight",
                                             "transformer_blocks.0.norm1_context.linear.weight",
                                             "pos_embed.proj.weight",
                                             "pos_embed.pos_embed",
                                             "context_embedder.weight",
                                             "time_text_embed.text_embedder.linear_1.weight",
                                             "transformer_blocks.0.attn2.to_q.weight",
                                             "transformer_blocks.0.attn.norm_q.weight"};
constexpr ShapeRule kSd35MediumLdm[] = {{"x_embedder.proj.weight", 0, 1536},
                                        {"pos_embed", 1, 147456}};
constexpr ShapeRule kSd35MediumDiffusers[] = {{"pos_embed.proj.weight", 0, 1536},
                                              {"pos_embed.pos_embed", 1, 147456}};
constexpr Names kSd35LargeLdmAll[] = {"joint_blocks.0.x_block.attn.qkv",
                                      "joint_blocks.0.context_block.",
                                      "x_embedder.proj.weight",
                                      "context_embedder.weight",
                                      "pos_embed",
                                      "y_embedder.mlp.0.weight",
                                      "joint_blocks.37.",
                                      "joint_blocks.0.x_block.attn.ln_q."};
constexpr Names kSd35LargeDiffusersAll[] = {"transformer_blocks.0.attn.add_q_proj.weight",
                                            "transformer_blocks.0.norm1_context.linear.weight",
                                            "pos_embed.proj.weight",
                                            "pos_embed.pos_embed",
                                            "context_embedder.weight",
                                            "time_text_embed.text_embedder.linear_1.weight",
                                            "transformer_blocks.37.",
                                            "transformer_blocks.0.attn.norm_q.weight"};
constexpr ShapeRule kSd35LargeLdm[] = {{"x_embedder.proj.weight", 0, 2432},
                                       {"pos_embed", 1, 36864}};
constexpr ShapeRule kSd35LargeDiffusers[] = {{"pos_embed.proj.weight", 0, 2432},
                                             {"pos_embed.pos_embed", 1, 36864}};
constexpr Names kSd3Gguf[] = {"sd3"};

// Stable Diffusion 3 medium. Figures: https://huggingface.co/stabilityai/stable-diffusion-3-medium
// (1024x1024, 28 steps, cfg 7, flow shift 3).
constexpr Layout kSd3MediumLayouts[] = {
    {.all = kMmditLdm, .none = kNotSd3Medium, .shapes = kSd3MediumLdm},
    {.all = kMmditDiffusers, .none = kNotSd3Medium, .shapes = kSd3MediumDiffusers},
};
constexpr CompanionRow kSd3Companions[] = {
    {"vae", "sd3_vae"},
    {"clip_l", "clip_l"},
    {"clip_g", "clip_g"},
    {"t5xxl", "t5xxl", {}, true},
};

// Stable Diffusion 3.5 medium. Figures:
// https://huggingface.co/stabilityai/stable-diffusion-3.5-medium (1024x1024, 40 steps, cfg 4.5).
constexpr Layout kSd35MediumLayouts[] = {
    {.all = kSd35MediumLdmAll, .none = kNotMmditX, .shapes = kSd35MediumLdm},
    {.all = kSd35MediumDiffusersAll, .none = kNotMmditX, .shapes = kSd35MediumDiffusers},
};
constexpr Hint kSd35Hints[] = {
    {{}, "turbo", {}, "turbo"},
};

// Stable Diffusion 3.5 large (and large turbo, 4 steps without guidance). Figures:
// https://huggingface.co/stabilityai/stable-diffusion-3.5-large (1024x1024, 28 steps, cfg 3.5).
constexpr Layout kSd35LargeLayouts[] = {
    {.all = kSd35LargeLdmAll, .none = kNotSd35Large, .shapes = kSd35LargeLdm},
    {.all = kSd35LargeDiffusersAll, .none = kNotSd35Large, .shapes = kSd35LargeDiffusers},
};

// ---------------------------------------------------------------------------------------------
// Stable Cascade stage C, the text-conditional prior (the same names in the original release,
// ComfyUI's file and the diffusers prior). Stage B has "clf.1." too, with "clip_mapper" and
// "effnet_mapper" instead of the three CLIP mappers. Lite: c_cond 1536 instead of 2048.
// Figures: https://huggingface.co/stabilityai/stable-cascade (1024x1024, prior 20 steps with
// cfg 4, decoder 10 steps with cfg 0).
constexpr Names kCascadeCAll[] = {"clf.1.weight", "clip_txt_mapper.weight",
                                  "clip_txt_pooled_mapper.weight", "clip_img_mapper.weight",
                                  "embedding.1.weight"};
constexpr Names kNotCascadeC[] = {"clip_mapper.weight", "effnet_mapper", "lora"};
constexpr ShapeRule kCascadeCShapes[] = {{"clip_txt_mapper.weight", 1, 1280},
                                         {"embedding.1.weight", 1, 16}};
constexpr Layout kCascadeCLayouts[] = {
    {.all = kCascadeCAll, .none = kNotCascadeC, .shapes = kCascadeCShapes},
};
constexpr ShapeRule kCascadeLite[] = {{"clip_txt_mapper.weight", 0, 1536}};
constexpr VariantRule kCascadeCVariants[] = {
    {"lite", {.all = {}, .shapes = kCascadeLite}},
};
constexpr CompanionRow kCascadeCCompanions[] = {
    {"vae", "cascade_stage_b"},
    {"clip_g", "clip_g", "model.safetensors"},
};

constexpr FamilyRow kRows[] = {
    {
        .id = "sd15",
        .name = "Stable Diffusion 1.5",
        .layouts = kSd15Layouts,
        .ggufArchitectures = kSd1Gguf,
        .variants = kUnetVariants,
        .hints = kSd15Hints,
        .companions = kSd15Companions,
        .settings = {.width = 512,
                     .height = 512,
                     .steps = 20,
                     .cfg = 7.0,
                     .sampler = "euler_a",
                     .scheduler = "discrete"},
        .source = "https://huggingface.co/stable-diffusion-v1-5/stable-diffusion-v1-5; "
                  "stable-diffusion.cpp docs",
        .comfyTextEncoderType = "stable_diffusion",
    },
    {
        .id = "sd2",
        .name = "Stable Diffusion 2.1",
        .layouts = kSd2Layouts,
        // city96's converter writes any non-XL UNet as "sd1".
        .ggufArchitectures = kSd1Gguf,
        .variants = kUnetVariants,
        .hints = kSd2Hints,
        .companions = kSd2Companions,
        .settings = {.width = 768,
                     .height = 768,
                     .steps = 20,
                     .cfg = 7.0,
                     .sampler = "euler_a",
                     .scheduler = "discrete"},
        .source = "https://huggingface.co/stabilityai/stable-diffusion-2-1; "
                  "stable-diffusion.cpp docs",
        .comfyTextEncoderType = "stable_diffusion",
    },
    {
        .id = "sdxl",
        .name = "Stable Diffusion XL Base",
        .layouts = kSdxlLayouts,
        .ggufArchitectures = kSdxlGguf,
        .variants = kSdxlVariants,
        .hints = kSdxlHints,
        .companions = kSdxlCompanions,
        .settings = {.width = 1024,
                     .height = 1024,
                     .steps = 20,
                     .cfg = 7.0,
                     .sampler = "euler_a",
                     .scheduler = "discrete"},
        .source = "https://huggingface.co/stabilityai/stable-diffusion-xl-base-1.0; "
                  "stable-diffusion.cpp docs/sdxl.md",
        .comfyTextEncoderType = "sdxl",
    },
    {
        .id = "sdxl_refiner",
        .name = "Stable Diffusion XL Refiner",
        .layouts = kRefinerLayouts,
        .ggufArchitectures = kSdxlGguf,
        .companions = kRefinerCompanions,
        .settings = {.width = 1024,
                     .height = 1024,
                     .steps = 20,
                     .cfg = 7.0,
                     .sampler = "euler_a",
                     .scheduler = "discrete"},
        .source = "https://huggingface.co/stabilityai/stable-diffusion-xl-refiner-1.0; "
                  "stable-diffusion.cpp docs",
    },
    {
        .id = "playground_v25",
        .name = "Playground v2.5",
        .layouts = kPlaygroundLayouts,
        .ggufArchitectures = kSdxlGguf,
        .variants = kPlaygroundVariants,
        .companions = kSdxlCompanions,
        .settings = {.width = 1024,
                     .height = 1024,
                     .steps = 50,
                     .cfg = 3.0,
                     .sampler = "dpmpp_2m",
                     .scheduler = "karras"},
        .source = "https://huggingface.co/playgroundai/playground-v2.5-1024px-aesthetic",
        .comfyTextEncoderType = "sdxl",
    },
    {
        .id = "kolors",
        .name = "Kolors",
        .layouts = kKolorsLayouts,
        .ggufArchitectures = kSdxlGguf,
        .variants = kUnetVariants,
        .companions = kKolorsCompanions,
        .settings = {.width = 1024,
                     .height = 1024,
                     .steps = 50,
                     .cfg = 5.0,
                     .sampler = "euler",
                     .scheduler = "discrete"},
        .source = "https://huggingface.co/Kwai-Kolors/Kolors-diffusers",
    },
    {
        .id = "sd3_medium",
        .name = "Stable Diffusion 3 Medium",
        .layouts = kSd3MediumLayouts,
        .ggufArchitectures = kSd3Gguf,
        .companions = kSd3Companions,
        .settings = {.width = 1024,
                     .height = 1024,
                     .steps = 28,
                     .cfg = 7.0,
                     .sampler = "euler",
                     .scheduler = "simple",
                     .shift = 3.0},
        .source = "https://huggingface.co/stabilityai/stable-diffusion-3-medium",
    },
    {
        .id = "sd35_medium",
        .name = "Stable Diffusion 3.5 Medium",
        .layouts = kSd35MediumLayouts,
        .ggufArchitectures = kSd3Gguf,
        .hints = kSd35Hints,
        .companions = kSd3Companions,
        .settings = {.width = 1024,
                     .height = 1024,
                     .steps = 40,
                     .cfg = 4.5,
                     .sampler = "euler",
                     .scheduler = "simple",
                     .shift = 3.0},
        .source = "https://huggingface.co/stabilityai/stable-diffusion-3.5-medium",
    },
    {
        .id = "sd35_large",
        .name = "Stable Diffusion 3.5 Large",
        .layouts = kSd35LargeLayouts,
        .ggufArchitectures = kSd3Gguf,
        .hints = kSd35Hints,
        .companions = kSd3Companions,
        .settings = {.width = 1024,
                     .height = 1024,
                     .steps = 28,
                     .cfg = 3.5,
                     .sampler = "euler",
                     .scheduler = "simple",
                     .shift = 3.0},
        .source = "https://huggingface.co/stabilityai/stable-diffusion-3.5-large",
    },
    {
        .id = "stable_cascade_c",
        .name = "Stable Cascade (stage C)",
        .layouts = kCascadeCLayouts,
        .variants = kCascadeCVariants,
        .companions = kCascadeCCompanions,
        .settings = {.width = 1024, .height = 1024, .steps = 20, .cfg = 4.0},
        .source = "https://huggingface.co/stabilityai/stable-cascade",
        .comfyTextEncoderType = "stable_cascade",
    },
};

}  // namespace

std::span<const FamilyRow> stableDiffusion() { return kRows; }

}  // namespace whichmodel::catalogue
