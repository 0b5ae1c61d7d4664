/*
 * Builds tables of tensor names and shapes for image and video autoencoders in several namings.
 * Small helpers write one residual block, norm or attention each through a Writer, and the public
 * builders string them together in the order data flows, listing a selection of the blocks between
 * input and output. Where an encoder predicts a mean and a log-variance per latent channel, it
 * ends at twice the latent count, 2 x 16 = 32 for example, and the decoder starts from the plain
 * count.
 */
#include "layouts/vaes.h"

#include <utility>
#include <vector>

#include "model_layouts.h"

namespace fixture::layouts {

namespace {

using Shape = std::vector<std::int64_t>;

class Writer {
  public:
    // The layout is held by reference and must outlive the writer. No dtype is passed on, so
    // entries keep the default of Tensor.
    explicit Writer(Layout& layout, std::string prefix = "")
        : layout_(layout), prefix_(std::move(prefix)) {}

    void add(const std::string& name, Shape shape) {
        layout_.tensors.push_back({prefix_ + name, std::move(shape)});
    }
    // A weight and its bias.
    void param(const std::string& name, Shape weight) {
        // The output width is read before the shape is moved away. The shape needs at least one
        // axis, as front() on an empty vector is undefined.
        const std::int64_t out = weight.front();
        add(name + ".weight", std::move(weight));
        add(name + ".bias", {out});
    }
    void groupNorm(const std::string& name, std::int64_t width) { param(name, {width}); }
    // Kernels are square here and cubic in conv3d; uneven ones such as {3, 1, 1} go through param
    // directly.
    void conv2d(const std::string& name, std::int64_t out, std::int64_t in, std::int64_t k) {
        param(name, {out, in, k, k});
    }
    void conv3d(const std::string& name, std::int64_t out, std::int64_t in, std::int64_t k) {
        param(name, {out, in, k, k, k});
    }

  private:
    Layout& layout_;
    std::string prefix_;
};

// ---- diffusers AutoencoderKL ------------------------------------------------------------

void diffusersResnet(Writer& w, const std::string& p, std::int64_t in, std::int64_t out) {
    w.groupNorm(p + "norm1", in);
    w.conv2d(p + "conv1", out, in, 3);
    w.groupNorm(p + "norm2", out);
    w.conv2d(p + "conv2", out, out, 3);
    // The skip path can add its input unchanged only when the widths match; 128 to 256 needs a 1x1
    // convolution of {256, 128, 1, 1}.
    if (in != out) w.conv2d(p + "conv_shortcut", out, in, 1);
}

void diffusersMid(Writer& w, const std::string& p, bool legacyAttention) {
    diffusersResnet(w, p + "mid_block.resnets.0.", 512, 512);
    const std::string a = p + "mid_block.attentions.0.";
    w.groupNorm(a + "group_norm", 512);
    // The two namings differ in the names alone: older diffusers files say query where newer ones
    // say to_q, with the same shapes.
    if (legacyAttention) {
        for (const char* n : {"query", "key", "value", "proj_attn"}) w.param(a + n, {512, 512});
    } else {
        for (const char* n : {"to_q", "to_k", "to_v", "to_out.0"}) w.param(a + n, {512, 512});
    }
    diffusersResnet(w, p + "mid_block.resnets.1.", 512, 512);
}

// ---- Wan --------------------------------------------------------------------------------

// RMS norms keep a "gamma" broadcast over the frames and the pixels.
void rmsNorm(Writer& w, const std::string& name, std::int64_t width) {
    w.add(name + ".gamma", {width, 1, 1, 1});
}

// The Wan naming's ResidualBlock: residual.0 norm, .2 conv, .3 norm, .6 conv.
void wanResidual(Writer& w, const std::string& p, std::int64_t in, std::int64_t out) {
    rmsNorm(w, p + "residual.0", in);
    w.conv3d(p + "residual.2", out, in, 3);
    rmsNorm(w, p + "residual.3", out);
    w.conv3d(p + "residual.6", out, out, 3);
    if (in != out) w.conv3d(p + "shortcut", out, in, 1);
}

// The diffusers naming's WanResidualBlock.
void wanResnet(Writer& w, const std::string& p, std::int64_t in, std::int64_t out) {
    // Tensor for tensor this matches wanResidual, so a change to the shapes of one belongs in the
    // other.
    rmsNorm(w, p + "norm1", in);
    w.conv3d(p + "conv1", out, in, 3);
    rmsNorm(w, p + "norm2", out);
    w.conv3d(p + "conv2", out, out, 3);
    if (in != out) w.conv3d(p + "conv_shortcut", out, in, 1);
}

void wanAttention(Writer& w, const std::string& p, std::int64_t width) {
    // Attention runs within single frames, so the time axis is missing: three axes here against
    // four in rmsNorm, and 2-D convolutions below. to_qkv packs three outputs, 3 x 384 = 1152 for
    // Wan 2.1.
    w.add(p + "norm.gamma", {width, 1, 1});
    w.param(p + "to_qkv", {3 * width, width, 1, 1});
    w.param(p + "proj", {width, width, 1, 1});
}

// Top is the width in the middle of the network and Base the one nearest the pixels; in both
// versions Top is four times Base, as in 4 x 160 = 640. The constants below fill the fields by
// position, so reordering the fields would silently reassign the numbers.
struct WanSizes {
    std::int64_t inChannels, encoderBase, encoderTop, z, decoderTop, decoderBase;
};
// Wan 2.1: base 96, [1, 2, 4, 4]; Wan 2.2: 12 channels of 2x2 patches in, encoder base 160,
// decoder base 256.
constexpr WanSizes kWan21{3, 96, 384, 16, 384, 96};
constexpr WanSizes kWan22{12, 160, 640, 48, 1024, 256};

// ---- HunyuanVideo / LTX-Video: causal convolutions wrapped as ".conv" ---------------------

void causalConv(Writer& w, const std::string& name, std::int64_t out, std::int64_t in,
                std::int64_t k) {
    w.conv3d(name + ".conv", out, in, k);
}

void hunyuanResnet(Writer& w, const std::string& p, std::int64_t in, std::int64_t out) {
    w.groupNorm(p + "norm1", in);
    causalConv(w, p + "conv1", out, in, 3);
    w.groupNorm(p + "norm2", out);
    causalConv(w, p + "conv2", out, out, 3);
    if (in != out) causalConv(w, p + "conv_shortcut", out, in, 1);
}

void hunyuanMid(Writer& w, const std::string& p) {
    hunyuanResnet(w, p + "mid_block.resnets.0.", 512, 512);
    const std::string a = p + "mid_block.attentions.0.";
    w.groupNorm(a + "group_norm", 512);
    // The attention projections are plain linear layers, so their names carry no .conv, unlike the
    // convolutions around them.
    for (const char* n : {"to_q", "to_k", "to_v", "to_out.0"}) w.param(a + n, {512, 512});
    hunyuanResnet(w, p + "mid_block.resnets.1.", 512, 512);
}

// Only convolutions are listed, with no norm weights, and as the width stays c there is no
// shortcut either.
void ltxResBlock(Writer& w, const std::string& p, std::int64_t c) {
    causalConv(w, p + "conv1", c, c, 3);
    causalConv(w, p + "conv2", c, c, 3);
}

// Mochi's ResBlock: stack.0 norm, .2 conv, .3 norm, .5 conv.
void mochiResBlock(Writer& w, const std::string& p, std::int64_t c) {
    w.groupNorm(p + "stack.0", c);
    w.conv3d(p + "stack.2", c, c, 3);
    w.groupNorm(p + "stack.3", c);
    w.conv3d(p + "stack.5", c, c, 3);
}

}  // namespace

Layout ldmVae(int latentChannels, const std::string& prefix) {
    Layout layout;
    appendVae(layout, prefix, latentChannels);
    return layout;
}

Layout flux2Vae(const std::string& prefix) {
    Layout layout;
    appendVae(layout, prefix, 32);
    Writer w(layout, prefix);
    // 64 is a mean and a log-variance for each of 32 latent channels; the decoder side takes the
    // 32 alone.
    w.conv2d("quant_conv", 64, 64, 1);
    w.conv2d("post_quant_conv", 32, 32, 1);
    // Over the 2x2-packed latent: 4 x 32 channels.
    w.add("bn.running_mean", {128});
    w.add("bn.running_var", {128});
    w.add("bn.num_batches_tracked", {});
    return layout;
}

Layout diffusersVae(int latentChannels, bool quantConv, bool legacyAttention, bool batchNorm) {
    Layout layout;
    Writer w(layout);
    const std::int64_t z = latentChannels;
    w.conv2d("encoder.conv_in", 128, 3, 3);
    diffusersResnet(w, "encoder.down_blocks.0.resnets.0.", 128, 128);
    diffusersResnet(w, "encoder.down_blocks.0.resnets.1.", 128, 128);
    w.conv2d("encoder.down_blocks.0.downsamplers.0.conv", 128, 128, 3);
    diffusersResnet(w, "encoder.down_blocks.1.resnets.0.", 128, 256);
    // The listing jumps from stage 1 to stage 3, so the step from 256 to 512 does not appear.
    diffusersResnet(w, "encoder.down_blocks.3.resnets.1.", 512, 512);
    diffusersMid(w, "encoder.", legacyAttention);
    w.groupNorm("encoder.conv_norm_out", 512);
    w.conv2d("encoder.conv_out", 2 * z, 512, 3);
    w.conv2d("decoder.conv_in", 512, z, 3);
    diffusersMid(w, "decoder.", legacyAttention);
    diffusersResnet(w, "decoder.up_blocks.0.resnets.0.", 512, 512);
    w.conv2d("decoder.up_blocks.0.upsamplers.0.conv", 512, 512, 3);
    diffusersResnet(w, "decoder.up_blocks.2.resnets.0.", 512, 256);
    diffusersResnet(w, "decoder.up_blocks.3.resnets.0.", 256, 128);
    diffusersResnet(w, "decoder.up_blocks.3.resnets.2.", 128, 128);
    w.groupNorm("decoder.conv_norm_out", 128);
    w.conv2d("decoder.conv_out", 3, 128, 3);
    // These 1x1 convolutions sit on either side of the latent; with z = 4 they are {8, 8, 1, 1}
    // and {4, 4, 1, 1}.
    if (quantConv) {
        w.conv2d("quant_conv", 2 * z, 2 * z, 1);
        w.conv2d("post_quant_conv", z, z, 1);
    }
    if (batchNorm) {
        // The statistics cover the latent packed 2x2, so z = 32 gives 128, the size flux2Vae
        // writes.
        w.add("bn.running_mean", {4 * z});
        w.add("bn.running_var", {4 * z});
        w.add("bn.num_batches_tracked", {});
    }
    return layout;
}

Layout wanVae(bool wan22) {
    const WanSizes s = wan22 ? kWan22 : kWan21;
    Layout layout;
    Writer w(layout);
    w.conv3d("encoder.conv1", s.encoderBase, s.inChannels, 3);
    if (wan22) {
        // Down_ResidualBlock: its residual blocks and resample under ".downsamples".
        wanResidual(w, "encoder.downsamples.0.downsamples.0.", s.encoderBase, s.encoderBase);
        w.param("encoder.downsamples.0.downsamples.2.resample.1",
                {s.encoderBase, s.encoderBase, 3, 3});
    } else {
        wanResidual(w, "encoder.downsamples.0.", s.encoderBase, s.encoderBase);
        wanResidual(w, "encoder.downsamples.1.", s.encoderBase, s.encoderBase);
        // Rank 4 marks a convolution over height and width alone, hence param and not conv3d.
        w.param("encoder.downsamples.2.resample.1", {s.encoderBase, s.encoderBase, 3, 3});
    }
    wanResidual(w, "encoder.middle.0.", s.encoderTop, s.encoderTop);
    wanAttention(w, "encoder.middle.1.", s.encoderTop);
    wanResidual(w, "encoder.middle.2.", s.encoderTop, s.encoderTop);
    rmsNorm(w, "encoder.head.0", s.encoderTop);
    w.conv3d("encoder.head.2", 2 * s.z, s.encoderTop, 3);
    // conv1 closes the encoder and conv2 opens the decoder, the roles of quant_conv and
    // post_quant_conv in wanVaeDiffusers.
    w.conv3d("conv1", 2 * s.z, 2 * s.z, 1);
    w.conv3d("conv2", s.z, s.z, 1);
    w.conv3d("decoder.conv1", s.decoderTop, s.z, 3);
    wanResidual(w, "decoder.middle.0.", s.decoderTop, s.decoderTop);
    wanAttention(w, "decoder.middle.1.", s.decoderTop);
    wanResidual(w, "decoder.middle.2.", s.decoderTop, s.decoderTop);
    if (wan22) {
        wanResidual(w, "decoder.upsamples.0.upsamples.0.", s.decoderTop, s.decoderTop);
        // The kernel spans 3 frames and a single pixel. The doubled channels, 2 x 1024 = 2048, are
        // split over two frames, which doubles the length in time.
        w.param("decoder.upsamples.0.upsamples.3.time_conv",
                {2 * s.decoderTop, s.decoderTop, 3, 1, 1});
    } else {
        wanResidual(w, "decoder.upsamples.0.", s.decoderTop, s.decoderTop);
        // In Wan 2.1 this upsampling step also halves the width, 384 to 192.
        w.param("decoder.upsamples.3.resample.1", {s.decoderTop / 2, s.decoderTop, 3, 3});
        w.param("decoder.upsamples.3.time_conv", {2 * s.decoderTop, s.decoderTop, 3, 1, 1});
    }
    rmsNorm(w, "decoder.head.0", s.decoderBase);
    // The decoder returns what the encoder took in: 3 colours, or for Wan 2.2 the 12 channels that
    // unpack into 2x2 pixels.
    w.conv3d("decoder.head.2", s.inChannels, s.decoderBase, 3);
    return layout;
}

Layout wanVaeDiffusers(bool wan22) {
    const WanSizes s = wan22 ? kWan22 : kWan21;
    Layout layout;
    Writer w(layout);
    w.conv3d("encoder.conv_in", s.encoderBase, s.inChannels, 3);
    if (wan22) {
        wanResnet(w, "encoder.down_blocks.0.resnets.0.", s.encoderBase, s.encoderBase);
        w.param("encoder.down_blocks.0.downsampler.resample.1",
                {s.encoderBase, s.encoderBase, 3, 3});
    } else {
        // Wan 2.1 numbers its encoder layers in one flat list, where index 2 is a downsampler; Wan
        // 2.2 nests resnets and a downsampler inside each block.
        wanResnet(w, "encoder.down_blocks.0.", s.encoderBase, s.encoderBase);
        w.param("encoder.down_blocks.2.resample.1", {s.encoderBase, s.encoderBase, 3, 3});
    }
    wanResnet(w, "encoder.mid_block.resnets.0.", s.encoderTop, s.encoderTop);
    wanAttention(w, "encoder.mid_block.attentions.0.", s.encoderTop);
    wanResnet(w, "encoder.mid_block.resnets.1.", s.encoderTop, s.encoderTop);
    rmsNorm(w, "encoder.norm_out", s.encoderTop);
    w.conv3d("encoder.conv_out", 2 * s.z, s.encoderTop, 3);
    w.conv3d("quant_conv", 2 * s.z, 2 * s.z, 1);
    w.conv3d("post_quant_conv", s.z, s.z, 1);
    w.conv3d("decoder.conv_in", s.decoderTop, s.z, 3);
    wanResnet(w, "decoder.mid_block.resnets.0.", s.decoderTop, s.decoderTop);
    wanAttention(w, "decoder.mid_block.attentions.0.", s.decoderTop);
    wanResnet(w, "decoder.mid_block.resnets.1.", s.decoderTop, s.decoderTop);
    wanResnet(w, "decoder.up_blocks.0.resnets.0.", s.decoderTop, s.decoderTop);
    if (wan22) {
        // The singular upsampler of Wan 2.2 and the upsamplers.0 of Wan 2.1 are different names,
        // so the two must not be merged into one.
        w.param("decoder.up_blocks.0.upsampler.time_conv",
                {2 * s.decoderTop, s.decoderTop, 3, 1, 1});
    } else {
        w.param("decoder.up_blocks.0.upsamplers.0.resample.1",
                {s.decoderTop / 2, s.decoderTop, 3, 3});
        w.param("decoder.up_blocks.0.upsamplers.0.time_conv",
                {2 * s.decoderTop, s.decoderTop, 3, 1, 1});
    }
    rmsNorm(w, "decoder.norm_out", s.decoderBase);
    w.conv3d("decoder.conv_out", s.inChannels, s.decoderBase, 3);
    return layout;
}

Layout hunyuanVideoVae() {
    Layout layout;
    Writer w(layout);
    causalConv(w, "encoder.conv_in", 128, 3, 3);
    hunyuanResnet(w, "encoder.down_blocks.0.resnets.0.", 128, 128);
    causalConv(w, "encoder.down_blocks.0.downsamplers.0.conv", 128, 128, 3);
    hunyuanResnet(w, "encoder.down_blocks.1.resnets.0.", 128, 256);
    hunyuanMid(w, "encoder.");
    w.groupNorm("encoder.conv_norm_out", 512);
    causalConv(w, "encoder.conv_out", 32, 512, 3);
    // These two stay outside the causal wrapper, so their names have no .conv.
    w.conv3d("quant_conv", 32, 32, 1);
    w.conv3d("post_quant_conv", 16, 16, 1);
    causalConv(w, "decoder.conv_in", 512, 16, 3);
    hunyuanMid(w, "decoder.");
    hunyuanResnet(w, "decoder.up_blocks.0.resnets.0.", 512, 512);
    causalConv(w, "decoder.up_blocks.0.upsamplers.0.conv", 512, 512, 3);
    hunyuanResnet(w, "decoder.up_blocks.3.resnets.0.", 256, 128);
    w.groupNorm("decoder.conv_norm_out", 128);
    causalConv(w, "decoder.conv_out", 3, 128, 3);
    return layout;
}

Layout ltxVideoVae(const std::string& prefix) {
    Layout layout;
    Writer w(layout, prefix);
    // Pixels in 4x4 patches of 3 colours: 48 channels in and out; 128 latent channels, and
    // one more out of the encoder for the shared log-variance.
    causalConv(w, "encoder.conv_in", 128, 48, 3);
    ltxResBlock(w, "encoder.down_blocks.0.res_blocks.0.", 128);
    causalConv(w, "encoder.down_blocks.1.conv", 256, 128, 3);
    ltxResBlock(w, "encoder.down_blocks.6.res_blocks.0.", 512);
    causalConv(w, "encoder.conv_out", 129, 512, 3);
    causalConv(w, "decoder.conv_in", 512, 128, 3);
    ltxResBlock(w, "decoder.up_blocks.0.res_blocks.0.", 512);
    // 4096 is 512 x 2 x 2 x 2: the channels unfold into twice the frames, height and width, with
    // 512 left.
    causalConv(w, "decoder.up_blocks.1.conv", 4096, 512, 3);
    ltxResBlock(w, "decoder.up_blocks.6.res_blocks.0.", 128);
    causalConv(w, "decoder.conv_out", 48, 128, 3);
    for (const char* n : {"channel", "mean-of-means", "mean-of-stds",
                          "mean-of-stds_over_std-of-means", "std-of-means", "std-of-stds"}) {
        // Each statistic has one value per latent channel. The std::string is needed because two
        // character pointers cannot be added.
        w.add(std::string("per_channel_statistics.") + n, {128});
    }
    return layout;
}

Layout mochiVae(const std::string& prefix) {
    Layout layout;
    Writer w(layout, prefix);
    // Channels 128 x [1, 2, 4, 6]; residual blocks [3, 3, 4, 6, 3], the first group's at the
    // widest level after the 1x1x1 input convolution from the 12-channel latent.
    w.param("blocks.0.0", {768, 12, 1, 1, 1});
    // Index 0 of this group is the input convolution, so its residual blocks count from 1; those
    // of blocks.4 count from 0.
    for (int r = 1; r <= 3; ++r) mochiResBlock(w, "blocks.0." + std::to_string(r) + ".", 768);
    mochiResBlock(w, "blocks.1.blocks.0.", 768);
    w.param("blocks.1.proj", {512 * 3 * 2 * 2, 768});  // 3x temporal, 2x2 spatial expansion
    for (int r = 0; r < 4; ++r) mochiResBlock(w, "blocks.2.blocks." + std::to_string(r) + ".", 512);
    // Doubling time, height and width takes 256 x 8 = 2048 outputs. The step out of blocks.3
    // leaves time alone: 128 x 1 x 4 = 512.
    w.param("blocks.2.proj", {256 * 2 * 2 * 2, 512});
    mochiResBlock(w, "blocks.3.blocks.0.", 256);
    w.param("blocks.3.proj", {128 * 1 * 2 * 2, 256});
    for (int r = 0; r < 3; ++r) mochiResBlock(w, "blocks.4." + std::to_string(r) + ".", 128);
    w.param("output_proj", {3, 128});
    return layout;
}

}  // namespace fixture::layouts
