/*
 * Builds descriptions of whole transformer checkpoints of the Flux family and HunyuanVideo as
 * tensor names and shapes, in BFL or diffusers naming. A function binds a Builder to a fresh
 * Layout, appends tensors in order through linear and add, and returns the Layout; flux1Tools
 * instead edits the result of fluxDev. Flux.1 and Chroma share the append helpers and the width
 * constants, while the two Flux.2 functions take their sizes from flux2Config. Linear takes the
 * output width before the input width, the reverse of pair in the adapter layouts.
 */
#include "layouts/flux.h"

#include <utility>
#include <vector>

#include "layout_builder.h"
#include "model_layouts.h"

namespace fixture::layouts {

namespace {

using Shape = std::vector<std::int64_t>;

// The files of these families are written in BF16.
struct Builder : LayoutBuilder {
    // The prefix is handed to the base class, so the functions below write bare module names and
    // leave prefixing to the builder.
    explicit Builder(Layout& layout, std::string prefix = "")
        : LayoutBuilder(layout, std::move(prefix), "BF16") {}
};

// Adds no trailing dot: at("double_blocks", 3) gives double_blocks.3, and callers append "." or a
// suffix themselves.
std::string at(const std::string& base, int index) { return base + "." + std::to_string(index); }

// Flux.1's widths: hidden 3072 in 24 heads of 128, T5-XXL's 4096 wide text, MLP ratio 4.
constexpr std::int64_t kHidden = 3072;
// Queries and keys are normalised per head, so the norm tensors have this length whatever the
// hidden size. That is why the Flux.2 functions use it too.
constexpr std::int64_t kHead = 128;
constexpr std::int64_t kT5 = 4096;
// 4 x 3072 = 12288.
constexpr std::int64_t kMlp = 4 * kHidden;

// Chroma's modulation approximator (in 64, hidden 5120, five layers, out 3072).
void appendApproximator(Builder& b, bool diffusersNaming) {
    constexpr std::int64_t kApprox = 5120;
    b.linear("distilled_guidance_layer.in_proj", kApprox, 64);
    for (int i = 0; i < 5; ++i) {
        const std::string layer = at("distilled_guidance_layer.layers", i);
        // Both branches have the same shapes and differ in names alone: linear_1 and linear_2
        // against in_layer and out_layer, and a norm ending in weight against scale.
        if (diffusersNaming) {
            b.linear(layer + ".linear_1", kApprox, kApprox);
            b.linear(layer + ".linear_2", kApprox, kApprox);
            b.add(at("distilled_guidance_layer.norms", i) + ".weight", {kApprox});
        } else {
            b.linear(layer + ".in_layer", kApprox, kApprox);
            b.linear(layer + ".out_layer", kApprox, kApprox);
            b.add(at("distilled_guidance_layer.norms", i) + ".scale", {kApprox});
        }
    }
    // Leaves the approximator at the blocks' hidden size, because its output serves as their
    // shift, scale and gate vectors.
    b.linear("distilled_guidance_layer.out_proj", kHidden, kApprox);
}

// Flux.1's double and single blocks in the BFL naming, without the per-block modulation
// (Chroma and Chroma Radiance drop it for the approximator).
void appendBflBlocksWithoutModulation(Builder& b) {
    // Writes the full depth, 19 double and 38 single blocks, so a reader that counts blocks sees
    // Flux.1's numbers. The diffusers functions write two of each instead.
    for (int i = 0; i < 19; ++i) {
        const std::string p = at("double_blocks", i) + ".";
        for (const std::string stream : {"img", "txt"}) {
            b.linear(p + stream + "_attn.qkv", 3 * kHidden, kHidden);
            b.add(p + stream + "_attn.norm.query_norm.scale", {kHead});
            b.add(p + stream + "_attn.norm.key_norm.scale", {kHead});
            b.linear(p + stream + "_attn.proj", kHidden, kHidden);
            b.linear(p + stream + "_mlp.0", kMlp, kHidden);
            b.linear(p + stream + "_mlp.2", kHidden, kMlp);
        }
    }
    for (int i = 0; i < 38; ++i) {
        const std::string p = at("single_blocks", i) + ".";
        // Fused qkv and MLP input from one projection: 9216 + 12288 = 21504.
        b.linear(p + "linear1", 3 * kHidden + kMlp, kHidden);
        // Takes the attention output joined with the MLP output: 3072 + 12288 = 15360.
        b.linear(p + "linear2", kHidden, kHidden + kMlp);
        b.add(p + "norm.query_norm.scale", {kHead});
        b.add(p + "norm.key_norm.scale", {kHead});
    }
}

// The diffusers joint-attention block of Flux.1 and Chroma; `modulated` adds Flux's
// AdaLayerNormZero projections.
void appendDiffusersDoubleBlock(Builder& b, int index, bool modulated) {
    const std::string p = at("transformer_blocks", index) + ".";
    if (modulated) {
        // Six vectors of 3072, 18432 in all: shift, scale and gate for attention and again for the
        // MLP. The context stream has its own set.
        b.linear(p + "norm1.linear", 6 * kHidden, kHidden);
        b.linear(p + "norm1_context.linear", 6 * kHidden, kHidden);
    }
    // Diffusers splits the qkv that BFL fuses: the to_ projections serve the image stream and the
    // add_ projections the text stream, each 3072 to 3072.
    for (const char* proj : {"to_q", "to_k", "to_v", "add_q_proj", "add_k_proj", "add_v_proj"}) {
        b.linear(p + "attn." + proj, kHidden, kHidden);
    }
    for (const char* norm : {"norm_q", "norm_k", "norm_added_q", "norm_added_k"}) {
        b.add(p + "attn." + norm + ".weight", {kHead});
    }
    b.linear(p + "attn.to_out.0", kHidden, kHidden);
    b.linear(p + "attn.to_add_out", kHidden, kHidden);
    for (const std::string ff : {"ff", "ff_context"}) {
        b.linear(p + ff + ".net.0.proj", kMlp, kHidden);
        b.linear(p + ff + ".net.2", kHidden, kMlp);
    }
}

// The single block is one parallel layer, so its modulation needs three vectors, 9216, and not
// six. As in the double block, Chroma passes false and gets no norm.linear.
void appendDiffusersSingleBlock(Builder& b, int index, bool modulated) {
    const std::string p = at("single_transformer_blocks", index) + ".";
    if (modulated) b.linear(p + "norm.linear", 3 * kHidden, kHidden);
    // Together with to_q, to_k and to_v below, this covers the 21504 outputs that linear1 has in
    // the BFL naming.
    b.linear(p + "proj_mlp", kMlp, kHidden);
    b.linear(p + "proj_out", kHidden, kHidden + kMlp);
    for (const char* proj : {"to_q", "to_k", "to_v"})
        b.linear(p + "attn." + proj, kHidden, kHidden);
    b.add(p + "attn.norm_q.weight", {kHead});
    b.add(p + "attn.norm_k.weight", {kHead});
}

// Flux.2's widths per size: hidden (heads of 128), text width (three hidden layers of the text
// encoder stacked), double and single block counts, and whether guidance is embedded.
struct Flux2Config {
    std::int64_t hidden;
    // The input width of the text projection, txt_in in flux2 and context_embedder in
    // flux2Diffusers.
    std::int64_t context;
    int depth;
    int singleDepth;
    bool guidance;
};

// With heads of 128, the hidden sizes mean 48 heads for dev, 24 for klein4b and 32 for klein9b.
Flux2Config flux2Config(Flux2Size size) {
    switch (size) {
        case Flux2Size::dev:  // Mistral Small 3.1: 3 x 5120
            return {6144, 15360, 8, 48, true};
        case Flux2Size::klein4b:  // Qwen3 4B: 3 x 2560
            return {3072, 7680, 5, 20, false};
        case Flux2Size::klein9b:  // Qwen3 8B: 3 x 4096
            return {4096, 12288, 8, 24, false};
    }
    // Reached when size matches no case. All fields are then zero or false, so the callers would
    // produce zero widths.
    return {};
}

}  // namespace

Layout flux1Tools(std::int64_t imageInFeatures, const std::string& prefix) {
    Layout layout = fluxDev(prefix);
    for (Tensor& tensor : layout.tensors) {
        // The builder's names include the prefix, so the comparison must too; otherwise nothing
        // would match and the layout would stay as fluxDev made it. Only this weight depends on
        // the number of input channels: 384 features give {3072, 384}.
        if (tensor.name == prefix + "img_in.weight") tensor.shape = {kHidden, imageInFeatures};
    }
    return layout;
}

// With guidance false the guidance_embedder tensors are absent, which is how a checkpoint without
// guidance distillation looks. The variant's input channels show in x_embedder.
Layout flux1Diffusers(bool guidance, std::int64_t imageInFeatures) {
    Layout layout;
    Builder b(layout);
    b.linear("x_embedder", kHidden, imageInFeatures);
    b.linear("context_embedder", kHidden, kT5);
    // The 256 is the length of the sinusoidal timestep embedding; the 768 further down is the
    // pooled CLIP text vector.
    b.linear("time_text_embed.timestep_embedder.linear_1", kHidden, 256);
    b.linear("time_text_embed.timestep_embedder.linear_2", kHidden, kHidden);
    if (guidance) {
        b.linear("time_text_embed.guidance_embedder.linear_1", kHidden, 256);
        b.linear("time_text_embed.guidance_embedder.linear_2", kHidden, kHidden);
    }
    b.linear("time_text_embed.text_embedder.linear_1", kHidden, 768);
    b.linear("time_text_embed.text_embedder.linear_2", kHidden, kHidden);
    // Two blocks of each kind are written, so the real depth cannot be read from this layout.
    for (int i = 0; i < 2; ++i) appendDiffusersDoubleBlock(b, i, /*modulated=*/true);
    for (int i = 0; i < 2; ++i) appendDiffusersSingleBlock(b, i, /*modulated=*/true);
    // The last norm needs shift and scale but no gate, hence two vectors.
    b.linear("norm_out.linear", 2 * kHidden, kHidden);
    b.linear("proj_out", 64, kHidden);
    return layout;
}

// Next to flux1Diffusers it has no time_text_embed and no norm_out.linear, and its blocks are
// unmodulated. The approximator takes over that role.
Layout chromaDiffusers() {
    Layout layout;
    Builder b(layout);
    b.linear("x_embedder", kHidden, 64);
    b.linear("context_embedder", kHidden, kT5);
    appendApproximator(b, /*diffusersNaming=*/true);
    for (int i = 0; i < 2; ++i) appendDiffusersDoubleBlock(b, i, /*modulated=*/false);
    for (int i = 0; i < 2; ++i) appendDiffusersSingleBlock(b, i, /*modulated=*/false);
    b.linear("proj_out", 64, kHidden);
    return layout;
}

// Works on pixels, so it has a patch convolution and a small NeRF head in place of the latent
// input and output layers. The two flags change only the tail of the layout: the form of the head
// and the extra marker.
Layout chromaRadiance(bool convHead, bool x0, const std::string& prefix) {
    // Patch 16 over RGB; NeRF head 64 wide, MLP ratio 4, depth 4, 8 x 8 DCT frequencies.
    constexpr std::int64_t kPatch = 16, kNerf = 64, kNerfRatio = 4, kFreqs = 8;
    Layout layout;
    Builder b(layout, prefix);
    b.add("img_in_patch.weight", {kHidden, 3, kPatch, kPatch});
    b.add("img_in_patch.bias", {kHidden});
    b.linear("txt_in", kHidden, kT5);
    appendApproximator(b, /*diffusersNaming=*/false);
    appendBflBlocksWithoutModulation(b);
    // Each pixel brings 3 colour values and 8 x 8 = 64 frequency values, so the input is 67 wide.
    b.linear("nerf_image_embedder.embedder.0", kNerf, 3 + kFreqs * kFreqs);
    for (int i = 0; i < 4; ++i) {
        const std::string p = at("nerf_blocks", i) + ".";
        // The block's MLP weights are generated from the hidden state: three matrices of 64 x 256,
        // or 3 x 64 x 64 x 4 = 49152 outputs.
        b.linear(p + "param_generator", 3 * kNerf * kNerf * kNerfRatio, kHidden);
        b.add(p + "norm.scale", {kNerf});
    }
    // The heads exclude each other and use different names. Both go from 64 channels to RGB, one
    // with a 3 x 3 convolution and one with a linear layer.
    if (convHead) {
        b.add("nerf_final_layer_conv.norm.scale", {kNerf});
        b.add("nerf_final_layer_conv.conv.weight", {3, kNerf, 3, 3});
        b.add("nerf_final_layer_conv.conv.bias", {3});
    } else {
        b.add("nerf_final_layer.norm.scale", {kNerf});
        b.linear("nerf_final_layer.linear", 3, kNerf);
    }
    // Has an empty shape, so it is the presence of the name that carries the information.
    if (x0) b.add("__x0__", {});
    return layout;
}

Layout flux2(Flux2Size size, const std::string& prefix) {
    const Flux2Config c = flux2Config(size);
    // The MLP ratio is 3 here against Flux.1's 4. For dev that makes h 6144 and mlp 18432.
    const std::int64_t h = c.hidden, mlp = 3 * c.hidden;
    Layout layout;
    Builder b(layout, prefix);
    // No biases anywhere; the MLPs are SwiGLU (two halves in the first projection).
    b.linear("img_in", h, 128, false);
    b.linear("txt_in", h, c.context, false);
    b.linear("time_in.in_layer", h, 256, false);
    b.linear("time_in.out_layer", h, h, false);
    if (c.guidance) {
        b.linear("guidance_in.in_layer", h, 256, false);
        b.linear("guidance_in.out_layer", h, h, false);
    }
    // Modulation stands outside the block loops: one set for the image stream, one for the text
    // stream and one for the single blocks, shared by all blocks. In Flux.1 each block has its
    // own.
    b.linear("double_stream_modulation_img.lin", 6 * h, h, false);
    b.linear("double_stream_modulation_txt.lin", 6 * h, h, false);
    b.linear("single_stream_modulation.lin", 3 * h, h, false);
    // Every block is written, so the counts as well as the widths tell the sizes apart: 8 and 48
    // for dev, 5 and 20 for klein4b, 8 and 24 for klein9b.
    for (int i = 0; i < c.depth; ++i) {
        const std::string p = at("double_blocks", i) + ".";
        for (const std::string stream : {"img", "txt"}) {
            b.linear(p + stream + "_attn.qkv", 3 * h, h, false);
            b.add(p + stream + "_attn.norm.query_norm.scale", {kHead});
            b.add(p + stream + "_attn.norm.key_norm.scale", {kHead});
            b.linear(p + stream + "_attn.proj", h, h, false);
            // Twice mlp out but only mlp in for the next layer, since one half gates the other: 6h
            // out, then 3h in.
            b.linear(p + stream + "_mlp.0", 2 * mlp, h, false);
            b.linear(p + stream + "_mlp.2", h, mlp, false);
        }
    }
    for (int i = 0; i < c.singleDepth; ++i) {
        const std::string p = at("single_blocks", i) + ".";
        // 3h for qkv plus 6h for the two MLP halves is 9h, 55296 for dev. Linear2 takes h + 3h =
        // 4h, 24576.
        b.linear(p + "linear1", 3 * h + 2 * mlp, h, false);
        b.linear(p + "linear2", h, h + mlp, false);
        b.add(p + "norm.query_norm.scale", {kHead});
        b.add(p + "norm.key_norm.scale", {kHead});
    }
    b.linear("final_layer.adaLN_modulation.1", 2 * h, h, false);
    b.linear("final_layer.linear", 128, h, false);
    return layout;
}

// Has the same shapes as flux2 under diffusers names and with qkv split in the double blocks.
Layout flux2Diffusers(Flux2Size size) {
    const Flux2Config c = flux2Config(size);
    const std::int64_t h = c.hidden, mlp = 3 * c.hidden;
    Layout layout;
    Builder b(layout);
    b.linear("x_embedder", h, 128, false);
    b.linear("context_embedder", h, c.context, false);
    b.linear("time_guidance_embed.timestep_embedder.linear_1", h, 256, false);
    b.linear("time_guidance_embed.timestep_embedder.linear_2", h, h, false);
    if (c.guidance) {
        b.linear("time_guidance_embed.guidance_embedder.linear_1", h, 256, false);
        b.linear("time_guidance_embed.guidance_embedder.linear_2", h, h, false);
    }
    b.linear("double_stream_modulation_img.linear", 6 * h, h, false);
    b.linear("double_stream_modulation_txt.linear", 6 * h, h, false);
    b.linear("single_stream_modulation.linear", 3 * h, h, false);
    // Two blocks of each kind for every size, so here the size shows in the widths, and the
    // guidance embedder shows dev, but the block counts say nothing.
    for (int i = 0; i < 2; ++i) {
        const std::string p = at("transformer_blocks", i) + ".";
        for (const char* proj : {"to_q", "to_k", "to_v", "add_q_proj", "add_k_proj", "add_v_proj",
                                 "to_out.0", "to_add_out"}) {
            b.linear(p + "attn." + proj, h, h, false);
        }
        for (const char* norm : {"norm_q", "norm_k", "norm_added_q", "norm_added_k"}) {
            b.add(p + "attn." + norm + ".weight", {kHead});
        }
        for (const std::string ff : {"ff", "ff_context"}) {
            b.linear(p + ff + ".linear_in", 2 * mlp, h, false);
            b.linear(p + ff + ".linear_out", h, mlp, false);
        }
    }
    for (int i = 0; i < 2; ++i) {
        const std::string p = at("single_transformer_blocks", i) + ".";
        // The single blocks stay fused in diffusers as well, with 9h out and 4h into to_out.
        // Flux.1's diffusers single block splits them.
        b.linear(p + "attn.to_qkv_mlp_proj", 3 * h + 2 * mlp, h, false);
        b.linear(p + "attn.to_out", h, h + mlp, false);
        b.add(p + "attn.norm_q.weight", {kHead});
        b.add(p + "attn.norm_k.weight", {kHead});
    }
    b.linear("norm_out.linear", 2 * h, h, false);
    b.linear("proj_out", 128, h, false);
    return layout;
}

Layout hunyuanVideo() {
    // 20 double and 40 single blocks of 3072; one double and one single block stand for them.
    Layout layout;
    Builder b(layout);
    // A 3D convolution with shape {out, in, frames, height, width}: 16 latent channels in patches
    // of 1 x 2 x 2. That also gives the 64 outputs of final_layer.linear, 16 x 4.
    b.add("img_in.proj.weight", {kHidden, 16, 1, 2, 2});
    b.add("img_in.proj.bias", {kHidden});
    b.linear("time_in.mlp.0", kHidden, 256);
    b.linear("time_in.mlp.2", kHidden, kHidden);
    b.linear("vector_in.in_layer", kHidden, 768);
    b.linear("vector_in.out_layer", kHidden, kHidden);
    b.linear("guidance_in.mlp.0", kHidden, 256);
    b.linear("guidance_in.mlp.2", kHidden, kHidden);
    // The constant is used for its value: the text encoder here is a Llama model that is also 4096
    // wide.
    b.linear("txt_in.input_embedder", kHidden, kT5);
    b.linear("txt_in.t_embedder.mlp.0", kHidden, 256);
    b.linear("txt_in.c_embedder.linear_1", kHidden, kT5);
    // The token refiner has its own two blocks, nested under txt_in, and a reader counting blocks
    // must not mix them up with the main stacks.
    for (int i = 0; i < 2; ++i) {
        const std::string p = at("txt_in.individual_token_refiner.blocks", i) + ".";
        b.linear(p + "self_attn_qkv", 3 * kHidden, kHidden);
        b.linear(p + "self_attn_proj", kHidden, kHidden);
        b.linear(p + "mlp.fc1", kMlp, kHidden);
        b.linear(p + "mlp.fc2", kHidden, kMlp);
        // Two vectors, where the main double blocks have six.
        b.linear(p + "adaLN_modulation.1", 2 * kHidden, kHidden);
    }
    const std::string d = "double_blocks.0.";
    for (const std::string stream : {"img", "txt"}) {
        b.linear(d + stream + "_mod.linear", 6 * kHidden, kHidden);
        // Widths match Flux.1's, so the names have to tell them apart: img_attn_qkv,
        // img_attn_q_norm.weight and img_mlp.fc1 where Flux.1 has img_attn.qkv,
        // img_attn.norm.query_norm.scale and img_mlp.0.
        b.linear(d + stream + "_attn_qkv", 3 * kHidden, kHidden);
        b.add(d + stream + "_attn_q_norm.weight", {kHead});
        b.add(d + stream + "_attn_k_norm.weight", {kHead});
        b.linear(d + stream + "_attn_proj", kHidden, kHidden);
        b.linear(d + stream + "_mlp.fc1", kMlp, kHidden);
        b.linear(d + stream + "_mlp.fc2", kHidden, kMlp);
    }
    const std::string s = "single_blocks.0.";
    b.linear(s + "linear1", 3 * kHidden + kMlp, kHidden);
    b.linear(s + "linear2", kHidden, kHidden + kMlp);
    b.add(s + "q_norm.weight", {kHead});
    b.add(s + "k_norm.weight", {kHead});
    b.linear(s + "modulation.linear", 3 * kHidden, kHidden);
    b.linear("final_layer.linear", 64, kHidden);
    b.linear("final_layer.adaLN_modulation.1", 2 * kHidden, kHidden);
    return layout;
}

}  // namespace fixture::layouts
