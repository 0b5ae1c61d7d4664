// Family identification of the Stable Diffusion group: SD 1.x, 2.x, XL and its refiner,
// Playground v2.5, Kolors, SD 3 / 3.5 and Stable Cascade, in every layout each ships in, and
// the files that must not be taken for them.
#include <gtest/gtest.h>
#include <whichmodel/catalogue.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/rows.h"
#include "fixture_writer.h"
#include "headers.h"
#include "identify/identify.h"
#include "layouts/adapters.h"
#include "layouts/flux.h"
#include "layouts/other_image.h"
#include "layouts/stable_diffusion.h"
#include "layouts/text_encoders.h"
#include "layouts/vaes.h"

namespace {

using fixture::Layout;
using namespace fixture::layouts;

enum class Format { safetensors, gguf };

// The last two differ in strictness: none fails on a match of any kind, while notOurs passes both
// when nothing matched and when a row outside kOurFamilies did.
enum class Expect {
    family,   // the row named by `family`
    none,     // no row of any group
    notOurs,  // whatever another group makes of it, none of this group's rows
};

// One row of cases(), written with designated initialisers. Those must follow the order of the
// declarations, so moving a field here can break rows that name it. Fields a row leaves out keep
// the defaults below, which describe a safetensors file with a neutral name whose family the
// tensors alone give away.
struct Case {
    std::string name = {};
    // Called once per test, in the test body, so each test gets a layout of its own to change.
    std::function<Layout()> make = {};
    Format format = Format::safetensors;
    std::string ggufArchitecture = {};  // general.architecture of a GGUF file
    // gguf() compares against this exact string to tell whether a row set a name, so the two have
    // to change together.
    std::string fileName = "model.safetensors";
    // Added only where the fixture has no entry under the same key; a case cannot override what
    // the layout writes.
    whichmodel::MetadataMap metadata = {};
    Expect expect = Expect::family;
    // Read only under Expect::family, as are the two fields after it.
    std::string family = {};
    // Order matters, as the vectors are compared whole: SdxlEdmVPred expects "v_prediction" before
    // "edm".
    std::vector<std::string> variants = {};
    // Describes the match as a whole. Sd21VByFileName has tensors that already give sd2, but since
    // the name supplies the variant the row expects "file name".
    std::string evidence = "tensors";
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The ids this group owns. Expect::notOurs cases fail on any of them, and the row test at the end
// requires catalogue data for each, so a family added here is covered by both.
const std::vector<std::string> kOurFamilies = {
    "sd15",   "sd2",        "sdxl",        "sdxl_refiner", "playground_v25",
    "kolors", "sd3_medium", "sd35_medium", "sd35_large",   "stable_cascade_c"};

// Works on a copy and renames every tensor, leaving the rest of the layout as it was. With
// "first_stage_model." a tensor x becomes first_stage_model.x, which makes a lone VAE look as it
// does inside a full checkpoint.
Layout withPrefix(const Layout& layout, const std::string& prefix) {
    Layout out = layout;
    for (auto& tensor : out.tensors) tensor.name = prefix + tensor.name;
    return out;
}

// A VAE under bare names, with no denoiser beside it. The cases call it with 4 and 16 channels and
// expect no family for either.
Layout vaeAlone(int channels) {
    Layout layout;
    appendVae(layout, "", channels);
    return layout;
}

// Only a text encoder, again without a prefix. Full checkpoints carry such parts next to the
// denoiser, so finding one alone must not be enough to name a family.
Layout clipLAlone() {
    Layout layout;
    appendClipTextModel(layout, "", 768, 12, true);
    return layout;
}

Layout t5Alone() {
    Layout layout;
    appendT5XxlEncoder(layout, "");
    return layout;
}

// Turns a safetensors row into its GGUF counterpart. The row comes in by value, so the temporary
// built in cases() is changed and handed back; the expectations stay untouched, as the format must
// not alter the answer.
Case gguf(Case c, std::string architecture) {
    c.format = Format::gguf;
    c.ggufArchitecture = std::move(architecture);
    // A neutral GGUF name replaces the default one only; a name the row chose is kept, since it
    // may be what the case tests.
    if (c.fileName == "model.safetensors") c.fileName = "model-Q8_0.gguf";
    return c;
}

// Builds the table handed to ValuesIn. The architecture given to gguf() is coarser than the
// family: "sd1" stands on both sd15 and sd2 files, "sdxl" on the base and the refiner, "sd3" on 3
// medium, 3.5 medium and 3.5 large. The tensors have to settle which one it is.
std::vector<Case> cases() {
    using fixture::Tensor;
    // Adds a v_pred tensor with an empty shape, the only difference from the plain checkpoint
    // cases. The lambdas below capture this helper by copy because they run after cases() has
    // returned, when a reference to it would dangle.
    const auto vPred = [](Layout layout) {
        return withTensor(std::move(layout), Tensor{"v_pred", {}, "F32"});
    };
    // Several rows share one layout to separate what tensors, metadata and name may decide.
    // sd21Checkpoint is plain sd2 by itself or under v2-1_512-ema-pruned.safetensors, and gains
    // v_prediction from 768-v-ema.safetensors or from modelspec.prediction_type "v". A name can
    // even move the family: diffusersSdxlUnet is sdxl under the default name and playground_v25
    // under a Playground one. It cannot stand in for a denoiser, though: a lone VAE called
    // sd_xl_base_1.0.safetensors must stay unknown.
    std::vector<Case> c = {
        // SD 1.5: the original checkpoint, a diffusion_models file, diffusers, GGUF.
        {.name = "Sd15Checkpoint", .make = sd15Checkpoint, .family = "sd15"},
        {.name = "Sd15DiffusionModel",
         .make = [] { return denoiserOf(sd15Checkpoint()); },
         .family = "sd15"},
        {.name = "Sd15Diffusers", .make = diffusersSd15Unet, .family = "sd15"},
        gguf({.name = "Sd15Gguf",
              .make = [] { return denoiserOf(sd15Checkpoint()); },
              .family = "sd15"},
             "sd1"),
        {.name = "Sd15InpaintingCheckpoint",
         .make = [] { return withInputChannels(sd15Checkpoint(), 9); },
         .family = "sd15",
         .variants = {"inpainting"}},
        {.name = "Sd15InpaintingDiffusers",
         .make = [] { return withInputChannels(diffusersSd15Unet(), 9); },
         .family = "sd15",
         .variants = {"inpainting"}},
        gguf({.name = "Sd15InpaintingGguf",
              .make = [] { return withInputChannels(denoiserOf(sd15Checkpoint()), 9); },
              .family = "sd15",
              .variants = {"inpainting"}},
             "sd1"),
        {.name = "Sd15InstructPix2Pix",
         .make = [] { return withInputChannels(sd15Checkpoint(), 8); },
         .family = "sd15",
         .variants = {"instruct_pix2pix"}},
        {.name = "Sd15VPredTensor",
         .make = [=] { return vPred(sd15Checkpoint()); },
         .family = "sd15",
         .variants = {"v_prediction"}},

        // SD 2.x: 512 and 768-v share every tensor; metadata or the name tells them.
        {.name = "Sd21Checkpoint", .make = sd21Checkpoint, .family = "sd2"},
        {.name = "Sd21DiffusionModel",
         .make = [] { return denoiserOf(sd21Checkpoint()); },
         .family = "sd2"},
        {.name = "Sd21Diffusers", .make = diffusersSd21Unet, .family = "sd2"},
        gguf({.name = "Sd21Gguf",
              .make = [] { return denoiserOf(sd21Checkpoint()); },
              .family = "sd2"},
             "sd1"),
        {.name = "Sd21VByFileName",
         .make = sd21Checkpoint,
         .fileName = "v2-1_768-ema-pruned.safetensors",
         .family = "sd2",
         .variants = {"v_prediction"},
         .evidence = "file name"},
        {.name = "Sd20VByFileName",
         .make = sd21Checkpoint,
         .fileName = "768-v-ema.safetensors",
         .family = "sd2",
         .variants = {"v_prediction"},
         .evidence = "file name"},
        {.name = "Sd21VByMetadata",
         .make = sd21Checkpoint,
         .metadata = {{"modelspec.prediction_type", "v"}},
         .family = "sd2",
         .variants = {"v_prediction"},
         .evidence = "metadata"},
        {.name = "Sd21VPredTensor",
         .make = [=] { return vPred(sd21Checkpoint()); },
         .family = "sd2",
         .variants = {"v_prediction"}},
        {.name = "Sd21Base512StaysPlain",
         .make = sd21Checkpoint,
         .fileName = "v2-1_512-ema-pruned.safetensors",
         .family = "sd2"},
        {.name = "Sd21Turbo",
         .make = sd21TurboCheckpoint,
         .fileName = "sd_turbo.safetensors",
         .family = "sd2",
         .variants = {"turbo"},
         .evidence = "file name"},
        {.name = "Sd21InpaintingDiffusers",
         .make = [] { return withInputChannels(diffusersSd21Unet(), 9); },
         .family = "sd2",
         .variants = {"inpainting"}},

        // SDXL base, and the merges only their names tell.
        {.name = "SdxlCheckpoint", .make = sdxlBaseCheckpoint, .family = "sdxl"},
        {.name = "SdxlDiffusionModel",
         .make = [] { return denoiserOf(sdxlBaseCheckpoint()); },
         .family = "sdxl"},
        {.name = "SdxlDiffusionModelShortPrefix",
         .make = [] { return denoiserOf(sdxlBaseCheckpoint(), "diffusion_model."); },
         .family = "sdxl"},
        {.name = "SdxlDiffusers", .make = diffusersSdxlUnet, .family = "sdxl"},
        gguf({.name = "SdxlGguf",
              .make = [] { return denoiserOf(sdxlBaseCheckpoint()); },
              .family = "sdxl"},
             "sdxl"),
        {.name = "SdxlInpaintingDiffusers",
         .make = [] { return withInputChannels(diffusersSdxlUnet(), 9); },
         .family = "sdxl",
         .variants = {"inpainting"}},
        {.name = "SdxlVPredTensor",
         .make = [=] { return vPred(sdxlBaseCheckpoint()); },
         .family = "sdxl",
         .variants = {"v_prediction"}},
        {.name = "SdxlEdmVPred",
         .make =
             [] {
                 // No v_pred tensor is added here, yet v_prediction is expected together with edm,
                 // so the edm_vpred names must yield both. The family stays sdxl, although
                 // playground_v25 also carries edm.
                 Layout layout = sdxlBaseCheckpoint();
                 layout.tensors.push_back({"edm_vpred.sigma_max", {}, "F32"});
                 layout.tensors.push_back({"edm_vpred.sigma_min", {}, "F32"});
                 return layout;
             },
         .family = "sdxl",
         .variants = {"v_prediction", "edm"}},
        {.name = "SdxlLightningByFileName",
         .make = sdxlBaseCheckpoint,
         .fileName = "sdxl_lightning_4step.safetensors",
         .family = "sdxl",
         .variants = {"lightning"},
         .evidence = "file name"},
        {.name = "SdxlTurboByFileName",
         .make = sdxlBaseCheckpoint,
         .fileName = "sd_xl_turbo_1.0_fp16.safetensors",
         .family = "sdxl",
         .variants = {"turbo"},
         .evidence = "file name"},

        // SDXL refiner.
        {.name = "RefinerCheckpoint", .make = sdxlRefinerCheckpoint, .family = "sdxl_refiner"},
        {.name = "RefinerDiffusionModel",
         .make = [] { return denoiserOf(sdxlRefinerCheckpoint()); },
         .family = "sdxl_refiner"},
        {.name = "RefinerDiffusers", .make = diffusersSdxlRefinerUnet, .family = "sdxl_refiner"},
        gguf({.name = "RefinerGguf",
              .make = [] { return denoiserOf(sdxlRefinerCheckpoint()); },
              .family = "sdxl_refiner"},
             "sdxl"),

        // Playground v2.5: the SDXL UNet with EDM statistics; its diffusers UNet only by name.
        {.name = "PlaygroundCheckpoint",
         .make = playgroundV25Checkpoint,
         .family = "playground_v25",
         .variants = {"edm"}},
        {.name = "PlaygroundDiffusersByFileName",
         .make = diffusersSdxlUnet,
         .fileName = "playground-v2.5-1024px-aesthetic.fp16.safetensors",
         .family = "playground_v25",
         .variants = {"edm"},
         .evidence = "file name"},

        // Kolors: the SDXL UNet with ChatGLM3's projection.
        {.name = "KolorsDiffusers", .make = diffusersKolorsUnet, .family = "kolors"},
        {.name = "KolorsDiffusionModel", .make = [] { return kolorsUnet(); }, .family = "kolors"},
        {.name = "KolorsCheckpointPrefix",
         .make = [] { return kolorsUnet("model.diffusion_model."); },
         .family = "kolors"},

        // SD 3 medium.
        {.name = "Sd3MediumCheckpoint", .make = sd3MediumCheckpoint, .family = "sd3_medium"},
        {.name = "Sd3MediumDiffusionModel",
         .make = [] { return denoiserOf(sd3MediumCheckpoint()); },
         .family = "sd3_medium"},
        {.name = "Sd3MediumDiffusers", .make = diffusersSd3Medium, .family = "sd3_medium"},
        gguf({.name = "Sd3MediumGguf",
              .make = [] { return denoiserOf(sd3MediumCheckpoint()); },
              .family = "sd3_medium"},
             "sd3"),

        // SD 3.5 medium (MMDiT-X) and large.
        {.name = "Sd35MediumCheckpointPrefix",
         .make = [] { return sd35Medium("model.diffusion_model."); },
         .family = "sd35_medium"},
        {.name = "Sd35MediumDiffusionModel",
         .make = [] { return sd35Medium(); },
         .family = "sd35_medium"},
        {.name = "Sd35MediumDiffusers", .make = diffusersSd35Medium, .family = "sd35_medium"},
        gguf({.name = "Sd35MediumGguf",
              .make = [] { return sd35Medium(); },
              .family = "sd35_medium"},
             "sd3"),
        {.name = "Sd35LargeCheckpointPrefix",
         .make = [] { return sd35Large("model.diffusion_model."); },
         .family = "sd35_large"},
        {.name = "Sd35LargeDiffusionModel",
         .make = [] { return sd35Large(); },
         .family = "sd35_large"},
        {.name = "Sd35LargeDiffusers", .make = diffusersSd35Large, .family = "sd35_large"},
        gguf({.name = "Sd35LargeGguf", .make = [] { return sd35Large(); }, .family = "sd35_large"},
             "sd3"),
        {.name = "Sd35LargeTurboByFileName",
         .make = [] { return sd35Large("model.diffusion_model."); },
         .fileName = "sd3.5_large_turbo.safetensors",
         .family = "sd35_large",
         .variants = {"turbo"},
         .evidence = "file name"},

        // Stable Cascade stage C.
        {.name = "CascadeStageC",
         .make = [] { return stableCascadeC(); },
         .family = "stable_cascade_c"},
        {.name = "CascadeStageCLite",
         .make = [] { return stableCascadeC(true); },
         .family = "stable_cascade_c",
         .variants = {"lite"}},

        // Look-alikes other groups or other tools own.
        {.name = "FluxDevIsNotOurs", .make = [] { return fluxDev(); }, .expect = Expect::notOurs},
        {.name = "FluxDevCheckpointIsNotOurs",
         .make = fluxDevCheckpoint,
         .expect = Expect::notOurs},
        gguf({.name = "FluxDevGgufIsNotOurs",
              .make = [] { return fluxDev(); },
              .expect = Expect::notOurs},
             "flux"),
        {.name = "QwenImageIsNotOurs",
         .make = [] { return qwenImage(2); },
         .expect = Expect::notOurs},
        {.name = "CascadeStageBIsNotStageC", .make = stableCascadeB, .expect = Expect::notOurs},
        {.name = "Sd15LoraIsNotOurs",
         .make = [] { return kohyaLdmLora(768, 320); },
         .expect = Expect::notOurs},
        {.name = "SdxlLoraIsNotOurs",
         .make = [] { return kohyaLdmLora(2048, 640); },
         .expect = Expect::notOurs},
        {.name = "Sd15ControlNetIsNotOurs", .make = controlNetSd15, .expect = Expect::notOurs},

        // Nothing any family is made of.
        {.name = "EmptyIsUnknown", .make = [] { return Layout{}; }, .expect = Expect::none},
        {.name = "SdVaeAloneIsUnknown", .make = [] { return vaeAlone(4); }, .expect = Expect::none},
        {.name = "Sd3VaeAloneIsUnknown",
         .make = [] { return vaeAlone(16); },
         .expect = Expect::none},
        {.name = "ClipLAloneIsUnknown", .make = clipLAlone, .expect = Expect::none},
        {.name = "T5AloneIsUnknown", .make = t5Alone, .expect = Expect::none},
        {.name = "SdVaeNamedLikeSdxlIsUnknown",
         .make = [] { return withPrefix(vaeAlone(4), "first_stage_model."); },
         .fileName = "sd_xl_base_1.0.safetensors",
         .expect = Expect::none},
    };
    return c;
}

class IdentifyStableDiffusion : public testing::TestWithParam<Case> {};

// Runs one row from layout to header to match, then judges it by c.expect. The format decides how
// the header is made, and with it the point at which the metadata of the row goes in.
TEST_P(IdentifyStableDiffusion, Identifies) {
    const Case& c = GetParam();
    Layout layout = c.make();
    whichmodel::formats::Header header;
    if (c.format == Format::gguf) {
        // The case's metadata beside the file's, the file's own winning.
        fixture::GgufFile file =
            fixture::ggufFromLayout(layout, c.ggufArchitecture, fixture::kGgmlQ8_0, 8);
        header = test_headers::gguf(file);
        // Added to the parsed header, so the header has to be read first: the assignment above
        // would discard earlier entries. These strings therefore do not pass through the GGUF
        // fixture at all.
        for (const auto& [key, value] : c.metadata) {
            header.metadata.try_emplace(key, whichmodel::formats::Value::string(value));
        }
    } else {
        // Here the strings join the layout before the header is made from it, so they take the
        // safetensors route with everything else.
        for (const auto& [key, value] : c.metadata) layout.metadata.try_emplace(key, value);
        header = test_headers::safetensors(layout);
    }

    const whichmodel::FamilyMatch match = whichmodel::identify::identifyFamily(
        header, c.fileName, whichmodel::identify::searchNames(header));
    // The first two outcomes finish the test here; only Expect::family goes on to the exact
    // comparisons below.
    switch (c.expect) {
        case Expect::none:
            EXPECT_TRUE(match.id.empty()) << match.id;
            return;
        case Expect::notOurs:
            // No match is fine; the ControlNet and LoRA files, for example, only have to stay out
            // of kOurFamilies.
            if (!match.id.empty()) {
                EXPECT_EQ(std::count(kOurFamilies.begin(), kOurFamilies.end(), match.id), 0)
                    << match.id;
            }
            return;
        case Expect::family:
            break;
    }
    ASSERT_FALSE(match.id.empty());
    EXPECT_EQ(match.id, c.family);
    EXPECT_EQ(match.variants, c.variants);
    EXPECT_EQ(whichmodel::evidenceName(match.evidence), c.evidence);
}

// GoogleTest copies the parameters, so the table need not outlive the call to cases(). The lambda
// yields test names such as
// IdentifyStableDiffusionLayouts/IdentifyStableDiffusion.Identifies/Sd15Checkpoint; each row name
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(IdentifyStableDiffusionLayouts, IdentifyStableDiffusion,
                         testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The rows themselves: every companion names a known component, every family its source.
TEST(IdentifyStableDiffusionRows, CompanionsAndSourcesAreKnown) {
    for (const std::string& id : kOurFamilies) {
        const whichmodel::catalogue::FamilyRow* row = whichmodel::catalogue::findFamilyRow(id);
        // row is dereferenced right after this, so a missing one must end the test; the ids behind
        // it are then not reached.
        ASSERT_NE(row, nullptr) << id;
        EXPECT_FALSE(row->source.empty()) << id;
        EXPECT_GT(row->settings.width, 0) << id;
        // Guards the loop below, which would pass an empty list without checking anything.
        EXPECT_FALSE(row->companions.empty()) << id;
        for (const whichmodel::catalogue::CompanionRow& companion : row->companions) {
            // EXPECT lets the loop go on, so one run can report several companions without a
            // component row; the id and component are printed to tell them apart.
            EXPECT_NE(whichmodel::catalogue::findComponentRow(companion.component), nullptr)
                << id << ": " << companion.component;
        }
    }
}

}  // namespace
