#include "model_layouts.h"

#include <vector>

#include "layout_builder.h"

namespace fixture {

namespace {

using Shape = std::vector<std::int64_t>;

using Builder = LayoutBuilder;

std::string at(const std::string& base, int index) { return base + "." + std::to_string(index); }

// The LDM / sgm UNet (openaimodel.UNetModel) under "model.diffusion_model.".
struct UnetConfig {
    std::int64_t modelChannels;
    std::vector<int> channelMult;
    std::vector<int> transformerDepth;  // per level; 0 means no attention at that level
    int middleDepth;
    std::int64_t contextDim;
    bool linearProjection;  // SD 2.x and SDXL project with Linear, SD 1.x with 1x1 convolutions
    std::int64_t admInChannels;  // SDXL's pooled-text and size conditioning; 0 for none
};

void appendUnet(Layout& layout, const UnetConfig& config) {
    Builder b(layout, "model.diffusion_model.");
    const std::int64_t mc = config.modelChannels;
    const std::int64_t timeDim = 4 * mc;
    constexpr int kResBlocks = 2;

    auto resBlock = [&](const std::string& p, std::int64_t in, std::int64_t out) {
        b.norm(p + "in_layers.0", in);
        b.conv(p + "in_layers.2", out, in, 3);
        b.linear(p + "emb_layers.1", out, timeDim);
        b.norm(p + "out_layers.0", out);
        b.conv(p + "out_layers.3", out, out, 3);
        if (in != out) b.conv(p + "skip_connection", out, in, 1);
    };
    auto spatialTransformer = [&](const std::string& p, std::int64_t c, int depth) {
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
            const std::string t = p + "transformer_blocks." + std::to_string(d) + ".";
            for (const char* attn : {"attn1", "attn2"}) {
                const std::int64_t kvIn = std::string(attn) == "attn1" ? c : config.contextDim;
                b.linear(t + attn + ".to_q", c, c, false);
                b.linear(t + attn + ".to_k", c, kvIn, false);
                b.linear(t + attn + ".to_v", c, kvIn, false);
                b.linear(t + attn + ".to_out.0", c, c);
            }
            b.linear(t + "ff.net.0.proj", 8 * c, c);  // GEGLU: two halves of 4c
            b.linear(t + "ff.net.2", c, 4 * c);
            for (const char* n : {"norm1", "norm2", "norm3"}) b.norm(t + n, c);
        }
        projection("proj_out");
    };

    b.linear("time_embed.0", timeDim, mc);
    b.linear("time_embed.2", timeDim, timeDim);
    if (config.admInChannels > 0) {
        b.linear("label_emb.0.0", timeDim, config.admInChannels);
        b.linear("label_emb.0.2", timeDim, timeDim);
    }
    b.conv("input_blocks.0.0", mc, 4, 3);

    std::vector<std::int64_t> skips = {mc};
    std::int64_t ch = mc;
    int index = 1;
    const int levels = static_cast<int>(config.channelMult.size());
    for (int level = 0; level < levels; ++level) {
        for (int r = 0; r < kResBlocks; ++r) {
            const std::string p = at("input_blocks", index++) + ".";
            const std::int64_t out = mc * config.channelMult[level];
            resBlock(p + "0.", ch, out);
            ch = out;
            if (config.transformerDepth[level] > 0) {
                spatialTransformer(p + "1.", ch, config.transformerDepth[level]);
            }
            skips.push_back(ch);
        }
        if (level + 1 < levels) {
            b.conv(at("input_blocks", index++) + ".0.op", ch, ch, 3);
            skips.push_back(ch);
        }
    }

    resBlock("middle_block.0.", ch, ch);
    spatialTransformer("middle_block.1.", ch, config.middleDepth);
    resBlock("middle_block.2.", ch, ch);

    index = 0;
    for (int level = levels - 1; level >= 0; --level) {
        for (int r = 0; r <= kResBlocks; ++r) {
            const std::string p = at("output_blocks", index++) + ".";
            const std::int64_t skip = skips.back();
            skips.pop_back();
            const std::int64_t out = mc * config.channelMult[level];
            resBlock(p + "0.", ch + skip, out);
            ch = out;
            int layer = 1;
            if (config.transformerDepth[level] > 0) {
                spatialTransformer(p + "1.", ch, config.transformerDepth[level]);
                layer = 2;
            }
            if (level > 0 && r == kResBlocks)
                b.conv(p + std::to_string(layer) + ".conv", ch, ch, 3);
        }
    }
    b.norm("out.0", ch);
    b.conv("out.2", 4, ch, 3);
}

void appendFlux(Layout& layout, const std::string& prefix, bool guidance, bool isChroma) {
    Builder b(layout, prefix);
    constexpr std::int64_t kHidden = 3072;
    b.linear("img_in", kHidden, 64);
    b.linear("txt_in", kHidden, 4096);
    if (isChroma) {
        b.linear("distilled_guidance_layer.in_proj", 5120, 64);
        for (int i = 0; i < 5; ++i) {
            const std::string layer = at("distilled_guidance_layer.layers", i);
            b.linear(layer + ".linear_1", 5120, 5120);
            b.linear(layer + ".linear_2", 5120, 5120);
            b.add(at("distilled_guidance_layer.norms", i) + ".scale", {5120});
        }
        b.linear("distilled_guidance_layer.out_proj", kHidden, 5120);
    } else {
        b.linear("time_in.in_layer", kHidden, 256);
        b.linear("time_in.out_layer", kHidden, kHidden);
        b.linear("vector_in.in_layer", kHidden, 768);
        b.linear("vector_in.out_layer", kHidden, kHidden);
        if (guidance) {
            b.linear("guidance_in.in_layer", kHidden, 256);
            b.linear("guidance_in.out_layer", kHidden, kHidden);
        }
    }
    for (int i = 0; i < 19; ++i) {
        const std::string p = at("double_blocks", i) + ".";
        for (const std::string stream : {"img", "txt"}) {
            if (!isChroma) b.linear(p + stream + "_mod.lin", 6 * kHidden, kHidden);
            b.linear(p + stream + "_attn.qkv", 3 * kHidden, kHidden);
            b.add(p + stream + "_attn.norm.query_norm.scale", {128});
            b.add(p + stream + "_attn.norm.key_norm.scale", {128});
            b.linear(p + stream + "_attn.proj", kHidden, kHidden);
            b.linear(p + stream + "_mlp.0", 4 * kHidden, kHidden);
            b.linear(p + stream + "_mlp.2", kHidden, 4 * kHidden);
        }
    }
    for (int i = 0; i < 38; ++i) {
        const std::string p = at("single_blocks", i) + ".";
        b.linear(p + "linear1", 3 * kHidden + 4 * kHidden, kHidden);
        b.linear(p + "linear2", kHidden, kHidden + 4 * kHidden);
        b.add(p + "norm.query_norm.scale", {128});
        b.add(p + "norm.key_norm.scale", {128});
        if (!isChroma) b.linear(p + "modulation.lin", 3 * kHidden, kHidden);
    }
    b.linear("final_layer.linear", 64, kHidden);
    if (!isChroma) b.linear("final_layer.adaLN_modulation.1", 2 * kHidden, kHidden);
}

}  // namespace

void appendClipTextModel(Layout& layout, const std::string& prefix, int width, int layers,
                         bool withProjection) {
    Builder b(layout, prefix);
    b.add("text_model.embeddings.token_embedding.weight", {49408, width});
    b.add("text_model.embeddings.position_embedding.weight", {77, width});
    for (int i = 0; i < layers; ++i) {
        const std::string p = at("text_model.encoder.layers", i) + ".";
        for (const char* proj : {"k_proj", "v_proj", "q_proj", "out_proj"}) {
            b.linear(p + "self_attn." + proj, width, width);
        }
        b.norm(p + "layer_norm1", width);
        b.norm(p + "layer_norm2", width);
        b.linear(p + "mlp.fc1", 4 * width, width);
        b.linear(p + "mlp.fc2", width, 4 * width);
    }
    b.norm("text_model.final_layer_norm", width);
    if (withProjection) b.linear("text_projection", width, width, false);
}

void appendOpenClipText(Layout& layout, const std::string& prefix, int width, int layers) {
    Builder b(layout, prefix);
    b.add("positional_embedding", {77, width});
    b.add("token_embedding.weight", {49408, width});
    for (int i = 0; i < layers; ++i) {
        const std::string p = at("transformer.resblocks", i) + ".";
        b.add(p + "attn.in_proj_weight", {3 * width, width});
        b.add(p + "attn.in_proj_bias", {3 * width});
        b.linear(p + "attn.out_proj", width, width);
        b.norm(p + "ln_1", width);
        b.norm(p + "ln_2", width);
        b.linear(p + "mlp.c_fc", 4 * width, width);
        b.linear(p + "mlp.c_proj", width, 4 * width);
    }
    b.norm("ln_final", width);
    b.add("text_projection", {width, width});
    b.add("logit_scale", {});
}

void appendT5Encoder(Layout& layout, const std::string& prefix) {
    Builder b(layout, prefix);
    constexpr std::int64_t kModel = 4096, kFeedForward = 10240;
    b.add("shared.weight", {32128, kModel});
    for (int i = 0; i < 24; ++i) {
        const std::string p = at("encoder.block", i) + ".layer.";
        for (const char* proj : {"q", "k", "v", "o"}) {
            b.linear(p + "0.SelfAttention." + proj, kModel, kModel, false);
        }
        if (i == 0) b.add(p + "0.SelfAttention.relative_attention_bias.weight", {32, 64});
        b.norm(p + "0.layer_norm", kModel, false);
        b.linear(p + "1.DenseReluDense.wi_0", kFeedForward, kModel, false);
        b.linear(p + "1.DenseReluDense.wi_1", kFeedForward, kModel, false);
        b.linear(p + "1.DenseReluDense.wo", kModel, kFeedForward, false);
        b.norm(p + "1.layer_norm", kModel, false);
    }
    b.norm("encoder.final_layer_norm", kModel, false);
}

void appendVae(Layout& layout, const std::string& prefix, int latentChannels) {
    Builder b(layout, prefix);
    const std::vector<std::int64_t> mult = {1, 2, 4, 4};
    constexpr std::int64_t kBase = 128;
    auto block = [&](const std::string& p, std::int64_t in, std::int64_t out) {
        b.norm(p + "norm1", in);
        b.conv(p + "conv1", out, in, 3);
        b.norm(p + "norm2", out);
        b.conv(p + "conv2", out, out, 3);
        if (in != out) b.conv(p + "nin_shortcut", out, in, 1);
    };
    auto middle = [&](const std::string& p) {
        block(p + "mid.block_1.", 512, 512);
        b.norm(p + "mid.attn_1.norm", 512);
        for (const char* n : {"q", "k", "v", "proj_out"})
            b.conv(p + "mid.attn_1." + n, 512, 512, 1);
        block(p + "mid.block_2.", 512, 512);
    };

    b.conv("encoder.conv_in", kBase, 3, 3);
    std::int64_t ch = kBase;
    for (int i = 0; i < 4; ++i) {
        const std::int64_t out = kBase * mult[i];
        for (int r = 0; r < 2; ++r) {
            block(at("encoder.down", i) + ".block." + std::to_string(r) + ".", ch, out);
            ch = out;
        }
        if (i < 3) b.conv(at("encoder.down", i) + ".downsample.conv", ch, ch, 3);
    }
    middle("encoder.");
    b.norm("encoder.norm_out", 512);
    b.conv("encoder.conv_out", 2 * latentChannels, 512, 3);

    b.conv("decoder.conv_in", 512, latentChannels, 3);
    middle("decoder.");
    ch = 512;
    for (int i = 3; i >= 0; --i) {
        const std::int64_t out = kBase * mult[i];
        for (int r = 0; r < 3; ++r) {
            block(at("decoder.up", i) + ".block." + std::to_string(r) + ".", ch, out);
            ch = out;
        }
        if (i > 0) b.conv(at("decoder.up", i) + ".upsample.conv", ch, ch, 3);
    }
    b.norm("decoder.norm_out", kBase);
    b.conv("decoder.conv_out", 3, kBase, 3);
    if (latentChannels == 4) {  // the SD family's VAE keeps its quantisation convolutions
        b.conv("quant_conv", 8, 8, 1);
        b.conv("post_quant_conv", 4, 4, 1);
    }
}

Layout kohyaLora(std::int64_t contextWidth, std::int64_t channels) {
    Layout lora;
    Builder b(lora);
    for (const char* block : {"input_blocks_4_1", "input_blocks_5_1", "output_blocks_3_1"}) {
        const std::string p = std::string("lora_unet_") + block + "_transformer_blocks_0_";
        for (const char* layer : {"attn1_to_q", "attn1_to_k", "attn2_to_k", "attn2_to_v"}) {
            const bool cross = std::string(layer).starts_with("attn2_to_k") ||
                               std::string(layer).starts_with("attn2_to_v");
            b.add(p + layer + ".lora_down.weight", {32, cross ? contextWidth : channels});
            b.add(p + layer + ".lora_up.weight", {channels, 32});
            b.add(p + layer + ".alpha", {}, "F32");
        }
    }
    b.add("lora_te1_text_model_encoder_layers_0_self_attn_k_proj.lora_down.weight", {32, 768});
    b.add("lora_te1_text_model_encoder_layers_0_self_attn_k_proj.lora_up.weight", {768, 32});
    return lora;
}

Layout fluxLora() {
    Layout lora;
    Builder b(lora);
    for (int i = 0; i < 19; ++i) {
        const std::string p = "lora_unet_double_blocks_" + std::to_string(i) + "_img_attn_qkv";
        b.add(p + ".lora_down.weight", {16, 3072});
        b.add(p + ".lora_up.weight", {9216, 16});
        b.add(p + ".alpha", {}, "F32");
    }
    return lora;
}

Layout controlNetSd15() {
    Layout layout;
    Builder b(layout, "control_model.");
    b.conv("input_hint_block.0", 16, 3, 3);
    b.conv("input_hint_block.14", 320, 256, 3);
    b.conv("input_blocks.0.0", 320, 4, 3);
    b.linear("input_blocks.1.1.transformer_blocks.0.attn2.to_k", 320, 768, false);
    for (int i = 0; i < 12; ++i) b.conv(at("zero_convs", i) + ".0", 320, 320, 1);
    b.conv("middle_block_out.0", 1280, 1280, 1);
    return layout;
}

GgufFile qwen25VlGguf(int vocabulary) {
    GgufFile file;
    std::vector<std::string> tokens, merges;
    std::vector<GgufValue> scores, types;
    for (int i = 0; i < vocabulary; ++i) {
        tokens.push_back("tok" + std::to_string(i));
        merges.push_back("a" + std::to_string(i) + " b");
        scores.push_back(GgufValue::f32(-static_cast<float>(i)));
        types.push_back(GgufValue::i32(1));
    }
    file.pairs = {
        {"general.architecture", GgufValue::str("qwen2vl")},
        {"general.name", GgufValue::str("Qwen2.5 VL 7B Instruct")},
        {"qwen2vl.block_count", GgufValue::u32(28)},
        {"qwen2vl.context_length", GgufValue::u32(128000)},
        {"qwen2vl.embedding_length", GgufValue::u32(3584)},
        {"qwen2vl.rope.freq_base", GgufValue::f32(1e6f)},
        {"qwen2vl.rope.dimension_sections",
         GgufValue::array(kI32, {GgufValue::i32(16), GgufValue::i32(24), GgufValue::i32(24),
                                 GgufValue::i32(0)})},
        {"tokenizer.ggml.model", GgufValue::str("gpt2")},
        {"tokenizer.ggml.tokens", GgufValue::stringArray(tokens)},
        {"tokenizer.ggml.scores", GgufValue::array(kF32, scores)},
        {"tokenizer.ggml.token_type", GgufValue::array(kI32, types)},
        {"tokenizer.ggml.merges", GgufValue::stringArray(merges)},
        {"tokenizer.ggml.add_bos_token", GgufValue::boolean(false)},
        {"tokenizer.chat_template", GgufValue::str(std::string(12'000, 'x'))},
        {"general.quantization_version", GgufValue::u32(2)},
    };
    for (int block = 0; block < 28; ++block) {
        const std::string p = "blk." + std::to_string(block) + ".";
        for (const char* t :
             {"attn_q.weight", "attn_k.weight", "attn_v.weight", "attn_output.weight",
              "ffn_gate.weight", "ffn_up.weight", "ffn_down.weight"}) {
            file.tensors.push_back({p + t, {3584, 3584}, kGgmlQ4_K});
        }
        for (const char* t : {"attn_norm.weight", "ffn_norm.weight", "attn_q.bias"}) {
            file.tensors.push_back({p + t, {3584}, kGgmlF32});
        }
    }
    file.tensors.push_back({"token_embd.weight", {3584, 152064}, kGgmlQ4_K});
    file.tensors.push_back({"output_norm.weight", {3584}, kGgmlF32});
    return file;
}

Layout sd15Checkpoint() {
    Layout layout;
    appendUnet(layout, {320, {1, 2, 4, 4}, {1, 1, 1, 0}, 1, 768, false, 0});
    appendClipTextModel(layout, "cond_stage_model.transformer.", 768, 12, false);
    layout.tensors.push_back(
        {"cond_stage_model.transformer.text_model.embeddings.position_ids", {1, 77}, "I64"});
    appendVae(layout, "first_stage_model.", 4);
    return layout;
}

Layout sd21Checkpoint() {
    Layout layout;
    appendUnet(layout, {320, {1, 2, 4, 4}, {1, 1, 1, 0}, 1, 1024, true, 0});
    appendOpenClipText(layout, "cond_stage_model.model.", 1024, 24);
    appendVae(layout, "first_stage_model.", 4);
    return layout;
}

Layout sd21TurboCheckpoint() {
    Layout layout;
    appendUnet(layout, {320, {1, 2, 4, 4}, {1, 1, 1, 0}, 1, 1024, true, 0});
    appendOpenClipText(layout, "conditioner.embedders.0.model.", 1024, 24);
    appendVae(layout, "first_stage_model.", 4);
    layout.tensors.push_back({"denoiser.sigmas", {1000}, "F32"});
    return layout;
}

Layout sdxlBaseCheckpoint() {
    Layout layout;
    appendUnet(layout, {320, {1, 2, 4}, {0, 2, 10}, 10, 2048, true, 2816});
    appendClipTextModel(layout, "conditioner.embedders.0.transformer.", 768, 12, false);
    appendOpenClipText(layout, "conditioner.embedders.1.model.", 1280, 32);
    appendVae(layout, "first_stage_model.", 4);
    return layout;
}

Layout sdxlRefinerCheckpoint() {
    Layout layout;
    appendUnet(layout, {384, {1, 2, 4, 4}, {0, 4, 4, 0}, 4, 1280, true, 2560});
    appendOpenClipText(layout, "conditioner.embedders.0.model.", 1280, 32);
    appendVae(layout, "first_stage_model.", 4);
    return layout;
}

Layout sd3MediumCheckpoint() {
    Layout layout;
    Builder b(layout, "model.diffusion_model.");
    constexpr std::int64_t kHidden = 1536;
    constexpr int kDepth = 24;
    b.conv("x_embedder.proj", kHidden, 16, 2);
    b.add("pos_embed", {1, 36864, kHidden});
    b.linear("context_embedder", kHidden, 4096);
    b.linear("t_embedder.mlp.0", kHidden, 256);
    b.linear("t_embedder.mlp.2", kHidden, kHidden);
    b.linear("y_embedder.mlp.0", kHidden, 2048);
    b.linear("y_embedder.mlp.2", kHidden, kHidden);
    for (int i = 0; i < kDepth; ++i) {
        const std::string p = at("joint_blocks", i) + ".";
        const bool last = i == kDepth - 1;
        for (const std::string block : {"x_block", "context_block"}) {
            const bool preOnly = last && block == "context_block";
            b.linear(p + block + ".attn.qkv", 3 * kHidden, kHidden);
            b.linear(p + block + ".adaLN_modulation.1", (preOnly ? 2 : 6) * kHidden, kHidden);
            if (preOnly) continue;
            b.linear(p + block + ".attn.proj", kHidden, kHidden);
            b.linear(p + block + ".mlp.fc1", 4 * kHidden, kHidden);
            b.linear(p + block + ".mlp.fc2", kHidden, 4 * kHidden);
        }
    }
    b.linear("final_layer.linear", 64, kHidden);
    b.linear("final_layer.adaLN_modulation.1", 2 * kHidden, kHidden);
    appendClipTextModel(layout, "text_encoders.clip_l.transformer.", 768, 12, true);
    appendClipTextModel(layout, "text_encoders.clip_g.transformer.", 1280, 32, true);
    appendT5Encoder(layout, "text_encoders.t5xxl.transformer.");
    appendVae(layout, "first_stage_model.", 16);
    return layout;
}

Layout fluxDev(const std::string& prefix) {
    Layout layout;
    appendFlux(layout, prefix, /*guidance=*/true, /*isChroma=*/false);
    return layout;
}

Layout fluxSchnell(const std::string& prefix) {
    Layout layout;
    appendFlux(layout, prefix, /*guidance=*/false, /*isChroma=*/false);
    return layout;
}

Layout chroma(const std::string& prefix) {
    Layout layout;
    appendFlux(layout, prefix, /*guidance=*/false, /*isChroma=*/true);
    return layout;
}

Layout fluxDevCheckpoint() {
    Layout layout = fluxDev("model.diffusion_model.");
    appendClipTextModel(layout, "text_encoders.clip_l.transformer.", 768, 12, true);
    appendT5Encoder(layout, "text_encoders.t5xxl.transformer.");
    appendVae(layout, "vae.", 16);
    return layout;
}

Layout qwenImage(int blocks) {
    Layout layout;
    Builder b(layout);
    constexpr std::int64_t kHidden = 3072, kText = 3584;
    b.linear("img_in", kHidden, 64);
    b.norm("txt_norm", kText, false);
    b.linear("txt_in", kHidden, kText);
    b.linear("time_text_embed.timestep_embedder.linear_1", kHidden, 256);
    b.linear("time_text_embed.timestep_embedder.linear_2", kHidden, kHidden);
    for (int i = 0; i < blocks; ++i) {
        const std::string p = at("transformer_blocks", i) + ".";
        b.linear(p + "img_mod.1", 6 * kHidden, kHidden);
        b.linear(p + "txt_mod.1", 6 * kHidden, kHidden);
        for (const char* proj : {"to_q", "to_k", "to_v", "add_q_proj", "add_k_proj", "add_v_proj",
                                 "to_out.0", "to_add_out"}) {
            b.linear(p + "attn." + proj, kHidden, kHidden);
        }
        for (const char* n : {"norm_q", "norm_k", "norm_added_q", "norm_added_k"}) {
            b.norm(p + "attn." + n, 128, false);
        }
        for (const std::string stream : {"img", "txt"}) {
            b.linear(p + stream + "_mlp.net.0.proj", 4 * kHidden, kHidden);
            b.linear(p + stream + "_mlp.net.2", kHidden, 4 * kHidden);
        }
    }
    b.linear("norm_out.linear", 2 * kHidden, kHidden);
    b.linear("proj_out", 64, kHidden);
    return layout;
}

}  // namespace fixture
