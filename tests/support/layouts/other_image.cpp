/*
 * These functions list the tensors, by name and shape, that model files of several image families
 * hold, so a test can have a file's layout without its weights. Each public function makes an
 * empty Layout, wraps it in a Builder that holds a reference to it, adds the tensors in order and
 * returns the Layout. Repeated blocks are written for indices 0 and 1 whatever the real depth, so
 * block counts cannot be read from these layouts. Where a model has two naming schemes, both
 * functions must agree on the widths; Lumina 2 and Z-Image share one config for that.
 */
#include "layouts/other_image.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "layout_builder.h"

namespace fixture::layouts {

namespace {

using Shape = std::vector<std::int64_t>;

// The files of these families are written in BF16.
struct Builder : LayoutBuilder {
    // Fixes the dtype in one place, so the functions below pass names and shapes alone. The
    // builder works on the caller's layout, which must outlive it.
    explicit Builder(Layout& layout, std::string prefix = "")
        : LayoutBuilder(layout, std::move(prefix), "BF16") {}
};

// The result ends in a dot, so a tensor name can be appended directly: at("layers", 1) +
// "attention.qkv" gives "layers.1.attention.qkv".
std::string at(const std::string& base, int index) {
    return base + "." + std::to_string(index) + ".";
}

// --- HiDream-I1: 16 double-stream and 32 single-stream blocks, 2560 wide (20 heads of 128),
// mixture-of-experts feed-forward (4 routed experts and a shared one, 6912 hidden).
constexpr std::int64_t kHiDreamDim = 2560, kHiDreamFfn = 6912;

// Double-stream blocks hold a second set of projections and norms for the text tokens, told apart
// by the "_t" suffix alone; single-stream blocks run both kinds of token through one set. The flag
// must therefore match the block list the prefix p belongs to.
void hidreamAttention(Builder& b, const std::string& p, bool textStream) {
    // Both arms build a vector of the same type, so the loop owns one temporary that lives until
    // it ends. Bare brace lists could not be used in a conditional expression.
    for (const std::string& suffix :
         textStream ? std::vector<std::string>{"", "_t"} : std::vector<std::string>{""}) {
        for (const char* proj : {"to_q", "to_k", "to_v", "to_out"}) {
            b.linear(p + "attn1." + proj + suffix, kHiDreamDim, kHiDreamDim);
        }
        // The norms span the full 2560 width, not one head's 128 as in the NextDiT blocks below.
        b.norm(p + "attn1.q_rms_norm" + suffix, kHiDreamDim, false);
        b.norm(p + "attn1.k_rms_norm" + suffix, kHiDreamDim, false);
    }
}

// Each expert is a gated feed-forward: w1 and w3 both widen 2560 to 6912, and w2 brings their
// product back to 2560. The prefix p must already end in a dot.
void hidreamMoe(Builder& b, const std::string& p) {
    for (const char* w : {"w1", "w3"}) {
        b.linear(p + "shared_experts." + w, kHiDreamFfn, kHiDreamDim, false);
    }
    b.linear(p + "shared_experts.w2", kHiDreamDim, kHiDreamFfn, false);
    for (int e = 0; e < 4; ++e) {
        const std::string x = at(p + "experts", e);
        b.linear(x + "w1", kHiDreamFfn, kHiDreamDim, false);
        b.linear(x + "w2", kHiDreamDim, kHiDreamFfn, false);
        b.linear(x + "w3", kHiDreamFfn, kHiDreamDim, false);
    }
    // The gate scores a token against the routed experts, one row each, so its 4 must stay equal
    // to the bound of the loop above. The shared expert has no row because it is not routed.
    b.add(p + "gate.weight", {4, kHiDreamDim});
}

// --- NextDiT (Lumina Image 2.0 and Z-Image), Lumina-style names.
struct NextDitConfig {
    // The configs below are initialised by position, so reordering these fields would silently
    // swap widths of the same type.
    std::int64_t dim;
    std::int64_t capFeatures;
    // Lumina 2 gives (24 + 2 * 8) * 96 = 3840, and Z-Image, where each head has its own key and
    // value, gives (30 + 2 * 30) * 128 = 11520.
    std::int64_t qkv;  // (heads + 2 * kv heads) * head dim
    // Width of the query and key norms, which act on each head separately.
    std::int64_t headDim;
    std::int64_t ffn;
    std::int64_t adaLnIn;    // width of the timestep embedding the modulations read
    std::string modulation;  // "adaLN_modulation.1" (Lumina 2) or "adaLN_modulation.0" (Z-Image)
    // Hidden width of the timestep MLP, between its 256 sinusoidal inputs and adaLnIn.
    std::int64_t timeMid;
};

// Writes one block with query, key and value fused in a single matrix. Refiners and main layers
// share this shape and differ in whether they read the timestep.
void nextDitBlock(Builder& b, const std::string& p, const NextDitConfig& c, bool modulated) {
    b.linear(p + "attention.qkv", c.qkv, c.dim, false);
    b.linear(p + "attention.out", c.dim, c.dim, false);
    b.norm(p + "attention.q_norm", c.headDim, false);
    b.norm(p + "attention.k_norm", c.headDim, false);
    b.linear(p + "feed_forward.w1", c.ffn, c.dim, false);
    b.linear(p + "feed_forward.w2", c.dim, c.ffn, false);
    b.linear(p + "feed_forward.w3", c.ffn, c.dim, false);
    // Norms sit both before and after attention and feed-forward, hence four per block.
    for (const char* n : {"attention_norm1", "ffn_norm1", "attention_norm2", "ffn_norm2"}) {
        b.norm(p + n, c.dim, false);
    }
    // Four vectors of the model width: a scale and a gate for attention and the same for the
    // feed-forward. For Z-Image that is 15360 outputs from 256 inputs, for Lumina 2 9216 from
    // 1024.
    if (modulated) b.linear(p + c.modulation, 4 * c.dim, c.adaLnIn);
}

// Appends to the caller's layout instead of returning a new one, so a caller can add tensors of
// its own afterwards.
void nextDit(Layout& layout, const NextDitConfig& c, const std::string& prefix) {
    Builder b(layout, prefix);
    // 64 is a 2x2 patch of a 16-channel latent, 2 * 2 * 16; the final layer maps back to the same
    // 64.
    b.linear("x_embedder", c.dim, 64);
    b.linear("t_embedder.mlp.0", c.timeMid, 256);
    // The output width must be adaLnIn, since the block modulations and the final layer's
    // modulation take this embedding as input.
    b.linear("t_embedder.mlp.2", c.adaLnIn, c.timeMid);
    b.norm("cap_embedder.0", c.capFeatures, false);
    b.linear("cap_embedder.1", c.dim, c.capFeatures);
    b.add("x_pad_token", {1, c.dim});
    b.add("cap_pad_token", {1, c.dim});
    for (int i = 0; i < 2; ++i) nextDitBlock(b, at("noise_refiner", i), c, true);
    // The context refiner sees captions alone and is not conditioned on the timestep, so its
    // blocks carry no modulation tensor.
    for (int i = 0; i < 2; ++i) nextDitBlock(b, at("context_refiner", i), c, false);
    for (int i = 0; i < 2; ++i) nextDitBlock(b, at("layers", i), c, true);
    b.linear("final_layer.linear", 64, c.dim);
    // One model width rather than two: the final layer is scaled but not shifted.
    b.linear("final_layer.adaLN_modulation.1", c.dim, c.adaLnIn);
}

// Lumina 2: 24 heads and 8 kv heads of 96, timestep width min(dim, 1024).
const NextDitConfig kLumina2{2304, 2304, 3840, 96, 6144, 1024, "adaLN_modulation.1", 1024};
// Z-Image: 30 heads of 128, feed-forward dim * 8 / 3, modulations read a 256-wide embedding.
const NextDitConfig kZImage{3840, 2560, 11520, 128, 10240, 256, "adaLN_modulation.0", 1024};

// --- AuraFlow: 3072 wide, 4 MMDiT and 32 single layers, 8192 hidden, 2x2 patches of the
// 4-channel SDXL latent.
constexpr std::int64_t kAuraDim = 3072, kAuraMlp = 8192;

// --- PixArt: DiT-XL/2, 1152 wide, 28 blocks, T5-XXL captions projected to the width.
constexpr std::int64_t kPixArtDim = 1152;

// Writes the original naming for both Alpha and Sigma. They differ here in the caption length and
// in whether the size embedders are present.
void pixartOriginal(Layout& layout, std::int64_t captionTokens, bool microConditions,
                    const std::string& prefix) {
    Builder b(layout, prefix);
    b.add("x_embedder.proj.weight", {kPixArtDim, 4, 2, 2});
    b.add("x_embedder.proj.bias", {kPixArtDim});
    b.linear("t_embedder.mlp.0", kPixArtDim, 256);
    b.linear("t_embedder.mlp.2", kPixArtDim, kPixArtDim);
    // One shared layer yields the six modulation vectors for the whole network, 6 * 1152 = 6912;
    // each block then adds only its own small {6, 1152} table.
    b.linear("t_block.1", 6 * kPixArtDim, kPixArtDim);
    // The learned embedding for an absent caption, one 4096-wide row per token. Its first
    // dimension is what separates Sigma (300) from Alpha (120) in this naming.
    b.add("y_embedder.y_embedding", {captionTokens, 4096});
    b.linear("y_embedder.y_proj.fc1", kPixArtDim, 4096);
    b.linear("y_embedder.y_proj.fc2", kPixArtDim, kPixArtDim);
    if (microConditions) {
        // 384 is a third of 1152: height, width and aspect ratio each get one such embedding, and
        // joined they match the timestep embedding they are added to.
        b.linear("csize_embedder.mlp.0", 384, 256);
        b.linear("csize_embedder.mlp.2", 384, 384);
        b.linear("ar_embedder.mlp.0", 384, 256);
        b.linear("ar_embedder.mlp.2", 384, 384);
    }
    for (int i = 0; i < 2; ++i) {
        const std::string p = at("blocks", i);
        b.add(p + "scale_shift_table", {6, kPixArtDim});
        b.linear(p + "attn.qkv", 3 * kPixArtDim, kPixArtDim);
        b.linear(p + "attn.proj", kPixArtDim, kPixArtDim);
        b.linear(p + "cross_attn.q_linear", kPixArtDim, kPixArtDim);
        // Keys and values are fused here, hence the factor 2, while queries have their own matrix
        // because they come from the image tokens.
        b.linear(p + "cross_attn.kv_linear", 2 * kPixArtDim, kPixArtDim);
        b.linear(p + "cross_attn.proj", kPixArtDim, kPixArtDim);
        b.linear(p + "mlp.fc1", 4 * kPixArtDim, kPixArtDim);
        b.linear(p + "mlp.fc2", kPixArtDim, 4 * kPixArtDim);
    }
    b.add("final_layer.scale_shift_table", {2, kPixArtDim});
    b.linear("final_layer.linear", 32, kPixArtDim);  // 2x2 patches, 4 channels, learned sigma
}

}  // namespace

// The caption projections are written in full, unlike the blocks, so their count stays readable
// from the names.
Layout hidreamI1(const std::string& prefix) {
    Layout layout;
    Builder b(layout, prefix);
    b.linear("x_embedder.proj", kHiDreamDim, 64);
    b.linear("t_embedder.timestep_embedder.linear_1", kHiDreamDim, 256);
    b.linear("t_embedder.timestep_embedder.linear_2", kHiDreamDim, kHiDreamDim);
    b.linear("p_embedder.pooled_embedder.linear_1", kHiDreamDim, 2048);  // CLIP-L + CLIP-G
    b.linear("p_embedder.pooled_embedder.linear_2", kHiDreamDim, kHiDreamDim);
    // One projection per Llama layer the blocks read (48), then T5-XXL's.
    for (int i = 0; i < 49; ++i) {
        b.linear(at("caption_projection", i) + "linear", kHiDreamDim, 4096, false);
    }
    for (int i = 0; i < 2; ++i) {
        const std::string p = at("double_stream_blocks", i) + "block.";
        // Twelve vectors, six for the image stream and six for the text stream; the single-stream
        // blocks need just the six.
        b.linear(p + "adaLN_modulation.1", 12 * kHiDreamDim, kHiDreamDim);
        hidreamAttention(b, p, true);
        // Only the image stream uses the mixture of experts. The text stream's ff_t is one plain
        // gated feed-forward with no gate tensor.
        hidreamMoe(b, p + "ff_i.");
        b.linear(p + "ff_t.w1", kHiDreamFfn, kHiDreamDim, false);
        b.linear(p + "ff_t.w2", kHiDreamDim, kHiDreamFfn, false);
        b.linear(p + "ff_t.w3", kHiDreamFfn, kHiDreamDim, false);
    }
    for (int i = 0; i < 2; ++i) {
        const std::string p = at("single_stream_blocks", i) + "block.";
        b.linear(p + "adaLN_modulation.1", 6 * kHiDreamDim, kHiDreamDim);
        hidreamAttention(b, p, false);
        hidreamMoe(b, p + "ff_i.");
    }
    b.linear("final_layer.linear", 64, kHiDreamDim);
    b.linear("final_layer.adaLN_modulation.1", 2 * kHiDreamDim, kHiDreamDim);
    return layout;
}

Layout lumina2(const std::string& prefix) {
    Layout layout;
    // nextDit's own builder is gone once it returns, so the extra norm goes through a second
    // builder on the same layout. It needs the same prefix, or that name would fall outside the
    // model.
    nextDit(layout, kLumina2, prefix);
    // The released file keeps the final norm the model never uses.
    Builder(layout, prefix).norm("norm_final", kLumina2.dim, false);
    return layout;
}

// Diffusers splits the fused matrix: queries take 2304 outputs and keys and values 8 * 96 = 768
// each, which add up to the 3840 of the original qkv.
Layout lumina2Diffusers() {
    Layout layout;
    Builder b(layout);
    const NextDitConfig& c = kLumina2;
    b.linear("x_embedder", c.dim, 64);
    b.linear("time_caption_embed.timestep_embedder.linear_1", 1024, 256);
    b.linear("time_caption_embed.timestep_embedder.linear_2", 1024, 1024);
    b.norm("time_caption_embed.caption_embedder.0", c.capFeatures, false);
    b.linear("time_caption_embed.caption_embedder.1", c.dim, c.capFeatures);
    auto block = [&](const std::string& p, bool modulated) {
        b.linear(p + "attn.to_q", c.dim, c.dim, false);
        b.linear(p + "attn.to_k", 768, c.dim, false);
        b.linear(p + "attn.to_v", 768, c.dim, false);
        b.linear(p + "attn.to_out.0", c.dim, c.dim, false);
        b.norm(p + "attn.norm_q", c.headDim, false);
        b.norm(p + "attn.norm_k", c.headDim, false);
        b.linear(p + "feed_forward.linear_1", c.ffn, c.dim, false);
        b.linear(p + "feed_forward.linear_2", c.dim, c.ffn, false);
        b.linear(p + "feed_forward.linear_3", c.ffn, c.dim, false);
        // A modulated block nests its first norm beside the modulation layer, as norm1.norm and
        // norm1.linear; a plain block stores the norm directly as norm1. The name alone therefore
        // tells the two kinds apart.
        if (modulated) {
            b.norm(p + "norm1.norm", c.dim, false);
            b.linear(p + "norm1.linear", 4 * c.dim, 1024);
        } else {
            b.norm(p + "norm1", c.dim, false);
        }
        b.norm(p + "norm2", c.dim, false);
        b.norm(p + "ffn_norm1", c.dim, false);
        b.norm(p + "ffn_norm2", c.dim, false);
    };
    for (int i = 0; i < 2; ++i) block(at("noise_refiner", i), true);
    for (int i = 0; i < 2; ++i) block(at("context_refiner", i), false);
    for (int i = 0; i < 2; ++i) block(at("layers", i), true);
    b.linear("norm_out.linear_1", c.dim, 1024);
    b.linear("norm_out.linear_2", 64, c.dim);
    return layout;
}

Layout zImage(const std::string& prefix) {
    Layout layout;
    nextDit(layout, kZImage, prefix);
    return layout;
}

// Mostly the names of the original layout. What changes is the split attention, the norm_q and
// norm_k names, and the embedder and final layer, which are keyed by patch size ("2-1": 2 in
// space, 1 in time).
Layout zImageDiffusers() {
    Layout layout;
    Builder b(layout);
    const NextDitConfig& c = kZImage;
    b.linear("all_x_embedder.2-1", c.dim, 64);
    b.linear("t_embedder.mlp.0", c.timeMid, 256);
    b.linear("t_embedder.mlp.2", c.adaLnIn, c.timeMid);
    b.norm("cap_embedder.0", c.capFeatures, false);
    b.linear("cap_embedder.1", c.dim, c.capFeatures);
    b.add("x_pad_token", {1, c.dim});
    b.add("cap_pad_token", {1, c.dim});
    auto block = [&](const std::string& p, bool modulated) {
        // Every projection is square because key and value heads are not shared, so three of them
        // equal the fused 3 * 3840 = 11520.
        for (const char* proj : {"to_q", "to_k", "to_v", "to_out.0"}) {
            b.linear(p + "attention." + proj, c.dim, c.dim, false);
        }
        b.norm(p + "attention.norm_q", c.headDim, false);
        b.norm(p + "attention.norm_k", c.headDim, false);
        b.linear(p + "feed_forward.w1", c.ffn, c.dim, false);
        b.linear(p + "feed_forward.w2", c.dim, c.ffn, false);
        b.linear(p + "feed_forward.w3", c.ffn, c.dim, false);
        for (const char* n : {"attention_norm1", "ffn_norm1", "attention_norm2", "ffn_norm2"}) {
            b.norm(p + n, c.dim, false);
        }
        if (modulated) b.linear(p + "adaLN_modulation.0", 4 * c.dim, c.adaLnIn);
    };
    for (int i = 0; i < 2; ++i) block(at("noise_refiner", i), true);
    for (int i = 0; i < 2; ++i) block(at("context_refiner", i), false);
    for (int i = 0; i < 2; ++i) block(at("layers", i), true);
    b.linear("all_final_layer.2-1.linear", 64, c.dim);
    b.linear("all_final_layer.2-1.adaLN_modulation.1", c.dim, c.adaLnIn);
    return layout;
}

Layout auraFlow(const std::string& prefix) {
    Layout layout;
    Builder b(layout, prefix);
    b.add("positional_encoding", {1, 1024, kAuraDim});
    b.add("register_tokens", {1, 8, kAuraDim});
    // 16 is one 2x2 patch of 4 channels, flattened; the model ends in the same width.
    b.linear("init_x_linear", kAuraDim, 16);
    b.linear("t_embedder.mlp.0", kAuraDim, 256);
    b.linear("t_embedder.mlp.2", kAuraDim, kAuraDim);
    b.linear("cond_seq_linear", kAuraDim, 2048, false);  // Pile T5-XL
    // c_fc1 and c_fc2 run side by side from the same input, one gating the other, and c_proj
    // narrows the result.
    auto mlp = [&](const std::string& p) {
        b.linear(p + "c_fc1", kAuraMlp, kAuraDim, false);
        b.linear(p + "c_fc2", kAuraMlp, kAuraDim, false);
        b.linear(p + "c_proj", kAuraDim, kAuraMlp, false);
    };
    for (int i = 0; i < 2; ++i) {
        const std::string p = at("double_layers", i);
        b.linear(p + "modC.1", 6 * kAuraDim, kAuraDim, false);
        b.linear(p + "modX.1", 6 * kAuraDim, kAuraDim, false);
        // Four projections per stream, w1 and w2. Single layers work on the joined sequence and
        // keep the w1 set alone.
        for (const char* w : {"w1q", "w1k", "w1v", "w1o", "w2q", "w2k", "w2v", "w2o"}) {
            b.linear(p + "attn." + w, kAuraDim, kAuraDim, false);
        }
        mlp(p + "mlpC.");
        mlp(p + "mlpX.");
    }
    for (int i = 0; i < 2; ++i) {
        const std::string p = at("single_layers", i);
        b.linear(p + "modCX.1", 6 * kAuraDim, kAuraDim, false);
        for (const char* w : {"w1q", "w1k", "w1v", "w1o"}) {
            b.linear(p + "attn." + w, kAuraDim, kAuraDim, false);
        }
        mlp(p + "mlp.");
    }
    b.linear("modF.1", 2 * kAuraDim, kAuraDim, false);
    b.linear("final_linear", 16, kAuraDim, false);
    return layout;
}

// Holds the same shapes as auraFlow under other names, so a change of width or block count there
// must be made here too.
Layout auraFlowDiffusers() {
    Layout layout;
    Builder b(layout);
    b.add("pos_embed.pos_embed", {1, 1024, kAuraDim});
    b.linear("pos_embed.proj", kAuraDim, 16);
    b.add("register_tokens", {1, 8, kAuraDim});
    b.linear("time_step_proj.linear_1", kAuraDim, 256);
    b.linear("time_step_proj.linear_2", kAuraDim, kAuraDim);
    b.linear("context_embedder", kAuraDim, 2048, false);
    auto ff = [&](const std::string& p) {
        b.linear(p + "linear_1", kAuraMlp, kAuraDim, false);
        b.linear(p + "linear_2", kAuraMlp, kAuraDim, false);
        b.linear(p + "out_projection", kAuraDim, kAuraMlp, false);
    };
    for (int i = 0; i < 2; ++i) {
        const std::string p = at("joint_transformer_blocks", i);
        b.linear(p + "norm1.linear", 6 * kAuraDim, kAuraDim, false);
        b.linear(p + "norm1_context.linear", 6 * kAuraDim, kAuraDim, false);
        // The "add" names and to_add_out are the text stream's half of the joint attention.
        for (const char* w : {"to_q", "to_k", "to_v", "to_out.0", "add_q_proj", "add_k_proj",
                              "add_v_proj", "to_add_out"}) {
            b.linear(p + "attn." + w, kAuraDim, kAuraDim, false);
        }
        ff(p + "ff.");
        ff(p + "ff_context.");
    }
    for (int i = 0; i < 2; ++i) {
        const std::string p = at("single_transformer_blocks", i);
        b.linear(p + "norm1.linear", 6 * kAuraDim, kAuraDim, false);
        for (const char* w : {"to_q", "to_k", "to_v", "to_out.0"}) {
            b.linear(p + "attn." + w, kAuraDim, kAuraDim, false);
        }
        ff(p + "ff.");
    }
    b.linear("norm_out.linear", 2 * kAuraDim, kAuraDim, false);
    b.linear("proj_out", 16, kAuraDim, false);
    return layout;
}

Layout pixartSigma(const std::string& prefix) {
    Layout layout;
    pixartOriginal(layout, 300, false, prefix);
    return layout;
}

Layout pixartAlpha(bool multiScale, const std::string& prefix) {
    Layout layout;
    pixartOriginal(layout, 120, multiScale, prefix);
    return layout;
}

// There is no learned empty caption in this naming, so the caption length is not recorded and
// Alpha without the embedders has the same layout as Sigma.
Layout pixartDiffusers(bool resolutionEmbedders) {
    Layout layout;
    Builder b(layout);
    b.add("pos_embed.proj.weight", {kPixArtDim, 4, 2, 2});
    b.add("pos_embed.proj.bias", {kPixArtDim});
    b.linear("adaln_single.emb.timestep_embedder.linear_1", kPixArtDim, 256);
    b.linear("adaln_single.emb.timestep_embedder.linear_2", kPixArtDim, kPixArtDim);
    if (resolutionEmbedders) {
        b.linear("adaln_single.emb.resolution_embedder.linear_1", 384, 256);
        b.linear("adaln_single.emb.resolution_embedder.linear_2", 384, 384);
        b.linear("adaln_single.emb.aspect_ratio_embedder.linear_1", 384, 256);
        b.linear("adaln_single.emb.aspect_ratio_embedder.linear_2", 384, 384);
    }
    b.linear("adaln_single.linear", 6 * kPixArtDim, kPixArtDim);
    b.linear("caption_projection.linear_1", kPixArtDim, 4096);
    b.linear("caption_projection.linear_2", kPixArtDim, kPixArtDim);
    for (int i = 0; i < 2; ++i) {
        const std::string p = at("transformer_blocks", i);
        b.add(p + "scale_shift_table", {6, kPixArtDim});
        // attn1 is self-attention and attn2 cross-attention. Both have square projections, since
        // caption_projection has already brought the text to 1152.
        for (const char* attn : {"attn1", "attn2"}) {
            for (const char* proj : {"to_q", "to_k", "to_v", "to_out.0"}) {
                b.linear(p + attn + "." + proj, kPixArtDim, kPixArtDim);
            }
        }
        b.linear(p + "ff.net.0.proj", 4 * kPixArtDim, kPixArtDim);
        b.linear(p + "ff.net.2", kPixArtDim, 4 * kPixArtDim);
    }
    b.add("scale_shift_table", {2, kPixArtDim});
    b.linear("proj_out", 32, kPixArtDim);
    return layout;
}

}  // namespace fixture::layouts
