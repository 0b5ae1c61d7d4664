// Identifying Qwen-Image, HiDream-I1, Lumina Image 2.0, Z-Image, AuraFlow and PixArt from
// their headers: every layout each ships in (repackaged single file, with and without the
// checkpoint prefix, diffusers transformer, city96-style GGUF), the look-alikes that must
// not be taken for them, and files that must stay unknown.
#include <gtest/gtest.h>
#include <whichmodel/catalogue.h>
#include <whichmodel/model_detector.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/rows.h"
#include "fixture_writer.h"
#include "headers.h"
#include "identify/identify.h"
#include "layouts/flux.h"
#include "layouts/other_image.h"

namespace {

namespace layouts = fixture::layouts;
using whichmodel::MetadataMap;
using whichmodel::formats::Header;

// How the stand-in reaches the engine.
enum class Format { safetensors, gguf };

// One row of kCases, filled by position, so the order of these fields is part of the table: moving
// one in the middle shifts the values of the rows. The last two have defaults; a row that stops
// after the family expects no variants and evidence from the tensors.
struct IdentifyCase {
    std::string name;
    // Called inside the test body, not while the table is filled, so each test builds its own
    // layout. Plain functions fit as they are; a layout that takes arguments, even defaulted ones,
    // needs a lambda around it.
    std::function<fixture::Layout()> layout;
    Format format = Format::safetensors;
    std::string architecture;  // general.architecture of the GGUF conversion
    // Part of the input, not a label: the same HiDream tensors expect "dev" or "fast" depending on
    // what this name says.
    std::string fileName;
    MetadataMap metadata;  // safetensors "__metadata__" or extra GGUF strings
    // A third form, "-", asks for some family, as long as it is none of kOurs.
    std::string family;    // "" : no family
    // Compared as a whole vector, so number and order count; not looked at when the family is ""
    // or "-".
    std::vector<std::string> variants = {};
    // One value covers the whole match. QwenImageEditByFileName has the same tensors as
    // QwenImageRepackaged, yet once the name adds "edit" the expected evidence becomes "file
    // name".
    std::string evidence = "tensors";
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IdentifyCase. Failures then show the case name in place of a byte dump.
void PrintTo(const IdentifyCase& c, std::ostream* os) { *os << c.name; }

whichmodel::FamilyMatch identifyFamily(const Header& header, std::string_view fileName) {
    return whichmodel::identify::identifyFamily(header, fileName,
                                                whichmodel::identify::searchNames(header));
}

// Turns a case into the header the engine sees. The two formats treat metadata differently:
// safetensors replaces the layout's metadata with that of the case, GGUF adds the case's strings
// to the pairs the conversion made.
Header readHeader(const IdentifyCase& c) {
    fixture::Layout layout = c.layout();
    if (c.format == Format::safetensors) {
        layout.metadata = c.metadata;
        return test_headers::safetensors(layout);
    }
    fixture::GgufFile file = fixture::ggufFromLayout(layout, c.architecture, fixture::kGgmlQ8_0, 7);
    for (const auto& [key, value] : c.metadata) {
        // This appends without looking for the key, so a case that repeats a key already written
        // by ggufFromLayout would leave it there twice.
        file.pairs.emplace_back(key, fixture::GgufValue::str(value));
    }
    return test_headers::gguf(file);
}

// The ids this group answers for, used in two ways: a "-" case must match none of them, and each
// must have a catalogue row. Adding an id here therefore also demands a row with a source and
// companions.
constexpr const char* kOurs[] = {"qwen_image", "hidream_i1",   "lumina2",     "z_image",
                                 "auraflow",   "pixart_sigma", "pixart_alpha"};

class IdentifyOtherImageFamily : public ::testing::TestWithParam<IdentifyCase> {};

// Runs one row through readHeader and identifyFamily, then takes one of three paths by the
// expected family. Variants and evidence are checked only on the last, where an exact id is
// expected.
TEST_P(IdentifyOtherImageFamily, FamilyVariantsAndEvidence) {
    const IdentifyCase& c = GetParam();
    const Header header = readHeader(c);
    const whichmodel::FamilyMatch match = identifyFamily(header, c.fileName);
    // Has to be handled before the comparison below, which would look for a family whose id is
    // "-". An empty match fails here, so the Flux look-alikes must be recognised as something, not
    // just refused.
    if (c.family == "-") {
        ASSERT_FALSE(match.id.empty());
        for (const char* ours : kOurs) EXPECT_NE(match.id, ours);
        return;
    }
    if (c.family.empty()) {
        EXPECT_TRUE(match.id.empty()) << "took it for " << match.id;
        return;
    }
    ASSERT_FALSE(match.id.empty());
    EXPECT_EQ(match.id, c.family);
    EXPECT_EQ(match.variants, c.variants);
    EXPECT_EQ(whichmodel::evidenceName(match.evidence), c.evidence);
}

const std::string kCheckpoint = "model.diffusion_model.";

// Wraps the depth argument so the Qwen rows can name a plain function. QwenImageFullDepth passes
// 60 instead of 2 and expects the same result, so the answer must not depend on the depth.
fixture::Layout qwen() { return layouts::qwenImage(2); }

// Rows often share a layout and differ in one input, which shows what that input may decide.
// pixartDiffusers(false) is pixart_sigma under a neutral name and pixart_alpha, on file name
// evidence, once the name contains pixart_alpha_512. The name has limits: lumina2() called
// z_image_turbo.safetensors stays lumina2 with no "turbo" variant, and an empty layout called
// qwen_image_edit.safetensors gets no family.
const IdentifyCase kCases[] = {
    // Qwen-Image.
    {"QwenImageRepackaged",
     qwen,
     Format::safetensors,
     "",
     "qwen_image_fp8_e4m3fn.safetensors",
     {},
     "qwen_image"},
    {"QwenImageDiffusers",
     qwen,
     Format::safetensors,
     "",
     "diffusion_pytorch_model.safetensors",
     {},
     "qwen_image"},
    {"QwenImageGguf", qwen, Format::gguf, "qwen_image", "qwen-image-Q8_0.gguf", {}, "qwen_image"},
    {"QwenImageFullDepth",
     [] { return layouts::qwenImage(60); },
     Format::safetensors,
     "",
     "qwen_image_bf16.safetensors",
     {},
     "qwen_image"},
    {"QwenImageEditByFileName",
     qwen,
     Format::safetensors,
     "",
     "qwen_image_edit_2509_fp8_e4m3fn.safetensors",
     {},
     "qwen_image",
     {"edit"},
     "file name"},
    {"QwenImageEditGgufByFileName",
     qwen,
     Format::gguf,
     "qwen_image",
     "Qwen-Image-Edit-2509-Q4_K_M.gguf",
     {},
     "qwen_image",
     {"edit"},
     "file name"},
    {"QwenImageEditByMetadata",
     qwen,
     Format::gguf,
     "qwen_image",
     "model-Q4_K_M.gguf",
     {{"general.name", "Qwen-Image-Edit"}},
     "qwen_image",
     {"edit"},
     "metadata"},

    // HiDream-I1.
    {"HiDreamRepackaged",
     [] { return layouts::hidreamI1(); },
     Format::safetensors,
     "",
     "hidream_i1_full_fp16.safetensors",
     {},
     "hidream_i1",
     {"full"},
     "file name"},
    {"HiDreamCheckpointPrefix",
     [] { return layouts::hidreamI1(kCheckpoint); },
     Format::safetensors,
     "",
     "model.safetensors",
     {},
     "hidream_i1"},
    {"HiDreamDiffusers",
     [] { return layouts::hidreamI1(); },
     Format::safetensors,
     "",
     "diffusion_pytorch_model.safetensors",
     {},
     "hidream_i1"},
    {"HiDreamDevGguf",
     [] { return layouts::hidreamI1(); },
     Format::gguf,
     "hidream",
     "hidream-i1-dev-Q4_K_M.gguf",
     {},
     "hidream_i1",
     {"dev"},
     "file name"},
    {"HiDreamFastGguf",
     [] { return layouts::hidreamI1(); },
     Format::gguf,
     "hidream",
     "hidream-i1-fast-Q8_0.gguf",
     {},
     "hidream_i1",
     {"fast"},
     "file name"},

    // Lumina Image 2.0.
    {"Lumina2Repackaged",
     [] { return layouts::lumina2(); },
     Format::safetensors,
     "",
     "lumina_2_model_bf16.safetensors",
     {},
     "lumina2"},
    {"Lumina2Checkpoint",
     [] { return layouts::lumina2(kCheckpoint); },
     Format::safetensors,
     "",
     "lumina_2.safetensors",
     {},
     "lumina2"},
    {"Lumina2Diffusers",
     layouts::lumina2Diffusers,
     Format::safetensors,
     "",
     "diffusion_pytorch_model.safetensors",
     {},
     "lumina2"},
    {"Lumina2Gguf",
     [] { return layouts::lumina2(); },
     Format::gguf,
     "lumina2",
     "lumina2-Q8_0.gguf",
     {},
     "lumina2"},

    // Z-Image.
    {"ZImageTurboRepackaged",
     [] { return layouts::zImage(); },
     Format::safetensors,
     "",
     "z_image_turbo_bf16.safetensors",
     {},
     "z_image",
     {"turbo"},
     "file name"},
    {"ZImageBaseRepackaged",
     [] { return layouts::zImage(); },
     Format::safetensors,
     "",
     "z_image_bf16.safetensors",
     {},
     "z_image"},
    {"ZImageCheckpoint",
     [] { return layouts::zImage(kCheckpoint); },
     Format::safetensors,
     "",
     "model.safetensors",
     {},
     "z_image"},
    {"ZImageDiffusers",
     layouts::zImageDiffusers,
     Format::safetensors,
     "",
     "diffusion_pytorch_model.safetensors",
     {},
     "z_image"},
    // Z-Image converts as "lumina2": the shapes decide.
    {"ZImageGgufDeclaresLumina2",
     [] { return layouts::zImage(); },
     Format::gguf,
     "lumina2",
     "z-image-turbo-Q4_K.gguf",
     {},
     "z_image",
     {"turbo"},
     "file name"},

    // AuraFlow.
    {"AuraFlowRepackaged",
     [] { return layouts::auraFlow(); },
     Format::safetensors,
     "",
     "aura_flow_0.3.safetensors",
     {},
     "auraflow"},
    {"AuraFlowCheckpoint",
     [] { return layouts::auraFlow(kCheckpoint); },
     Format::safetensors,
     "",
     "aura_flow_0.3.safetensors",
     {},
     "auraflow"},
    {"AuraFlowDiffusers",
     layouts::auraFlowDiffusers,
     Format::safetensors,
     "",
     "diffusion_pytorch_model.safetensors",
     {},
     "auraflow"},
    {"AuraFlowGguf",
     [] { return layouts::auraFlow(); },
     Format::gguf,
     "aura",
     "aura_flow_0.3-Q8_0.gguf",
     {},
     "auraflow"},

    // PixArt.
    {"PixArtSigmaOriginal",
     [] { return layouts::pixartSigma(); },
     Format::safetensors,
     "",
     "PixArt-Sigma-XL-2-1024-MS.safetensors",
     {},
     "pixart_sigma"},
    {"PixArtSigmaCheckpoint",
     [] { return layouts::pixartSigma(kCheckpoint); },
     Format::safetensors,
     "",
     "pixart_sigma.safetensors",
     {},
     "pixart_sigma"},
    {"PixArtSigmaDiffusers",
     [] { return layouts::pixartDiffusers(false); },
     Format::safetensors,
     "",
     "diffusion_pytorch_model.safetensors",
     {},
     "pixart_sigma"},
    {"PixArtAlpha1024Original",
     [] { return layouts::pixartAlpha(true); },
     Format::safetensors,
     "",
     "PixArt-XL-2-1024-MS.safetensors",
     {},
     "pixart_alpha"},
    {"PixArtAlpha512Original",
     [] { return layouts::pixartAlpha(false); },
     Format::safetensors,
     "",
     "PixArt-XL-2-512x512.safetensors",
     {},
     "pixart_alpha"},
    {"PixArtAlphaCheckpoint",
     [] { return layouts::pixartAlpha(true, kCheckpoint); },
     Format::safetensors,
     "",
     "model.safetensors",
     {},
     "pixart_alpha"},
    {"PixArtAlpha1024Diffusers",
     [] { return layouts::pixartDiffusers(true); },
     Format::safetensors,
     "",
     "diffusion_pytorch_model.safetensors",
     {},
     "pixart_alpha"},
    // A 512px Alpha in diffusers names shows no sign of Alpha but its name.
    {"PixArtAlpha512DiffusersByFileName",
     [] { return layouts::pixartDiffusers(false); },
     Format::safetensors,
     "",
     "pixart_alpha_512_diffusion_pytorch_model.safetensors",
     {},
     "pixart_alpha",
     {},
     "file name"},

    // Look-alikes and files that are none of these.
    {"FluxDevIsNoneOfThese",
     [] { return layouts::fluxDev(); },
     Format::safetensors,
     "",
     "flux1-dev.safetensors",
     {},
     "-"},
    {"FluxDevCheckpointIsNoneOfThese",
     [] { return layouts::fluxDev(kCheckpoint); },
     Format::safetensors,
     "",
     "flux1-dev.safetensors",
     {},
     "-"},
    {"Lumina2NamedZImageStaysLumina2",
     [] { return layouts::lumina2(); },
     Format::safetensors,
     "",
     "z_image_turbo.safetensors",
     {},
     "lumina2"},
    {"EmptyHeader",
     [] { return fixture::Layout{}; },
     Format::safetensors,
     "",
     "qwen_image_edit.safetensors",
     {},
     ""},
};

INSTANTIATE_TEST_SUITE_P(IdentifyOtherImage, IdentifyOtherImageFamily, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IdentifyCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // wants each name once. A row shows up as
                             // IdentifyOtherImage/IdentifyOtherImageFamily.FamilyVariantsAndEvidence/QwenImageGguf,
                             // which can be used as a filter.
                             return info.param.name;
                         });

// Lumina 2 and Z-Image differ only in widths: with one trait of the other, a file is neither.
TEST(IdentifyOtherImageTraps, NextDitWithMixedCaptionWidthsIsUnknown) {
    fixture::Layout layout = layouts::zImage();
    for (auto& tensor : layout.tensors) {
        // Only this tensor is reshaped and the rest keep Z-Image's widths, so the header
        // contradicts itself. Should the name stop matching, nothing would be edited and the check
        // against z_image below would catch it.
        if (tensor.name == "cap_embedder.1.weight") tensor.shape = {3840, 2304};
    }
    const auto match = identifyFamily(test_headers::safetensors(layout), "model.safetensors");
    // No match passes, and so does a match outside these two; only the pair is ruled out.
    if (!match.id.empty()) {
        EXPECT_NE(match.id, "lumina2");
        EXPECT_NE(match.id, "z_image");
    }
}

// Every row of the group names its figures' source and only components the catalogue has.
TEST(IdentifyOtherImageRows, CompanionsAreCatalogueComponents) {
    for (const char* id : kOurs) {
        const whichmodel::catalogue::FamilyRow* row = whichmodel::catalogue::findFamilyRow(id);
        // Asserted because row is dereferenced next; a missing row ends the test, so ids after it
        // go unchecked in that run.
        ASSERT_NE(row, nullptr) << id;
        EXPECT_FALSE(row->source.empty()) << id;
        // Without this, an empty list would pass the loop below with nothing checked.
        EXPECT_FALSE(row->companions.empty()) << id;
        for (const auto& companion : row->companions) {
            EXPECT_NE(whichmodel::catalogue::findComponentRow(companion.component), nullptr)
                << id << " " << companion.component;
        }
    }
}

}  // namespace
