/*
 * Builds in-memory tensor layouts for the Wan, HunyuanVideo, LTX-Video, PixArt-Sigma and Mochi
 * transformers. Each layout function creates a local Layout, binds a Builder to it, records tensor
 * names and shapes through that builder, then returns the layout. A family's original and
 * diffusers functions describe the same model under two naming schemes, so a shape changed in one
 * usually has to change in its twin, allowing for projections that one scheme fuses and the other
 * splits. The functions share constants but no mutable state, so they can be called in any order.
 */
#include "layouts/video.h"

#include <vector>

#include "layout_builder.h"

namespace fixture::layouts {

namespace {

using Shape = std::vector<std::int64_t>;

// The files of these families are written in BF16.
struct Builder : LayoutBuilder {
    // Passing the dtype once here keeps it out of each layout function. The builder writes into
    // the caller's Layout, so that object has to be declared before the builder.
    explicit Builder(Layout& layout, std::string prefix = "")
        : LayoutBuilder(layout, std::move(prefix), "BF16") {}
};

// Makes the dotted index of a module list: at("blocks", 1) gives "blocks.1". Callers append the
// trailing dot themselves.
std::string at(const std::string& base, int index) { return base + "." + std::to_string(index); }

// Used for every block list, so HunyuanVideo gets indices 0 and 1 in its refiner, double and
// single lists alike. Code that counts blocks in these layouts sees 2, not the depth of the real
// model.
constexpr int kBlocks = 2;               // the stand-ins hold the blocks of two layers
constexpr std::int64_t kT5Width = 4096;  // umT5-XXL / T5-XXL features
constexpr std::int64_t kClipVision = 1280;

}  // namespace

// These initialisers are positional: dim, ffnDim, inDim, outDim, then the flags. Reordering the
// fields of WanConfig would silently swap widths here, since they share one type.
WanConfig wan21T2v1_3b() { return {1536, 8960, 16, 16}; }
WanConfig wan21T2v14b() { return {5120, 13824, 16, 16}; }
// The fifth value sets imageEmbedding; firstLastFrame and vace stay false, so a caller wanting
// those variants sets them on the returned copy.
WanConfig wan21I2v14b() { return {5120, 13824, 36, 16, true}; }
WanConfig wan22Ti2v5b() { return {3072, 14336, 48, 48}; }
// Same four widths as wan21I2v14b but without imageEmbedding. The two layouts therefore differ
// just by the image tensors: k_img, v_img, norm_k_img and img_emb in the original names.
WanConfig wan22I2vA14b() { return {5120, 13824, 36, 16}; }

Layout wanOriginal(const WanConfig& c, const std::string& prefix) {
    Layout layout;
    Builder b(layout, prefix);
    const std::int64_t d = c.dim;
    // The kernel covers one frame and 2x2 latent pixels, so a token spans four latent positions.
    // The factor 4 in head.head is the same patch size seen from the output side.
    b.patch("patch_embedding", d, c.inDim, {1, 2, 2});
    b.linear("text_embedding.0", d, kT5Width);
    b.linear("text_embedding.2", d, d);
    b.linear("time_embedding.0", d, 256);
    b.linear("time_embedding.2", d, d);
    // One projection yields six vectors of width d, matching the six rows of each block's
    // modulation table. For d = 1536 the output is 9216.
    b.linear("time_projection.1", 6 * d, d);
    for (int i = 0; i < kBlocks; ++i) {
        const std::string p = at("blocks", i) + ".";
        for (const std::string attn : {"self_attn", "cross_attn"}) {
            for (const char* m : {"q", "k", "v", "o"}) b.linear(p + attn + "." + m, d, d);
            // Wan normalises queries and keys over the full width d, before the split into heads;
            // HunyuanVideo and Mochi below use the width of a single head instead.
            b.norm(p + attn + ".norm_q", d, false);
            b.norm(p + attn + ".norm_k", d, false);
        }
        // Image tokens get their own keys and values in cross-attention but share the text path's
        // query, hence no q_img. Only the key has a norm, as in the text path.
        if (c.imageEmbedding) {
            b.linear(p + "cross_attn.k_img", d, d);
            b.linear(p + "cross_attn.v_img", d, d);
            b.norm(p + "cross_attn.norm_k_img", d, false);
        }
        b.norm(p + "norm3", d);
        b.linear(p + "ffn.0", c.ffnDim, d);
        b.linear(p + "ffn.2", d, c.ffnDim);
        b.add(p + "modulation", {1, 6, d});
    }
    // A token is unpacked into 1x2x2 latent positions: 16 * 4 = 64 outputs for the 16-channel
    // models, 48 * 4 = 192 for Wan 2.2 5B. The size follows outDim, not inDim, so a 36-channel
    // image-to-video input still ends in 64.
    b.linear("head.head", c.outDim * 4, d);
    b.add("head.modulation", {1, 2, d});
    if (c.imageEmbedding) {
        b.norm("img_emb.proj.0", kClipVision);
        b.linear("img_emb.proj.1", kClipVision, kClipVision);
        b.linear("img_emb.proj.3", d, kClipVision);
        b.norm("img_emb.proj.4", d);
        // Nested under imageEmbedding, so firstLastFrame alone adds nothing.
        if (c.firstLastFrame) b.add("img_emb.emb_pos", {1, 514, kClipVision});
    }
    if (c.vace) {
        b.patch("vace_patch_embedding", d, 96, {1, 2, 2});
        b.linear("vace_blocks.0.before_proj", d, d);
        b.linear("vace_blocks.0.after_proj", d, d);
    }
    return layout;
}

// Mirrors wanOriginal with the same shapes and renamed modules; nothing is fused or split between
// the two. The text, time and image embedders move under condition_embedder.
Layout wanDiffusers(const WanConfig& c) {
    Layout layout;
    Builder b(layout);
    const std::int64_t d = c.dim;
    b.patch("patch_embedding", d, c.inDim, {1, 2, 2});
    b.linear("condition_embedder.time_embedder.linear_1", d, 256);
    b.linear("condition_embedder.time_embedder.linear_2", d, d);
    b.linear("condition_embedder.time_proj", 6 * d, d);
    b.linear("condition_embedder.text_embedder.linear_1", d, kT5Width);
    b.linear("condition_embedder.text_embedder.linear_2", d, d);
    if (c.imageEmbedding) {
        b.norm("condition_embedder.image_embedder.norm1", kClipVision);
        b.linear("condition_embedder.image_embedder.ff.net.0.proj", kClipVision, kClipVision);
        b.linear("condition_embedder.image_embedder.ff.net.2", d, kClipVision);
        b.norm("condition_embedder.image_embedder.norm2", d);
        if (c.firstLastFrame) {
            b.add("condition_embedder.image_embedder.pos_embed", {1, 514, kClipVision});
        }
    }
    for (int i = 0; i < kBlocks; ++i) {
        const std::string p = at("blocks", i) + ".";
        for (const std::string attn : {"attn1", "attn2"}) {
            for (const char* m : {"to_q", "to_k", "to_v", "to_out.0"}) {
                b.linear(p + attn + "." + m, d, d);
            }
            b.norm(p + attn + ".norm_q", d, false);
            b.norm(p + attn + ".norm_k", d, false);
        }
        if (c.imageEmbedding) {
            // The counterparts of k_img, v_img and norm_k_img in the original naming.
            b.linear(p + "attn2.add_k_proj", d, d);
            b.linear(p + "attn2.add_v_proj", d, d);
            b.norm(p + "attn2.norm_added_k", d, false);
        }
        // Holds the tensors that the original naming calls norm3; the numbers differ although the
        // layer is the same.
        b.norm(p + "norm2", d);
        b.linear(p + "ffn.net.0.proj", c.ffnDim, d);
        b.linear(p + "ffn.net.2", d, c.ffnDim);
        b.add(p + "scale_shift_table", {1, 6, d});
    }
    b.linear("proj_out", c.outDim * 4, d);
    // Rank 3 with a leading 1, while LTX-Video and PixArt store a table of the same name as {2,
    // d}. The name alone does not tell the families apart.
    b.add("scale_shift_table", {1, 2, d});
    return layout;
}

namespace {
constexpr std::int64_t kHunyuanHidden = 3072;
constexpr std::int64_t kHunyuanMlp = 4 * kHunyuanHidden;
// 3072 / 128 gives 24 heads. Query and key norms act on one head at a time, so their width is this
// and not the hidden size.
constexpr std::int64_t kHunyuanHeadDim = 128;
}  // namespace

Layout hunyuanVideoOriginal(std::int64_t inChannels, const std::string& prefix) {
    Layout layout;
    Builder b(layout, prefix);
    const std::int64_t h = kHunyuanHidden;
    b.patch("img_in.proj", h, inChannels, {1, 2, 2});
    // The token refiner reads text features of width 4096, whereas vector_in below takes a pooled
    // vector of width 768.
    b.linear("txt_in.input_embedder", h, kT5Width);
    b.linear("txt_in.t_embedder.mlp.0", h, 256);
    b.linear("txt_in.t_embedder.mlp.2", h, h);
    b.linear("txt_in.c_embedder.linear_1", h, kT5Width);
    b.linear("txt_in.c_embedder.linear_2", h, h);
    for (int i = 0; i < kBlocks; ++i) {
        const std::string p = at("txt_in.individual_token_refiner.blocks", i) + ".";
        b.norm(p + "norm1", h);
        // Query, key and value are fused in one matrix with 3 * 3072 = 9216 outputs; the diffusers
        // layout stores three matrices of 3072.
        b.linear(p + "self_attn_qkv", 3 * h, h);
        b.linear(p + "self_attn_proj", h, h);
        b.norm(p + "norm2", h);
        b.linear(p + "mlp.fc1", kHunyuanMlp, h);
        b.linear(p + "mlp.fc2", h, kHunyuanMlp);
        b.linear(p + "adaLN_modulation.1", 2 * h, h);
    }
    b.linear("time_in.mlp.0", h, 256);
    b.linear("time_in.mlp.2", h, h);
    b.linear("vector_in.in_layer", h, 768);
    b.linear("vector_in.out_layer", h, h);
    b.linear("guidance_in.mlp.0", h, 256);
    b.linear("guidance_in.mlp.2", h, h);
    for (int i = 0; i < kBlocks; ++i) {
        const std::string p = at("double_blocks", i) + ".";
        for (const std::string s : {"img", "txt"}) {
            // Six vectors per stream: shift, scale and gate for the attention and again for the
            // MLP. Image and text each have their own set.
            b.linear(p + s + "_mod.linear", 6 * h, h);
            b.linear(p + s + "_attn_qkv", 3 * h, h);
            b.norm(p + s + "_attn_q_norm", kHunyuanHeadDim, false);
            b.norm(p + s + "_attn_k_norm", kHunyuanHeadDim, false);
            b.linear(p + s + "_attn_proj", h, h);
            b.linear(p + s + "_mlp.fc1", kHunyuanMlp, h);
            b.linear(p + s + "_mlp.fc2", h, kHunyuanMlp);
        }
    }
    for (int i = 0; i < kBlocks; ++i) {
        const std::string p = at("single_blocks", i) + ".";
        // A single block runs attention and MLP in parallel from one matrix: 3 * 3072 + 12288 =
        // 21504 outputs. linear2 then takes the attention result joined to the MLP's, 3072 + 12288
        // = 15360 inputs.
        b.linear(p + "linear1", 3 * h + kHunyuanMlp, h);
        b.linear(p + "linear2", h, h + kHunyuanMlp);
        b.norm(p + "q_norm", kHunyuanHeadDim, false);
        b.norm(p + "k_norm", kHunyuanHeadDim, false);
        b.linear(p + "modulation.linear", 3 * h, h);
    }
    // Fixed at 16 latent channels times the 2x2 patch, 64, whatever inChannels is: the extra input
    // channels of image-to-video models are conditioning and are not predicted.
    b.linear("final_layer.linear", 16 * 4, h);
    b.linear("final_layer.adaLN_modulation.1", 2 * h, h);
    return layout;
}

Layout hunyuanVideoDiffusers(std::int64_t inChannels) {
    Layout layout;
    Builder b(layout);
    const std::int64_t h = kHunyuanHidden;
    b.patch("x_embedder.proj", h, inChannels, {1, 2, 2});
    // This time_text_embed belongs to the refiner and is separate from the top-level one below.
    // Their text_embedder inputs differ, 4096 here against 768 there, so matching on a name suffix
    // would confuse them.
    b.linear("context_embedder.time_text_embed.timestep_embedder.linear_1", h, 256);
    b.linear("context_embedder.time_text_embed.timestep_embedder.linear_2", h, h);
    b.linear("context_embedder.time_text_embed.text_embedder.linear_1", h, kT5Width);
    b.linear("context_embedder.time_text_embed.text_embedder.linear_2", h, h);
    b.linear("context_embedder.proj_in", h, kT5Width);
    for (int i = 0; i < kBlocks; ++i) {
        const std::string p = at("context_embedder.token_refiner.refiner_blocks", i) + ".";
        b.norm(p + "norm1", h);
        for (const char* m : {"to_q", "to_k", "to_v", "to_out.0"}) b.linear(p + "attn." + m, h, h);
        b.norm(p + "norm2", h);
        b.linear(p + "ff.net.0.proj", kHunyuanMlp, h);
        b.linear(p + "ff.net.2", h, kHunyuanMlp);
        b.linear(p + "norm_out.linear", 2 * h, h);
    }
    b.linear("time_text_embed.timestep_embedder.linear_1", h, 256);
    b.linear("time_text_embed.timestep_embedder.linear_2", h, h);
    b.linear("time_text_embed.guidance_embedder.linear_1", h, 256);
    b.linear("time_text_embed.guidance_embedder.linear_2", h, h);
    b.linear("time_text_embed.text_embedder.linear_1", h, 768);
    b.linear("time_text_embed.text_embedder.linear_2", h, h);
    for (int i = 0; i < kBlocks; ++i) {
        const std::string p = at("transformer_blocks", i) + ".";
        b.linear(p + "norm1.linear", 6 * h, h);
        b.linear(p + "norm1_context.linear", 6 * h, h);
        // The to_* projections serve the image stream and the add_* ones the text stream;
        // to_add_out is the text stream's output. Together they replace the fused img_attn_qkv and
        // txt_attn_qkv and their two proj layers.
        for (const char* m : {"to_q", "to_k", "to_v", "add_q_proj", "add_k_proj", "add_v_proj",
                              "to_out.0", "to_add_out"}) {
            b.linear(p + "attn." + m, h, h);
        }
        for (const char* n : {"norm_q", "norm_k", "norm_added_q", "norm_added_k"}) {
            b.norm(p + "attn." + n, kHunyuanHeadDim, false);
        }
        for (const std::string ff : {"ff", "ff_context"}) {
            b.linear(p + ff + ".net.0.proj", kHunyuanMlp, h);
            b.linear(p + ff + ".net.2", h, kHunyuanMlp);
        }
    }
    for (int i = 0; i < kBlocks; ++i) {
        const std::string p = at("single_transformer_blocks", i) + ".";
        // The original linear1 is split in four here: three projections of 3072 plus proj_mlp's
        // 12288 add up to its 21504 rows. proj_out stays whole and matches linear2.
        for (const char* m : {"to_q", "to_k", "to_v"}) b.linear(p + "attn." + m, h, h);
        b.norm(p + "attn.norm_q", kHunyuanHeadDim, false);
        b.norm(p + "attn.norm_k", kHunyuanHeadDim, false);
        b.linear(p + "proj_mlp", kHunyuanMlp, h);
        b.linear(p + "proj_out", h, h + kHunyuanMlp);
        b.linear(p + "norm.linear", 3 * h, h);
    }
    b.linear("norm_out.linear", 2 * h, h);
    b.linear("proj_out", 16 * 4, h);
    return layout;
}

namespace {
constexpr std::int64_t kLtxLatent = 128;

// The blocks LTX-Video and PixArt share, with LTX's query/key norm spelled as given.
void ltxBlocks(Builder& b, std::int64_t d, const char* qNorm, const char* kNorm) {
    // Blocks carry no modulation projection of their own, just a {6, d} table; the 6 * d
    // projection is stored once at the top level by the callers.
    for (int i = 0; i < kBlocks; ++i) {
        const std::string p = at("transformer_blocks", i) + ".";
        for (const std::string attn : {"attn1", "attn2"}) {
            for (const char* m : {"to_q", "to_k", "to_v", "to_out.0"}) {
                b.linear(p + attn + "." + m, d, d);
            }
            // Only qNorm is tested. Pass both names or neither, because a null kNorm beside a
            // valid qNorm would be appended to a string, which is undefined behaviour.
            if (qNorm) {
                b.norm(p + attn + "." + qNorm, d, false);
                b.norm(p + attn + "." + kNorm, d, false);
            }
        }
        b.linear(p + "ff.net.0.proj", 4 * d, d);
        b.linear(p + "ff.net.2", d, 4 * d);
        b.add(p + "scale_shift_table", {6, d});
    }
}
}  // namespace

Layout ltxVideoOriginal(std::int64_t d, const std::string& prefix) {
    Layout layout;
    Builder b(layout, prefix);
    // A plain linear layer, not a convolution: the 128 latent channels of one position already
    // form a token, so proj_out returns to 128 with no patch factor.
    b.linear("patchify_proj", d, kLtxLatent);
    b.linear("adaln_single.emb.timestep_embedder.linear_1", d, 256);
    b.linear("adaln_single.emb.timestep_embedder.linear_2", d, d);
    b.linear("adaln_single.linear", 6 * d, d);
    b.linear("caption_projection.linear_1", d, kT5Width);
    b.linear("caption_projection.linear_2", d, d);
    ltxBlocks(b, d, "q_norm", "k_norm");
    b.add("scale_shift_table", {2, d});
    b.linear("proj_out", kLtxLatent, d);
    return layout;
}

// Beyond the prefix, three things differ from ltxVideoOriginal: patchify_proj becomes proj_in,
// adaln_single becomes time_embed, and the query and key norms swap their word order. The
// remaining names are identical, so only those can identify the naming.
Layout ltxVideoDiffusers(std::int64_t d) {
    Layout layout;
    Builder b(layout);
    b.linear("proj_in", d, kLtxLatent);
    b.linear("time_embed.emb.timestep_embedder.linear_1", d, 256);
    b.linear("time_embed.emb.timestep_embedder.linear_2", d, d);
    b.linear("time_embed.linear", 6 * d, d);
    b.linear("caption_projection.linear_1", d, kT5Width);
    b.linear("caption_projection.linear_2", d, d);
    ltxBlocks(b, d, "norm_q", "norm_k");
    b.add("scale_shift_table", {2, d});
    b.linear("proj_out", kLtxLatent, d);
    return layout;
}

Layout pixArtSigmaDiffusers() {
    Layout layout;
    Builder b(layout);
    constexpr std::int64_t d = 1152;
    // Shares adaln_single, caption_projection, the block names and scale_shift_table with the
    // original LTX-Video naming. This convolutional patch embedding and the absent query and key
    // norms set it apart.
    b.patch("pos_embed.proj", d, 4, {2, 2});
    b.linear("adaln_single.emb.timestep_embedder.linear_1", d, 256);
    b.linear("adaln_single.emb.timestep_embedder.linear_2", d, d);
    b.linear("adaln_single.linear", 6 * d, d);
    b.linear("caption_projection.linear_1", d, kT5Width);
    b.linear("caption_projection.linear_2", d, d);
    ltxBlocks(b, d, nullptr, nullptr);
    b.add("scale_shift_table", {2, d});
    // 2x2 patch times 8 channels gives 32 outputs; the 8 is twice the 4 input channels because the
    // model predicts a variance beside the noise.
    b.linear("proj_out", 2 * 2 * 8, d);
    return layout;
}

namespace {
constexpr std::int64_t kMochiX = 3072;
constexpr std::int64_t kMochiY = 1536;
constexpr std::int64_t kMochiLatent = 12;
// 4 * 3072 = 12288, two thirds of which is 8192, already a multiple of 256. The text width gives
// 6144 and then 4096 the same way.
constexpr std::int64_t kMochiMlpX = 8192;  // SwiGLU: 2/3 of 4x, to a multiple of 256
constexpr std::int64_t kMochiMlpY = 4096;
}  // namespace

Layout mochiOriginal(const std::string& prefix) {
    Layout layout;
    Builder b(layout, prefix);
    b.patch("x_embedder.proj", kMochiX, kMochiLatent, {2, 2});
    b.linear("t_embedder.mlp.0", kMochiX, 256);
    b.linear("t_embedder.mlp.2", kMochiX, kMochiX);
    b.linear("t5_y_embedder.to_kv", 2 * kMochiX, kT5Width);
    b.linear("t5_y_embedder.to_q", kMochiX, kT5Width);
    b.linear("t5_y_embedder.to_out", kMochiX, kMochiX);
    b.linear("t5_yproj", kMochiY, kT5Width);
    b.add("pos_frequencies", {3, 24, 64});
    for (int i = 0; i < kBlocks; ++i) {
        const std::string p = at("blocks", i) + ".";
        b.linear(p + "mod_x", 4 * kMochiX, kMochiX);
        // The input is kMochiX even for the text stream, since both streams are modulated by the
        // one conditioning vector of that width; only the output follows the text width, 4 * 1536
        // = 6144.
        b.linear(p + "mod_y", 4 * kMochiY, kMochiX);
        b.linear(p + "attn.qkv_x", 3 * kMochiX, kMochiX, false);
        // Text tokens of width 1536 are lifted to 3 * 3072 so that they can attend jointly with
        // the video tokens. proj_y brings them back to 1536, and this is also why the text norms
        // have the same width as the video ones.
        b.linear(p + "attn.qkv_y", 3 * kMochiX, kMochiY, false);
        for (const char* n : {"q_norm_x", "k_norm_x", "q_norm_y", "k_norm_y"}) {
            b.norm(p + "attn." + n, 128, false);
        }
        b.linear(p + "attn.proj_x", kMochiX, kMochiX);
        b.linear(p + "attn.proj_y", kMochiY, kMochiX);
        // SwiGLU needs a gate and a value, so w1 puts out twice the hidden width, 16384, and w2
        // takes the 8192 left after the two halves are multiplied.
        b.linear(p + "mlp_x.w1", 2 * kMochiMlpX, kMochiX, false);
        b.linear(p + "mlp_x.w2", kMochiX, kMochiMlpX, false);
        b.linear(p + "mlp_y.w1", 2 * kMochiMlpY, kMochiY, false);
        b.linear(p + "mlp_y.w2", kMochiY, kMochiMlpY, false);
    }
    b.linear("final_layer.mod", 2 * kMochiX, kMochiX);
    b.linear("final_layer.linear", 2 * 2 * kMochiLatent, kMochiX);
    return layout;
}

Layout mochiDiffusers() {
    Layout layout;
    Builder b(layout);
    b.patch("patch_embed.proj", kMochiX, kMochiLatent, {2, 2});
    b.linear("time_embed.timestep_embedder.linear_1", kMochiX, 256);
    b.linear("time_embed.timestep_embedder.linear_2", kMochiX, kMochiX);
    b.linear("time_embed.pooler.to_kv", 2 * kMochiX, kT5Width);
    b.linear("time_embed.pooler.to_q", kMochiX, kT5Width);
    b.linear("time_embed.pooler.to_out", kMochiX, kMochiX);
    b.linear("time_embed.caption_proj", kMochiY, kT5Width);
    b.add("pos_frequencies", {3, 24, 64});
    for (int i = 0; i < kBlocks; ++i) {
        const std::string p = at("transformer_blocks", i) + ".";
        b.linear(p + "norm1.linear", 4 * kMochiX, kMochiX);
        b.linear(p + "norm1_context.linear", 4 * kMochiY, kMochiX);
        for (const char* m : {"to_q", "to_k", "to_v"})
            b.linear(p + "attn1." + m, kMochiX, kMochiX, false);
        // The text stream's part of the split qkv_y: each matrix goes from 1536 to 3072, so the
        // three stacked give its 9216 rows.
        for (const char* m : {"add_q_proj", "add_k_proj", "add_v_proj"}) {
            b.linear(p + "attn1." + m, kMochiX, kMochiY, false);
        }
        for (const char* n : {"norm_q", "norm_k", "norm_added_q", "norm_added_k"}) {
            b.norm(p + "attn1." + n, 128, false);
        }
        b.linear(p + "attn1.to_out.0", kMochiX, kMochiX);
        b.linear(p + "attn1.to_add_out", kMochiY, kMochiX);
        // Same shapes as mlp_x.w1 and w2: the doubled output is the gated pair, so this is not a
        // plain feed-forward of width 16384.
        b.linear(p + "ff.net.0.proj", 2 * kMochiMlpX, kMochiX, false);
        b.linear(p + "ff.net.2", kMochiX, kMochiMlpX, false);
        b.linear(p + "ff_context.net.0.proj", 2 * kMochiMlpY, kMochiY, false);
        b.linear(p + "ff_context.net.2", kMochiY, kMochiMlpY, false);
    }
    b.linear("norm_out.linear", 2 * kMochiX, kMochiX);
    // 2x2 patch times 12 latent channels gives 48 outputs, as in final_layer.linear.
    b.linear("proj_out", 2 * 2 * kMochiLatent, kMochiX);
    return layout;
}

}  // namespace fixture::layouts
