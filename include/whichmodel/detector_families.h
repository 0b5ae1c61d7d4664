// The nine families the detector knows, as one table: display name, widths, the companion
// files a generator takes beside a model of the family, and the recommended settings. The
// detector's record, getArchitectureName and getRecommendedParams are all read from it. It is
// the detector's own: whichmodel's catalogue (catalogue.h) knows the families for the rest of
// the library.
#pragma once

#include <whichmodel/model_detector.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace whichmodel {

// A file a generator takes beside the model, and the option that takes it.
struct DetectorCompanion {
    std::string_view role;  // "vae", "clip_l", "clip_g", "t5xxl", "qwen2vl", "qwen2vl_vision"
    std::string_view file;  // the name it is usually downloaded under
    std::string_view flag;  // the generator's command-line option
    bool optional = false;  // the generator has a usable default without it
};

// Recommended settings as text; all empty for the families that give none.
struct DetectorSettings {
    std::string_view width, height, cfgScale, steps, sampler;

    bool empty() const { return width.empty(); }
};

struct DetectorFamily {
    ModelArchitecture architecture = ModelArchitecture::UNKNOWN;
    std::string_view displayName;
    std::int32_t textEncoderDim = 0;
    std::int32_t unetDim = 0;
    bool isXL = false;
    // The VAE first where the family has one (role "vae"), then the others by role name: the
    // order the tool has always listed them in.
    std::span<const DetectorCompanion> companions;
    DetectorSettings settings;
};

// Every family of the table, in the order of their numbers.
std::span<const DetectorFamily> detectorFamilies();

// The row of a family; nullptr for UNKNOWN and every value outside the table.
const DetectorFamily* findDetectorFamily(ModelArchitecture architecture);

}  // namespace whichmodel
