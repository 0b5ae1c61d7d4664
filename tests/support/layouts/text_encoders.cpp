/*
 * Builds tables of tensor names, shapes and dtypes for text encoders, vision encoders and language
 * models. A builder starts from an empty layout or from another builder's result and appends
 * entries through Add or the append helpers of model_layouts.h. Loops over a stack visit index 0
 * and the last one, so the highest index still tells how deep the full model is. The GGUF builders
 * fill a layout with llama.cpp names first, then pass it to toGguf with their metadata. Linear
 * weights are written {out, in}.
 */
#include "layouts/text_encoders.h"

#include <utility>
#include <vector>

#include "model_layouts.h"

namespace fixture::layouts {

namespace {

using Shape = std::vector<std::int64_t>;

// Adds tensors under a prefix; matrices F16 (or BF16 for the language models), vectors F32.
class Add {
  public:
    // The layout is held by reference and must outlive this object; two Adds with different
    // prefixes may fill one layout.
    Add(Layout& layout, std::string prefix = "", std::string dtype = "F16")
        : layout_(layout), prefix_(std::move(prefix)), dtype_(std::move(dtype)) {}
    void operator()(const std::string& name, Shape shape) {
        // The rank decides: {4096} and the scalar shape {} become F32, while {4096, 1024} and a
        // rank 4 kernel take dtype_. This has to run before the next statement moves the shape
        // away.
        const std::string dtype = shape.size() >= 2 ? dtype_ : "F32";
        layout_.tensors.push_back({prefix_ + name, std::move(shape), dtype});
    }
    // The bias has one value per output: out 5120 and in 1280 give a weight of {5120, 1280} and a
    // bias of {5120}.
    void linear(const std::string& name, std::int64_t out, std::int64_t in, bool bias) {
        (*this)(name + ".weight", {out, in});
        if (bias) (*this)(name + ".bias", {out});
    }

  private:
    Layout& layout_;
    std::string prefix_;
    std::string dtype_;
};

// The first and the last block: what the stand-ins hold of a stack.
std::vector<int> firstAndLast(int blocks) { return {0, blocks - 1}; }

std::string n(int i) { return std::to_string(i); }

GgufFile toGguf(const Layout& layout, const std::string& architecture, GgufPairs extra) {
    GgufFile file = ggufFromLayout(layout, architecture, kGgmlQ4_K, /*fileType=*/15);
    for (auto& pair : extra) file.pairs.push_back(std::move(pair));
    return file;
}

}  // namespace

Layout clipText(int width, int layers, bool withProjection, const std::string& prefix) {
    Layout layout;
    appendClipTextModel(layout, prefix, width, layers, withProjection);
    // The position ids are integers, one row of 77 token positions. They are pushed without Add,
    // so dtype and prefix are spelled out here.
    layout.tensors.push_back({prefix + "text_model.embeddings.position_ids", {1, 77}, "I64"});
    return layout;
}

Layout openClipText(int width, int layers) {
    Layout layout;
    appendOpenClipText(layout, "", width, layers);
    return layout;
}

Layout sd3ClipPair() {
    Layout layout;
    // Both towers use the same block names, so the prefixes are what keeps block 0 of one from
    // colliding with block 0 of the other.
    appendClipTextModel(layout, "clip_l.transformer.", 768, 12, true);
    appendClipTextModel(layout, "clip_g.transformer.", 1280, 32, true);
    return layout;
}

Layout clipVision(int width, int layers, int projection) {
    Layout layout;
    Add add(layout);
    add("vision_model.embeddings.class_embedding", {width});
    add("vision_model.embeddings.patch_embedding.weight", {width, 3, 14, 14});
    // A 224 pixel image in 14 pixel patches gives 16 x 16 = 256 positions, and the class embedding
    // takes one more.
    add("vision_model.embeddings.position_embedding.weight", {257, width});
    add("vision_model.embeddings.position_ids", {1, 257});
    // The spelling pre_layrnorm is the one transformers uses; correcting it would make the names
    // differ from real files.
    add("vision_model.pre_layrnorm.weight", {width});
    add("vision_model.pre_layrnorm.bias", {width});
    // With 32 layers this visits 0 and 31. The count must be at least 2, since a single layer
    // would yield index 0 twice and duplicate names.
    for (const int i : firstAndLast(layers)) {
        const std::string p = "vision_model.encoder.layers." + n(i) + ".";
        for (const char* proj : {"k_proj", "v_proj", "q_proj", "out_proj"}) {
            add.linear(p + "self_attn." + proj, width, width, true);
        }
        for (const char* norm : {"layer_norm1", "layer_norm2"}) {
            add(p + norm + ".weight", {width});
            add(p + norm + ".bias", {width});
        }
        // The MLP is four times the width except at 1664, where that rule would give 6656 and not
        // 8192. For 1280 the named value equals the rule, and 1024 falls through to 4096.
        const std::int64_t mlp = width == 1664 ? 8192 : width == 1280 ? 5120 : 4 * width;
        add.linear(p + "mlp.fc1", mlp, width, true);
        add.linear(p + "mlp.fc2", width, mlp, true);
    }
    add("vision_model.post_layernorm.weight", {width});
    add("vision_model.post_layernorm.bias", {width});
    add("visual_projection.weight", {projection, width});
    return layout;
}

Layout openClipVision(int width, int layers, int projection) {
    Layout layout;
    Add add(layout, "visual.");
    add("class_embedding", {width});
    add("conv1.weight", {width, 3, 14, 14});
    add("positional_embedding", {257, width});
    add("ln_pre.weight", {width});
    add("ln_pre.bias", {width});
    for (const int i : firstAndLast(layers)) {
        const std::string p = "transformer.resblocks." + n(i) + ".";
        // OpenCLIP packs query, key and value into one matrix, so width 1280 gives {3840, 1280},
        // where clipVision lists three separate projections.
        add(p + "attn.in_proj_weight", {3 * width, width});
        add(p + "attn.in_proj_bias", {3 * width});
        add.linear(p + "attn.out_proj", width, width, true);
        for (const char* norm : {"ln_1", "ln_2"}) {
            add(p + norm + ".weight", {width});
            add(p + norm + ".bias", {width});
        }
        add.linear(p + "mlp.c_fc", 4 * width, width, true);
        add.linear(p + "mlp.c_proj", width, 4 * width, true);
    }
    add("ln_post.weight", {width});
    add("ln_post.bias", {width});
    // This is a bare parameter and not a linear layer: it has no .weight suffix, and its axes are
    // the reverse of visual_projection.weight in clipVision.
    add("proj", {width, projection});
    return layout;
}

Layout clipModelH() {
    Layout layout = clipVision(1280, 32, 1024);
    // The text projection is switched off here and pushed by hand below. The vision names start
    // with vision_model or visual_projection, so the text tower needs no prefix to stay apart.
    appendClipTextModel(layout, "", 1024, 24, false);
    layout.tensors.push_back({"text_projection.weight", {1024, 1024}, "F16"});
    layout.tensors.push_back({"logit_scale", {}, "F32"});
    return layout;
}

Layout t5Encoder(const T5Config& c) {
    Layout layout;
    Add add(layout);
    add("shared.weight", {c.vocabulary, c.width});
    // Heads are 64 wide: kT5Xxl gives 64 x 64 = 4096 and kT5Xl 32 x 64 = 2048. Both equal the
    // model width, so swapped axes in the projections below would not show with these
    // configurations.
    const std::int64_t inner = c.heads * 64;
    for (const int i : firstAndLast(c.blocks)) {
        const std::string p = "encoder.block." + n(i) + ".layer.";
        for (const char* proj : {"q", "k", "v"}) {
            add(p + "0.SelfAttention." + proj + ".weight", {inner, c.width});
        }
        add(p + "0.SelfAttention.o.weight", {c.width, inner});
        // The table holds 32 distance buckets by heads. Plain T5 stores it in block 0 and shares
        // it with the later blocks, so the last block normally has none.
        if (i == 0 || c.biasInEveryBlock) {
            add(p + "0.SelfAttention.relative_attention_bias.weight", {32, c.heads});
        }
        add(p + "0.layer_norm.weight", {c.width});
        add(p + "1.DenseReluDense.wi_0.weight", {c.feedForward, c.width});
        add(p + "1.DenseReluDense.wi_1.weight", {c.feedForward, c.width});
        add(p + "1.DenseReluDense.wo.weight", {c.width, c.feedForward});
        add(p + "1.layer_norm.weight", {c.width});
    }
    // UMT5 blocks in between carry their own bias: the second block shows it.
    if (c.biasInEveryBlock) {
        // Block 1 gets this one tensor and not a whole block. The stack must have more than two
        // blocks, because with two the loop above has already written the same name.
        add("encoder.block.1.layer.0.SelfAttention.relative_attention_bias.weight", {32, c.heads});
    }
    add("encoder.final_layer_norm.weight", {c.width});
    return layout;
}

GgufFile t5Gguf(const T5Config& c, bool withDecoder) {
    Layout layout;
    Add add(layout);
    add("token_embd.weight", {c.vocabulary, c.width});
    const std::int64_t inner = c.heads * 64;
    // One lambda serves both stacks; with cross set, a decoder block gains a second attention that
    // reads the encoder's output.
    auto block = [&](const std::string& p, bool bias, bool cross) {
        for (const char* proj : {"attn_q", "attn_k", "attn_v"}) {
            add(p + proj + ".weight", {inner, c.width});
        }
        add(p + "attn_o.weight", {c.width, inner});
        if (bias) add(p + "attn_rel_b.weight", {32, c.heads});
        add(p + "attn_norm.weight", {c.width});
        if (cross) {
            for (const char* proj : {"cross_attn_q", "cross_attn_k", "cross_attn_v"}) {
                add(p + proj + ".weight", {inner, c.width});
            }
            add(p + "cross_attn_o.weight", {c.width, inner});
            add(p + "cross_attn_norm.weight", {c.width});
        }
        add(p + "ffn_gate.weight", {c.feedForward, c.width});
        add(p + "ffn_up.weight", {c.feedForward, c.width});
        add(p + "ffn_down.weight", {c.width, c.feedForward});
        add(p + "ffn_norm.weight", {c.width});
    };
    std::vector<int> blocks = firstAndLast(c.blocks);
    // This turns {0, 23} into {0, 1, 23}, so block 1 is written in full here, while t5Encoder adds
    // its bias table alone.
    if (c.biasInEveryBlock) blocks.insert(blocks.begin() + 1, 1);
    for (const int i : blocks) block("enc.blk." + n(i) + ".", i == 0 || c.biasInEveryBlock, false);
    add("enc.output_norm.weight", {c.width});
    if (withDecoder) {
        for (const int i : firstAndLast(c.blocks)) {
            block("dec.blk." + n(i) + ".", i == 0 || c.biasInEveryBlock, true);
        }
        add("dec.output_norm.weight", {c.width});
        add("output.weight", {c.vocabulary, c.width});
    }
    const std::string arch = withDecoder ? "t5" : "t5encoder";
    return toGguf(layout, arch,
                  {{arch + ".embedding_length", GgufValue::u32(c.width)},
                   {arch + ".block_count", GgufValue::u32(c.blocks)},
                   {arch + ".feed_forward_length", GgufValue::u32(c.feedForward)},
                   {arch + ".attention.head_count", GgufValue::u32(c.heads)},
                   {"tokenizer.ggml.model", GgufValue::str("t5")}});
}

Layout scaledFp8(Layout layout) {
    // A new list is built because each scale goes right behind its matrix, and inserting into the
    // vector being walked would invalidate the loop.
    std::vector<Tensor> tensors;
    for (Tensor& t : layout.tensors) {
        // Embedding tables keep their dtype. The search catches names such as embed_tokens.weight,
        // but T5's shared.weight contains no embed and needs its own test. Vectors, scalars and
        // convolution kernels fail the rank test.
        const bool matrix = t.shape.size() == 2 && t.name.ends_with(".weight") &&
                            t.name.find("embed") == std::string::npos && t.name != "shared.weight";
        if (matrix) t.dtype = "F8_E4M3";
        tensors.push_back(t);
        if (matrix) {
            // Cutting the six letters of "weight" keeps the dot: mlp.up_proj.weight gives
            // mlp.up_proj.scale_weight. The name is still read here, so t has to be copied above
            // and not moved.
            tensors.push_back({t.name.substr(0, t.name.size() - 6) + "scale_weight", {}, "F32"});
        }
    }
    tensors.push_back({"scaled_fp8", {0}, "F8_E4M3"});
    layout.tensors = std::move(tensors);
    return layout;
}

Layout llm(const LlmConfig& c, const std::string& prefix) {
    Layout layout;
    Add add(layout, prefix, "BF16");
    add("embed_tokens.weight", {c.vocabulary, c.hidden});
    // Queries use all heads, keys and values only kvHeads: kQwen25Vl7bText gives 28 x 128 = 3584
    // and 4 x 128 = 512. The head width is a separate field because q need not equal hidden;
    // kGemma2_2b has 8 x 256 = 2048 against 2304.
    const std::int64_t q = c.heads * c.headDim, kv = c.kvHeads * c.headDim;
    for (const int i : firstAndLast(c.layers)) {
        const std::string p = "layers." + n(i) + ".";
        add(p + "input_layernorm.weight", {c.hidden});
        add.linear(p + "self_attn.q_proj", q, c.hidden, c.qkvBias);
        add.linear(p + "self_attn.k_proj", kv, c.hidden, c.qkvBias);
        add.linear(p + "self_attn.v_proj", kv, c.hidden, c.qkvBias);
        add.linear(p + "self_attn.o_proj", c.hidden, q, false);
        if (c.qkNorm) {
            // These norms act on a single head, so their length is headDim and not q.
            add(p + "self_attn.q_norm.weight", {c.headDim});
            add(p + "self_attn.k_norm.weight", {c.headDim});
        }
        add(p + "post_attention_layernorm.weight", {c.hidden});
        if (c.gemmaNorms) {
            add(p + "pre_feedforward_layernorm.weight", {c.hidden});
            add(p + "post_feedforward_layernorm.weight", {c.hidden});
        }
        add.linear(p + "mlp.gate_proj", c.intermediate, c.hidden, false);
        add.linear(p + "mlp.up_proj", c.intermediate, c.hidden, false);
        add.linear(p + "mlp.down_proj", c.hidden, c.intermediate, false);
    }
    add("norm.weight", {c.hidden});
    if (!c.tiedEmbeddings) {
        // The output head sits beside the model and not inside it, so it bypasses add and its
        // prefix, and has to repeat the BF16 dtype.
        layout.tensors.push_back({"lm_head.weight", {c.vocabulary, c.hidden}, "BF16"});
    }
    return layout;
}

GgufFile llmGguf(const LlmConfig& c, const std::string& architecture, const std::string& name) {
    Layout layout;
    Add add(layout);
    add("token_embd.weight", {c.vocabulary, c.hidden});
    const std::int64_t q = c.heads * c.headDim, kv = c.kvHeads * c.headDim;
    for (const int i : firstAndLast(c.layers)) {
        const std::string p = "blk." + n(i) + ".";
        add(p + "attn_norm.weight", {c.hidden});
        add.linear(p + "attn_q", q, c.hidden, c.qkvBias);
        add.linear(p + "attn_k", kv, c.hidden, c.qkvBias);
        add.linear(p + "attn_v", kv, c.hidden, c.qkvBias);
        add(p + "attn_output.weight", {c.hidden, q});
        if (c.qkNorm) {
            add(p + "attn_q_norm.weight", {c.headDim});
            add(p + "attn_k_norm.weight", {c.headDim});
        }
        // The names shift against llm: ffn_norm below is the norm before the MLP, which llm calls
        // pre_feedforward_layernorm for Gemma and post_attention_layernorm for the others.
        if (c.gemmaNorms) {
            add(p + "post_attention_norm.weight", {c.hidden});
            add(p + "post_ffw_norm.weight", {c.hidden});
        }
        add(p + "ffn_norm.weight", {c.hidden});
        add(p + "ffn_gate.weight", {c.intermediate, c.hidden});
        add(p + "ffn_up.weight", {c.intermediate, c.hidden});
        add(p + "ffn_down.weight", {c.hidden, c.intermediate});
    }
    add("output_norm.weight", {c.hidden});
    if (!c.tiedEmbeddings) add("output.weight", {c.vocabulary, c.hidden});
    // The metadata gives the full depth, 28 blocks for example, although the layout lists only two
    // of them.
    return toGguf(layout, architecture,
                  {{"general.name", GgufValue::str(name)},
                   {architecture + ".block_count", GgufValue::u32(c.layers)},
                   {architecture + ".embedding_length", GgufValue::u32(c.hidden)},
                   {architecture + ".feed_forward_length", GgufValue::u32(c.intermediate)},
                   {architecture + ".attention.head_count", GgufValue::u32(c.heads)},
                   {architecture + ".attention.head_count_kv", GgufValue::u32(c.kvHeads)}});
}

Layout qwen25Vl(const LlmConfig& text) {
    Layout layout = llm(text, "model.");
    Add add(layout, "visual.", "BF16");
    // The merger joins 2 x 2 neighbouring patches, so its input is 4 x 1280 = 5120 wide.
    constexpr std::int64_t kWidth = 1280, kMlp = 3420, kMerged = 4 * kWidth;
    add("patch_embed.proj.weight", {kWidth, 3, 2, 14, 14});
    for (const int i : firstAndLast(32)) {
        const std::string p = "blocks." + n(i) + ".";
        add(p + "norm1.weight", {kWidth});
        add(p + "norm2.weight", {kWidth});
        add.linear(p + "attn.qkv", 3 * kWidth, kWidth, true);
        add.linear(p + "attn.proj", kWidth, kWidth, true);
        add.linear(p + "mlp.gate_proj", kMlp, kWidth, true);
        add.linear(p + "mlp.up_proj", kMlp, kWidth, true);
        add.linear(p + "mlp.down_proj", kWidth, kMlp, true);
    }
    add("merger.ln_q.weight", {kWidth});
    add.linear("merger.mlp.0", kMerged, kMerged, true);
    // The merger has to end at the language model's width: 3584 for kQwen25Vl7bText, 2048 for
    // kQwen25Vl3bText.
    add.linear("merger.mlp.2", text.hidden, kMerged, true);
    return layout;
}

GgufFile qwen25VlMmproj(std::int64_t textWidth) {
    Layout layout;
    Add add(layout);
    constexpr std::int64_t kWidth = 1280, kMlp = 3420, kMerged = 4 * kWidth;
    // The converter splits the temporal patch of two frames into two convolutions.
    add("v.patch_embd.weight", {kWidth, 3, 14, 14});
    add("v.patch_embd.weight.1", {kWidth, 3, 14, 14});
    for (const int i : firstAndLast(32)) {
        const std::string p = "v.blk." + n(i) + ".";
        add(p + "ln1.weight", {kWidth});
        add(p + "ln2.weight", {kWidth});
        // The fused attn.qkv of qwen25Vl, {3840, 1280}, appears here as three square matrices.
        for (const char* proj : {"attn_q", "attn_k", "attn_v", "attn_out"}) {
            add.linear(p + proj, kWidth, kWidth, true);
        }
        add.linear(p + "ffn_gate", kMlp, kWidth, true);
        add.linear(p + "ffn_up", kMlp, kWidth, true);
        add.linear(p + "ffn_down", kWidth, kMlp, true);
    }
    add("v.post_ln.weight", {kWidth});
    add.linear("mm.0", kMerged, kMerged, true);
    add.linear("mm.2", textWidth, kMerged, true);
    return toGguf(layout, "clip",
                  {{"general.type", GgufValue::str("mmproj")},
                   {"clip.has_vision_encoder", GgufValue::boolean(true)},
                   {"clip.projector_type", GgufValue::str("qwen2.5vl_merger")},
                   {"clip.vision.embedding_length", GgufValue::u32(kWidth)},
                   {"clip.vision.block_count", GgufValue::u32(32)},
                   {"clip.vision.projection_dim", GgufValue::u32(textWidth)}});
}

Layout mistralSmall31WithTower() {
    // llm writes lm_head.weight without the prefix, so the head stays at the top level while the
    // rest goes under model.language_model.
    Layout layout = llm(kMistralSmall31, "model.language_model.");
    Add add(layout, "model.", "BF16");
    constexpr std::int64_t kWidth = 1024, kMlp = 4096;
    add("vision_tower.patch_conv.weight", {kWidth, 3, 14, 14});
    add("vision_tower.ln_pre.weight", {kWidth});
    for (const int i : firstAndLast(24)) {
        const std::string p = "vision_tower.transformer.layers." + n(i) + ".";
        add(p + "attention_norm.weight", {kWidth});
        for (const char* proj : {"q_proj", "k_proj", "v_proj", "o_proj"}) {
            add(p + "attention." + proj + ".weight", {kWidth, kWidth});
        }
        add(p + "ffn_norm.weight", {kWidth});
        add(p + "feed_forward.gate_proj.weight", {kMlp, kWidth});
        add(p + "feed_forward.up_proj.weight", {kMlp, kWidth});
        add(p + "feed_forward.down_proj.weight", {kWidth, kMlp});
    }
    add("multi_modal_projector.norm.weight", {kWidth});
    // Four neighbouring patches of 1024 enter and one of 1024 leaves. The 5120 in the two layers
    // below is kMistralSmall31.hidden written out, so the two have to change together.
    add("multi_modal_projector.patch_merger.merging_layer.weight", {kWidth, 4 * kWidth});
    add("multi_modal_projector.linear_1.weight", {5120, kWidth});
    add("multi_modal_projector.linear_2.weight", {5120, 5120});
    return layout;
}

Layout chatGlm(std::int64_t vocabulary, int layers) {
    Layout layout;
    Add add(layout, "transformer.");
    // The fused projection holds 4096 query values plus 256 each for key and value: 4096 + 2 x 256
    // = 4608.
    constexpr std::int64_t kHidden = 4096, kQkv = 4608, kMlp = 13696;
    add("embedding.word_embeddings.weight", {vocabulary, kHidden});
    add("rotary_pos_emb.inv_freq", {32});
    for (const int i : firstAndLast(layers)) {
        const std::string p = "encoder.layers." + n(i) + ".";
        add(p + "input_layernorm.weight", {kHidden});
        add.linear(p + "self_attention.query_key_value", kQkv, kHidden, true);
        add(p + "self_attention.dense.weight", {kHidden, kHidden});
        add(p + "post_attention_layernorm.weight", {kHidden});
        // The matrix yields a gate half and a value half, 2 x 13696 = 27392 rows; multiplying them
        // leaves the 13696 that dense_4h_to_h takes in.
        add(p + "mlp.dense_h_to_4h.weight", {2 * kMlp, kHidden});
        add(p + "mlp.dense_4h_to_h.weight", {kHidden, kMlp});
    }
    add("encoder.final_layernorm.weight", {kHidden});
    add("output_layer.weight", {vocabulary, kHidden});
    return layout;
}

GgufFile chatGlmGguf(std::int64_t vocabulary, int layers) {
    Layout layout;
    Add add(layout);
    // These sizes repeat those of chatGlm and must stay equal to them. The GGUF names keep the
    // fused attention and the doubled ffn_up, but there is no rotary table.
    constexpr std::int64_t kHidden = 4096, kQkv = 4608, kMlp = 13696;
    add("token_embd.weight", {vocabulary, kHidden});
    for (const int i : firstAndLast(layers)) {
        const std::string p = "blk." + n(i) + ".";
        add(p + "attn_norm.weight", {kHidden});
        add.linear(p + "attn_qkv", kQkv, kHidden, true);
        add(p + "attn_output.weight", {kHidden, kHidden});
        add(p + "ffn_norm.weight", {kHidden});
        add(p + "ffn_up.weight", {2 * kMlp, kHidden});
        add(p + "ffn_down.weight", {kHidden, kMlp});
    }
    add("output_norm.weight", {kHidden});
    add("output.weight", {vocabulary, kHidden});
    return toGguf(layout, "chatglm",
                  {{"chatglm.block_count", GgufValue::u32(layers)},
                   {"chatglm.embedding_length", GgufValue::u32(kHidden)}});
}

}  // namespace fixture::layouts
