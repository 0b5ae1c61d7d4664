/*
 * Writes small model files into temporary directories, runs ModelDetector::detectModel on them and
 * compares the returned record with what suffix, file type, header and file name call for. The
 * tests follow a call from start to end: the suffix picks a reader, the reader yields metadata and
 * tensor shapes, and the family chosen from these fills in name, dimensions and parameters. A
 * default-constructed result stands for a file that gave no answer; its empty architectureName
 * sets it apart from a header that was classified but matched no family, which is named "Unknown".
 * Each test makes its own directories, so none depends on another's files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <whichmodel/model_detector.h>

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "fixture_writer.h"
#include "layouts/adapters.h"
#include "layouts/flux.h"
#include "layouts/other_image.h"
#include "layouts/stable_diffusion.h"
#include "layouts/vaes.h"
#include "temp_dir.h"

namespace {

using enum ModelArchitecture;
using Params = std::map<std::string, std::string>;

// Compared as a whole map, so a changed word in either value, or an extra key in the result, fails
// the suffix test.
const MetadataMap kPickleNote = {
    {"format", "pytorch_pickle"},
    {"note", "Architecture detection not supported for .ckpt/.pt files"}};

// A readable safetensors header that stands in for every file the suffix test must not open.
std::string validHeader() {
    // The tensor name and the tag point to different families. The same tensor without a tag is
    // detected as FLUX_DEV further down, so SDXL_BASE from this header proves that the metadata
    // was read and outranks the tensor name.
    fixture::Layout layout;
    layout.tensors = {{"double_blocks.0.img_attn.qkv.weight", {9216, 3072}}};
    layout.metadata = {{"modelspec.architecture", "stable-diffusion-xl-v1-base"}};
    return fixture::safetensorsHeader(layout);
}

TEST(DetectModel, SuffixDecidesTheReaderCaseSensitively) {
    fixture::TempDir dir;
    struct Case {
        const char* name;
        bool pickleNote;
    };
    // False means the defaults, true means the defaults plus the note. As each file holds a
    // readable header, a suffix matched without regard to case would show up as SDXL_BASE instead
    // of an empty record. The bare ".pt" counts as a pickle file although
    // std::filesystem::path::extension() returns nothing for such a name, so the match has to be
    // on the end of the string.
    const Case cases[] = {
        {"model.SAFETENSORS", false},
        {"model.GGUF", false},
        {"model.PT", false},
        {"x.pth", false},
        {"x.pt", true},
        {"x.ckpt", true},
        {"a.safetensors.pt", true},
        {".pt", true},
        {"x.CKPT", false},
    };
    for (const Case& c : cases) {
        fixture::writeFile(dir.file(c.name), validHeader());
        const ModelDetectionResult result = ModelDetector::detectModel(dir.file(c.name));
        ModelDetectionResult expected;
        // Everything but the metadata stays at its default, so the comparison also fails if a
        // pickle file is given a family, a name or parameters.
        if (c.pickleNote) expected.metadata = kPickleNote;
        EXPECT_EQ(result, expected) << c.name;
    }
    // A pickle path that does not exist gets the note all the same.
    EXPECT_EQ(ModelDetector::detectModel(dir.file("absent.ckpt")).metadata, kPickleNote);
    // The last suffix counts: this one goes to the safetensors reader.
    fixture::writeFile(dir.file("a.pt.safetensors"), validHeader());
    EXPECT_EQ(ModelDetector::detectModel(dir.file("a.pt.safetensors")).architecture, SDXL_BASE);
    // A path ending in a slash has no suffix to match and names an existing directory; it gets
    // plain defaults, without the pickle note.
    EXPECT_EQ(ModelDetector::detectModel(dir.path().string() + "/"), ModelDetectionResult{});
}

TEST(DetectModel, UnreadableFilesGiveTheDefaults) {
    fixture::TempDir dir;
    fixture::writeFile(dir.file("empty.safetensors"), "");
    fixture::writeFile(dir.file("empty.gguf"), "");
    // A safetensors file starts with an eight-byte little-endian header length. Eight 'x' bytes
    // read as 0x7878787878787878, far more than the 64 bytes present, so the reader has to reject
    // the length before it allocates or reads that much.
    fixture::writeFile(dir.file("text.safetensors"), std::string(64, 'x'));
    // Directories can carry a model suffix too. They pass the suffix check and exist, so it is the
    // later steps that must turn them into defaults.
    std::filesystem::create_directory(dir.path() / "folder.safetensors");
    std::filesystem::create_directory(dir.path() / "folder.gguf");
    for (const char* name :
         {"missing.safetensors", "missing.gguf", "empty.safetensors", "empty.gguf",
          "text.safetensors", "folder.safetensors", "folder.gguf"}) {
        EXPECT_EQ(ModelDetector::detectModel(dir.file(name)), ModelDetectionResult{}) << name;
    }
}

// Opening a FIFO for reading would wait for a writer that never comes, so only regular files
// are opened; a link to a regular file is followed.
TEST(DetectModel, OpensOnlyRegularFiles) {
    fixture::TempDir dir;
    // An assertion, because a pipe that was not created would leave a missing file, which gives
    // the same defaults, and the test would pass without having met a FIFO.
    ASSERT_EQ(mkfifo(dir.file("pipe.safetensors").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe.gguf").c_str(), 0600), 0);
    EXPECT_EQ(ModelDetector::detectModel(dir.file("pipe.safetensors")), ModelDetectionResult{});
    EXPECT_EQ(ModelDetector::detectModel(dir.file("pipe.gguf")), ModelDetectionResult{});
    // The link has to be judged by its target: the target is a character device, so it is refused
    // like the pipes above.
    std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.gguf");  // reads forever
    EXPECT_EQ(ModelDetector::detectModel(dir.file("zero.gguf")), ModelDetectionResult{});

    fixture::writeFile(dir.file("real.safetensors"), validHeader());
    // The target is relative and is resolved from the link's own directory, not from the working
    // directory of the test.
    std::filesystem::create_symlink("real.safetensors", dir.path() / "link.safetensors");
    EXPECT_EQ(ModelDetector::detectModel(dir.file("link.safetensors")).architecture, SDXL_BASE);
    // A link to itself can't be resolved, so asking for its file type ends in an error. That error
    // must come out as the defaults, not as an exception.
    std::filesystem::create_symlink("loop.gguf", dir.path() / "loop.gguf");
    EXPECT_EQ(ModelDetector::detectModel(dir.file("loop.gguf")), ModelDetectionResult{});
}

TEST(DetectModel, PartialMetadataOfAFailedReadIsKept) {
    fixture::TempDir dir;
    fixture::GgufFile file;
    // One metadata pair and no tensors: the pair is read before the read is given up. The result
    // then mixes both outcomes, with the metadata filled in and all else at its default. The name
    // is "" and not "Unknown" because classification was never reached.
    file.pairs.emplace_back("general.architecture", fixture::GgufValue::str("flux"));
    const std::string path = dir.file("no-tensors.gguf");
    fixture::writeFile(path, fixture::ggufHeader(file));

    const ModelDetectionResult result = ModelDetector::detectModel(path);
    EXPECT_EQ(result.architecture, UNKNOWN);
    EXPECT_EQ(result.architectureName, "");
    EXPECT_EQ(result.metadata, (MetadataMap{{"general.architecture", "flux"}}));
    EXPECT_TRUE(result.tensorNames.empty());
    EXPECT_TRUE(result.recommendedParams.empty());
}

TEST(DetectModel, MetadataOnlyHeaderIsStillClassified) {
    fixture::TempDir dir;
    const std::string path = dir.file("meta.safetensors");
    // Unlike the GGUF file without tensors above, a safetensors header without tensors counts as a
    // successful read. It goes through classification and ends at SD_1_5, the same answer the
    // header "{}" gets in familyCases().
    fixture::writeFile(path, fixture::safetensorsWithJson(R"({"__metadata__":{"format":"pt"}})"));
    const ModelDetectionResult result = ModelDetector::detectModel(path);
    EXPECT_EQ(result.architecture, SD_1_5);
    EXPECT_EQ(result.architectureName, "Stable Diffusion 1.5");
    EXPECT_TRUE(result.tensorNames.empty());
    EXPECT_EQ(result.metadata, (MetadataMap{{"format", "pt"}}));
}

TEST(DetectModel, FileNameIsCutAtEitherSeparator) {
    fixture::TempDir dir;
    fixture::Layout flux;
    flux.tensors = {{"double_blocks.0.img_attn.qkv.weight", {9216, 3072}}};
    // Backslashes are ordinary characters in Linux file names, so both cuts can be shown.
    struct Case {
        const char* name;
        ModelArchitecture expected;
    };
    // The header is the same for each case, so the file name alone makes the difference.
    // "chroma\flux.safetensors" is cut to "flux.safetensors" and stays FLUX_DEV;
    // "flux\Chroma-v40.safetensors" is cut to "Chroma-v40.safetensors" and becomes FLUX_CHROMA.
    // Without the cut at the backslash, the first would be taken for Chroma too.
    for (const Case& c : {Case{"chroma\\flux.safetensors", FLUX_DEV},
                          Case{"flux\\Chroma-v40.safetensors", FLUX_CHROMA},
                          Case{"Chroma-v40.safetensors", FLUX_CHROMA}}) {
        fixture::writeFile(dir.file(c.name), fixture::safetensorsHeader(flux));
        EXPECT_EQ(ModelDetector::detectModel(dir.file(c.name)).architecture, c.expected) << c.name;
    }
    // The same check for the forward slash, which needs a real directory: a folder called "chroma"
    // must not influence the family of the file inside it.
    std::filesystem::create_directory(dir.path() / "chroma");
    fixture::writeFile(dir.path() / "chroma" / "flux.safetensors",
                       fixture::safetensorsHeader(flux));
    EXPECT_EQ(ModelDetector::detectModel((dir.path() / "chroma" / "flux.safetensors").string())
                  .architecture,
              FLUX_DEV);
}

TEST(DetectModel, ListsTensorNamesInByteOrder) {
    fixture::TempDir dir;
    const std::string path = dir.file("qwen.gguf");
    fixture::writeFile(
        path, fixture::ggufHeader(fixture::ggufFromLayout(fixture::layouts::qwenImage(1),
                                                          "qwen_image", fixture::kGgmlQ4_0, 2)));
    const ModelDetectionResult result = ModelDetector::detectModel(path);
    // Stops here if the file was not recognised, since the checks below look into a tensor list
    // and a metadata map that would then be missing their entries.
    ASSERT_EQ(result.architecture, QWEN2VL);
    EXPECT_EQ(result.tensorNames.size(), fixture::layouts::qwenImage(1).tensors.size());
    // std::string compares byte by byte, so upper case sorts before lower case and '.' before
    // digits. Callers can rely on this order whatever order the file stores its tensors in.
    EXPECT_TRUE(std::is_sorted(result.tensorNames.begin(), result.tensorNames.end()));
    EXPECT_EQ(result.tensorNames.front(), "img_in.bias");
    EXPECT_EQ(result.metadata.at("general.architecture"), "qwen_image");
}

// A file rewritten between two calls: the second call answers for the new bytes.
struct RewriteCase {
    const char* name;
    // The suffix picks the reader, so the name has to fit the format of both contents.
    std::string fileName;
    std::string before, after;  // the file's bytes at the first call and at the second
    ModelArchitecture expectedBefore, expectedAfter;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. The label keeps
// whole binary headers out of the test output.
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class RewrittenFile : public testing::TestWithParam<RewriteCase> {};

TEST_P(RewrittenFile, IsReadAgain) {
    const RewriteCase& c = GetParam();
    fixture::TempDir dir, fresh;
    const std::string path = dir.file(c.fileName);
    // Both contents as long as each other, and the new one given the old one's modification
    // time: path, size and time stay the same, only the bytes differ.
    const std::uint64_t size = std::max(c.before.size(), c.after.size());
    // The explicit size brings the shorter content up to the length of the longer one. The file
    // size is then no clue that the content has changed.
    fixture::writeFile(path, c.before, size);
    const auto writtenAt = std::filesystem::last_write_time(path);
    const ModelDetectionResult first = ModelDetector::detectModel(path);
    ASSERT_EQ(first.architecture, c.expectedBefore);
    // The first call has to give a full answer, or a stale record returned by the second call
    // could not be told from a fresh one.
    ASSERT_FALSE(first.architectureName.empty());

    fixture::writeFile(path, c.after, size);
    // Has to come after the write, which sets a new modification time of its own.
    std::filesystem::last_write_time(path, writtenAt);
    ASSERT_EQ(std::filesystem::file_size(path), size);
    const ModelDetectionResult second = ModelDetector::detectModel(path);
    EXPECT_EQ(second.architecture, c.expectedAfter);
    // The whole record is the one a file that always held the new bytes gives.
    fixture::writeFile(fresh.file(c.fileName), c.after, size);
    EXPECT_EQ(second, ModelDetector::detectModel(fresh.file(c.fileName)));
    TensorShapeMap shapes;
    // The overload that hands back shapes must see the new bytes as well, and agree with the plain
    // call on the whole record.
    EXPECT_EQ(ModelDetector::detectModel(path, shapes), second);
}

std::vector<RewriteCase> rewriteCases() {
    auto gguf = [](const fixture::Layout& layout, const std::string& architecture) {
        return fixture::ggufHeader(
            fixture::ggufFromLayout(layout, architecture, fixture::kGgmlQ4_0, 2));
    };
    const std::string flux = fixture::safetensorsHeader(fixture::layouts::fluxDev());
    // Each pair changes the expected family, so an answer carried over from the first call can't
    // pass. The two cases without a header fail at different depths: 64 'x' bytes give an
    // impossible header length, while "GGUF" followed by 60 bytes of 0xff passes the magic check
    // and fails on the fields after it, starting with a version of 0xffffffff.
    return {
        {"SafetensorsSdxlThenFlux", "model.safetensors",
         fixture::safetensorsHeader(fixture::layouts::sdxlBaseCheckpoint()), flux, SDXL_BASE,
         FLUX_DEV},
        {"SafetensorsFluxThenSd15", "model.safetensors", flux,
         fixture::safetensorsHeader(fixture::layouts::sd15Checkpoint()), FLUX_DEV, SD_1_5},
        {"GgufQwenThenFlux", "model.gguf", gguf(fixture::layouts::qwenImage(2), "qwen_image"),
         gguf(fixture::layouts::fluxSchnell(), "flux"), QWEN2VL, FLUX_SCHNELL},
        // A file that no longer holds a header gives the defaults, not the last answer.
        {"SafetensorsFluxThenNoHeader", "model.safetensors", flux, std::string(64, 'x'), FLUX_DEV,
         UNKNOWN},
        {"GgufQwenThenNoHeader", "model.gguf", gguf(fixture::layouts::qwenImage(2), "qwen_image"),
         "GGUF" + std::string(60, '\xff'), QWEN2VL, UNKNOWN},
    };
}

// The labels become part of the test names, as in
// Headers/RewrittenFile.IsReadAgain/GgufQwenThenFlux. GoogleTest requires them to be unique and
// made of letters and digits, so a new case needs a name of that form.
INSTANTIATE_TEST_SUITE_P(Headers, RewrittenFile, testing::ValuesIn(rewriteCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Asking for the shapes as well changes nothing in the record, for files of every kind.
TEST(DetectModel, HandingBackTheShapesLeavesTheRecordAsItIs) {
    fixture::TempDir dir;
    fixture::Layout vae;
    fixture::layouts::appendVae(vae, "", 4);
    // Numbers the files in list order, m0 to m4. The check after the loop relies on the LoRA being
    // third, as m2.safetensors, so a layout put in before it means changing that name.
    int index = 0;
    for (const fixture::Layout& layout :
         {fixture::layouts::sdxlBaseCheckpoint(), fixture::layouts::fluxDev(),
          fixture::layouts::kohyaLdmLora(768, 320), vae, fixture::layouts::controlNetSd15()}) {
        const std::string path = dir.file("m" + std::to_string(index++) + ".safetensors");
        fixture::writeFile(path, fixture::safetensorsHeader(layout));
        TensorShapeMap shapes;
        const ModelDetectionResult withShapes = ModelDetector::detectModel(path, shapes);
        EXPECT_EQ(withShapes, ModelDetector::detectModel(path)) << path;
        // The map is keyed by tensor name, so equal sizes mean that no tensor was dropped or
        // merged with another.
        EXPECT_EQ(shapes.size(), layout.tensors.size()) << path;
        EXPECT_EQ(shapes.at(layout.tensors.front().name), layout.tensors.front().shape) << path;
    }
    // A LoRA still gets the family the chain gives it.
    EXPECT_EQ(ModelDetector::detectModel(dir.file("m2.safetensors")).architecture, SD_1_5);
    // A new map, so that its emptiness is down to the failed call and not to entries left from the
    // loop.
    TensorShapeMap shapes;
    ModelDetector::detectModel(dir.file("missing.safetensors"), shapes);
    EXPECT_TRUE(shapes.empty());
}

// One row of the expected catalogue. The rows are filled by position, so the order of the fields
// matters, above all for the two dimensions and the three flags, where a swap would still compile.
struct FamilyCase {
    ModelArchitecture architecture;
    std::string json;  // a header this family is detected from
    std::string name;
    std::int32_t textEncoderDim, unetDim;
    bool isXL, needsVae;
    std::string vaeFile;
    bool vaeOptional;
    Params params;
};

Params withGeneration(Params params, const char* width, const char* cfg, const char* steps,
                      const char* sampler) {
    // The map is taken by value, so the base map shared by several families stays as it is. The
    // width is used for the height as well, as the expected sizes are square. With the one-entry
    // vae map, "512" gives six entries: vae_flag, width and height of 512, cfg_scale, steps and
    // sampler. insert() leaves a key that is already there alone.
    params.insert({{"width", width},
                   {"height", width},
                   {"cfg_scale", cfg},
                   {"steps", steps},
                   {"sampler", sampler}});
    return params;
}

std::vector<FamilyCase> familyCases() {
    const Params vae = {{"vae_flag", "--vae"}};
    const Params flux = {{"vae_flag", "--vae"},
                         {"clip_l_required", "clip_l.safetensors"},
                         {"t5xxl_required", "t5xxl_fp16.safetensors"},
                         {"clip_l_flag", "--clip-l"},
                         {"t5xxl_flag", "--t5xxl"}};
    // Unlike the other Flux variants, Chroma asks for no clip_l file and no flag for it. The maps
    // are compared whole, so a leftover clip_l entry would fail.
    const Params chromaParams = {{"vae_flag", "--vae"},
                                 {"t5xxl_required", "t5xxl_fp16.safetensors"},
                                 {"t5xxl_flag", "--t5xxl"}};
    const Params sd3 = {{"vae_flag", "--vae"},
                        {"clip_l_required", "clip_l.safetensors"},
                        {"clip_g_required", "clip_g.safetensors"},
                        {"t5xxl_required", "t5xxl_fp16.safetensors"},
                        {"clip_l_flag", "--clip-l"},
                        {"clip_g_flag", "--clip-g"},
                        {"t5xxl_flag", "--t5xxl"}};
    const Params qwen = {{"qwen2vl_required", "qwen2vl.safetensors"},
                         {"qwen2vl_vision_required", "qwen2vl_vision.safetensors"},
                         {"qwen2vl_flag", "--qwen2vl"},
                         {"qwen2vl_vision_flag", "--qwen2vl-vision"}};
    auto tagged = [](const char* tag) {
        return std::string(R"({"__metadata__":{"modelspec.architecture":")") + tag + "\"}}";
    };
    // A fragment without outer braces, so that it can stand alone or follow other entries after a
    // comma.
    const std::string fluxBlocks = R"("double_blocks.0.x":{"shape":[1]})";
    // Each header holds just enough to reach its family. The Flux block alone gives FLUX_DEV;
    // adding diffusion_steps of "4" gives FLUX_SCHNELL, and adding a distilled_guidance_layer
    // tensor gives FLUX_CHROMA. An empty header falls through to SD_1_5, so the UNKNOWN row needs
    // a tensor whose shape leads away from that.
    return {
        {SD_1_5, "{}", "Stable Diffusion 1.5", 768, 1280, false, true,
         "vae-ft-mse-840000-ema-pruned.safetensors", true,
         withGeneration(vae, "512", "7.5", "20", "euler_a")},
        {SD_2_1, tagged("stable-diffusion-v2-768-v"), "Stable Diffusion 2.1", 1024, 1280, false,
         true, "vae-ft-ema-560000.safetensors", true,
         withGeneration(vae, "768", "7.0", "25", "euler_a")},
        {SDXL_BASE, tagged("stable-diffusion-xl-v1-base"), "Stable Diffusion XL Base", 1280, 2560,
         true, true, "sdxl_vae.safetensors", true,
         withGeneration(vae, "1024", "7.0", "30", "dpm++2m")},
        {SDXL_REFINER, tagged("stable-diffusion-xl-v1-refiner"), "Stable Diffusion XL Refiner",
         1280, 2560, true, true, "sdxl_vae.safetensors", true,
         withGeneration(vae, "1024", "7.0", "30", "dpm++2m")},
        {FLUX_SCHNELL, R"({"__metadata__":{"diffusion_steps":"4"},)" + fluxBlocks + "}",
         "Flux Schnell", 4096, 0, false, true, "ae.safetensors", false,
         withGeneration(flux, "1024", "1.0", "4", "euler")},
        {FLUX_DEV, "{" + fluxBlocks + "}", "Flux Dev", 4096, 0, false, true, "ae.safetensors",
         false, withGeneration(flux, "1024", "1.0", "20", "euler")},
        {FLUX_CHROMA,
         R"({"distilled_guidance_layer.in_proj.weight":{"shape":[1]},)" + fluxBlocks + "}",
         "Flux Chroma (Unlocked)", 4096, 0, false, true, "ae.safetensors", false,
         withGeneration(chromaParams, "1024", "1.0", "20", "euler")},
        {SD_3, R"({"model.diffusion_model.joint_blocks.0.x_block.attn.qkv.weight":{"shape":[1]}})",
         "Stable Diffusion 3", 4096, 0, false, true, "sd3_vae.safetensors", false,
         withGeneration(sd3, "1024", "5.0", "28", "dpm++2m")},
        {QWEN2VL, R"({"__metadata__":{"_model_name":"QwenImagePipeline"}})", "Qwen2-VL", 0, 0,
         false, false, "", false, qwen},
        {UNKNOWN, R"({"unet.x":{"shape":[2047,4]}})", "Unknown", 0, 0, false, false, "", false, {}},
    };
}

TEST(DetectModel, FillsTheRecordFromTheFamilyCatalogue) {
    fixture::TempDir dir;
    for (const FamilyCase& c : familyCases()) {
        // The same neutral name for each family, overwritten in turn. It contains no "chroma", so
        // the Chroma row is decided by its tensor and not by the file name.
        const std::string path = dir.file("model.safetensors");
        fixture::writeFile(path, fixture::safetensorsWithJson(c.json));
        const ModelDetectionResult r = ModelDetector::detectModel(path);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.architecture, c.architecture);
        EXPECT_EQ(r.architectureName, c.name);
        EXPECT_EQ(r.textEncoderDim, c.textEncoderDim);
        EXPECT_EQ(r.unetDim, c.unetDim);
        EXPECT_EQ(r.isXL, c.isXL);
        EXPECT_FALSE(r.spareFlag);
        EXPECT_EQ(r.needsVae, c.needsVae);
        EXPECT_EQ(r.vaeFile, c.vaeFile);
        EXPECT_EQ(r.vaeOptional, c.vaeOptional);
        // Whole maps again: a parameter that belongs to another family fails here just as a
        // missing one does.
        EXPECT_EQ(r.recommendedParams, c.params);
    }
}

TEST(Catalogue, NamesAndParametersForEveryValue) {
    // Numbers without a family must get the fallback name instead of reading past a table, on the
    // negative side as well as above the last value.
    for (int value : {0, -1, 10, 1000}) {
        EXPECT_EQ(ModelDetector::getArchitectureName(static_cast<ModelArchitecture>(value)),
                  "Unknown");
    }
    // 9 appears in this list but not in the one above: its parameter map is empty, yet its name is
    // not claimed to be "Unknown".
    for (int value : {0, 9, -1, 10}) {
        EXPECT_TRUE(
            ModelDetector::getRecommendedParams(static_cast<ModelArchitecture>(value)).empty());
    }
    const Params sd15 = ModelDetector::getRecommendedParams(SD_1_5);
    std::vector<std::string> keys;
    // A std::map iterates in key order, so the expected list is alphabetical. These five
    // generation keys are all that this call returns; the record from detectModel also holds the
    // file and flag entries, such as vae_flag for SD_1_5.
    for (const auto& entry : sd15) keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"cfg_scale", "height", "sampler", "steps", "width"}));
    EXPECT_EQ(ModelDetector::getRecommendedParams(FLUX_SCHNELL).at("steps"), "4");
}

}  // namespace
