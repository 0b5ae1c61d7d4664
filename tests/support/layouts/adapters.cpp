/*
 * Builds descriptions of LoRA, ControlNet and T2I adapter files as lists of tensor names, shapes
 * and dtypes, with metadata for some of them. A public function makes an empty Layout, binds a
 * Lora helper to it by reference, appends tensors through add or pair, and returns the Layout;
 * metadata is set on the Layout directly. The helper supplies what a file's tensors share, namely
 * the name prefix and the rank, while the function spells out module names and widths. Shapes put
 * the output width first, as PyTorch weights do, but pair takes the input width first. Tensors
 * stay in the order of the calls.
 */
#include "layouts/adapters.h"

#include <string>

namespace fixture::layouts {

namespace {

using Shape = std::vector<std::int64_t>;

// Chooses the suffixes that pair appends and nothing else. Whether a module name is joined with
// dots or underscores is up to the caller, so wan14bComfyLora can use dotted names with kohya
// suffixes.
enum class Style {
    kohya,  // .lora_down.weight / .lora_up.weight / .alpha
    peft,   // .lora_A.weight / .lora_B.weight
};

// Holds a reference to the caller's Layout and writes straight into it, so the Layout must outlive
// the helper and needs no final step before it is returned. Despite the name it also serves the
// ControlNet functions, which call add alone.
class Lora {
  public:
    // The rank is read by pair only. Functions that call add directly write the rank into their
    // shapes, and changing this argument leaves those shapes as they are.
    explicit Lora(Layout& layout, std::string prefix = "", std::int64_t rank = 16)
        : layout_(layout), prefix_(std::move(prefix)), rank_(rank) {}

    void add(const std::string& name, Shape shape, const std::string& dtype = "F16") {
        // The one place where the prefix is joined on. Pair goes through here too, so a module
        // name passed to either must not carry the prefix already.
        layout_.tensors.push_back({prefix_ + name, std::move(shape), dtype});
    }
    // A low-rank pair on a Linear(in -> out).
    void pair(const std::string& module, std::int64_t in, std::int64_t out,
              Style style = Style::kohya) {
        if (style == Style::kohya) {
            // Down maps in to rank and up maps rank to out, so up times down has the shape {out,
            // in} of the patched weight. With rank 16, in 768 and out 320 the shapes are {16, 768}
            // and {320, 16}.
            add(module + ".lora_down.weight", {rank_, in});
            add(module + ".lora_up.weight", {out, rank_});
            // The empty shape makes alpha a scalar. It is written as F32 while the two weights
            // take the F16 default, so a kohya file mixes dtypes.
            add(module + ".alpha", {}, "F32");
        } else {
            // Same shapes as the kohya branch under other suffixes, and no alpha: a peft module
            // has two tensors, a kohya module three.
            add(module + ".lora_A.weight", {rank_, in});
            add(module + ".lora_B.weight", {out, rank_});
        }
    }

  private:
    Layout& layout_;
    std::string prefix_;
    std::int64_t rank_;
};

std::string n(int i) { return std::to_string(i); }

}  // namespace

// Three UNet blocks at two widths plus one text encoder module, 13 pairs or 39 tensors. The first
// list element spells out std::pair so that the list's element type can be deduced; the later
// braces convert to it.
Layout sd15KohyaLora() {
    Layout l;
    Lora b(l);
    for (const auto& [block, c] : {std::pair{"down_blocks_0_attentions_0", 320},
                                   {"down_blocks_1_attentions_0", 640},
                                   {"up_blocks_3_attentions_2", 320}}) {
        // The std::string is needed because block is a const char*, and two C strings cannot be
        // added. The result is flattened, as in
        // lora_unet_down_blocks_0_attentions_0_transformer_blocks_0_attn2_to_k.
        const std::string p = std::string("lora_unet_") + block + "_transformer_blocks_0_";
        b.pair(p + "attn1_to_q", c, c);
        // Cross-attention keys and values read the text encoder's output, so their input width is
        // the text width and not c. That 768 tells SD 1.x from SD 2 with 1024 and SDXL with 2048.
        b.pair(p + "attn2_to_k", 768, c);
        b.pair(p + "attn2_to_v", 768, c);
        // The feed-forward is gated: it widens four times and doubles that for the gate, so 320
        // becomes 2560.
        b.pair(p + "ff_net_0_proj", c, 8 * c);
    }
    b.pair("lora_te_text_model_encoder_layers_0_self_attn_k_proj", 768, 768);
    l.metadata = {{"ss_base_model_version", "sd_v1"},
                  {"ss_network_module", "networks.lora"},
                  {"modelspec.architecture", "stable-diffusion-v1/lora"}};
    return l;
}

// Rank 4, dotted names and no metadata, so the family shows only in names and shapes. The first
// module gives unet.down_blocks.1.attentions.0.transformer_blocks.0.attn1.to_q.lora_A.weight with
// shape {4, 640}.
Layout sd15PeftLora() {
    Layout l;
    Lora b(l, "unet.", 4);
    for (const auto& [block, c] :
         {std::pair{"down_blocks.1.attentions.0", 640}, {"mid_block.attentions.0", 1280}}) {
        const std::string p = std::string(block) + ".transformer_blocks.0.";
        for (const char* m : {"attn1.to_q", "attn1.to_k", "attn1.to_out.0"}) {
            b.pair(p + m, c, c, Style::peft);
        }
        b.pair(p + "attn2.to_k", 768, c, Style::peft);
        b.pair(p + "attn2.to_v", 768, c, Style::peft);
    }
    return l;
}

// Uses add because the suffix is joined to the module by an underscore, as in
// to_q_lora.down.weight, which neither Style yields. The shapes therefore state rank 4 themselves,
// and there is no alpha.
Layout sd15AttnProcLora() {
    Layout l;
    Lora b(l, "", 4);
    const std::string p = "down_blocks.0.attentions.0.transformer_blocks.0.";
    b.add(p + "attn1.processor.to_q_lora.down.weight", {4, 320});
    b.add(p + "attn1.processor.to_q_lora.up.weight", {320, 4});
    b.add(p + "attn2.processor.to_k_lora.down.weight", {4, 768});
    b.add(p + "attn2.processor.to_k_lora.up.weight", {320, 4});
    b.add(p + "attn2.processor.to_v_lora.down.weight", {4, 768});
    b.add(p + "attn2.processor.to_v_lora.up.weight", {320, 4});
    return l;
}

// Shares its module naming with sd15KohyaLora; the text width of 1024, in the cross-attention
// inputs and in the text encoder module, is what separates the two by shape.
Layout sd2KohyaLora() {
    Layout l;
    Lora b(l);
    const std::string p = "lora_unet_down_blocks_1_attentions_0_transformer_blocks_0_";
    b.pair(p + "attn1_to_q", 640, 640);
    b.pair(p + "attn2_to_k", 1024, 640);
    b.pair(p + "attn2_to_v", 1024, 640);
    b.pair("lora_te_text_model_encoder_layers_0_self_attn_k_proj", 1024, 1024);
    l.metadata = {{"ss_base_model_version", "sd_v2"}, {"ss_v2", "True"}};
    return l;
}

// UNet names follow the input_blocks, middle_block and output_blocks scheme, unlike the
// down_blocks and up_blocks of the SD 1.5 and SD 2 functions here.
Layout sdxlKohyaLora() {
    Layout l;
    Lora b(l);
    for (const auto& [block, c] : {std::pair{"input_blocks_4_1", 640},
                                   {"input_blocks_7_1", 1280},
                                   {"middle_block_1", 1280},
                                   {"output_blocks_2_1", 1280}}) {
        const std::string p = std::string("lora_unet_") + block + "_transformer_blocks_0_";
        b.pair(p + "attn1_to_q", c, c);
        // The 2048 is the two text encoders' widths side by side, 768 + 1280. The te1 and te2
        // modules below carry those two widths.
        b.pair(p + "attn2_to_k", 2048, c);
        b.pair(p + "attn2_to_v", 2048, c);
    }
    b.pair("lora_te1_text_model_encoder_layers_0_self_attn_k_proj", 768, 768);
    b.pair("lora_te2_text_model_encoder_layers_0_self_attn_k_proj", 1280, 1280);
    l.metadata = {{"ss_base_model_version", "sdxl_base_v1-0"},
                  {"modelspec.architecture", "stable-diffusion-xl-v1-base/lora"}};
    return l;
}

// LoHa has four factors per module instead of a down and up pair, so the tensors are added one by
// one.
Layout sdxlLohaLora() {
    Layout l;
    Lora b(l);
    const std::string p = "lora_unet_input_blocks_4_1_transformer_blocks_0_";
    for (const auto& [m, in] : {std::pair{"attn1_to_q", 640}, {"attn2_to_k", 2048}}) {
        // Each a times b gives a full {640, in} matrix, and the two products are multiplied
        // element by element to form the change. The 8 is the rank; for attn2_to_k the input width
        // 2048 appears only as the second dimension of the b factors.
        b.add(p + m + ".hada_w1_a", {640, 8});
        b.add(p + m + ".hada_w1_b", {8, in});
        b.add(p + m + ".hada_w2_a", {640, 8});
        b.add(p + m + ".hada_w2_b", {8, in});
        b.add(p + m + ".alpha", {}, "F32");
    }
    l.metadata = {{"ss_network_module", "lycoris.kohya"}};
    return l;
}

Layout sdxlLokrLora() {
    Layout l;
    Lora b(l);
    // LoKr's factors: a [4, 4] and b [160, 512] for Linear(2048 -> 640).
    const std::string p = "lora_unet_input_blocks_4_1_transformer_blocks_0_attn2_to_k";
    // A Kronecker product multiplies the sides: 4 x 160 = 640 out and 4 x 512 = 2048 in. No single
    // tensor shows the module's real width, so a reader has to combine both factors to get it.
    b.add(p + ".lokr_w1", {4, 4});
    b.add(p + ".lokr_w2", {160, 512});
    b.add(p + ".alpha", {}, "F32");
    const std::string t = "lora_te2_text_model_encoder_layers_0_self_attn_k_proj";
    // The same rule for the second text encoder: 8 x 160 = 1280 on both sides.
    b.add(t + ".lokr_w1", {8, 8});
    b.add(t + ".lokr_w2", {160, 160});
    b.add(t + ".alpha", {}, "F32");
    l.metadata = {{"ss_network_module", "lycoris.kohya"}};
    return l;
}

// Rank 8 on layers 0 and 1, with no UNet module and no metadata. The text width 768 is the only
// size that the file reveals.
Layout textEncoderOnlyLora() {
    Layout l;
    Lora b(l, "", 8);
    for (int i = 0; i < 2; ++i) {
        const std::string p = "lora_te_text_model_encoder_layers_" + n(i) + "_";
        b.pair(p + "self_attn_k_proj", 768, 768);
        // The MLP widens four times, 4 x 768 = 3072.
        b.pair(p + "mlp_fc1", 768, 3072);
    }
    return l;
}

// Takes the first and last of 38 joint blocks. Index 37 shows the depth without listing every
// block, and the functions below pick their block indices in the same way.
Layout sd35LargeKohyaLora() {
    Layout l;
    Lora b(l);
    for (int i : {0, 37}) {
        const std::string p = "lora_unet_joint_blocks_" + n(i) + "_";
        // Query, key and value are fused in one projection, so the output is three times the
        // width: 3 x 2432 = 7296.
        b.pair(p + "x_block_attn_qkv", 2432, 3 * 2432);
        b.pair(p + "x_block_attn_proj", 2432, 2432);
        b.pair(p + "context_block_attn_qkv", 2432, 3 * 2432);
    }
    l.metadata = {{"ss_base_model_version", "sd3"},
                  {"modelspec.architecture", "stable-diffusion-3-5-large/lora"}};
    return l;
}

// Width and prefix match sd3MediumPeftLora, so widths cannot separate them. The attn2 modules, the
// second attention of SD3.5 Medium's first 13 blocks, do; indices 0 and 12 are the ends of that
// range.
Layout sd35MediumPeftLora() {
    Layout l;
    Lora b(l, "transformer.");
    for (int i : {0, 12}) {
        const std::string p = "transformer_blocks." + n(i) + ".";
        for (const char* m : {"attn.to_q", "attn.to_k", "attn.to_v", "attn2.to_q", "attn2.to_k",
                              "attn2.to_v", "attn.add_k_proj"}) {
            b.pair(p + m, 1536, 1536, Style::peft);
        }
    }
    return l;
}

// Covers blocks 0 and 23, the ends of a 24-block stack, and leaves out both attn2 and the context
// projections.
Layout sd3MediumPeftLora() {
    Layout l;
    Lora b(l, "transformer.");
    for (int i : {0, 23}) {
        const std::string p = "transformer_blocks." + n(i) + ".";
        for (const char* m : {"attn.to_q", "attn.to_k", "attn.to_v", "attn.to_out.0"}) {
            b.pair(p + m, 1536, 1536, Style::peft);
        }
    }
    return l;
}

// Widths are multiples of the hidden size 3072: 9216 is three times for fused qkv, 12288 four
// times for the MLP, and 18432 six times for shift, scale and gate of attention and MLP.
Layout fluxKohyaModLora() {
    Layout l;
    Lora b(l);
    for (int i : {0, 18}) {
        const std::string p = "lora_unet_double_blocks_" + n(i) + "_";
        b.pair(p + "img_attn_qkv", 3072, 9216);
        b.pair(p + "img_attn_proj", 3072, 3072);
        b.pair(p + "img_mlp_0", 3072, 12288);
        b.pair(p + "img_mlp_2", 12288, 3072);
        b.pair(p + "img_mod_lin", 3072, 18432);
        b.pair(p + "txt_attn_qkv", 3072, 9216);
    }
    // A single block runs attention and MLP in parallel: linear1 yields qkv and MLP input
    // together, 9216 + 12288 = 21504, and linear2 takes the attention output and MLP output, 3072
    // + 12288 = 15360.
    b.pair("lora_unet_single_blocks_0_linear1", 3072, 21504);
    b.pair("lora_unet_single_blocks_0_linear2", 15360, 3072);
    l.metadata = {{"ss_base_model_version", "flux1"},
                  {"modelspec.architecture", "flux-1-dev/lora"}};
    return l;
}

// The same network in diffusers naming, where the fused projections are split: to_q, to_k and to_v
// are 3072 wide each, and proj_mlp takes the 12288 that linear1 otherwise includes.
Layout fluxPeftLora() {
    Layout l;
    Lora b(l, "transformer.");
    for (int i : {0, 18}) {
        const std::string p = "transformer_blocks." + n(i) + ".";
        for (const char* m : {"attn.to_q", "attn.to_k", "attn.to_v", "attn.add_k_proj"}) {
            b.pair(p + m, 3072, 3072, Style::peft);
        }
        b.pair(p + "ff.net.0.proj", 3072, 12288, Style::peft);
    }
    // Single blocks are numbered on their own, 0 to 37, while the double blocks above end at 18.
    for (int i : {0, 37}) {
        const std::string p = "single_transformer_blocks." + n(i) + ".";
        b.pair(p + "attn.to_k", 3072, 3072, Style::peft);
        b.pair(p + "proj_mlp", 3072, 12288, Style::peft);
        b.pair(p + "proj_out", 15360, 3072, Style::peft);
    }
    return l;
}

// Has the fused qkv widths of fluxKohyaModLora but keeps the dots in the module names, so it needs
// another prefix and Style::peft.
Layout fluxComfyLora() {
    Layout l;
    Lora b(l, "diffusion_model.");
    for (int i : {0, 18}) {
        const std::string p = "double_blocks." + n(i) + ".";
        b.pair(p + "img_attn.qkv", 3072, 9216, Style::peft);
        b.pair(p + "img_attn.proj", 3072, 3072, Style::peft);
        b.pair(p + "txt_attn.qkv", 3072, 9216, Style::peft);
    }
    b.pair("single_blocks.0.linear1", 3072, 21504, Style::peft);
    b.pair("single_blocks.0.linear2", 15360, 3072, Style::peft);
    return l;
}

// The modules end in qkv_lora1 or proj_lora2 and are followed by .down.weight and .up.weight, so
// add is used and rank 16 is written into the shapes. Three blocks with four modules each give 24
// tensors.
Layout fluxXlabsLora() {
    Layout l;
    Lora b(l);
    for (int i = 0; i < 3; ++i) {
        const std::string p = "double_blocks." + n(i) + ".processor.";
        for (const char* m : {"qkv_lora1", "qkv_lora2"}) {
            b.add(p + m + ".down.weight", {16, 3072});
            b.add(p + m + ".up.weight", {9216, 16});
        }
        for (const char* m : {"proj_lora1", "proj_lora2"}) {
            b.add(p + m + ".down.weight", {16, 3072});
            b.add(p + m + ".up.weight", {3072, 16});
        }
    }
    return l;
}

// The double and single block names and widths equal those in fluxKohyaModLora. With no metadata
// here, the distilled_guidance_layer modules are what tells it from a Flux.1 file.
Layout chromaKohyaLora() {
    Layout l;
    Lora b(l);
    for (int i : {0, 18}) {
        const std::string p = "lora_unet_double_blocks_" + n(i) + "_";
        b.pair(p + "img_attn_qkv", 3072, 9216);
        b.pair(p + "txt_attn_qkv", 3072, 9216);
    }
    b.pair("lora_unet_single_blocks_0_linear1", 3072, 21504);
    b.pair("lora_unet_distilled_guidance_layer_in_proj", 64, 5120);
    b.pair("lora_unet_distilled_guidance_layer_layers_0_in_layer", 5120, 5120);
    return l;
}

// Hidden size 6144. The double blocks keep Flux.1's names, so the width is what differs there.
Layout flux2DevKohyaLora() {
    Layout l;
    Lora b(l);
    for (int i : {0, 7}) {
        const std::string p = "lora_unet_double_blocks_" + n(i) + "_";
        b.pair(p + "img_attn_qkv", 6144, 18432);
        b.pair(p + "img_attn_proj", 6144, 6144);
        b.pair(p + "txt_attn_qkv", 6144, 18432);
    }
    // The MLP ratio is 3 and its first projection is doubled for gating, so linear1 gives 3 + 2 x
    // 3 = 9 times the width, 55296. Linear2 takes 1 + 3 = 4 times, 24576.
    b.pair("lora_unet_single_blocks_0_linear1", 6144, 55296);
    b.pair("lora_unet_single_blocks_0_linear2", 24576, 6144);
    return l;
}

// The proportions of flux2DevKohyaLora at hidden size 4096: 9 x 4096 = 36864 out of linear1 and 4
// x 4096 = 16384 into linear2. Both use block indices 0 and 7, so only the widths give the size.
Layout flux2Klein9bComfyLora() {
    Layout l;
    Lora b(l, "diffusion_model.");
    for (int i : {0, 7}) {
        const std::string p = "double_blocks." + n(i) + ".";
        b.pair(p + "img_attn.qkv", 4096, 12288, Style::peft);
        b.pair(p + "txt_attn.qkv", 4096, 12288, Style::peft);
    }
    b.pair("single_blocks.0.linear1", 4096, 36864, Style::peft);
    b.pair("single_blocks.0.linear2", 16384, 4096, Style::peft);
    return l;
}

// Hidden size 3072 equals Flux.1's, so the attention projections alone cannot tell the two apart.
// The feed-forward can: ff.linear_in gives 6 x 3072 = 18432 where Flux.1 has ff.net.0.proj with
// 12288.
Layout flux2Klein4bPeftLora() {
    Layout l;
    Lora b(l, "transformer.");
    for (int i : {0, 4}) {
        const std::string p = "transformer_blocks." + n(i) + ".";
        for (const char* m : {"attn.to_q", "attn.to_k", "attn.to_v", "attn.add_k_proj"}) {
            b.pair(p + m, 3072, 3072, Style::peft);
        }
        b.pair(p + "ff.linear_in", 3072, 18432, Style::peft);
    }
    for (int i : {0, 19}) {
        const std::string p = "single_transformer_blocks." + n(i) + ".";
        // One projection makes qkv and both MLP halves, 9 x 3072 = 27648; to_out takes attention
        // and MLP output together, 4 x 3072 = 12288.
        b.pair(p + "attn.to_qkv_mlp_proj", 3072, 27648, Style::peft);
        b.pair(p + "attn.to_out", 12288, 3072, Style::peft);
    }
    return l;
}

// Also 3072 wide under transformer_blocks, like Flux.1 in diffusers naming. The img_mlp, txt_mlp
// and img_mod names and the block index 59 set it apart.
Layout qwenImagePeftLora() {
    Layout l;
    Lora b(l, "transformer.");
    for (int i : {0, 59}) {
        const std::string p = "transformer_blocks." + n(i) + ".";
        for (const char* m : {"attn.to_q", "attn.to_k", "attn.to_v", "attn.add_q_proj",
                              "attn.add_k_proj", "attn.add_v_proj", "attn.to_add_out"}) {
            b.pair(p + m, 3072, 3072, Style::peft);
        }
        b.pair(p + "img_mlp.net.0.proj", 3072, 12288, Style::peft);
        b.pair(p + "img_mlp.net.2", 12288, 3072, Style::peft);
        b.pair(p + "txt_mlp.net.2", 12288, 3072, Style::peft);
        b.pair(p + "img_mod.1", 3072, 18432, Style::peft);
    }
    return l;
}

// The flattened form of a subset of the modules in qwenImagePeftLora. The metadata names the
// network module and gives no base model version.
Layout qwenImageKohyaLora() {
    Layout l;
    Lora b(l);
    for (int i : {0, 59}) {
        const std::string p = "lora_unet_transformer_blocks_" + n(i) + "_";
        b.pair(p + "attn_to_q", 3072, 3072);
        b.pair(p + "attn_add_k_proj", 3072, 3072);
        b.pair(p + "img_mlp_net_0_proj", 3072, 12288);
        b.pair(p + "txt_mlp_net_2", 12288, 3072);
    }
    l.metadata = {{"ss_network_module", "networks.lora_qwen_image"}};
    return l;
}

// These four modules have the same names and widths as the attention modules in fluxPeftLora.
// Apart from the prefix, only the block index differs: 30 and 59 lie beyond Flux.1's last double
// block, 18.
Layout qwenImageAttentionLora() {
    Layout l;
    Lora b(l, "diffusion_model.");
    for (int i : {0, 30, 59}) {
        const std::string p = "transformer_blocks." + n(i) + ".";
        for (const char* m : {"attn.to_q", "attn.to_k", "attn.to_v", "attn.add_k_proj"}) {
            b.pair(p + m, 3072, 3072, Style::peft);
        }
    }
    return l;
}

namespace {

// Shared by four Wan functions. The argument dot is the separator, "." or "_", and must agree with
// the prefix given to b. Blocks 0 and 29 are used for every caller, so the model size shows in dim
// and ffn and not in the index. Without image keys a call adds 20 pairs.
void wanBlocks(Lora& b, const std::string& dot, std::int64_t dim, std::int64_t ffn, Style style,
               bool imageKeys) {
    for (int i : {0, 29}) {
        const std::string p = "blocks" + dot + n(i) + dot;
        for (const char* m : {"self_attn.q", "self_attn.k", "self_attn.v", "self_attn.o",
                              "cross_attn.q", "cross_attn.k", "cross_attn.v", "cross_attn.o"}) {
            std::string name = m;
            // Every name in the list has exactly one dot, so find always succeeds and one
            // replacement flattens it: self_attn.q becomes self_attn_q. A name without a dot would
            // make replace throw.
            if (dot == "_") name.replace(name.find('.'), 1, "_");
            b.pair(p + name, dim, dim, style);
        }
        if (imageKeys) {
            // Image-to-video models have extra key and value projections for image features. They
            // bring a block from 10 pairs to 12.
            b.pair(p + (dot == "_" ? "cross_attn_k_img" : "cross_attn.k_img"), dim, dim, style);
            b.pair(p + (dot == "_" ? "cross_attn_v_img" : "cross_attn.v_img"), dim, dim, style);
        }
        b.pair(p + "ffn" + dot + "0", dim, ffn, style);
        b.pair(p + "ffn" + dot + "2", ffn, dim, style);
    }
}

}  // namespace

// Dotted names with kohya suffixes, so every module also gets an alpha. The 5120 and 13824 widths
// mark the 14B size.
Layout wan14bComfyLora() {
    Layout l;
    Lora b(l, "diffusion_model.", 32);
    wanBlocks(b, ".", 5120, 13824, Style::kohya, false);
    return l;
}

// The underscore separator goes with the lora_unet_ prefix, giving names such as
// lora_unet_blocks_0_self_attn_q.lora_down.weight with shape {32, 1536}.
Layout wan1_3bKohyaLora() {
    Layout l;
    Lora b(l, "lora_unet_", 32);
    wanBlocks(b, "_", 1536, 8960, Style::kohya, false);
    l.metadata = {{"ss_network_module", "networks.lora_wan"}};
    return l;
}

// Does not use wanBlocks because diffusers renames the modules: self_attn.q becomes attn1.to_q,
// cross_attn.k becomes attn2.to_k, and ffn.0 becomes ffn.net.0.proj. Index 39 is the last of 40
// blocks.
Layout wan14bDiffusersLora() {
    Layout l;
    Lora b(l, "transformer.");
    for (int i : {0, 39}) {
        const std::string p = "blocks." + n(i) + ".";
        for (const char* m :
             {"attn1.to_q", "attn1.to_k", "attn1.to_v", "attn2.to_q", "attn2.to_k", "attn2.to_v"}) {
            b.pair(p + m, 5120, 5120, Style::peft);
        }
        b.pair(p + "ffn.net.0.proj", 5120, 13824, Style::peft);
        b.pair(p + "ffn.net.2", 13824, 5120, Style::peft);
    }
    return l;
}

Layout wanI2v14bComfyLora() {
    Layout l;
    Lora b(l, "diffusion_model.");
    wanBlocks(b, ".", 5120, 13824, Style::peft, true);
    return l;
}

// The width 3072 is shared with several other families here, so it takes the self_attn and
// cross_attn names and the 14336 feed-forward to pin this down.
Layout wan5bComfyLora() {
    Layout l;
    Lora b(l, "diffusion_model.");
    wanBlocks(b, ".", 3072, 14336, Style::peft, false);
    return l;
}

// Widths equal those of fluxKohyaModLora, and flattened names such as
// lora_unet_double_blocks_0_img_attn_qkv are identical in both. The differences are img_mlp_fc1
// against img_mlp_0, img_mod_linear against img_mod_lin, and block 19 where Flux.1 stops at 18.
Layout hunyuanKohyaLora() {
    Layout l;
    Lora b(l, "lora_unet_", 32);
    for (int i : {0, 19}) {
        const std::string p = "double_blocks_" + n(i) + "_";
        b.pair(p + "img_attn_qkv", 3072, 9216);
        b.pair(p + "img_attn_proj", 3072, 3072);
        b.pair(p + "img_mlp_fc1", 3072, 12288);
        b.pair(p + "img_mlp_fc2", 12288, 3072);
        b.pair(p + "img_mod_linear", 3072, 18432);
        b.pair(p + "txt_attn_qkv", 3072, 9216);
    }
    b.pair("single_blocks_0_linear1", 3072, 21504);
    b.pair("single_blocks_0_linear2", 15360, 3072);
    l.metadata = {{"ss_network_module", "networks.lora"}};
    return l;
}

Layout hunyuanComfyLora() {
    Layout l;
    Lora b(l, "diffusion_model.");
    for (int i : {0, 19}) {
        const std::string p = "double_blocks." + n(i) + ".";
        // The underscore belongs to the model's own name and is not flattening: fluxComfyLora has
        // img_attn.qkv at the same place.
        b.pair(p + "img_attn_qkv", 3072, 9216, Style::peft);
        b.pair(p + "img_attn_proj", 3072, 3072, Style::peft);
        b.pair(p + "txt_attn_qkv", 3072, 9216, Style::peft);
    }
    b.pair("single_blocks.0.linear1", 3072, 21504, Style::peft);
    return l;
}

Layout hidreamPeftLora() {
    Layout l;
    Lora b(l, "diffusion_model.");
    for (int i : {0, 15}) {
        const std::string p = "double_stream_blocks." + n(i) + ".block.attn1.";
        // The names ending in _t are a second set of projections beside the first, both 2560 wide.
        for (const char* m : {"to_q", "to_k", "to_v", "to_out", "to_q_t", "to_k_t", "to_v_t"}) {
            b.pair(p + m, 2560, 2560, Style::peft);
        }
    }
    b.pair("single_stream_blocks.0.block.attn1.to_q", 2560, 2560, Style::peft);
    return l;
}

Layout zImagePeftLora() {
    Layout l;
    Lora b(l, "diffusion_model.", 32);
    for (int i : {0, 29}) {
        const std::string p = "layers." + n(i) + ".attention.";
        for (const char* m : {"to_q", "to_k", "to_v", "to_out.0"}) {
            b.pair(p + m, 3840, 3840, Style::peft);
        }
    }
    return l;
}

// Starts its names with layers.N.attention. just as zImagePeftLora does, but has a fused qkv in
// place of to_q, to_k and to_v.
Layout lumina2ComfyLora() {
    Layout l;
    Lora b(l, "diffusion_model.");
    for (int i : {0, 25}) {
        const std::string p = "layers." + n(i) + ".attention.";
        // The output is not three times the input because there are fewer key and value heads than
        // query heads: 2304 + 768 + 768 = 3840.
        b.pair(p + "qkv", 2304, 3840, Style::peft);
        b.pair(p + "out", 2304, 2304, Style::peft);
    }
    return l;
}

// Holds whole weights and no low-rank pairs, so everything goes through add. Convolution shapes
// are {out, in, height, width}; the 768 in attn2.to_k is the text width.
Layout controlNetSd15Diffusers() {
    Layout l;
    Lora b(l);
    b.add("conv_in.weight", {320, 4, 3, 3});
    b.add("controlnet_cond_embedding.conv_in.weight", {16, 3, 3, 3});
    b.add("controlnet_cond_embedding.conv_out.weight", {320, 256, 3, 3});
    for (int i = 0; i < 12; ++i)
        b.add("controlnet_down_blocks." + n(i) + ".weight", {320, 320, 1, 1});
    b.add("controlnet_mid_block.weight", {1280, 1280, 1, 1});
    b.add("down_blocks.0.attentions.0.transformer_blocks.0.attn2.to_k.weight", {320, 768});
    b.add("down_blocks.0.attentions.0.transformer_blocks.0.attn2.to_v.weight", {320, 768});
    return l;
}

// Differs from the SD 1.5 ControlNet in three ways: 9 down blocks instead of 12, a text width of
// 2048, and the add_embedding input.
Layout controlNetSdxlDiffusers() {
    Layout l;
    Lora b(l);
    b.add("conv_in.weight", {320, 4, 3, 3});
    // The 2816 inputs are the pooled text vector of 1280 plus six size and crop values embedded in
    // 256 each, 1280 + 1536.
    b.add("add_embedding.linear_1.weight", {1280, 2816});
    b.add("controlnet_cond_embedding.conv_in.weight", {16, 3, 3, 3});
    b.add("controlnet_cond_embedding.conv_out.weight", {320, 256, 3, 3});
    for (int i = 0; i < 9; ++i)
        b.add("controlnet_down_blocks." + n(i) + ".weight", {320, 320, 1, 1});
    b.add("controlnet_mid_block.weight", {1280, 1280, 1, 1});
    b.add("down_blocks.1.attentions.0.transformer_blocks.0.attn2.to_k.weight", {640, 2048});
    b.add("mid_block.attentions.0.transformer_blocks.0.attn2.to_k.weight", {1280, 2048});
    return l;
}

Layout controlNetFluxXlabs() {
    Layout l;
    Lora b(l);
    // Image tokens are 2 x 2 patches of 16 latent channels, hence 64 inputs.
    b.add("img_in.weight", {3072, 64});
    b.add("txt_in.weight", {3072, 4096});
    b.add("pos_embed_input.weight", {3072, 64});
    b.add("input_hint_block.0.weight", {16, 3, 3, 3});
    for (int i = 0; i < 2; ++i) {
        const std::string p = "double_blocks." + n(i) + ".";
        b.add(p + "img_attn.qkv.weight", {9216, 3072});
        b.add(p + "img_attn.norm.key_norm.scale", {128});
        b.add("controlnet_blocks." + n(i) + ".weight", {3072, 3072});
    }
    return l;
}

Layout controlNetFluxInstantX() {
    Layout l;
    Lora b(l);
    b.add("x_embedder.weight", {3072, 64});
    b.add("context_embedder.weight", {3072, 4096});
    b.add("controlnet_x_embedder.weight", {3072, 64});
    // An embedding table, so its shape is rows by width: 10 modes of 3072.
    b.add("controlnet_mode_embedder.weight", {10, 3072});
    b.add("transformer_blocks.0.attn.to_k.weight", {3072, 3072});
    b.add("controlnet_blocks.0.weight", {3072, 3072});
    b.add("controlnet_single_blocks.0.weight", {3072, 3072});
    return l;
}

// The width 2432 identifies the Large model; the input convolution reads 16 latent channels in 2 x
// 2 patches.
Layout controlNetSd35Large() {
    Layout l;
    Lora b(l);
    b.add("pos_embed_input.proj.weight", {2432, 16, 2, 2});
    // A bias has one dimension, its length being the output width: 6 x 2432 = 14592.
    b.add("transformer_blocks.0.adaLN_modulation.1.bias", {6 * 2432});
    b.add("controlnet_blocks.0.weight", {2432, 2432});
    return l;
}

// The img_in, to_q and controlnet_blocks shapes are the same as Flux.1's; the img_mlp name is what
// points to Qwen-Image.
Layout controlNetQwenInstantX() {
    Layout l;
    Lora b(l);
    b.add("img_in.weight", {3072, 64});
    b.add("transformer_blocks.0.attn.to_q.weight", {3072, 3072});
    b.add("transformer_blocks.0.img_mlp.net.0.proj.weight", {12288, 3072});
    b.add("controlnet_blocks.0.weight", {3072, 3072});
    return l;
}

Layout t2iAdapterSd15() {
    Layout l;
    Lora b(l);
    // The 192 inputs are an RGB image folded by 8 in each direction, 3 x 8 x 8. Every name starts
    // with adapter. and none contains controlnet.
    b.add("adapter.conv_in.weight", {320, 192, 3, 3});
    b.add("adapter.body.0.resnets.0.block1.weight", {320, 320, 3, 3});
    b.add("adapter.body.0.resnets.0.block2.weight", {320, 320, 1, 1});
    return l;
}

}  // namespace fixture::layouts
