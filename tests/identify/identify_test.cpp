// The family catalogue as a whole: its rows hold together, every family the issue of a
// folder brings is there, and the rules that cut across groups hold.
#include "identify/identify.h"

#include <gtest/gtest.h>
#include <whichmodel/catalogue.h>
#include <whichmodel/report.h>

#include <set>
#include <sstream>

#include "catalogue/rows.h"
#include "fixture_writer.h"
#include "headers.h"
#include "layouts/flux.h"
#include "layouts/other_image.h"
#include "layouts/stable_diffusion.h"
#include "layouts/vaes.h"
#include "temp_dir.h"

namespace {

using whichmodel::FamilyMatch;

FamilyMatch identifyFamily(fixture::Layout layout,
                           const std::map<std::string, std::string>& metadata,
                           std::string_view fileName) {
    layout.metadata = metadata;
    const whichmodel::formats::Header header = test_headers::safetensors(layout);
    return whichmodel::identify::identifyFamily(header, fileName,
                                                whichmodel::identify::searchNames(header));
}

// The tensor's shape set, as a map's entry is: replaced where the name is there, else added.
void setShape(fixture::Layout& layout, const std::string& name, std::vector<std::int64_t> shape) {
    for (fixture::Tensor& tensor : layout.tensors) {
        if (tensor.name == name) {
            tensor.shape = std::move(shape);
            return;
        }
    }
    layout.tensors.push_back({name, std::move(shape)});
}

std::string idOf(const FamilyMatch& match) {
    return match.id.empty() ? "none" : std::string(match.id);
}

TEST(IdentifyCatalogue, RowsHoldTogether) {
    std::set<std::string_view> ids;
    for (const whichmodel::catalogue::FamilyRow& row : whichmodel::catalogue::familyRows()) {
        SCOPED_TRACE(std::string(row.id));
        EXPECT_TRUE(ids.insert(row.id).second) << "the id is given twice";
        EXPECT_FALSE(row.name.empty());
        EXPECT_FALSE(row.source.empty()) << "every row names where its figures come from";
        EXPECT_EQ(whichmodel::catalogue::findFamilyRow(row.id), &row);
        for (const whichmodel::catalogue::CompanionRow& companion : row.companions) {
            EXPECT_NE(whichmodel::catalogue::findComponentRow(companion.component), nullptr)
                << companion.component;
            EXPECT_FALSE(whichmodel::catalogue::fileOf(companion).empty()) << companion.component;
        }
        for (const whichmodel::catalogue::Hint& hint : row.hints) {
            EXPECT_FALSE(hint.contains.empty());
            if (!hint.family.empty()) {
                EXPECT_NE(whichmodel::catalogue::findFamilyRow(hint.family), nullptr)
                    << hint.family;
            }
        }
        for (const whichmodel::catalogue::Layout& layout : row.layouts) {
            EXPECT_FALSE(layout.all.empty() && layout.shapes.empty())
                << "a layout that asks nothing would match every file";
        }
        for (const whichmodel::catalogue::VariantRule& variant : row.variants) {
            EXPECT_FALSE(variant.when.all.empty() && variant.when.shapes.empty())
                << variant.variant;
        }
    }
    std::set<std::string_view> components;
    for (const whichmodel::catalogue::ComponentRow& component :
         whichmodel::catalogue::componentRows()) {
        EXPECT_TRUE(components.insert(component.id).second) << component.id;
    }
}

TEST(IdentifyCatalogue, KnowsTheFamiliesOfTodaysFolders) {
    for (const char* id : {"sd15",
                           "sd2",
                           "sdxl",
                           "sdxl_refiner",
                           "playground_v25",
                           "kolors",
                           "sd3_medium",
                           "sd35_medium",
                           "sd35_large",
                           "stable_cascade_c",
                           "flux1_dev",
                           "flux1_schnell",
                           "flux2_dev",
                           "flux2_klein_4b",
                           "flux2_klein_9b",
                           "chroma",
                           "chroma_radiance",
                           "qwen_image",
                           "hidream_i1",
                           "lumina2",
                           "z_image",
                           "auraflow",
                           "pixart_sigma",
                           "pixart_alpha",
                           "wan21_t2v_1_3b",
                           "wan21_t2v_14b",
                           "wan21_i2v_14b",
                           "wan22_ti2v_5b",
                           "wan22_t2v_a14b",
                           "wan22_i2v_a14b",
                           "hunyuan_video",
                           "ltx_video",
                           "mochi"}) {
        EXPECT_NE(whichmodel::catalogue::findFamilyRow(id), nullptr) << id;
    }
}

TEST(IdentifyCatalogue, StructureBeatsHints) {
    struct Case {
        const char* name;
        fixture::Layout layout;
        MetadataMap metadata;
        const char* fileName;
        const char* id;
    };
    const Case cases[] = {
        {"FluxDevNamedChroma",
         fixture::layouts::fluxDev(),
         {},
         "my-chroma-merge.safetensors",
         "flux1_dev"},
        {"FluxWithAnSdxlTag",
         fixture::layouts::fluxDev(),
         {{"modelspec.architecture", "stable-diffusion-xl-v1-base"}},
         "flux1-dev.safetensors",
         "flux1_dev"},
        {"FortyStepsDoNotMakeSchnell",
         fixture::layouts::fluxDev(),
         {{"diffusion_steps", "40"}},
         "flux1-dev.safetensors",
         "flux1_dev"},
        {"SchnellByItsTensors",
         fixture::layouts::fluxSchnell(),
         {},
         "flux1-dev.safetensors",
         "flux1_schnell"},
        {"ChromaByItsTensors", fixture::layouts::chroma(), {}, "model.safetensors", "chroma"},
        {"ComfyPrefixIsTakenOff",
         fixture::layouts::fluxDev("model.diffusion_model."),
         {},
         "a.safetensors",
         "flux1_dev"},
        {"QwenImageIsNotItsTextEncoder",
         fixture::layouts::qwenImage(2),
         {},
         "qwen.safetensors",
         "qwen_image"},
        {"NoTensorsIsUnknown",
         {},
         {{"modelspec.architecture", "stable-diffusion-v1"}},
         "sd15.safetensors",
         "none"},
        {"AVaeAloneHasNoFamily",
         [] {
             fixture::Layout vae;
             fixture::layouts::appendVae(vae, "", 16);
             return vae;
         }(),
         {},
         "flux1-dev-vae.safetensors",
         "none"},
        {"AnUnknownDenoiserHasNoFamily",
         fixture::Layout{{{"model.diffusion_model.unknown_blocks.0.weight", {2047, 4}}}, {}},
         {},
         "sd15.safetensors",
         "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(idOf(identifyFamily(c.layout, c.metadata, c.fileName)), c.id) << c.name;
    }
}

// A shape rule reads the first tensor in name order once the prefixes are off; where two names
// are the same without them, the one first in the header's own order counts. An SD 1.5
// checkpoint with a second input convolution under another prefix is inpainting (9 input
// channels) or not by which of the two comes first.
TEST(IdentifyCatalogue, ShapeRulesReadTheFirstNameWithoutPrefixes) {
    struct Case {
        const char* name;
        std::int64_t ownChannels;  // the checkpoint's model.diffusion_model.input_blocks.0.0
        const char* otherName;
        std::int64_t otherChannels;
        bool inpainting;
    };
    const Case cases[] = {
        {"UnprefixedComesFirst", 4, "input_blocks.0.0.weight", 9, true},
        {"DiffusionModelComesFirst", 4, "diffusion_model.input_blocks.0.0.weight", 9, true},
        {"ModelComesAfter", 4, "model.input_blocks.0.0.weight", 9, false},
        {"ModelComesAfterTheInpaintingOne", 9, "model.input_blocks.0.0.weight", 4, true},
        {"UnprefixedFourBeatsNine", 9, "input_blocks.0.0.weight", 4, false},
        // A name that sorts before the checkpoint's without the prefixes, after it with them.
        {"EarlierWithoutItsPrefix", 4, "model.h.input_blocks.0.0.weight", 9, true},
    };
    for (const Case& c : cases) {
        fixture::Layout layout = fixture::layouts::sd15Checkpoint();
        setShape(layout, "model.diffusion_model.input_blocks.0.0.weight",
                 {320, c.ownChannels, 3, 3});
        setShape(layout, c.otherName, {320, c.otherChannels, 3, 3});
        const FamilyMatch match = identifyFamily(layout, {}, "a.safetensors");
        EXPECT_EQ(idOf(match), "sd15") << c.name;
        const bool inpainting = std::find(match.variants.begin(), match.variants.end(),
                                          "inpainting") != match.variants.end();
        EXPECT_EQ(inpainting, c.inpainting) << c.name;
    }
}

TEST(IdentifyCatalogue, ExamineShowsTheFamilyAndWhatItNeeds) {
    fixture::TempDir dir;
    const std::string qwen = dir.file("qwen-image-Q4_K_S.gguf");
    fixture::writeGgufFile(qwen, fixture::ggufFromLayout(fixture::layouts::qwenImage(2),
                                                         "qwen_image", fixture::kGgmlQ4_0, 2));
    const whichmodel::FileReport report = whichmodel::examine(qwen);
    ASSERT_FALSE(report.family.id.empty());
    EXPECT_EQ(report.family.id, "qwen_image");
    EXPECT_EQ(whichmodel::findFamily(report.family.id)->name, "Qwen-Image");
    EXPECT_EQ(report.kind.kind, whichmodel::FileKind::diffusion_model);
    std::vector<std::string> components;
    for (const auto& need : report.companions) components.push_back(need.component);
    EXPECT_EQ(components, (std::vector<std::string>{"qwen_image_vae", "qwen25_vl_7b"}));
    // The detector's nine-family record is what it always was.
    EXPECT_EQ(report.record.architecture, ModelArchitecture::QWEN2VL);
    EXPECT_EQ(report.record.architectureName, "Qwen2-VL");
}

}  // namespace
