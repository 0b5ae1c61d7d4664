// The family classifier: a fixed priority chain over the evidence of the tensor names and two
// widths (classifier_evidence.h), three metadata keys and the file name.
#include "detector/classifier.h"

#include <whichmodel/model_detector.h>

#include <string>

#include "base/text.h"
#include "detector/classifier_evidence.h"

using whichmodel::contains;
using whichmodel::lowerAscii;

namespace {

// The value under an exact metadata key, or nullptr when the key is absent.
const std::string* metadataValue(const MetadataMap& metadata, const std::string& key) {
    const auto found = metadata.find(key);
    return found == metadata.end() ? nullptr : &found->second;
}

template <typename Tensors>
ModelArchitecture classify(const Tensors& tensorShapes, const MetadataMap& metadata,
                           const std::string& fileName) {
    using enum ModelArchitecture;
    using namespace whichmodel::classifier;

    // 1. A Stability ModelSpec architecture tag decides at once.
    if (const std::string* tag = metadataValue(metadata, "modelspec.architecture")) {
        if (contains(*tag, "stable-diffusion-xl")) {
            return contains(*tag, "refiner") ? SDXL_REFINER : SDXL_BASE;
        }
        if (contains(*tag, "stable-diffusion-v2")) return SD_2_1;
        if (contains(*tag, "stable-diffusion-v1")) return SD_1_5;
    }

    const Evidence e = gatherEvidence(tensorShapes);

    // 2. Flux: Chroma by name or by its modulation network, Schnell by its step count or by
    //    a timestep embedding without the guidance embedding that Dev is distilled with.
    if (e.has(kDoubleBlocks) || e.has(kSingleBlocks)) {
        if (contains(lowerAscii(fileName), "chroma")) return FLUX_CHROMA;
        if (e.has(kDistilledGuidance)) return FLUX_CHROMA;
        if (const std::string* steps = metadataValue(metadata, "diffusion_steps");
            steps && contains(*steps, "4")) {
            return FLUX_SCHNELL;
        }
        if (e.has(kTimeIn) && !e.has(kGuidanceIn)) return FLUX_SCHNELL;
        return FLUX_DEV;
    }

    // 3. Stable Diffusion 3.
    if (e.has(kJointBlocks)) return SD_3;

    // 4. Stable Diffusion XL. The refiner's only text encoder is OpenCLIP bigG as embedder 0;
    //    SD 2.1 Turbo has the same single embedder but carries the denoiser's sigmas.
    if (e.has(kConditioner) || e.has(kTextEncoder2) || e.has(kCondStage1)) {
        if (e.has(kRefiner)) return SDXL_REFINER;
        if (e.has(kOpenClipFirstEmbedder) && !e.has(kSecondEmbedder) && !e.has(kDenoiserSigmas)) {
            return SDXL_REFINER;
        }
        return SDXL_BASE;
    }

    // 5. Qwen image models.
    const std::string* modelName = metadataValue(metadata, "_model_name");
    const bool qwenByName = modelName && contains(*modelName, "QwenImagePipeline");
    const bool anyMod = e.has(kImgMod) || e.has(kTxtMod);
    const bool qwenByBlocks =
        e.has(kTransformerBlocks) && anyMod && (e.has(kImgIn) || e.has(kTxtIn)) && e.has(kProjOut);
    const bool qwenByVision = e.has(kVisualBlocks) && anyMod;
    if (qwenByName || qwenByBlocks || qwenByVision) return QWEN2VL;

    // 6. LDM checkpoints name their text encoder's token embedding: OpenCLIP for SD 2.x,
    //    CLIP for SD 1.x. Their UNet widths alone would read as SDXL.
    if (e.has(kOpenClipTokenEmbedding)) return SD_2_1;
    if (e.hasClipTokenEmbedding) return SD_1_5;

    // 7. Width cascade.
    if (e.unetWidth >= 2048) return SDXL_BASE;
    if (e.textEncoderWidth >= 1024 || e.unetWidth == 1280) return SD_2_1;
    if (e.textEncoderWidth == 768 || e.unetWidth <= 1280) return SD_1_5;
    return UNKNOWN;
}

}  // namespace

ModelArchitecture ModelDetector::analyzeArchitecture(const TensorShapeMap& tensorShapes,
                                                     const MetadataMap& metadata,
                                                     const std::string& fileName) {
    return classify(tensorShapes, metadata, fileName);
}

namespace whichmodel::detector {

ModelArchitecture classify(const formats::Header& header, const MetadataMap& metadata,
                           const std::string& fileName) {
    return ::classify(StoredShapes(header), metadata, fileName);
}

}  // namespace whichmodel::detector
