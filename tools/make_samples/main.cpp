// make_samples: writes a small library of model files to try whichmodel on. Each file holds
// the whole header of its real release (every block's tensor names, shapes and dtypes, and
// the metadata) and is extended to the real file's size as a sparse file, so it takes almost
// no disk space and whichmodel shows the real parameter counts.
#include <filesystem>
#include <iostream>

#include "fixture_writer.h"
#include "layouts/adapters.h"
#include "layouts/flux.h"
#include "layouts/other_image.h"
#include "layouts/stable_diffusion.h"
#include "layouts/text_encoders.h"
#include "layouts/upscalers.h"
#include "layouts/vaes.h"
#include "layouts/video.h"
#include "torch_zip.h"

namespace fs = std::filesystem;

namespace {

void writeSafetensors(const fs::path& path, const fixture::Layout& layout) {
    const std::string header = fixture::safetensorsHeader(layout);
    fixture::writeFile(path, header, header.size() + fixture::safetensorsDataSize(layout));
}

void writeGguf(const fs::path& path, const fixture::GgufFile& file) {
    const std::string header = fixture::ggufHeader(file);
    fixture::writeFile(path, header, header.size() + fixture::ggufDataSize(file));
}

fixture::Layout withDtype(fixture::Layout layout, const std::string& dtype) {
    for (auto& tensor : layout.tensors) tensor.dtype = dtype;
    return layout;
}

// The file with its quantised matrices in Q8_0 and the file type that says so (MOSTLY_Q8_0).
fixture::GgufFile asQ8_0(fixture::GgufFile file) {
    for (auto& tensor : file.tensors) {
        if (tensor.type != fixture::kGgmlF32) tensor.type = fixture::kGgmlQ8_0;
    }
    for (auto& [key, value] : file.pairs) {
        if (key == "general.file_type") value = fixture::GgufValue::u32(7);
    }
    return file;
}

fixture::Layout withMetadata(fixture::Layout layout, std::map<std::string, std::string> metadata) {
    layout.metadata = std::move(metadata);
    return layout;
}

void makeSamples(const fs::path& root) {
    using namespace fixture;
    const fs::path checkpoints = root / "checkpoints";
    const fs::path diffusion = root / "diffusion_models";

    writeSafetensors(checkpoints / "v1-5-pruned-emaonly-fp16.safetensors",
                     layouts::sd15Checkpoint());
    writeSafetensors(checkpoints / "v2-1_768-ema-pruned-fp16.safetensors",
                     layouts::sd21Checkpoint());
    writeSafetensors(checkpoints / "sd_xl_base_1.0.safetensors",
                     withMetadata(layouts::sdxlBaseCheckpoint(),
                                  {{"modelspec.architecture", "stable-diffusion-xl-v1-base"},
                                   {"modelspec.implementation", "sgm"},
                                   {"modelspec.sai_model_spec", "1.0.0"},
                                   {"modelspec.title", "Stable Diffusion XL 1.0 Base"}}));
    writeSafetensors(checkpoints / "sd_xl_refiner_1.0.safetensors",
                     withMetadata(layouts::sdxlRefinerCheckpoint(),
                                  {{"modelspec.architecture", "stable-diffusion-xl-v1-refiner"},
                                   {"modelspec.implementation", "sgm"},
                                   {"modelspec.sai_model_spec", "1.0.0"},
                                   {"modelspec.title", "Stable Diffusion XL 1.0 Refiner"}}));
    writeSafetensors(checkpoints / "sd3_medium_incl_clips_t5xxlfp16.safetensors",
                     layouts::sd3MediumCheckpoint());
    writeSafetensors(checkpoints / "flux1-dev-fp8.safetensors",
                     withDtype(layouts::fluxDevCheckpoint(), "F8_E4M3"));

    writeSafetensors(diffusion / "flux1-dev.safetensors", withDtype(layouts::fluxDev(), "BF16"));
    writeSafetensors(diffusion / "flux1-schnell.safetensors",
                     withDtype(layouts::fluxSchnell(), "BF16"));
    writeSafetensors(diffusion / "chroma-unlocked-v40.safetensors",
                     withDtype(layouts::chroma(), "BF16"));
    writeGguf(diffusion / "flux1-dev-Q4_0.gguf",
              ggufFromLayout(layouts::fluxDev(), "flux", kGgmlQ4_0, 2));
    writeGguf(diffusion / "qwen-image-Q4_K_S.gguf",
              ggufFromLayout(layouts::qwenImage(), "qwen_image", kGgmlQ4_K, 14));
    // Families of today's folders beside the nine the detector knows.
    writeSafetensors(diffusion / "flux2-klein-4b.safetensors",
                     withDtype(layouts::flux2(layouts::Flux2Size::klein4b), "BF16"));
    writeSafetensors(diffusion / "z_image_turbo_bf16.safetensors",
                     withDtype(layouts::zImage("", Blocks::all), "BF16"));
    writeSafetensors(
        diffusion / "wan2.1_t2v_1.3B_fp16.safetensors",
        withDtype(layouts::wanOriginal(layouts::wan21T2v1_3b(), "", Blocks::all), "F16"));
    writeGguf(diffusion / "wan2.2_ti2v_5B-Q4_K_M.gguf",
              ggufFromLayout(layouts::wanOriginal(layouts::wan22Ti2v5b(), "", Blocks::all), "wan",
                             kGgmlQ4_K, 15));
    writeSafetensors(diffusion / "hunyuan_video_t2v_720p_bf16.safetensors",
                     withDtype(layouts::hunyuanVideoOriginal(16, "", Blocks::all), "BF16"));

    // The files that go with them.
    writeSafetensors(
        root / "loras" / "sdxl_detail_lora.safetensors",
        withMetadata(layouts::sdxlKohyaLoraWhole(32), {{"ss_base_model_version", "sdxl_base_v1-0"},
                                                       {"ss_network_dim", "32"},
                                                       {"ss_network_module", "networks.lora"}}));
    writeSafetensors(root / "loras" / "flux_style_lora.safetensors",
                     withDtype(layouts::fluxKohyaQkvLora(), "BF16"));
    Layout sdxlVae, fluxVae, clipL, t5xxl;
    layouts::appendVae(sdxlVae, "", 4);
    layouts::appendVae(fluxVae, "", 16);
    layouts::appendClipTextModel(clipL, "", 768, 12, true);
    layouts::appendT5XxlEncoder(t5xxl, "");
    // stabilityai/sdxl-vae ships its sdxl_vae.safetensors in F32.
    writeSafetensors(root / "vae" / "sdxl_vae.safetensors", withDtype(sdxlVae, "F32"));
    writeSafetensors(root / "vae" / "ae.safetensors", withDtype(fluxVae, "F32"));
    writeSafetensors(root / "text_encoders" / "clip_l.safetensors", clipL);
    writeSafetensors(root / "text_encoders" / "t5xxl_fp16.safetensors", t5xxl);
    writeGguf(root / "text_encoders" / "Qwen2.5-VL-7B-Instruct-Q4_K_M.gguf",
              layouts::qwen25VlGguf(150'000, Blocks::all));
    writeGguf(root / "text_encoders" / "umt5-xxl-encoder-Q8_0.gguf",
              asQ8_0(layouts::t5Gguf(layouts::kUmt5Xxl, /*withDecoder=*/false, Blocks::all)));
    writeSafetensors(root / "vae" / "wan_2.1_vae.safetensors", layouts::wan21VaeWhole());
    writeSafetensors(root / "clip_vision" / "clip_vision_h.safetensors",
                     layouts::clipVision(1280, 32, 1024, Blocks::all));
    writeSafetensors(root / "controlnet" / "control_v11p_sd15_canny.safetensors",
                     layouts::controlNetSd15Whole());
    writeSafetensors(root / "upscale_models" / "RealESRGAN_x4plus.safetensors",
                     layouts::esrganBasicSr(4, 23));

    // A pickled checkpoint as torch.save writes it, of an SD 1.5 model in FP32 (the size of
    // v1-5-pruned-emaonly.ckpt, 4,265,380,512 bytes, which the fine-tunes of its day kept), and
    // a file that is no model.
    writeTorchCheckpoint(root / "legacy" / "anything-v3.ckpt",
                         withDtype(layouts::sd15Checkpoint(), "F32"));
    writeFile(root / "README.txt", "Sample model headers made by make_samples.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::cerr << "usage: make_samples FOLDER\n"
                     "Writes a folder of header-only stand-ins of real model files.\n";
        return 2;
    }
    try {
        makeSamples(argv[1]);
    } catch (const std::exception& error) {
        std::cerr << "make_samples: " << error.what() << '\n';
        return 1;
    }
    std::cout << "Sample models written to " << argv[1] << '\n';
    return 0;
}
