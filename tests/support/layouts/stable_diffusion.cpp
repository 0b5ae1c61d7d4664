/*
 * These functions build tensor layouts for the Stable Diffusion family by computing widths from
 * small configs or by editing a layout that already exists. The UNet and MMDiT builders walk the
 * network in order and write every block, so depths can be read from the result, while the Stable
 * Cascade ones write a few telling blocks. The functions that take a Layout copy or filter it and
 * leave the caller's own unchanged. Diffusers variants reuse the MMDiT configs, which keeps both
 * namings of a model in step.
 */
#include "layouts/stable_diffusion.h"

#include <utility>
#include <vector>

#include "layout_builder.h"
#include "model_layouts.h"

namespace fixture::layouts {

namespace {

using Shape = std::vector<std::int64_t>;

using Builder = LayoutBuilder;

// No trailing dot here: callers add one themselves when more of the name follows.
std::string at(const std::string& base, int index) { return base + "." + std::to_string(index); }

// diffusers' UNet2DConditionModel, as its config lays it out.
struct DiffusersUnetConfig {
    // One entry per resolution level; depth is indexed alongside it and must be just as long.
    std::vector<std::int64_t> blockOut;  // block_out_channels
    // Up blocks use the same entry as the down block of their level. The middle block ignores this
    // list and follows middleDepth, so SD 1.5 has attention in the middle although its last level
    // has none.
    std::vector<int> depth;              // transformer_layers_per_block; 0: no attention
    int middleDepth;
    std::int64_t contextDim;         // cross_attention_dim
    bool linearProjection;           // use_linear_projection
    std::int64_t additionInput = 0;  // projection_class_embeddings_input_dim; 0 for none
    std::int64_t encoderHidDim = 0;  // encoder_hid_dim; 0 for none
};

// Walks down, middle and up while tracking the current width and a stack of skip widths, because
// the input width of an up resnet depends on what the down path left behind.
Layout diffusersUnet(const DiffusersUnetConfig& config) {
    Layout layout;
    Builder b(layout);
    const std::int64_t base = config.blockOut.front();
    const std::int64_t timeDim = 4 * base;
    constexpr int kLayers = 2;

    auto resnet = [&](const std::string& p, std::int64_t in, std::int64_t out) {
        b.norm(p + "norm1", in);
        b.conv(p + "conv1", out, in, 3);
        b.linear(p + "time_emb_proj", out, timeDim);
        b.norm(p + "norm2", out);
        b.conv(p + "conv2", out, out, 3);
        // The 1x1 shortcut exists only where the width changes; writing it always would add
        // tensors the real files lack.
        if (in != out) b.conv(p + "conv_shortcut", out, in, 1);
    };
    auto transformer = [&](const std::string& p, std::int64_t c, int depth) {
        b.norm(p + "norm", c);
        auto projection = [&](const std::string& name) {
            if (config.linearProjection) {
                b.linear(p + name, c, c);
            } else {
                b.conv(p + name, c, c, 1);
            }
        };
        projection("proj_in");
        for (int d = 0; d < depth; ++d) {
            const std::string t = at(p + "transformer_blocks", d) + ".";
            // The loop variable is a std::string so that the comparison below compares text; with
            // const char* it would compare addresses.
            for (const std::string attn : {"attn1", "attn2"}) {
                // attn1 is self-attention and reads the image width, attn2 reads the text: in SD
                // 1.5 at 320 wide its to_k maps 768 to 320.
                const std::int64_t kvIn = attn == "attn1" ? c : config.contextDim;
                b.linear(t + attn + ".to_q", c, c, false);
                b.linear(t + attn + ".to_k", c, kvIn, false);
                b.linear(t + attn + ".to_v", c, kvIn, false);
                b.linear(t + attn + ".to_out.0", c, c);
            }
            // The activation is gated, so the first layer makes two halves of 4 * c and the second
            // takes 4 * c after they are multiplied.
            b.linear(t + "ff.net.0.proj", 8 * c, c);
            b.linear(t + "ff.net.2", c, 4 * c);
            for (const char* n : {"norm1", "norm2", "norm3"}) b.norm(t + n, c);
        }
        projection("proj_out");
    };

    b.conv("conv_in", base, 4, 3);
    b.linear("time_embedding.linear_1", timeDim, base);
    b.linear("time_embedding.linear_2", timeDim, timeDim);
    // The pooled text and size conditioning of the SDXL models; SD 1.5 and 2.1 leave the input at
    // 0 and get no such layers.
    if (config.additionInput > 0) {
        b.linear("add_embedding.linear_1", timeDim, config.additionInput);
        b.linear("add_embedding.linear_2", timeDim, timeDim);
    }
    if (config.encoderHidDim > 0)
        b.linear("encoder_hid_proj", config.contextDim, config.encoderHidDim);

    const int levels = static_cast<int>(config.blockOut.size());
    // Starts with the output of conv_in. Each level adds two entries and each downsampler one, so
    // n levels leave 1 + 2n + (n - 1) = 3n, exactly what the up path's three resnets per level
    // pop.
    std::vector<std::int64_t> skips = {base};
    std::int64_t ch = base;
    for (int level = 0; level < levels; ++level) {
        const std::string p = at("down_blocks", level) + ".";
        const std::int64_t out = config.blockOut[level];
        for (int r = 0; r < kLayers; ++r) {
            resnet(at(p + "resnets", r) + ".", ch, out);
            ch = out;
            if (config.depth[level] > 0) {
                transformer(at(p + "attentions", r) + ".", ch, config.depth[level]);
            }
            skips.push_back(ch);
        }
        // The lowest level has no downsampler. The width pushed here belongs to the downsampled
        // output, which is a skip of its own.
        if (level + 1 < levels) {
            b.conv(p + "downsamplers.0.conv", ch, ch, 3);
            skips.push_back(ch);
        }
    }
    resnet("mid_block.resnets.0.", ch, ch);
    transformer("mid_block.attentions.0.", ch, config.middleDepth);
    resnet("mid_block.resnets.1.", ch, ch);

    for (int up = 0; up < levels; ++up) {
        // Up blocks are numbered from the lowest resolution, so index 0 pairs with the last level.
        const int level = levels - 1 - up;
        const std::string p = at("up_blocks", up) + ".";
        const std::int64_t out = config.blockOut[level];
        // One resnet more than on the way down, to use up the downsampler or conv_in skip as well.
        for (int r = 0; r <= kLayers; ++r) {
            const std::int64_t skip = skips.back();
            skips.pop_back();
            // For SD 1.5 the second up block takes 1280 + 1280, 1280 + 1280 and 1280 + 640
            // channels, the last skip coming from the level above.
            resnet(at(p + "resnets", r) + ".", ch + skip, out);
            ch = out;
            if (config.depth[level] > 0) {
                transformer(at(p + "attentions", r) + ".", ch, config.depth[level]);
            }
        }
        if (level > 0) b.conv(p + "upsamplers.0.conv", ch, ch, 3);
    }
    b.norm("conv_norm_out", ch);
    b.conv("conv_out", 4, ch, 3);
    return layout;
}

// The MMDiT of sd3_impls / ComfyUI: `dualLayers` image blocks with a second self-attention
// (MMDiT-X), RMS QK norm when `qkNorm`.
struct MmditConfig {
    std::int64_t hidden;
    int depth;
    // The side is squared by the configs: 192 * 192 = 36864 entries for SD3 Medium.
    std::int64_t positions;  // pos_embed_max_size squared
    // Counted from block 0, so the first 13 of SD 3.5 Medium's 24 blocks have the second
    // attention.
    int dualLayers;
    bool qkNorm;
};

// Each joint block holds an image half and a text half. The last text half only feeds the
// attention, as nothing reads its output afterwards.
Layout mmdit(const MmditConfig& config, const std::string& prefix) {
    Layout layout;
    Builder b(layout, prefix);
    const std::int64_t h = config.hidden;
    constexpr std::int64_t kHeadDim = 64;
    b.conv("x_embedder.proj", h, 16, 2);
    b.add("pos_embed", {1, config.positions, h});
    b.linear("context_embedder", h, 4096);
    b.linear("t_embedder.mlp.0", h, 256);
    b.linear("t_embedder.mlp.2", h, h);
    b.linear("y_embedder.mlp.0", h, 2048);
    b.linear("y_embedder.mlp.2", h, h);
    for (int i = 0; i < config.depth; ++i) {
        const std::string p = at("joint_blocks", i) + ".";
        const bool last = i == config.depth - 1;
        for (const std::string block : {"x_block", "context_block"}) {
            // Such a block keeps its qkv and query and key norms but has no output projection and
            // no MLP.
            const bool preOnly = last && block == "context_block";
            const bool dual = block == "x_block" && i < config.dualLayers;
            b.linear(p + block + ".attn.qkv", 3 * h, h);
            if (config.qkNorm) {
                b.norm(p + block + ".attn.ln_q", kHeadDim, false);
                b.norm(p + block + ".attn.ln_k", kHeadDim, false);
            }
            // Each sublayer takes a shift, a scale and a gate: 6 for attention and MLP, 9 with the
            // second attention. The last text block needs just a shift and a scale. At 1536 wide
            // these are 9216, 13824 and 3072.
            b.linear(p + block + ".adaLN_modulation.1", (preOnly ? 2 : dual ? 9 : 6) * h, h);
            if (preOnly) continue;
            b.linear(p + block + ".attn.proj", h, h);
            if (dual) {
                b.linear(p + block + ".attn2.qkv", 3 * h, h);
                // Written without looking at qkNorm, so a config with dual layers always has these
                // norms.
                b.norm(p + block + ".attn2.ln_q", kHeadDim, false);
                b.norm(p + block + ".attn2.ln_k", kHeadDim, false);
                b.linear(p + block + ".attn2.proj", h, h);
            }
            b.linear(p + block + ".mlp.fc1", 4 * h, h);
            b.linear(p + block + ".mlp.fc2", h, 4 * h);
        }
    }
    b.linear("final_layer.linear", 64, h);
    b.linear("final_layer.adaLN_modulation.1", 2 * h, h);
    return layout;
}

// diffusers' SD3Transformer2DModel for the same configuration.
Layout diffusersMmdit(const MmditConfig& config) {
    Layout layout;
    Builder b(layout);
    const std::int64_t h = config.hidden;
    constexpr std::int64_t kHeadDim = 64;
    b.add("pos_embed.pos_embed", {1, config.positions, h});
    b.conv("pos_embed.proj", h, 16, 2);
    b.linear("time_text_embed.timestep_embedder.linear_1", h, 256);
    b.linear("time_text_embed.timestep_embedder.linear_2", h, h);
    b.linear("time_text_embed.text_embedder.linear_1", h, 2048);
    b.linear("time_text_embed.text_embedder.linear_2", h, h);
    b.linear("context_embedder", h, 4096);
    for (int i = 0; i < config.depth; ++i) {
        const std::string p = at("transformer_blocks", i) + ".";
        const bool last = i == config.depth - 1;
        const bool dual = i < config.dualLayers;
        // Image and text modulation are separate layers here, so the dual and last-block rules
        // each touch one of them.
        b.linear(p + "norm1.linear", (dual ? 9 : 6) * h, h);
        b.linear(p + "norm1_context.linear", (last ? 2 : 6) * h, h);
        for (const char* proj :
             {"to_q", "to_k", "to_v", "add_q_proj", "add_k_proj", "add_v_proj", "to_out.0"}) {
            b.linear(p + "attn." + proj, h, h);
        }
        // The last block still has the add_* projections, because its text tokens take part in the
        // attention; just the way out and ff_context are dropped.
        if (!last) b.linear(p + "attn.to_add_out", h, h);
        if (config.qkNorm) {
            for (const char* n : {"norm_q", "norm_k", "norm_added_q", "norm_added_k"}) {
                b.norm(p + "attn." + n, kHeadDim, false);
            }
        }
        if (dual) {
            for (const char* proj : {"to_q", "to_k", "to_v", "to_out.0"}) {
                b.linear(p + "attn2." + proj, h, h);
            }
            b.norm(p + "attn2.norm_q", kHeadDim, false);
            b.norm(p + "attn2.norm_k", kHeadDim, false);
        }
        b.linear(p + "ff.net.0.proj", 4 * h, h);
        b.linear(p + "ff.net.2", h, 4 * h);
        if (!last) {
            b.linear(p + "ff_context.net.0.proj", 4 * h, h);
            b.linear(p + "ff_context.net.2", h, 4 * h);
        }
    }
    b.linear("norm_out.linear", 2 * h, h);
    b.linear("proj_out", 64, h);
    return layout;
}

// Fields are positional: width, depth, positions, dual layers, QK norm. The head count is not
// stored, since head size is fixed at 64: 1536 gives 24 heads and 2432 gives 38.
constexpr MmditConfig kSd3Medium{1536, 24, 192 * 192, 0, false};
constexpr MmditConfig kSd35Medium{1536, 24, 384 * 384, 13, true};
constexpr MmditConfig kSd35Large{2432, 38, 192 * 192, 0, true};

// Stable Cascade's ResBlock, TimestepBlock and AttnBlock (level config "CTA").
void cascadeResBlock(Builder& b, const std::string& p, std::int64_t c, std::int64_t skip) {
    // A depthwise convolution has one input channel per group, so the weight's second dimension is
    // 1, not c.
    b.conv(p + "depthwise", c, 1, 3);
    // The skip is joined to the features after the depthwise step, which is why it widens this
    // layer alone; pass 0 where there is none.
    b.linear(p + "channelwise.0", 4 * c, c + skip);
    b.add(p + "channelwise.2.gamma", {1, 1, 1, 4 * c});
    b.add(p + "channelwise.2.beta", {1, 1, 1, 4 * c});
    b.linear(p + "channelwise.4", c, 4 * c);
}

}  // namespace

// Cuts the denoiser out of an all-in-one checkpoint and renames it. Text encoder and VAE tensors
// are dropped, and a checkpoint without the usual prefix gives an empty layout.
Layout denoiserOf(const Layout& checkpoint, const std::string& prefix) {
    static const std::string kFrom = "model.diffusion_model.";
    Layout layout;
    for (const Tensor& tensor : checkpoint.tensors) {
        if (!tensor.name.starts_with(kFrom)) continue;
        layout.tensors.push_back(
            {prefix + tensor.name.substr(kFrom.size()), tensor.shape, tensor.dtype});
    }
    return layout;
}

// Makes an inpainting or editing variant by widening the first convolution. Its weight is {out,
// in, height, width}, so index 1 is the input count.
Layout withInputChannels(Layout layout, std::int64_t channels) {
    for (Tensor& tensor : layout.tensors) {
        // The original name is matched by its ending, so it works under any prefix. The diffusers
        // name must match whole, which keeps a VAE's encoder.conv_in.weight from being changed
        // too.
        if (tensor.name.ends_with("input_blocks.0.0.weight") || tensor.name == "conv_in.weight") {
            tensor.shape[1] = channels;
        }
    }
    return layout;
}

Layout withTensor(Layout layout, Tensor tensor) {
    layout.tensors.push_back(std::move(tensor));
    return layout;
}

Layout diffusersSd15Unet() {
    return diffusersUnet({{320, 640, 1280, 1280}, {1, 1, 1, 0}, 1, 768, false});
}

Layout diffusersSd21Unet() {
    return diffusersUnet({{320, 640, 1280, 1280}, {1, 1, 1, 0}, 1, 1024, true});
}

Layout diffusersSdxlUnet() {
    // 2816 is the 1280-wide pooled text plus six size values embedded in 256 each; the refiner
    // below has five, giving 2560.
    return diffusersUnet({{320, 640, 1280}, {0, 2, 10}, 10, 2048, true, 2816});
}

Layout diffusersSdxlRefinerUnet() {
    return diffusersUnet({{384, 768, 1536, 1536}, {0, 4, 4, 0}, 4, 1280, true, 2560});
}

Layout diffusersKolorsUnet() {
    // The SDXL shape with a 4096-wide text encoder: 4096 + 6 * 256 = 5632, and encoder_hid_proj
    // narrows the tokens to the 2048 that cross-attention reads.
    return diffusersUnet({{320, 640, 1280}, {0, 2, 10}, 10, 2048, true, 5632, 4096});
}

Layout playgroundV25Checkpoint() {
    Layout layout = sdxlBaseCheckpoint();
    // One value per latent channel, shaped to broadcast over batch, height and width. They sit
    // outside the denoiser prefix, so denoiserOf would drop them.
    layout.tensors.push_back({"edm_mean", {1, 4, 1, 1}, "F32"});
    layout.tensors.push_back({"edm_std", {1, 4, 1, 1}, "F32"});
    return layout;
}

Layout kolorsUnet(const std::string& prefix) {
    Layout layout = denoiserOf(sdxlBaseCheckpoint(), prefix);
    for (Tensor& tensor : layout.tensors) {
        // Only the weight changes: the bias follows the output width, which stays 1280. The name
        // is compared with the prefix included, since denoiserOf has already applied it.
        if (tensor.name == prefix + "label_emb.0.0.weight") tensor.shape = {1280, 5632};
    }
    layout.tensors.push_back({prefix + "encoder_hid_proj.weight", {2048, 4096}});
    layout.tensors.push_back({prefix + "encoder_hid_proj.bias", {2048}});
    return layout;
}

Layout sd35Medium(const std::string& prefix) { return mmdit(kSd35Medium, prefix); }
Layout sd35Large(const std::string& prefix) { return mmdit(kSd35Large, prefix); }
Layout diffusersSd3Medium() { return diffusersMmdit(kSd3Medium); }
Layout diffusersSd35Medium() { return diffusersMmdit(kSd35Medium); }
Layout diffusersSd35Large() { return diffusersMmdit(kSd35Large); }

// Both sizes have the same names, so width alone tells them apart.
Layout stableCascadeC(bool lite) {
    Layout layout;
    Builder b(layout);
    const std::int64_t c = lite ? 1536 : 2048;  // c_hidden of both levels, and c_cond
    const std::int64_t cond = c;
    constexpr std::int64_t kClipText = 1280, kClipImage = 768, kClipSeq = 4, kR = 64;
    b.linear("clip_txt_mapper", cond, kClipText);
    // One linear layer yields four tokens at once, 4 * 2048 = 8192 outputs, or 6144 for lite.
    b.linear("clip_txt_pooled_mapper", cond * kClipSeq, kClipText);
    b.linear("clip_img_mapper", cond * kClipSeq, kClipImage);
    b.conv("embedding.1", c, 16, 1);
    for (int level = 0; level < 2; ++level) {
        const std::string p = at("down_blocks", level) + ".";
        cascadeResBlock(b, p + "0.", c, 0);
        // Each mapper gives a scale and a shift, hence 2 * c. There are three because the block is
        // conditioned on two more values, sca and crp, besides the timestep.
        b.linear(p + "1.mapper", 2 * c, kR);
        b.linear(p + "1.mapper_sca", 2 * c, kR);
        b.linear(p + "1.mapper_crp", 2 * c, kR);
        // Query, key and value are stacked in one matrix along the first dimension, as PyTorch's
        // MultiheadAttention stores them.
        b.add(p + "2.attention.attn.in_proj_weight", {3 * c, c});
        b.add(p + "2.attention.attn.in_proj_bias", {3 * c});
        b.linear(p + "2.attention.attn.out_proj", c, c);
        b.linear(p + "2.kv_mapper.1", c, cond);
    }
    b.conv("down_downscalers.1.1.blocks.0", c, c, 1);
    // The first block of the upper level takes the skip from below.
    cascadeResBlock(b, "up_blocks.1.0.", c, c);
    b.conv("up_upscalers.0.1.blocks.1", c, c, 1);
    b.conv("clf.1", 16, c, 1);
    return layout;
}

// Unlike stage C, the widths grow from level to level, 320 then 640, and the effnet and pixels
// mappers are present; those are the marks that separate the two stages.
Layout stableCascadeB() {
    Layout layout;
    Builder b(layout);
    constexpr std::int64_t kCond = 1280, kClipSeq = 4;
    b.conv("effnet_mapper.0", 320 * 4, 16, 1);
    b.conv("effnet_mapper.2", 320, 320 * 4, 1);
    b.conv("pixels_mapper.0", 320 * 4, 3, 1);
    b.conv("pixels_mapper.2", 320, 320 * 4, 1);
    b.linear("clip_mapper", kCond * kClipSeq, 1280);
    b.conv("embedding.1", 320, 64, 1);
    cascadeResBlock(b, "down_blocks.0.0.", 320, 0);
    cascadeResBlock(b, "down_blocks.1.0.", 640, 0);
    b.conv("clf.1", 64, 320, 1);
    return layout;
}

}  // namespace fixture::layouts
