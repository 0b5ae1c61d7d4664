#include "writer_layouts.h"

#include "layouts/adapters.h"
#include "layouts/flux.h"
#include "layouts/other_image.h"
#include "layouts/stable_diffusion.h"
#include "layouts/text_encoders.h"
#include "layouts/vaes.h"
#include "layouts/video.h"
#include "model_layouts.h"

namespace fixture {

std::vector<NamedLayout> writerLayouts() {
    namespace l = layouts;
    return {
        {"Sd15Checkpoint", sd15Checkpoint()},
        {"Sd21Checkpoint", sd21Checkpoint()},
        {"SdxlBaseCheckpoint", sdxlBaseCheckpoint()},
        {"SdxlRefinerCheckpoint", sdxlRefinerCheckpoint()},
        {"Sd3MediumCheckpoint", sd3MediumCheckpoint()},
        {"FluxDev", fluxDev()},
        {"FluxDevCheckpoint", fluxDevCheckpoint()},
        {"Chroma", chroma()},
        {"QwenImage", qwenImage()},
        {"Flux2Klein4b", l::flux2(l::Flux2Size::klein4b)},
        {"HunyuanVideo", l::hunyuanVideoOriginal()},
        {"Sd35Large", l::sd35Large()},
        {"StableCascadeC", l::stableCascadeC()},
        {"AuraFlow", l::auraFlow()},
        {"FluxVae", l::ldmVae(16)},
        {"Wan22Vae", l::wanVae(true)},
        {"T5Xxl", l::t5Encoder(l::kT5Xxl)},
        {"T5XxlScaledFp8", l::scaledFp8(l::t5Encoder(l::kT5Xxl))},
        {"ClipVisionH", l::clipModelH()},
        {"Qwen25Vl7b", l::qwen25Vl(l::kQwen25Vl7bText)},
        {"SdxlLokrLora", l::sdxlLokrLora()},
        {"FluxPeftLora", l::fluxPeftLora()},
        {"ControlNetSdxl", l::controlNetSdxlDiffusers()},
    };
}

}  // namespace fixture
