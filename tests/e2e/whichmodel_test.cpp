// End-to-end runs of the whichmodel tool on folders laid out at test time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <whichmodel/model_detector.h>
#include <whichmodel/report.h>
#include <whichmodel/version.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "deep_folders.h"
#include "fixture_writer.h"
#include "json_run.h"
#include "layouts/adapters.h"
#include "layouts/flux.h"
#include "layouts/other_image.h"
#include "layouts/stable_diffusion.h"
#include "layouts/text_encoders.h"
#include "layouts/vaes.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using fixture::ProgramRun;

// Each test gets a scratch folder of its own and runs inside its "models" subfolder, so the
// fixtures a test writes and the paths it passes to the tool are relative to the same place. That
// is what lets whole reports be compared as literal text. The working folder belongs to the
// process, not to the fixture object, so two of these tests cannot run on threads of one process.
class Whichmodel : public testing::Test {
  protected:
    // The arguments travel as one string, so a test that needs quoting or several paths writes
    // them as they would stand on a command line. Tests that need a pipe, a redirection or a limit
    // start a shell with runProgram themselves, because the program run here is fixed.
    ProgramRun run(const std::string& arguments) {
        return fixture::runProgram(WHICHMODEL_BIN, arguments, scratch_.path());
    }
    // Paths are passed relative to the models folder, so the expected text needs no root.
    ProgramRun runIn(const std::string& arguments) { return run("--jobs 4 " + arguments); }

    // The folder has to exist before it can be entered. From here on a relative path in the test
    // means a path under models_, both for the fixture writers and for the tool, which inherits
    // the working folder. A derived fixture must call this before it writes its files, as Library
    // does.
    void SetUp() override {
        fs::create_directory(models_);
        fs::current_path(models_);
    }
    // Leaves the scratch folder before the members are destroyed, so the process does not stay in
    // a folder that belongs to a finished test. The next fixture also records its own start folder
    // from here.
    void TearDown() override { fs::current_path(startFolder_); }

    // Taken while the fixture is constructed, which is before SetUp changes the working folder.
    // Reading it later would record the models folder and TearDown would go nowhere.
    fs::path startFolder_ = fs::current_path();

    fixture::TempDir scratch_;
    // Built from scratch_, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    fs::path models_ = scratch_.path() / "models";
};

void writeSafetensors(const std::string& path, const fixture::Layout& layout) {
    fixture::writeSafetensorsFile(path, layout);
}

// The paths that begin the lines of `--for comfyui` output ("PATH: loader").
std::vector<std::string> pathsOf(const std::string& out) {
    // The cut is made at the first ": ", so a path that holds that pair of characters would come
    // back shortened. A line without it is kept whole, since find then gives npos and substr takes
    // the full length; such a line shows up in the comparison instead of vanishing.
    std::vector<std::string> paths;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        paths.push_back(line.substr(0, line.find(": ")));
    return paths;
}

// One run over a mix of whole and cut files, compared as a complete text. It pins the order of the
// blocks, the alignment of the labels, which grows with the longest role ("text_encoder:"), the
// wrapping, and the rows of totals below.
TEST_F(Whichmodel, TextReportForAPerson) {
    writeSafetensors("flux1-dev.safetensors", fixture::layouts::fluxDev());
    writeSafetensors("sd15/v1-5-pruned-emaonly.safetensors", fixture::layouts::sd15Checkpoint());
    // The first eight bytes promise a header of 4,096 bytes, but just the five bytes {"a": follow.
    // The file therefore ends at byte 13 of a header that would reach to byte 8 + 4,096 = 4,104,
    // the two figures the report has to give.
    fixture::writeFile("sd15/broken.safetensors", fixture::le64(4096) + "{\"a\":");
    // Four bytes that open a zip archive and nothing after them, so there is no pickle to examine.
    // The report must say that the verdict is unknown, which is different from finding something
    // bad. The length is given explicitly, as for the other binary fixtures.
    fixture::writeFile("legacy.ckpt", std::string("PK\x03\x04", 4));
    fixture::writeGgufFile("qwen.gguf",
                           fixture::ggufFromLayout(fixture::layouts::qwenImage(2), "qwen_image",
                                                   fixture::kGgmlQ4_0, 2));

    // The paths keep the order they are given in; a folder's files come sorted.
    const ProgramRun r = runIn("flux1-dev.safetensors sd15 legacy.ckpt qwen.gguf");
    // The totals can be checked by hand. The two cut files add 13 + 4 = 17 bytes under
    // "Incomplete" and appear in no family or kind row, yet they count among the 5 files of
    // "Total". The diffusion models give 23.8 GB + 406 MB = 24.2 GB, and the checkpoint's 2.13 GB
    // brings the sum to 26.3 GB.
    EXPECT_EQ(r.out, R"(flux1-dev.safetensors
  Flux Dev diffusion model alone
  11.9 B parameters · FP16 · 23.8 GB
  Load:     as a diffusion model, not as a checkpoint
  VAE:      flux_ae, not in the scanned folders (usually ae.safetensors)
  clip_l:   clip_l, not in the scanned folders (usually clip_l.safetensors)
  t5xxl:    t5xxl, not in the scanned folders (usually t5xxl_fp16.safetensors)
  Generate: 1024 × 1024, CFG 1.0, guidance 3.5, 50 steps, sampler euler

sd15/broken.safetensors
  incomplete (the file ends at byte 13, inside its 4,104-byte header)

sd15/v1-5-pruned-emaonly.safetensors
  Stable Diffusion 1.5 checkpoint (holds vae, clip_l)
  1.07 B parameters · FP16 · 2.13 GB
  Generate: 512 × 512, CFG 7.0, 20 steps, sampler euler_a, scheduler discrete

legacy.ckpt
  safety unknown: the pickle cannot be read to its end; do not load this file
    with pickle
  incomplete (the file ends at byte 0, inside its pickle; an interrupted
    download?)

qwen.gguf
  Qwen-Image diffusion model alone
  720 M parameters · Q4_0 · 406 MB
  Load:         as a diffusion model, not as a checkpoint
  VAE:          qwen_image_vae, not in the scanned folders (usually
                qwen_image_vae.safetensors)
  text_encoder: qwen25_vl_7b, not in the scanned folders (usually
                qwen_2.5_vl_7b_fp8_scaled.safetensors)
  Generate:     1328 × 1328, CFG 4.0, 50 steps, sampler euler, shift 3.0

Stable Diffusion 1.5:     1 file   2.13 GB
Flux Dev:                 1 file   23.8 GB
Qwen-Image:               1 file    406 MB
Checkpoint:               1 file   2.13 GB
Diffusion model:         2 files   24.2 GB
Incomplete:              2 files  17 bytes
Total:                   5 files   26.3 GB
missing for Flux Dev: flux_ae, clip_l, t5xxl
missing for Qwen-Image: qwen_image_vae, qwen25_vl_7b
)");
    // Cut files are described in the report itself, so standard error has to stay empty even
    // though the run fails.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);  // the cut headers
}

TEST_F(Whichmodel, JsonLinesCarryTheDetectorsRecord) {
    // A separate program writes the sample folder into the current models folder. The single
    // quotes keep a build path with spaces in one piece, and the assertion stops the test here,
    // before a missing folder could show up as dozens of confusing mismatches.
    ASSERT_EQ(system(("'" MAKE_SAMPLES_BIN "' samples >/dev/null")), 0);
    const ProgramRun r = runIn("--json --record --tensors samples");
    ASSERT_EQ(r.status, 0);  // the sample .ckpt, an empty dict, is of no kind: no failure

    // One expected line of the run. The architecture fields hold the detector's answer and
    // identity holds the newer one, and the two may disagree: the text encoders are architecture
    // 1, "Stable Diffusion 1.5", to the detector, while their identity is a component such as
    // "t5xxl". Both are pinned so that a change to one does not silently move the other.
    struct Expected {
        const char* path;
        int architecture;
        const char* architectureName;
        const char* kind;
        // The number of tensors in the file itself. The detector's own count equals it except for
        // a pickle, where the detector records 0; the loop below derives that case from the
        // format.
        std::size_t tensorCount;
        const char* identity;  // the family's id, or a component's; "" for none
    };
    // Every sample model, in path order; the README beside them is passed over.
    const Expected expected[] = {
        {"samples/checkpoints/flux1-dev-fp8.safetensors", 6, "Flux Dev", "checkpoint", 1440,
         "flux1_dev"},
        {"samples/checkpoints/sd3_medium_incl_clips_t5xxlfp16.safetensors", 8, "Stable Diffusion 3",
         "checkpoint", 1668, "sd3_medium"},
        {"samples/checkpoints/sd_xl_base_1.0.safetensors", 3, "Stable Diffusion XL Base",
         "checkpoint", 2514, "sdxl"},
        {"samples/checkpoints/sd_xl_refiner_1.0.safetensors", 4, "Stable Diffusion XL Refiner",
         "checkpoint", 1858, "sdxl_refiner"},
        {"samples/checkpoints/v1-5-pruned-emaonly-fp16.safetensors", 1, "Stable Diffusion 1.5",
         "checkpoint", 1131, "sd15"},
        {"samples/checkpoints/v2-1_768-ema-pruned-fp16.safetensors", 2, "Stable Diffusion 2.1",
         "checkpoint", 1228, "sd2"},
        {"samples/clip_vision/clip_vision_h.safetensors", 1, "Stable Diffusion 1.5", "clip_vision",
         521, "clip_vision_h"},
        {"samples/controlnet/control_v11p_sd15_canny.safetensors", 1, "Stable Diffusion 1.5",
         "controlnet", 340, "sd15"},
        {"samples/diffusion_models/chroma-unlocked-v40.safetensors", 7, "Flux Chroma (Unlocked)",
         "diffusion_model", 643, "chroma"},
        {"samples/diffusion_models/flux1-dev-Q4_0.gguf", 6, "Flux Dev", "diffusion_model", 780,
         "flux1_dev"},
        {"samples/diffusion_models/flux1-dev.safetensors", 6, "Flux Dev", "diffusion_model", 780,
         "flux1_dev"},
        {"samples/diffusion_models/flux1-schnell.safetensors", 5, "Flux Schnell", "diffusion_model",
         776, "flux1_schnell"},
        // The detector's record keeps its nine-family answer; the family is whichmodel's.
        {"samples/diffusion_models/flux2-klein-4b.safetensors", 5, "Flux Schnell",
         "diffusion_model", 149, "flux2_klein_4b"},
        {"samples/diffusion_models/hunyuan_video_t2v_720p_bf16.safetensors", 6, "Flux Dev",
         "diffusion_model", 856, "hunyuan_video"},
        {"samples/diffusion_models/qwen-image-Q4_K_S.gguf", 9, "Qwen2-VL", "diffusion_model", 1933,
         "qwen_image"},
        {"samples/diffusion_models/wan2.1_t2v_1.3B_fp16.safetensors", 1, "Stable Diffusion 1.5",
         "diffusion_model", 825, "wan21_t2v_1_3b"},
        {"samples/diffusion_models/wan2.2_ti2v_5B-Q4_K_M.gguf", 1, "Stable Diffusion 1.5",
         "diffusion_model", 825, "wan22_ti2v_5b"},
        {"samples/diffusion_models/z_image_turbo_bf16.safetensors", 1, "Stable Diffusion 1.5",
         "diffusion_model", 453, "z_image"},
        // A pickled checkpoint: whichmodel's family, the detector's "not supported".
        {"samples/legacy/anything-v3.ckpt", 0, "", "checkpoint", 1131, "sd15"},
        {"samples/loras/flux_style_lora.safetensors", 6, "Flux Dev", "lora", 57, "flux1_dev"},
        {"samples/loras/sdxl_detail_lora.safetensors", 3, "Stable Diffusion XL Base", "lora", 2166,
         "sdxl"},
        {"samples/text_encoders/Qwen2.5-VL-7B-Instruct-Q4_K_M.gguf", 1, "Stable Diffusion 1.5",
         "text_encoder", 339, "qwen25_vl_7b"},
        {"samples/text_encoders/clip_l.safetensors", 1, "Stable Diffusion 1.5", "text_encoder", 197,
         "clip_l"},
        {"samples/text_encoders/t5xxl_fp16.safetensors", 1, "Stable Diffusion 1.5", "text_encoder",
         219, "t5xxl"},
        {"samples/text_encoders/umt5-xxl-encoder-Q8_0.gguf", 1, "Stable Diffusion 1.5",
         "text_encoder", 242, "umt5_xxl"},
        {"samples/upscale_models/RealESRGAN_x4plus.safetensors", 1, "Stable Diffusion 1.5",
         "upscaler", 702, ""},
        {"samples/vae/ae.safetensors", 1, "Stable Diffusion 1.5", "vae", 244, "flux_ae"},
        {"samples/vae/sdxl_vae.safetensors", 1, "Stable Diffusion 1.5", "vae", 248, "sd_vae"},
        {"samples/vae/wan_2.1_vae.safetensors", 1, "Stable Diffusion 1.5", "vae", 194, "wan21_vae"},
    };

    const fixture::JsonRun lines = fixture::jsonRun(r.out);
    // The counter outlives the loop on purpose. Too many lines are caught by the ASSERT_LT inside,
    // before the table is indexed past its end; too few are caught after the loop, where the
    // counter is compared with the size of the table.
    std::size_t count = 0;
    for (; count < lines.files.size(); ++count) {
        const nlohmann::json& j = lines.files[count];
        ASSERT_LT(count, std::size(expected)) << j.dump();
        const Expected& e = expected[count];
        SCOPED_TRACE(e.path);
        EXPECT_EQ(j.at("path"), e.path);
        EXPECT_EQ(j.at("outcome"), "read");
        EXPECT_EQ(j.at("kind"), e.kind);
        const bool hasComponent = !j.at("component").is_null();
        // A family wins over a component, and a file with neither compares as the empty string. So
        // the flux LoRA gives its family "flux1_dev", the lone autoencoder gives its component
        // "flux_ae", and the upscaler, where both are null, matches the "" in its row.
        EXPECT_EQ(!j.at("family").is_null() ? j.at("family").at("id")
                  : hasComponent            ? j.at("component").at("id")
                                            : "",
                  e.identity);
        // The detector's nine-family record, whole, as it always was.
        const nlohmann::json& detector = j.at("detector");
        // The whole list of keys is compared, not just the ones read below, so a key that is added
        // to the record, dropped or renamed fails here.
        std::vector<std::string> keys;
        for (const auto& item : detector.items()) keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{// in name order, as the parser keeps them
                                                  "architecture", "architectureName", "isXL",
                                                  "metadata", "needsVae", "recommendedParams",
                                                  "tensorCount", "tensorNames", "textEncoderDim",
                                                  "unetDim", "vaeFile", "vaeOptional"}));
        EXPECT_EQ(detector.at("architecture"), e.architecture);
        EXPECT_EQ(detector.at("architectureName"), e.architectureName);
        // The detector never opens a pickle: its record holds none of the tensors.
        const std::size_t recorded = j.at("format") == "pytorch" ? 0 : e.tensorCount;
        EXPECT_EQ(detector.at("tensorCount"), recorded);
        const auto names = detector.at("tensorNames").get<std::vector<std::string>>();
        // This has to stop the test on a mismatch, because the loop below indexes names up to this
        // count. The same goes for the check of the tensors' count, since recorded is never larger
        // than e.tensorCount.
        ASSERT_EQ(names.size(), recorded);
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
        // The tensors themselves, by the same names.
        ASSERT_EQ(j.at("tensors").size(), e.tensorCount);
        // Both lists come in the same sorted order, so they can be compared index by index. For
        // the pickled checkpoint recorded is 0 and the loop does nothing: its tensors are counted,
        // but the detector has no names to set against them.
        for (std::size_t i = 0; i < recorded; ++i) {
            EXPECT_EQ(j.at("tensors")[i].at("name"), names[i]);
        }
    }
    EXPECT_EQ(count, std::size(expected));

    // The whole line of one file, and without --tensors the names left out and still counted;
    // then the summary of the run.
    const ProgramRun plain =
        runIn("--json --record samples/diffusion_models/flux1-dev.safetensors");
    // Compared as text so that the order of the keys and the form of the numbers are held too. The
    // sizes agree with each other: 11,901,408,320 parameters of two bytes make 23,802,816,640 data
    // bytes, and the file is 86,840 bytes longer, which is its header. The pieces delimited with
    // R"j( contain a closing parenthesis followed by a quote, in "(16 channels)", which would end
    // a plain raw string early.
    EXPECT_EQ(
        plain.out,
        R"({"type":"file","path":"samples/diffusion_models/flux1-dev.safetensors",)"
        R"("pathBytes":null,"outcome":"read","reason":null,"format":"safetensors",)"
        R"("shards":null,"diffusers":null,"kind":"diffusion_model","family":{"id":"flux1_dev",)"
        R"("name":"Flux Dev","variants":[],"evidence":"tensors","candidates":[],)"
        R"("claimedArchitecture":null},"companions":[{"role":"vae",)"
        R"j("id":"flux_ae","name":"Flux.1 autoencoder (16 channels)","file":"ae.safetensors",)j"
        R"("optional":false,"found":[]},{"role":"clip_l","id":"clip_l","name":"CLIP-L",)"
        R"("file":"clip_l.safetensors","optional":false,"found":[]},{"role":"t5xxl",)"
        R"("id":"t5xxl","name":"T5-XXL","file":"t5xxl_fp16.safetensors","optional":false,)"
        R"("found":[]}],"placement":null,)"
        R"("settings":{"width":1024,"height":1024,"steps":50,"cfg":1.0,"guidance":3.5,)"
        R"("sampler":"euler","scheduler":null,"shift":null,"frames":null,"fps":null},)"
        R"("includes":[],"component":null,"latentChannels":null,"candidates":[],"detail":null,)"
        R"("contents":{"parameters":11901408320,"parts":[],)"
        R"("precision":{"name":"BF16","mix":[{"type":"BF16","share":1.0}]},)"
        R"("dataBytes":23802816640,"fileBytes":23802903480,"complete":true,)"
        R"("partialCount":false},"about":{},)"
        R"("detector":{"architecture":6,"architectureName":"Flux Dev",)"
        R"("textEncoderDim":4096,"unetDim":0,"isXL":false,"needsVae":true,)"
        R"("vaeFile":"ae.safetensors","vaeOptional":false,"recommendedParams":{)"
        R"("cfg_scale":"1.0","clip_l_flag":"--clip-l","clip_l_required":"clip_l.safetensors",)"
        R"("height":"1024","sampler":"euler","steps":"20","t5xxl_flag":"--t5xxl",)"
        R"("t5xxl_required":"t5xxl_fp16.safetensors","vae_flag":"--vae","width":"1024"},)"
        R"("metadata":{},"tensorCount":780},"hashes":null,)"
        R"("safety":{"verdict":"safe","globals":null},)"
        R"("upscaler":null,"tensors":null})"
        "\n"
        R"({"type":"summary","files":1,"bytes":23802903480,"byFamily":[{"family":"flux1_dev",)"
        R"("name":"Flux Dev","files":1,"bytes":23802903480}],"byKind":[{"kind":)"
        R"("diffusion_model","files":1,"bytes":23802903480}],"missingCompanions":[{)"
        R"j("family":"flux1_dev","component":"flux_ae","name":"Flux.1 autoencoder (16 channels)"},)j"
        R"({"family":"flux1_dev","component":"clip_l","name":"CLIP-L"},{"family":"flux1_dev",)"
        R"("component":"t5xxl","name":"T5-XXL"}],"skipped":[],"interrupted":false})"
        "\n");
    EXPECT_EQ(plain.status, 0);
    // A pickle names the Python globals it would call, so its safety entry lists them, where the
    // formats that carry no code give null. The list is compared in the order the report gives,
    // and the three entries are what rebuilding a dictionary of tensors needs.
    const ProgramRun legacy = runIn("--json --record samples/legacy/anything-v3.ckpt");
    const nlohmann::json j = fixture::onlyLine(legacy.out);
    EXPECT_EQ(j.at("outcome"), "read");
    EXPECT_EQ(j.at("safety").at("verdict"), "safe");
    std::vector<std::string> globals;
    for (const auto& global : j.at("safety").at("globals")) globals.push_back(global.at("name"));
    EXPECT_EQ(globals,
              (std::vector<std::string>{"collections.OrderedDict",
                                        "torch._utils._rebuild_tensor_v2", "torch.FloatStorage"}));
    // The detector answers a pickle with a fixed note in its metadata, while the outcome above is
    // still "read". dump() writes the keys in name order, so the text compared here does not
    // depend on the order in the output.
    EXPECT_EQ(j.at("detector").at("metadata").dump(),
              R"({"format":"pytorch_pickle","note":"Architecture detection not supported for )"
              R"(.ckpt/.pt files"})");
    EXPECT_EQ(legacy.status, 0);
    // A pickle whose kind is known and whose verdict is good passes a strict run as well. The
    // detector's "not supported" note must not count as a failure.
    EXPECT_EQ(runIn("--strict --json samples/legacy/anything-v3.ckpt").status, 0);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. The second is
// asked only after checking that it exists, since another compiler could not parse the call. The
// result is an ordinary constant, so the test that uses it is compiled in either case and skips
// itself at run time.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// A header of the largest size whose parse needs many times its bytes: millions of metadata
// entries with empty values.
std::string manyEmptyMetadataValues() {
    // 100 × 2^20 = 104,857,600 bytes, which the tally of the test below shows as 105 MB. The two
    // memory limits in that test are chosen around this number, so they have to change together
    // with it.
    constexpr std::size_t kLength = 100 << 20;
    std::string json = "{\"__metadata__\":{";
    json.reserve(kLength);
    // An entry such as ,"k1000000":"" takes 14 bytes, so stopping 32 bytes short of the length
    // leaves room for the last entry and for the two closing braces. The names are numbered to
    // keep them distinct; repeated keys would collapse into one entry and the parse would need
    // little memory.
    for (std::size_t i = 0; json.size() + 32 < kLength; ++i) {
        json += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":\"\"";
    }
    json += "}}";
    // Fills up with spaces, which JSON allows after the closing brace, so that the header is
    // exactly as long as its length prefix says. Because of the margin kept by the loop this can
    // only lengthen the text, never cut it.
    json.resize(kLength, ' ');
    return fixture::le64(kLength) + json;
}

TEST_F(Whichmodel, RunningOutOfMemoryIsReportedAndTheRunGoesOn) {
    // The sanitizer reserves a huge range of addresses at startup, and ulimit -v limits exactly
    // that, so a tool built with it would fail before reading a file.
    if (kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory needs more than the limit";
    fixture::writeFile("big.safetensors", manyEmptyMetadataValues());
    writeSafetensors("small.safetensors", fixture::layouts::fluxDev());
    // Too little for the header's buffer, then enough for the buffer but not for the parse.
    for (const char* limitKiB : {"100000", "200000"}) {
        // The limit is set by a shell because it must apply to the tool and not to the test
        // itself. ulimit counts in KiB: 100,000 KiB are 102,400,000 bytes, less than the header of
        // 104,857,600, and 200,000 KiB are 204,800,000, enough for one copy of it but not for the
        // parsed entries. With one job the big file's memory and the small file's reading do not
        // overlap.
        const std::string command = std::string("ulimit -v ") + limitKiB +
                                    "; '" WHICHMODEL_BIN "' -j 1 big.safetensors small.safetensors";
        const ProgramRun r =
            fixture::runProgram("/bin/sh", "-c \"" + command + "\"", scratch_.path());
        SCOPED_TRACE(limitKiB);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        // Everything before the second file's name is compared, so the first block must hold the
        // one message and nothing half read. The check after it shows that the same process went
        // on and had the memory back for the next file.
        EXPECT_EQ(r.out.substr(0, r.out.find("small.safetensors")),
                  "big.safetensors\n  out of memory reading the header\n\n");
        EXPECT_NE(r.out.find("small.safetensors\n  Flux Dev diffusion model alone"),
                  std::string::npos);
        // The search text starts with a newline so that it matches a row of totals and not the
        // words inside a report. The end of the row is then looked for from tally + 1, because a
        // search from tally would find that same newline and give an empty piece.
        const std::size_t tally = r.out.find("\nOut of memory:");
        ASSERT_NE(tally, std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(tally, r.out.find('\n', tally + 1) - tally),
                  "\nOut of memory:       1 file    105 MB");  // its size, known before
    }
}

// The keys the schema requires of a line of `type`, in the schema's order.
std::vector<std::string> schemaKeys(const std::string& type) {
    // The tests take the list of keys from the schema file instead of repeating it, so the schema
    // and the output cannot drift apart unnoticed. For the type "summary" this reads the
    // "required" list of the definition "summaryLine". A missing file or definition throws and
    // fails the test.
    std::ifstream file(WHICHMODEL_SCHEMA);
    const nlohmann::json schema = nlohmann::json::parse(file);
    return schema.at("$defs").at(type + "Line").at("required").get<std::vector<std::string>>();
}

// The keys of each line, in the order they were written.
std::vector<std::vector<std::string>> keysOfLines(const std::string& out) {
    std::vector<std::vector<std::string>> keys;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        keys.emplace_back();
        // ordered_json keeps the keys as they stand in the line; the plain json type would sort
        // them and hide a wrong order. Only the outermost keys are collected, nested objects are
        // left to the tests that read them.
        const nlohmann::ordered_json json = nlohmann::ordered_json::parse(line);
        for (const auto& item : json.items()) keys.back().push_back(item.key());
    }
    return keys;
}

// Every path a run names or finds has its line, those that cannot be read too, each with
// every key of the schema in its order; the summary is the last line, names what was passed
// over, and the run says on standard error and in its status what the text report does.
TEST_F(Whichmodel, JsonGivesEveryPathALineAndTheSummaryLast) {
    // The folder lib holds one real model and three entries that must not become a second report
    // of it: another link to the same file, a pipe with a model's suffix, and a link to the folder
    // itself. The other paths are named directly on the command line, where a failure has to be
    // told as well.
    writeSafetensors("lib/ae.safetensors", fixture::layouts::ldmVae(16));
    fs::create_symlink("ae.safetensors", "lib/again.safetensors");  // the same file again
    ASSERT_EQ(mkfifo("lib/pipe.gguf", 0600), 0);                    // found, passed over
    fs::create_directory_symlink(".", "lib/loop");                  // back into itself
    ASSERT_EQ(mkfifo("fifo.safetensors", 0600), 0);
    // The link exists but its target does not. The result must be the same as for a name that is
    // missing altogether, "not_found", since there is no file behind either.
    fs::create_symlink("nowhere.safetensors", "dangling.safetensors");
    fs::create_directory("empty");
    const std::string paths = "missing.safetensors fifo.safetensors dangling.safetensors empty lib";

    const ProgramRun r = runIn("--json " + paths);
    const fixture::JsonRun run = fixture::jsonRun(r.out);
    struct Expected {
        const char* path;
        const char* outcome;
        const char* reason;  // "" for null
    };
    const Expected expected[] = {
        {"missing.safetensors", "not_found", "no such file"},
        {"fifo.safetensors", "not_a_regular_file", "not a regular file"},
        {"dangling.safetensors", "not_found", "no such file"},
        {"empty", "not_a_model_path", "a folder holding no model file"},
        {"lib/ae.safetensors", "read", ""},
        {"lib/pipe.gguf", "not_a_regular_file", "not a regular file"},
    };
    // The loop below indexes both lists, so a wrong number of lines must stop the test here, with
    // the whole output as the message.
    ASSERT_EQ(run.files.size(), std::size(expected)) << r.out;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const nlohmann::json& line = run.files[i];
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(line.at("type"), "file");
        EXPECT_EQ(line.at("path"), expected[i].path);
        EXPECT_EQ(line.at("outcome"), expected[i].outcome);
        // The table marks "no reason" with an empty string, while the output has a JSON null
        // there. Testing the first character tells the two cases apart, so an empty string in the
        // output would fail.
        EXPECT_EQ(line.at("reason"), *expected[i].reason ? nlohmann::json(expected[i].reason)
                                                         : nlohmann::json(nullptr));
        EXPECT_EQ(line.at("detector"), nullptr);  // without --record
        EXPECT_EQ(line.at("tensors"), nullptr);   // without --tensors
        // A format that carries no code is safe; where no byte was seen there is no verdict.
        EXPECT_EQ(line.at("safety"),
                  nlohmann::json({{"verdict", *expected[i].reason ? "unknown" : "safe"},
                                  {"globals", nullptr}}));
    }
    // The raw text is parsed a second time because jsonRun's objects are plain json values, which
    // hold their keys in name order. One line more than the expected files is the summary; it is
    // checked as the last one and then removed, so that the rest can be held to the keys of a file
    // line.
    std::vector<std::vector<std::string>> keys = keysOfLines(r.out);
    ASSERT_EQ(keys.size(), std::size(expected) + 1);
    EXPECT_EQ(keys.back(), schemaKeys("summary"));
    keys.pop_back();
    for (const auto& line : keys) EXPECT_EQ(line, schemaKeys("file"));

    EXPECT_EQ(run.summary.at("files"), std::size(expected));
    // The kinds follow from the six outcomes above: the autoencoder is the one file read, the two
    // pipes and the empty folder are the 3 unreadable ones, and the missing name and the dangling
    // link the 2 not found. What could not be read adds no bytes. The size of the autoencoder is
    // taken from the disk, so the fixture may change without touching this text.
    EXPECT_EQ(run.summary.at("byKind"),
              nlohmann::json::parse(R"([
        {"kind": "vae", "files": 1, "bytes": )" +
                                    std::to_string(fs::file_size("lib/ae.safetensors")) + R"(},
        {"kind": "unreadable", "files": 3, "bytes": 0},
        {"kind": "not_found", "files": 2, "bytes": 0}])"));
    // The empty folder appears here and also has a line of its own above. The second link to the
    // autoencoder and the link back into lib have no line, so this list is the place in the JSON
    // where a reader learns of them.
    EXPECT_EQ(run.summary.at("skipped"), nlohmann::json::parse(R"([
        {"path": "lib/again.safetensors", "pathBytes": null, "why": "links_to_reported_file"},
        {"path": "lib/loop", "pathBytes": null, "why": "link_cycle"},
        {"path": "empty", "pathBytes": null, "why": "no_model_files"}])"));

    // The text report runs over the same paths as a reference. Comparing standard error and the
    // status with it, instead of with fixed text, keeps the two forms of output saying the same.
    const ProgramRun text = runIn(paths);
    EXPECT_EQ(r.err, text.err);
    EXPECT_EQ(r.status, text.status);
    EXPECT_EQ(r.status, 1);

    // A run that finds nothing to read still ends with its summary; a folder without model
    // files fails it only with --strict, as in the text report.
    const ProgramRun nothing = runIn("--json empty");
    const fixture::JsonRun none = fixture::jsonRun(nothing.out);
    // The empty folder was named by the user, so it still has its line, while the lists by family
    // and of missing companions are empty arrays and not null.
    ASSERT_EQ(none.files.size(), 1u);
    EXPECT_EQ(none.summary.at("byFamily"), nlohmann::json::array());
    EXPECT_EQ(none.summary.at("missingCompanions"), nlohmann::json::array());
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(runIn("--json --strict empty").status, 1);
}

TEST_F(Whichmodel, InvalidUtf8InMetadataIsReplaced) {
    // GGUF strings are raw bytes, so metadata can hold anything.
    fixture::GgufFile file = fixture::ggufFromLayout(fixture::layouts::qwenImage(1), "qwen_image",
                                                     fixture::kGgmlQ4_0, 2);
    // 0xE9 is é in Latin-1 but opens a three-byte sequence in UTF-8, and the space after it breaks
    // that sequence; 0xFF cannot occur in UTF-8 at all. JSON must be valid UTF-8, so each of the
    // two bytes has to come out as the replacement character, EF BF BD, with the space between
    // them kept.
    file.pairs.emplace_back("general.name", fixture::GgufValue::str("caf\xe9 \xff"));
    fixture::writeGgufFile("odd.gguf", file);

    const ProgramRun r = runIn("--json --record odd.gguf");
    ASSERT_EQ(r.status, 0);
    const nlohmann::json j = fixture::onlyLine(r.out);
    EXPECT_EQ(j.at("detector").at("metadata").at("general.name"), "caf\xef\xbf\xbd \xef\xbf\xbd");
    EXPECT_EQ(runIn("odd.gguf").status, 0);  // the text report passes the bytes through
}

// The same two models are turned into commands twice, for the default generator and for the
// detector. The two differ in the spelling of options (--clip_l against --clip-l) and in values
// (50 steps with a guidance against 20 without), which shows that the settings come from two
// sources and must not be mixed.
TEST_F(Whichmodel, ArgsGiveTheGeneratorsCommandForEachModel) {
    writeSafetensors("flux1-dev.safetensors", fixture::layouts::fluxDev());
    writeSafetensors("sd3.safetensors", fixture::layouts::sd3MediumCheckpoint());
    ProgramRun r = runIn("--args flux1-dev.safetensors");
    // Nothing else was scanned: the usual names stand in for the companions, and stderr says so.
    EXPECT_EQ(r.out,
              "sd-cli --diffusion-model flux1-dev.safetensors --vae ae.safetensors --clip_l "
              "clip_l.safetensors --t5xxl t5xxl_fp16.safetensors -W 1024 -H 1024 --steps 50 "
              "--cfg-scale 1.0 --guidance 3.5 --sampling-method euler\n");
    EXPECT_EQ(r.err,
              "whichmodel: flux1-dev.safetensors: flux_ae is not in the scanned folders: "
              "ae.safetensors, its usual name, stands in the command\n"
              "whichmodel: flux1-dev.safetensors: clip_l is not in the scanned folders: "
              "clip_l.safetensors, its usual name, stands in the command\n"
              "whichmodel: flux1-dev.safetensors: t5xxl is not in the scanned folders: "
              "t5xxl_fp16.safetensors, its usual name, stands in the command\n");
    EXPECT_EQ(r.status, 0);
    r = runIn("--args --for detector .");
    // The detector's own options and file names, as its record gives them.
    EXPECT_EQ(r.out,
              "--diffusion-model ./flux1-dev.safetensors --vae ae.safetensors --clip-l "
              "clip_l.safetensors --t5xxl t5xxl_fp16.safetensors -W 1024 -H 1024 --steps 20 "
              "--cfg-scale 1.0 --sampling-method euler\n"
              "-m ./sd3.safetensors --vae sd3_vae.safetensors --clip-g clip_g.safetensors "
              "--clip-l clip_l.safetensors --t5xxl t5xxl_fp16.safetensors -W 1024 -H 1024 "
              "--steps 28 --cfg-scale 5.0 --sampling-method dpm++2m\n");
    EXPECT_EQ(runIn("--for comfyui .").status, 2);  // --for goes with --args
    r = runIn("--args --for nothing .");
    // Status 2 is kept for wrong usage, apart from the 1 of a run whose files failed. The message
    // has to name the option, but its full wording is left to the test of usage errors.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--for"), std::string::npos) << r.err;
}

// A tree with the traps a walk can meet: a pipe, a link to a folder above, a link to itself and a
// second name for a file. The walk has to end, report the two real models, and say on standard
// error what it left out and why.
TEST_F(Whichmodel, WalksFoldersSafely) {
    writeSafetensors("a/b/c/deep.safetensors", fixture::layouts::sdxlBaseCheckpoint());
    writeSafetensors("a/top.safetensors", fixture::layouts::fluxSchnell());
    fixture::writeFile("a/notes.txt", "not a model");
    ASSERT_EQ(mkfifo("a/pipe.gguf", 0600), 0);                     // would block if it were opened
    fs::create_directory_symlink("..", "a/b/up");                  // a loop back up the tree
    fs::create_symlink("self.safetensors", "a/self.safetensors");  // a link loop
    fs::create_symlink("top.safetensors", "a/link.safetensors");   // the same file again

    const ProgramRun r = runIn("a");
    // The files come sorted by path, so the one three folders down is reported before its
    // neighbour at the top: "b/c/deep" sorts before "top". The pipe and the links leave no trace
    // in the report or its totals.
    EXPECT_EQ(r.out, R"(a/b/c/deep.safetensors
  Stable Diffusion XL Base checkpoint (holds vae, clip_l, clip_g)
  3.47 B parameters · FP16 · 6.94 GB
  Generate: 1024 × 1024, CFG 7.0, 20 steps, sampler euler_a, scheduler discrete

a/top.safetensors
  Flux Schnell diffusion model alone
  11.9 B parameters · FP16 · 23.8 GB
  Load:     as a diffusion model, not as a checkpoint
  VAE:      flux_ae, not in the scanned folders (usually ae.safetensors)
  clip_l:   clip_l, not in the scanned folders (usually clip_l.safetensors)
  t5xxl:    t5xxl, not in the scanned folders (usually t5xxl_fp16.safetensors)
  Generate: 1024 × 1024, CFG 1.0, 4 steps, sampler euler

Stable Diffusion XL Base:     1 file   6.94 GB
Flux Schnell:                 1 file   23.8 GB
Checkpoint:                   1 file   6.94 GB
Diffusion model:              1 file   23.8 GB
Total:                       2 files   30.7 GB
missing for Flux Schnell: flux_ae, clip_l, t5xxl
)");
    // The text file gets no message, since its suffix is not a model's. The others each get a
    // message with its own wording; for the link to itself that is the system's error text.
    EXPECT_EQ(r.err,
              "whichmodel: a/pipe.gguf: not a regular file, passed over\n"
              "whichmodel: a/b/up: links back to a folder it is inside of, not followed\n"
              "whichmodel: a/self.safetensors: Too many levels of symbolic links\n"
              "whichmodel: skipped 1 path to a file reported under another path: "
              "a/link.safetensors\n");
    // A link cycle and a repeated file leave the status at 0, as the test of linked folders
    // further down shows. The 1 here comes from the entries that look like models and could not be
    // read.
    EXPECT_EQ(r.status, 1);
}

TEST_F(Whichmodel, ReadsModelsFarDownAndThroughLatticesOfLinks) {
    // A LoRA 3,000 folders down, far deeper than a path the system takes at once.
    writeSafetensors("deep/lora.safetensors", fixture::layouts::fluxKohyaQkvLora());
    // The file is written at the top first and then buried, because a path this long cannot be
    // opened in one call: Linux takes at most 4,096 bytes in a path. The helper gives back the
    // path the report is expected to show, which must be complete despite its length.
    const std::string buried = fixture::buryFile("deep", 3000, "d", "deep/lora.safetensors");
    ProgramRun r = runIn("--json deep");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const nlohmann::json line = fixture::onlyLine(r.out);
    EXPECT_EQ(line["path"], buried);
    EXPECT_EQ(line["outcome"], "read");
    EXPECT_EQ(line["kind"], "lora");

    // 18 folders, each with a model and two links to the next: each model once, each folder's
    // second link told of.
    for (int i = 0; i < 18; ++i) {
        // Folder l0 links to l1 under two names, l1 to l2 under two names, and so on to l17.
        // Followed blindly, that gives two ways into l1, four into l2 and 131,072 into l17, so a
        // walk that did not remember the folders it had seen would take far too long and report
        // the last model that many times.
        const std::string folder = "lattice/l" + std::to_string(i);
        writeSafetensors(folder + "/vae" + std::to_string(i) + ".safetensors",
                         fixture::layouts::ldmVae(16));
        // The last folder has a model but no next folder to link to, so the loop leaves before
        // making the links. That gives 17 folders with two links each, of which 17 are followed
        // and 17 skipped.
        if (i == 17) break;
        fs::create_directory_symlink("../l" + std::to_string(i + 1), folder + "/a");
        fs::create_directory_symlink("../l" + std::to_string(i + 1), folder + "/b");
    }
    r = runIn("--json lattice/l0");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> reported;
    for (const nlohmann::json& json : fixture::jsonRun(r.out).files)
        reported.push_back(json["path"]);
    EXPECT_EQ(reported.size(), 18u);
    // "a" sorts before "vae0", so the walk goes to the bottom before it reports the first folder's
    // own file. This has to be checked before the sort below, which destroys the order of the run.
    EXPECT_EQ(reported.back(), "lattice/l0/vae0.safetensors");
    std::sort(reported.begin(), reported.end());
    // On a sorted list std::unique gives back the end when no two neighbours are equal, so this
    // says that no model was reported twice.
    EXPECT_EQ(std::unique(reported.begin(), reported.end()), reported.end());
    // The deepest first, as the paths sort.
    std::string skipped;
    // Builds the five paths the message names. The skipped link in l16 is reached through sixteen
    // links called a, hence a start at 16, and the next four lie one level higher each. Five named
    // out of 17 leave the "12 more" of the message.
    for (int as = 16; as > 11; --as) {
        std::string path = "lattice/l0";
        for (int i = 0; i < as; ++i) path += "/a";
        skipped += (skipped.empty() ? "" : ", ") + path + "/b";
    }
    EXPECT_EQ(r.err, "whichmodel: skipped 17 paths to folders reported under other paths: " +
                         skipped + " and 12 more\n");
}

TEST_F(Whichmodel, FollowsLinkedFoldersAndReportsEachFileOnce) {
    // A collection on another disk linked into the library, a folder linked twice, a loop,
    // and one model hard-linked into two tools' folders.
    writeSafetensors("disk/checkpoints/sd_xl_base.safetensors",
                     fixture::layouts::sdxlBaseCheckpoint());
    writeSafetensors("disk/checkpoints/flux1-dev.safetensors", fixture::layouts::fluxDev());
    fs::create_directory("library");
    // The target of a symbolic link is read from the folder that holds the link, not from the
    // working folder, so "../disk" is right here although disk lies directly in the current
    // folder.
    fs::create_directory_symlink("../disk/checkpoints", "library/checkpoints");
    fs::create_directory_symlink("../disk/checkpoints", "library/unet");
    fs::create_directory_symlink(".", "library/checkpoints_loop");
    writeSafetensors("library/loras/style.safetensors", fixture::layouts::fluxKohyaQkvLora());
    fs::create_directory("library/comfy");
    // A hard link is a second full name of the file and neither name is the original, so both are
    // reported. This is unlike the symbolic links above, which are traced to one real folder and
    // reported once.
    fs::create_hard_link("library/loras/style.safetensors", "library/comfy/style.safetensors");

    // The ComfyUI loaders: a line for every file, under the path it was reported as.
    const ProgramRun r = runIn("--args --for comfyui library");
    // The folder disk/checkpoints is reachable as checkpoints and as unet; the first in sorted
    // order keeps the files, and unet is told of on standard error. Both names of the hard-linked
    // LoRA are in the list.
    EXPECT_EQ(pathsOf(r.out), (std::vector<std::string>{
                                  "library/checkpoints/flux1-dev.safetensors",
                                  "library/checkpoints/sd_xl_base.safetensors",
                                  "library/comfy/style.safetensors",
                                  "library/loras/style.safetensors",
                              }));
    EXPECT_EQ(r.err,
              "whichmodel: library/checkpoints_loop: links back to a folder it is inside of, not "
              "followed\n"
              "whichmodel: skipped 1 path to a folder reported under another path: "
              "library/unet\n");
    EXPECT_EQ(r.status, 0);

    // The same file named twice, or through a link, is reported once, as first named.
    const ProgramRun twice = runIn(
        "--args --for comfyui disk/checkpoints/flux1-dev.safetensors "
        "library/unet/flux1-dev.safetensors");
    // With a single report the line starts directly with the loader, without the "PATH: " that
    // pathsOf relies on when there are several. That the line begins this way is itself a sign
    // that the second name was folded into the first.
    EXPECT_EQ(twice.out.substr(0, twice.out.find(" (")), "Load Diffusion Model");
    EXPECT_EQ(twice.err,
              "whichmodel: skipped 1 path to a file reported under another path: "
              "library/unet/flux1-dev.safetensors\n");
}

TEST_F(Whichmodel, ALinkedFileIsReportedUnderItsRealPath) {
    // The VAE linked in among the text encoders, where the walk meets it first, and hard-linked
    // among the LoRAs.
    writeSafetensors("lib/diffusion_models/flux1-dev.safetensors", fixture::layouts::fluxDev());
    writeSafetensors("lib/vae/ae.safetensors", fixture::layouts::ldmVae(16));
    fs::create_directory("lib/text_encoders");
    // In sorted order text_encoders comes before vae, so this link is met before the file it
    // points to. Reporting a file simply under the first name met would file the autoencoder among
    // the text encoders.
    fs::create_symlink("../vae/ae.safetensors", "lib/text_encoders/ae_symlink.safetensors");
    fs::create_directory("lib/loras");
    fs::create_hard_link("lib/vae/ae.safetensors", "lib/loras/ae_hard.safetensors");

    const ProgramRun r = runIn("lib");
    // The companion is given under its real path, with the hard link as "also", because that is a
    // true second name. The exact line break and indent are part of the check, since a long list
    // of places wraps at the width of the report.
    EXPECT_NE(r.out.find("VAE:      flux_ae → lib/vae/ae.safetensors (also\n"
                         "            lib/loras/ae_hard.safetensors)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nlib/vae/ae.safetensors\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ae_symlink"), std::string::npos) << r.out;
    EXPECT_EQ(r.err,
              "whichmodel: skipped 1 path to a file reported under another path: "
              "lib/text_encoders/ae_symlink.safetensors\n");

    // Many paths skipped are named up to five, then counted.
    for (int i = 0; i < 7; ++i) {
        // Seven more links and the one from above make 8 skipped paths. In sorted order ae_0 to
        // ae_4 are the five that are named, and ae_5, ae_6 and ae_symlink are the "3 more".
        fs::create_symlink("../vae/ae.safetensors",
                           "lib/text_encoders/ae_" + std::to_string(i) + ".safetensors");
    }
    EXPECT_EQ(runIn("--json lib").err,
              "whichmodel: skipped 8 paths to files reported under other paths: "
              "lib/text_encoders/ae_0.safetensors, lib/text_encoders/ae_1.safetensors, "
              "lib/text_encoders/ae_2.safetensors, lib/text_encoders/ae_3.safetensors, "
              "lib/text_encoders/ae_4.safetensors and 3 more\n");
}

TEST_F(Whichmodel, UnreadableFolderIsReportedAndTheWalkGoesOn) {
    writeSafetensors("ok/flux.safetensors", fixture::layouts::fluxDev());
    writeSafetensors("locked/inner.safetensors", fixture::layouts::fluxDev());
    // Takes away even the owner's rights, so listing the folder fails with "Permission denied".
    // The rights must be given back before the test ends, or the folder could not be entered for
    // removing what is in it.
    fs::permissions("locked", fs::perms::none);
    // Root reads every folder, so as root the tool runs as nobody.
    std::string runAs;
    if (geteuid() == 0) {
        // The other user has to pass through the scratch folder to reach the models, so it is
        // opened for reading and entering, not for writing.
        fs::permissions(scratch_.path(),
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        runAs = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    const std::string command = runAs + "'" WHICHMODEL_BIN "' --json locked ok";
    const ProgramRun r = fixture::runProgram("/bin/sh", "-c \"" + command + "\"", scratch_.path());
    // Done directly after the run and before the first check, because the skip below leaves the
    // function at once and would otherwise leave the folder locked.
    fs::permissions("locked", fs::perms::owner_all);
    // setpriv itself reports when the other user may not execute the built tool, for instance
    // under a private home folder. That says nothing about the tool, so the test is skipped and
    // not failed.
    if (!runAs.empty() && r.err.find("failed to execute") != std::string::npos) {
        GTEST_SKIP() << "nobody cannot reach the built tool here: " << r.err;
    }
    EXPECT_EQ(r.err, "whichmodel: locked: cannot read folder: Permission denied\n");  // once
    EXPECT_NE(r.out.find("\"path\":\"ok/flux.safetensors\""), std::string::npos);
    EXPECT_EQ(r.status, 1);
}

TEST_F(Whichmodel, ParallelOutputEqualsSerialOutput) {
    ASSERT_EQ(system(("'" MAKE_SAMPLES_BIN "' samples >/dev/null")), 0);
    for (int i = 0; i < 40; ++i) {
        // Odd numbers get a diffusion model and even ones a checkpoint, so neighbouring files
        // differ in layout and in the length of their reports. A report printed out of turn would
        // then change the text.
        writeSafetensors("more/m" + std::to_string(i) + ".safetensors",
                         i % 2 ? fixture::layouts::fluxDev() : fixture::layouts::sd15Checkpoint());
    }
    // The empty mode is the text report. Files are finished in a different order with eight jobs,
    // so equality of all three results shows that output, messages and status are put back in the
    // order of the paths.
    for (const char* mode : {"", "--json", "--args"}) {
        const ProgramRun serial = run(std::string("-j 1 ") + mode + " samples more");
        const ProgramRun parallel = run(std::string("-j 8 ") + mode + " samples more");
        EXPECT_EQ(serial.out, parallel.out) << mode;
        EXPECT_EQ(serial.err, parallel.err) << mode;
        EXPECT_EQ(serial.status, parallel.status) << mode;
    }
}

// A budget changes when files are read, never what is said of them: a budget below every
// header (each file then read alone) and a large one give the serial output. A budget that is
// no size is a usage error that says what it takes.
TEST_F(Whichmodel, MemoryBudgetKeepsTheOutput) {
    ASSERT_EQ(system(("'" MAKE_SAMPLES_BIN "' samples >/dev/null")), 0);
    // The reference run has one job and no budget. Each run below is compared with it, so a
    // difference can only come from the jobs or the budget, not from the samples.
    const ProgramRun serial = run("-j 1 --json samples");
    for (const char* budget : {"1", "64M", "2g", "1T", "12MB", "1.5G", "1GiB", "512k"}) {
        const ProgramRun parallel =
            run(std::string("-j 8 --json --memory-budget ") + budget + " samples");
        EXPECT_EQ(parallel.out, serial.out) << budget;
        EXPECT_EQ(parallel.status, serial.status) << budget;
    }
    // Each of these breaks the form in its own way: no size at all, a sign, a word, 2^64, which is
    // one more than a 64-bit number can hold, an unknown unit, and text after the unit. The number
    // that is too large must be refused, since wrapped around it would become 0.
    for (const char* budget : {"0", "-1", "lots", "18446744073709551616", "1.5Q", "2G2"}) {
        const ProgramRun r = run(std::string("--memory-budget ") + budget + " samples");
        EXPECT_EQ(r.status, 2) << budget;
        EXPECT_NE(r.err.find("--memory-budget takes a size such as 512M or 2G"), std::string::npos)
            << budget << ": " << r.err;
        // A usage error is found before any file is read, so standard output must be empty; a
        // script that reads it gets nothing instead of half a result.
        EXPECT_EQ(r.out, "") << budget;
    }
}

TEST_F(Whichmodel, ExitStatusesAndMessages) {
    writeSafetensors("flux.safetensors", fixture::layouts::fluxDev());
    struct Case {
        const char* arguments;
        int status;
        const char* inErr;  // a piece the error output must hold; "" for none at all
    };
    // The statuses form three classes: 0 for a run that did its work, 1 when something named could
    // not be read, 2 for wrong usage. These cases go through runIn, so "--jobs 4" stands before
    // the arguments and a bad -j later on the line must still be refused.
    const Case cases[] = {
        {"flux.safetensors", 0, ""},
        {"flux.safetensors missing.gguf", 1, "whichmodel: missing.gguf: no such file or folder\n"},
        {"", 2, "PATH is required"},
        {"--bogus flux.safetensors", 2, "--bogus"},
        {"-j 0 flux.safetensors", 2, "-j"},
        {"--json --args flux.safetensors", 2, "--json excludes --args"},
        {"--tensors flux.safetensors", 2, "--tensors requires --json"},
        {"--record flux.safetensors", 2, "--record requires --json"},
        {"-j 257 flux.safetensors", 2, "-j takes a whole number from 1 to 256, not '257'"},
        {"-j 0 flux.safetensors", 2, "-j takes a whole number from 1 to 256, not '0'"},
        {"-j -1 flux.safetensors", 2, "-j takes a whole number from 1 to 256"},
        {"-j abc flux.safetensors", 2, "-j takes a whole number from 1 to 256, not 'abc'"},
        {"-j 2.5 flux.safetensors", 2, "-j takes a whole number from 1 to 256, not '2.5'"},
        {"-V", 0, ""},
    };
    for (const Case& c : cases) {
        const ProgramRun r = runIn(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        // An empty piece is a stricter demand than a text: nothing at all may stand on standard
        // error. Searching for "" would succeed in any output, so the case has to be told apart.
        if (*c.inErr == '\0') {
            EXPECT_EQ(r.err, "") << c.arguments;
        } else {
            EXPECT_NE(r.err.find(c.inErr), std::string::npos) << c.arguments << ": " << r.err;
        }
    }
    // A file read whole but of no kind whichmodel knows (a safetensors file, a pickle of an
    // empty dict), and a folder without model files are reports, not failures, unless --strict
    // asks.
    writeSafetensors("odd.safetensors", fixture::Layout{{{"unet.x", {2047, 4}}}, {}});
    // The smallest useful pickle: protocol 2, an empty dictionary, a store into memo slot 0 and
    // the stop mark. It has a zero byte inside, so the length of 6 must be given; a plain C string
    // would end before the last byte.
    fixture::writeFile("embedding.pt", std::string("\x80\x02}q\0.", 6));
    fs::create_directory("empty");
    fixture::writeFile("notes/readme.txt", "no models here");
    for (const char* paths : {"odd.safetensors", "embedding.pt", "empty", "notes"}) {
        const ProgramRun plain = runIn(paths);
        EXPECT_EQ(plain.status, 0) << paths;
        EXPECT_EQ(runIn(std::string("--strict ") + paths).status, 1) << paths;
    }
    EXPECT_EQ(runIn("empty notes").err,
              "whichmodel: no model files found under empty\n"
              "whichmodel: no model files found under notes\n");
    // A damaged header fails the run, strict or not.
    fixture::writeFile("damaged.gguf", "GGUF\x03");
    // The file has the four letters of the format and one byte of the version number, which takes
    // four. Unlike the files above it could not be read, and that fails a run without --strict.
    EXPECT_EQ(runIn("damaged.gguf").status, 1);

    const ProgramRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: whichmodel"), std::string::npos);
    EXPECT_EQ(help.err, "");
    const ProgramRun version = run("--version");
    EXPECT_EQ(version.status, 0);
    // rfind with a start of 0 can match at the beginning only, so this asks whether the output
    // starts with the name, without fixing the version number.
    EXPECT_EQ(version.out.rfind("whichmodel ", 0), 0u);
}

TEST_F(Whichmodel, TellsTheKindOfEveryFile) {
    // The parts are appended to empty layouts with an empty prefix, so their tensors have the
    // names they carry in a file of their own and not those they have inside a checkpoint. The
    // file names start with a to g to fix the order in which the expected lists below give them.
    fixture::Layout vae, clipL;
    fixture::layouts::appendVae(vae, "", 16);
    fixture::layouts::appendClipTextModel(clipL, "", 768, 12, true);
    writeSafetensors("a_lora.safetensors", fixture::layouts::kohyaLdmLora(2048, 640));
    writeSafetensors("b_vae.safetensors", vae);
    writeSafetensors("c_clip_l.safetensors", clipL);
    writeSafetensors("d_controlnet.safetensors", fixture::layouts::controlNetSd15());
    // Eight vectors for each of two encoders: 8 × 1,280 + 8 × 768 = 16,384 numbers, shown as 16.4
    // K parameters. At two bytes each that is 32,768 bytes, and the header brings the file to the
    // 32.9 KB of the report.
    writeSafetensors("e_embedding.safetensors",
                     fixture::Layout{{{"clip_g", {8, 1280}}, {"clip_l", {8, 768}}}, {}});
    writeSafetensors("f_flux_in_one.safetensors", fixture::layouts::fluxDevCheckpoint());
    fixture::writeGgufFile("g_qwen_vl.gguf", fixture::layouts::qwen25VlGguf(100));

    const ProgramRun text = runIn(".");
    // One file of each kind with its own wording. Where the weights fit two components, as for the
    // 16-channel autoencoder, the report must name both. The family rows count the models that can
    // be run alone, so the LoRA, the ControlNet and the embedding appear by kind but not under the
    // family they belong to.
    EXPECT_EQ(text.out, R"(./a_lora.safetensors
  LoRA for Stable Diffusion XL Base
  811 K parameters · FP16 · 1.63 MB
  rank: 32

./b_vae.safetensors
  VAE: Flux.1 autoencoder (16 channels) or Stable Diffusion 3 VAE (16 channels)
    (the same weights layout)
  83.8 M parameters · FP16 · 168 MB

./c_clip_l.safetensors
  text encoder: CLIP-L, for Stable Diffusion 1.5, Stable Diffusion XL Base,
    Playground v2.5 and 9 more
  124 M parameters · FP16 · 247 MB

./d_controlnet.safetensors
  ControlNet for Stable Diffusion 1.5
  3.87 M parameters · FP16 · 7.74 MB

./e_embedding.safetensors
  embedding (textual inversion) for Stable Diffusion XL Base
  16.4 K parameters · FP16 · 32.9 KB

./f_flux_in_one.safetensors
  Flux Dev checkpoint (holds vae, clip_l, t5xxl)
  16.9 B parameters · FP16 · 33.7 GB
  Generate: 1024 × 1024, CFG 1.0, guidance 3.5, 50 steps, sampler euler

./g_qwen_vl.gguf
  text encoder: Qwen2.5-VL 7B (language model only), for Qwen-Image, Qwen-Image
    Layered, LongCat-Image and 5 more
  3.06 B parameters · Q4_K · 1.72 GB
  name: Qwen2.5 VL 7B Instruct

Flux Dev:         1 file   33.7 GB
Checkpoint:       1 file   33.7 GB
LoRA:             1 file   1.63 MB
ControlNet:       1 file   7.74 MB
VAE:              1 file    168 MB
Text encoder:    2 files   1.97 GB
Embedding:        1 file   32.9 KB
Total:           7 files   35.9 GB
)");
    EXPECT_EQ(text.status, 0);  // every file is of a known kind

    const ProgramRun json = runIn("--json .");
    // The same files once more as JSON, boiled down to two lists. A file's details are joined to
    // one string, so a mismatch shows everything that identified that file at once.
    std::vector<std::string> kinds, details;
    for (const nlohmann::json& j : fixture::jsonRun(json.out).files) {
        kinds.push_back(j.at("kind"));
        // What identifies the file: its family (a LoRA's is its base), its component, and
        // what a VAE or a checkpoint says of itself.
        std::string detail = j.at("family").is_null() ? "-" : j.at("family").at("id");
        const std::string kind = j.at("kind");
        if (kind == "vae" || kind == "text_encoder" || kind == "clip_vision") {
            const nlohmann::json& component = j.at("component");
            // A component that is not known is spelled out as "null" and a known one gives its id
            // with the list of candidates. The list is empty when the weights settle the question,
            // as for clip_l, and holds both names for the autoencoder, flux_ae and sd3_vae.
            detail += " component=" + (component.is_null() ? "null"
                                                           : component.at("id").get<std::string>() +
                                                                 component.at("candidates").dump());
        }
        if (kind == "vae") detail += " latentChannels=" + j.at("latentChannels").dump();
        if (kind == "checkpoint") detail += " includes=" + j.at("includes").dump();
        // Every key on every line, null where it does not apply.
        if (kind != "vae") {
            // The keys are read with at(), which throws when a key is absent, so this also checks
            // that the key is there. A file that is not an autoencoder must have null here, and
            // one that is not a checkpoint an empty list of parts.
            EXPECT_EQ(j.at("latentChannels"), nullptr);
        }
        if (kind != "checkpoint") {
            EXPECT_EQ(j.at("includes"), nlohmann::json::array());
        }
        details.push_back(detail);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"lora", "vae", "text_encoder", "controlnet",
                                               "embedding", "checkpoint", "text_encoder"}));
    EXPECT_EQ(details,
              (std::vector<std::string>{
                  "sdxl", R"(- component=flux_ae["flux_ae","sd3_vae"] latentChannels=16)",
                  "- component=clip_l[]", "sd15", "sdxl",
                  R"(flux1_dev includes=["vae","clip_l","t5xxl"])", "- component=qwen25_vl_7b[]"}));
    // Only models get a command; any other file says why it has none.
    const ProgramRun lora = runIn("--args a_lora.safetensors");
    // There is no command to print for a LoRA, so standard output is empty and the reason goes to
    // standard error. A script that runs the output therefore does nothing for such a file, and
    // the status says that this is no failure.
    EXPECT_EQ(lora.out, "");
    EXPECT_EQ(lora.err,
              "whichmodel: a_lora.safetensors: a LoRA is applied to a model, not run alone "
              "(sd-cli: --lora-model-dir)\n");
    EXPECT_EQ(lora.status, 0);
}

TEST_F(Whichmodel, TellsTheComponentInEveryFormat) {
    namespace L = fixture::layouts;
    // A VAE converted to GGUF stores its dimensions innermost first; a T5 encoder in
    // llama.cpp's naming; a Qwen2.5 coder model that must not pass for the Qwen-Image encoder.
    fixture::writeGgufFile("a_sdxl_vae-F16.gguf", fixture::ggufFromLayout(L::ldmVae(4), "", 1, 1));
    // The twin of the file above with 16 latent channels instead of 4. The number of channels is
    // read from a shape, so a reader that took the GGUF dimensions in the stored order would look
    // at the wrong number and confuse the two.
    fixture::writeGgufFile("b_ae-F16.gguf", fixture::ggufFromLayout(L::ldmVae(16), "", 1, 1));
    fixture::writeGgufFile("c_t5-v1_1-xxl-encoder-Q8_0.gguf",
                           L::t5Gguf(L::kT5Xxl, /*withDecoder=*/false));
    fixture::writeGgufFile("d_qwen2.5-coder-7b-Q4_K_M.gguf",
                           L::llmGguf(L::kQwen25Coder7b, "qwen2", "Qwen2.5 Coder"));
    // A vision encoder shares much of its build with the text encoders of the same family, but it
    // must be a kind of its own, with its own row in the totals.
    writeSafetensors("e_clip_vision_h.safetensors", L::clipVision(1280, 32, 1024));
    writeSafetensors("f_qwen_image_vae.safetensors", L::wanVae(/*wan22=*/false));

    const ProgramRun r = runIn(".");
    // The precision has to come from the tensors and not from the file name: the file c is named
    // Q8_0, yet its contents are Q4_K_M and that is what the report says. For the last file the
    // weights fit two components, and there the name is quoted as a hint without hiding the second
    // one.
    EXPECT_EQ(r.out, R"(./a_sdxl_vae-F16.gguf
  VAE: Stable Diffusion VAE (4 channels), for Stable Diffusion 1.5, Stable
    Diffusion 2.1, Stable Diffusion XL Base and 6 more
  83.7 M parameters · F16 · 167 MB

./b_ae-F16.gguf
  VAE: Flux.1 autoencoder (16 channels) or Stable Diffusion 3 VAE (16 channels)
    (the same weights layout)
  83.8 M parameters · F16 · 168 MB

./c_t5-v1_1-xxl-encoder-Q8_0.gguf
  text encoder: T5-XXL, for Stable Diffusion 3 Medium, Stable Diffusion 3.5
    Medium, Stable Diffusion 3.5 Large and 11 more
  517 M parameters · Q4_K_M · 291 MB

./d_qwen2.5-coder-7b-Q4_K_M.gguf
  text encoder of a kind whichmodel does not know
  1.56 B parameters · Q4_K_M · 875 MB
  name: Qwen2.5 Coder

./e_clip_vision_h.safetensors
  vision encoder: CLIP vision ViT-H, for Wan 2.1 I2V 14B
  41.8 M parameters · FP16 · 83.6 MB

./f_qwen_image_vae.safetensors
  VAE: Qwen-Image VAE (16 channels) or Wan 2.1 VAE (16 channels) (the same
    weights layout); the file name says Qwen-Image VAE (16 channels)
  44.1 M parameters · FP16 · 88.3 MB

VAE:               3 files    424 MB
Text encoder:      2 files   1.17 GB
Vision encoder:     1 file   83.6 MB
Total:             6 files   1.67 GB
)");
    const ProgramRun json = runIn("--json b_ae-F16.gguf");
    const nlohmann::json j = fixture::onlyLine(json.out);
    // dump() sorts the keys by name, so the text starts with "candidates" whatever order the line
    // had. With two candidates the id is the first of them, and "evidence" says that the tensors
    // decided. The last piece needs the longer delimiter because the name ends in a parenthesis
    // before a quote.
    EXPECT_EQ(j.at("component").dump(),
              R"({"candidates":["flux_ae","sd3_vae"],"evidence":"tensors","id":"flux_ae",)"
              R"j("layers":null,"name":"Flux.1 autoencoder (16 channels)","variants":[]})j");
    EXPECT_EQ(j.at("latentChannels"), 16);
}

// --tensors lists every tensor with its shape outermost first and its type as the file names
// it: a VAE converted to GGUF, which stores its dimensions innermost first, lists the shapes
// its safetensors original does.
TEST_F(Whichmodel, TensorsListShapesAndTypesInEveryFormat) {
    const fixture::Layout vae = fixture::layouts::ldmVae(16);
    writeSafetensors("ae.safetensors", vae);
    fixture::writeGgufFile("ae-F16.gguf", fixture::ggufFromLayout(vae, "", 1, 1));
    const std::vector<nlohmann::json> lines =
        fixture::jsonRun(runIn("--json --tensors ae.safetensors ae-F16.gguf").out).files;
    // The two files have the same tensors in two formats, and the run names them in a fixed order,
    // so index 0 is the safetensors file and index 1 its GGUF twin. The sizes are asserted first
    // because the loop indexes both lists.
    ASSERT_EQ(lines.size(), 2u);
    const nlohmann::json& original = lines[0].at("tensors");
    const nlohmann::json& converted = lines[1].at("tensors");
    ASSERT_EQ(original.size(), vae.tensors.size());
    ASSERT_EQ(converted.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
        EXPECT_EQ(converted[i].at("name"), original[i].at("name"));
        EXPECT_EQ(converted[i].at("shape"), original[i].at("shape")) << original[i].at("name");
    }
    // A comparison of the two files alone would pass if both shapes were turned around. One tensor
    // is therefore held to fixed numbers: 512 outputs, 16 inputs for the latent channels and a 3 ×
    // 3 kernel, which the GGUF file stores as 3, 3, 16, 512.
    const auto conv = std::find_if(original.begin(), original.end(), [](const nlohmann::json& t) {
        return t.at("name") == "decoder.conv_in.weight";
    });
    ASSERT_NE(conv, original.end());
    EXPECT_EQ(conv->at("shape"), nlohmann::json::array({512, 16, 3, 3}));
    // The type of a tensor must be spelled as in the summary of the file's precision. The
    // autoencoder has a single type, so the first entry of the mix is the one to compare with.
    EXPECT_EQ(conv->at("dtype"), lines[0].at("contents").at("precision").at("mix")[0].at("type"));
    EXPECT_EQ(lines[0].at("detector"), nullptr);  // the record's names only with --record
}

TEST_F(Whichmodel, CutFilesSayTheyAreCut) {
    namespace L = fixture::layouts;
    // A VAE with its whole header and 1 KB of its data; the first 60,000 bytes of a Qwen-Image
    // GGUF, cut inside its tensor infos.
    const fixture::Layout vae = L::ldmVae(16);
    const std::string vaeHeader = fixture::safetensorsHeader(vae);
    // The third argument is the size of the file: the whole header and 1,000 bytes more.
    // Everything about the model can be read, and only the comparison of the promised data with
    // the size on the disk shows that it was cut.
    fixture::writeFile("ae.safetensors", vaeHeader, vaeHeader.size() + 1000);
    const std::string qwen = fixture::ggufHeader(fixture::ggufFromLayout(
        fixture::layouts::qwenImage(), "qwen_image", fixture::kGgmlQ4_K, 14));
    // Makes sure that the next step does cut something. With a shorter header substr would return
    // all of it, and the file would no longer end inside its list of tensors.
    ASSERT_GT(qwen.size(), 60'000u);
    fixture::writeFile("qwen-image-Q4_K_S.gguf", qwen.substr(0, 60'000));

    const ProgramRun r = runIn("ae.safetensors qwen-image-Q4_K_S.gguf");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ae.safetensors\n  VAE: Flux.1 autoencoder"), std::string::npos) << r.out;
    // The message names both sizes, the 168 MB the header describes and the 1,000 bytes that are
    // there, so a reader can tell a broken download from a damaged header. For the second file the
    // end lies within the header, which has a message of its own.
    EXPECT_NE(r.out.find("  incomplete: the header describes 168 MB of tensor data, the file has "
                         "1.0 KB;\n    an interrupted download?\n"),
              std::string::npos)
        << r.out;
    // Identified from what was whole, and by its own architecture, not as whatever the
    // partial tensor list looks like.
    EXPECT_NE(r.out.find("qwen-image-Q4_K_S.gguf\n  Qwen-Image diffusion model alone\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  incomplete: the header ends after "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nIncomplete:    2 files   86.1 KB\n"), std::string::npos) << r.out;

    // In JSON the two sizes stay apart: fileBytes is what lies on the disk and dataBytes what the
    // header promises. The second is larger here, which cannot happen for a whole file.
    const nlohmann::json j = fixture::onlyLine(runIn("--json ae.safetensors").out);
    EXPECT_EQ(j.at("outcome"), "incomplete");
    EXPECT_EQ(j.at("contents").at("complete"), false);
    EXPECT_EQ(j.at("contents").at("fileBytes"), vaeHeader.size() + 1000);
    EXPECT_EQ(j.at("contents").at("dataBytes"), fixture::safetensorsDataSize(vae));
}

TEST_F(Whichmodel, ShowsWhatAFileHoldsAndWhatItsMetadataSays) {
    fixture::Layout lora = fixture::layouts::kohyaLdmLora(2048, 640);
    // The tag counts are summed over the training folders before they are ranked: portrait has 12
    // + 30 = 42 and so passes watercolor with 40, then come city 7, sky 3 and moon 2. The report
    // shows five tags, so tree with 1 is left out. The value is JSON inside a string and has to be
    // parsed a second time.
    lora.metadata = {
        {"ss_network_dim", "32"},
        {"ss_network_alpha", "16"},
        {"ss_network_module", "networks.lora"},
        {"ss_sd_model_name", "sd_xl_base_1.0.safetensors"},
        {"ss_resolution", "(1024, 1024)"},
        {"ss_tag_frequency", R"({"10_style": {"watercolor": 40, "portrait": 12, "sky": 3}, )"
                             R"("5_extra": {"portrait": 30, "city": 7, "tree": 1, "moon": 2}})"}};
    writeSafetensors("style_lora.safetensors", lora);
    fixture::Layout sdxl = fixture::layouts::sdxlBaseCheckpoint();
    // These keys carry a common prefix, which the report drops: "modelspec.title" is shown as
    // "title". The training keys above are renamed as well, for instance ss_sd_model_name to
    // "trainedOn".
    sdxl.metadata = {{"modelspec.title", "Stable Diffusion XL 1.0 Base"},
                     {"modelspec.author", "StabilityAI"},
                     {"modelspec.license", "CreativeML Open RAIL++-M"}};
    writeSafetensors("sd_xl_base_1.0.safetensors", sdxl);

    const ProgramRun r = runIn("style_lora.safetensors sd_xl_base_1.0.safetensors");
    EXPECT_EQ(r.out, R"(style_lora.safetensors
  LoRA for Stable Diffusion XL Base
  811 K parameters · FP16 · 1.63 MB
  rank: 32; alpha: 16; network: networks.lora; trainedOn:
    sd_xl_base_1.0.safetensors; trainingResolution: (1024, 1024); tags:
    portrait, watercolor, city, sky, moon

sd_xl_base_1.0.safetensors
  Stable Diffusion XL Base checkpoint (holds vae, clip_l, clip_g)
  3.47 B parameters · FP16 · 6.94 GB
  title: Stable Diffusion XL 1.0 Base; author: StabilityAI; license: CreativeML
    Open RAIL++-M
  Generate: 1024 × 1024, CFG 7.0, 20 steps, sampler euler_a, scheduler discrete

Stable Diffusion XL Base:     1 file   6.94 GB
Checkpoint:                   1 file   6.94 GB
LoRA:                         1 file   1.63 MB
Total:                       2 files   6.94 GB
)");
    const nlohmann::json j = fixture::onlyLine(runIn("--json sd_xl_base_1.0.safetensors").out);
    std::vector<std::string> parts;
    for (const auto& part : j.at("contents").at("parts")) parts.push_back(part.at("part"));
    // The parts come with the model's own weights first and then the components, in the same order
    // as "holds vae, clip_l, clip_g" in the text report.
    EXPECT_EQ(parts, (std::vector<std::string>{"denoiser", "vae", "clip_l", "clip_g"}));
    EXPECT_EQ(j.at("contents").at("precision").at("name"), "FP16");
    EXPECT_EQ(j.at("about").at("author"), "StabilityAI");
}

TEST_F(Whichmodel, ReadsByContentAndWalksEveryModelSuffix) {
    // A GGUF file under the other format's name. It must be read by its first bytes, with a
    // warning, and the advice for ComfyUI has to mention the name, because the loader that fits
    // the content lists files by suffix.
    fixture::writeGgufFile(
        "renamed.safetensors",
        fixture::ggufFromLayout(fixture::layouts::fluxDev(), "flux", fixture::kGgmlQ4_0, 2));
    // Suffixes must match in capitals too, and .sft counts as a short form of .safetensors. The
    // file named .sftx at the end starts with the right letters but has no model's suffix, so the
    // walk must leave it out without a word.
    writeSafetensors("m/UPPER.SAFETENSORS", fixture::layouts::fluxSchnell());
    writeSafetensors("m/short.sft", fixture::layouts::sd15Checkpoint());
    fixture::writeGgufFile("m/Mixed.GGUF",
                           fixture::ggufFromLayout(fixture::layouts::qwenImage(2), "qwen_image",
                                                   fixture::kGgmlQ4_0, 2));
    fixture::writeFile("m/not-a-model.sftx", "GGUF");

    const ProgramRun r = runIn("--args --for comfyui renamed.safetensors m");
    EXPECT_EQ(r.err,
              "whichmodel: warning: renamed.safetensors: the content looks like a GGUF file, but "
              "the name ends in .safetensors\n");
    // The order is that of the bytes in the names, where capitals come before small letters:
    // Mixed, UPPER, short. Files the scan did not find are given under their usual names with a
    // note, and the single checkpoint needs no companions at all.
    EXPECT_EQ(r.out,
              "renamed.safetensors: Unet Loader (GGUF) (UnetLoaderGGUF, of ComfyUI-GGUF): "
              "renamed.safetensors (a GGUF file: rename it renamed.gguf to see it in that node's "
              "list, which shows .gguf files only) from diffusion_models/; Load VAE (VAELoader) "
              "for flux_ae: ae.safetensors (its usual name; not in the scan) from vae/; "
              "DualCLIPLoader (type flux) for clip_l and t5xxl: clip_l.safetensors (its usual "
              "name; not in the scan) and t5xxl_fp16.safetensors (its usual name; not in the "
              "scan) from text_encoders/\n"
              "m/Mixed.GGUF: Unet Loader (GGUF) (UnetLoaderGGUF, of ComfyUI-GGUF): Mixed.GGUF "
              "from diffusion_models/; Load VAE (VAELoader) for qwen_image_vae: "
              "qwen_image_vae.safetensors (its usual name; not in the scan) from vae/; Load CLIP "
              "(CLIPLoader, type qwen_image) for qwen25_vl_7b: "
              "qwen_2.5_vl_7b_fp8_scaled.safetensors (its usual name; not in the scan) from "
              "text_encoders/\n"
              "m/UPPER.SAFETENSORS: Load Diffusion Model (UNETLoader): UPPER.SAFETENSORS from "
              "diffusion_models/; Load VAE (VAELoader) for flux_ae: ae.safetensors (its usual "
              "name; not in the scan) from vae/; DualCLIPLoader (type flux) for clip_l and "
              "t5xxl: clip_l.safetensors (its usual name; not in the scan) and "
              "t5xxl_fp16.safetensors (its usual name; not in the scan) from text_encoders/\n"
              "m/short.sft: Load Checkpoint (CheckpointLoaderSimple): short.sft from "
              "checkpoints/\n");
    EXPECT_EQ(r.status, 0);
}

// Each command of --args, run by dash (Debian's sh) and by bash, hands the generator every
// name byte for byte: Latin-1 bytes, newlines, quotes, $, backticks, spaces, escapes, a
// leading '-'. A fake sd-cli records the arguments it gets.
TEST_F(Whichmodel, ArgsRunUnderEveryPosixShell) {
    // Each name has something a shell, a terminal or a text decoder could change. The newlines at
    // the beginning and before a quote matter for the way a newline is written in a command, and
    // the bytes that are not UTF-8 show that names are handled as bytes and not as text.
    const std::vector<std::string> names = {
        "caf\xe9-latin1.safetensors",
        "two\nlines.safetensors",
        "\n\nleading newlines.safetensors",
        "nl\n'quote.safetensors",
        "it's \"q\" $HOME `id` $(id).safetensors",
        "esc\x1b[31mRED.safetensors",
        "tab\there\\back.safetensors",
        "caf\xc3\xa9 utf8.safetensors",
        "c1\xc2\x85.safetensors",
        "bad\xff\xfe.safetensors",
        "-leading dash.safetensors",
    };
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        writeSafetensors("odd/" + name, fixture::layouts::fluxDev());
        paths.push_back("odd/" + name);
    }
    // This one lies directly in the working folder, so the path itself begins with a dash and
    // could be taken for an option. It needs a run of its own with "--" before it; the similar
    // name in the folder odd is protected by its "odd/".
    writeSafetensors("-dash.safetensors", fixture::layouts::fluxDev());
    fixture::writeFile("bin/sd-cli",
                       "#!/bin/sh\n"
                       "for word in \"$@\"; do printf '%s\\0' \"$word\"; done >>\"$RECORD\"\n"
                       "printf 'end-of-call\\0' >>\"$RECORD\"\n");
    // The shell finds a program through PATH only if it may be executed, and a freshly written
    // file has no such right.
    fs::permissions("bin/sd-cli", fs::perms::owner_all);

    ProgramRun args = runIn("--args odd");
    const ProgramRun dash = runIn("--args -- -dash.safetensors");
    ASSERT_EQ(dash.status, 0) << dash.err;
    args.out += dash.out;
    paths.push_back("-dash.safetensors");
    // One line per model, nothing a terminal acts on, no quoting only some shells read.
    EXPECT_EQ(std::count(args.out.begin(), args.out.end(), '\n'),
              static_cast<std::ptrdiff_t>(paths.size()))
        << args.out;
    EXPECT_EQ(args.out.find('\x1b'), std::string::npos);
    // The form $'...' is known to bash but not to dash, which would pass the dollar sign on as
    // part of the name. The commands have to keep to quoting that both read alike.
    EXPECT_EQ(args.out.find("$'"), std::string::npos) << args.out;
    fixture::writeFile("commands.sh", args.out);

    for (const char* shell : {"/bin/dash", "/bin/bash"}) {
        fs::remove("record");
        const ProgramRun ran = fixture::runProgram(
            "/usr/bin/env",
            "PATH=\"$PWD/bin:$PATH\" RECORD=record " + std::string(shell) + " commands.sh",
            scratch_.path());
        ASSERT_EQ(ran.status, 0) << shell << ": " << ran.err;
        std::ifstream in("record", std::ios::binary);
        const std::string record{std::istreambuf_iterator<char>(in), {}};
        // The model each call got, after --diffusion-model.
        std::vector<std::string> received;
        std::vector<std::string> words;
        // Takes the record apart at its zero bytes. Words are gathered until the marker closes a
        // call; then the first must be the option and the second is the model as it arrived. Text
        // after the last zero byte is not looked at, as no complete word can be there.
        for (std::size_t at = 0, end; (end = record.find('\0', at)) != std::string::npos;
             at = end + 1) {
            words.push_back(record.substr(at, end - at));
            if (words.back() != "end-of-call") continue;
            // A call has at least the option, the path and the marker. Without this check an empty
            // call would lead to reading past the end of the list.
            ASSERT_GE(words.size(), 3u) << shell;
            EXPECT_EQ(words[0], "--diffusion-model") << shell;
            received.push_back(words[1]);
            words.clear();
        }
        // The commands run in the order of the report, while the list was built in the order of
        // the table, so both are sorted before they are compared. What counts is that each name
        // arrives once and unchanged.
        std::vector<std::string> expected = paths;
        std::sort(expected.begin(), expected.end());
        std::sort(received.begin(), received.end());
        EXPECT_EQ(received, expected) << shell;
    }

    // The ComfyUI lines name odd files in the same form.
    const ProgramRun comfy = runIn("--args --for comfyui odd");
    EXPECT_EQ(comfy.out.find("$'"), std::string::npos) << comfy.out;
    EXPECT_EQ(comfy.out.find('\x1b'), std::string::npos);
}

TEST_F(Whichmodel, OddNamesAreShownSoTheyCanBeUsedAgain) {
    const std::string escape = "esc\x1b[31mRED.safetensors";
    const std::string newline = "two\nlines.safetensors";
    const std::string notUtf8 = "bad\xff\xfe.safetensors";
    for (const std::string& name : {escape, newline, notUtf8}) {
        writeSafetensors("odd/" + name, fixture::layouts::fluxDev());
    }
    const ProgramRun text = runIn("odd");
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
    // The text report may use the short $'...' form, because it is meant to be read. Each expected
    // text ends in a newline and is searched with a blank line before it, so it has to be the
    // complete heading of a block.
    for (const char* shown :
         {"$'odd/bad\\xff\\xfe.safetensors'\n", "$'odd/esc\\x1b[31mRED.safetensors'\n",
          "$'odd/two\\nlines.safetensors'\n"}) {
        // The first block has no blank line before it. Putting two newlines in front of the output
        // makes it look like the others, so one search fits all three.
        EXPECT_NE(("\n\n" + text.out).find(std::string("\n\n") + shown), std::string::npos)
            << shown;
    }
    // A command per file, each name in the form a shell reads back.
    const ProgramRun args = runIn("--args odd");
    EXPECT_EQ(std::count(args.out.begin(), args.out.end(), '\n'), 3) << args.out;
    EXPECT_EQ(args.out.find('\x1b'), std::string::npos);
    // The newline is written as a printf inside a command substitution, which drops newlines at
    // the end of its output. The next letter is therefore taken along: \012 is the newline and
    // \154 the "l" of "lines", and the quoted text goes on with "ines". A newline alone would be
    // lost.
    EXPECT_NE(
        args.out.find("--diffusion-model 'odd/two'\"$(printf '\\012\\154')\"'ines.safetensors' "),
        std::string::npos)
        << args.out;

    // JSON keeps a name that is not UTF-8 openable through its bytes.
    const ProgramRun json = runIn("--json odd");
    std::vector<std::string> paths;
    for (const nlohmann::json& j : fixture::jsonRun(json.out).files) {
        // The bytes are given just for the name that is not valid UTF-8. Its "path" has a
        // replacement character for each bad byte, which is readable but opens nothing, so a
        // program has to use pathBytes. For the other names "path" is exact and pathBytes is null.
        if (!j.at("pathBytes").is_null()) {
            EXPECT_EQ(j.at("path"), "odd/bad\xef\xbf\xbd\xef\xbf\xbd.safetensors");
            EXPECT_EQ(j.at("pathBytes"), "b2RkL2JhZP/+LnNhZmV0ZW5zb3Jz");  // base64 of the bytes
            paths.push_back(notUtf8);
        } else {
            // Removes the four characters "odd/" so that the result can be compared with the bare
            // names.
            paths.push_back(j.at("path").get<std::string>().substr(4));
        }
    }
    EXPECT_EQ(paths, (std::vector<std::string>{notUtf8, escape, newline}));
}

TEST_F(Whichmodel, WriteErrorsEndTheRunWithAMessage) {
    ASSERT_EQ(system(("'" MAKE_SAMPLES_BIN "' samples >/dev/null")), 0);
    struct Case {
        const char* redirect;
        const char* err;
    };
    // Two ways in which output can fail: /dev/full takes no data and reports a full disk, and
    // ">&-" starts the tool with its standard output closed. Both must end with the message and
    // status 1, since a script would otherwise take a cut report for a complete one.
    const Case cases[] = {
        {">/dev/full", "whichmodel: cannot write to standard output: No space left on device\n"},
        {">&-", "whichmodel: cannot write to standard output: Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        const std::string command = std::string("'" WHICHMODEL_BIN "' samples ") + c.redirect;
        const ProgramRun r =
            fixture::runProgram("/bin/sh", "-c \"" + command + "\"", scratch_.path());
        EXPECT_EQ(r.err, c.err) << c.redirect;
        EXPECT_EQ(r.status, 1) << c.redirect;
    }
    // A reader that leaves early, as head does, ends the run quietly.
    const std::string command = "'" WHICHMODEL_BIN "' -j 1 samples samples samples | head -n 1";
    const ProgramRun head =
        fixture::runProgram("/bin/sh", "-c \"" + command + "\"", scratch_.path());
    // The first line is the path of the first report. The status of a pipeline is that of its last
    // command, here head, so the check is on what the tool says: a closed pipe is the reader's
    // choice and deserves no message.
    EXPECT_EQ(head.out, "samples/checkpoints/flux1-dev-fp8.safetensors\n");
    EXPECT_EQ(head.err.find("cannot write"), std::string::npos) << head.err;
}

TEST_F(Whichmodel, GoesOnWithTheThreadsItCanStart) {
    ASSERT_EQ(system(("'" MAKE_SAMPLES_BIN "' samples >/dev/null")), 0);
    const ProgramRun serial = run("-j 1 --json samples");
    // A limit of one process for the user leaves no room for a single thread.
    std::string runAs = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    // Linux does not hold root to the limit on processes, so as root the tool has to run as
    // another user for the limit to mean anything. That user then needs the right to pass through
    // the scratch folder.
    if (!runAs.empty()) {
        fs::permissions(scratch_.path(),
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    }
    // (A leak checker, where the tool is built with one, needs a thread of its own at exit.)
    const std::string command = runAs + "env ASAN_OPTIONS=detect_leaks=0 prlimit --nproc=1 '" +
                                WHICHMODEL_BIN + "' -j 100 --json samples";
    const ProgramRun limited =
        fixture::runProgram("/bin/sh", "-c \"" + command + "\"", scratch_.path());
    // Either message means that the other user could not start the tool or reach its files here.
    // Nothing was learned about threads in that case, so the test is skipped.
    if (limited.err.find("failed to execute") != std::string::npos ||
        limited.err.find("Permission denied") != std::string::npos) {
        GTEST_SKIP() << "cannot run the built tool as another user here: " << limited.err;
    }
    // One hundred jobs were asked for and none of the extra threads could start. The files must
    // still be read, with the same output and status as in the serial run and without a failure
    // for the threads.
    EXPECT_EQ(limited.out, serial.out);
    EXPECT_EQ(limited.status, serial.status);
}

// A usage error is one line after the tool's name, naming the option once; the version is
// there under -V and --version alike.
TEST_F(Whichmodel, UsageErrorsAreSaidOncePlainly) {
    writeSafetensors("flux.safetensors", fixture::layouts::fluxDev());
    // Each pair has the arguments and the beginning of the message. An entry that ends in a
    // newline fixes the message to its end, since exactly one newline is allowed; an entry without
    // it leaves the rest of the wording open.
    const std::pair<const char*, const char*> cases[] = {
        {"--memory-budget lots flux.safetensors",
         "whichmodel: --memory-budget takes a size such as 512M or 2G"},
        {"--connect-timeout abc flux.safetensors",
         "whichmodel: --connect-timeout takes a number of seconds from 0.001 to 1000000, such as "
         "10 or 2.5, not 'abc'\n"},
        {"--stall-timeout 0 flux.safetensors", "whichmodel: --stall-timeout takes a number"},
        {"-j 0 flux.safetensors", "whichmodel: -j takes a whole number from 1 to 256, not '0'\n"},
        {"--args --for nothing flux.safetensors",
         "whichmodel: --for takes sd-cli, detector or comfyui, not 'nothing'\n"},
        {"--color=sometimes flux.safetensors",
         "whichmodel: --color takes auto, always or never, not 'sometimes'\n"},
        {"--bogus flux.safetensors", "whichmodel: unknown option: --bogus\n"},
        {"flux.safetensors -j", "whichmodel: --jobs needs a value\n"},
        {"", "whichmodel: PATH is required"},
        {"--tensors flux.safetensors", "whichmodel: --tensors requires --json\n"},
        {"--max-depth x flux.safetensors",
         "whichmodel: --max-depth takes a whole number of levels, such as 1 (only the entries "
         "directly in a folder named), not 'x'\n"},
        {"--max-depth -1 flux.safetensors", "whichmodel: --max-depth takes a whole number"},
        {"flux.safetensors --exclude", "whichmodel: --exclude needs a value\n"},
        {"-0 flux.safetensors", "whichmodel: --null requires --files-from\n"},
        {"--files-from none.txt",
         "whichmodel: --files-from: cannot read none.txt: No such file or directory\n"},
        {"--files-from .", "whichmodel: --files-from: cannot read .: Is a directory\n"},
        {"--record --args flux.safetensors", "whichmodel: --record requires --json\n"},
    };
    for (const auto& [arguments, said] : cases) {
        const ProgramRun r = run(arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_EQ(r.err.rfind(said, 0), 0u) << arguments << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << arguments << ": " << r.err;
        // The option's name is said once, not again by the parser before the message.
        const std::string option =
            std::string(arguments).substr(0, std::string(arguments).find_first_of(" ="));
        // Finding the same place from the front and from the back means that the option is named
        // at most once. Short options are left out, and so is --args, which stands first in a case
        // where a later option is at fault.
        if (option.rfind("--", 0) == 0 && option != "--args") {
            EXPECT_EQ(r.err.find(option), r.err.rfind(option)) << arguments << ": " << r.err;
        }
        EXPECT_EQ(r.out, "") << arguments;
    }
    const ProgramRun version = run("-V");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "whichmodel " + std::string(whichmodel::version()) + "\n");
    EXPECT_EQ(run("--version").out, version.out);
}

// A text run that finds nothing says why on standard error and prints nothing else; a path
// named twice is told as such, and the file is reported once.
TEST_F(Whichmodel, NothingFoundAndPathsNamedTwice) {
    const ProgramRun nope = run("nope");
    EXPECT_EQ(nope.out, "");
    EXPECT_EQ(nope.err, "whichmodel: nope: no such file or folder\n");
    EXPECT_EQ(nope.status, 1);
    fixture::writeFile("notes/readme.txt", "no models here");
    EXPECT_EQ(run("notes").out, "");

    writeSafetensors("m/flux.safetensors", fixture::layouts::fluxDev());
    // The same file in three spellings, two of them equal letter for letter. There is one message
    // and it shows the first repeated spelling, not one message for each repeat.
    const ProgramRun twice = run("m/flux.safetensors ./m//flux.safetensors m/flux.safetensors");
    EXPECT_EQ(twice.err,
              "whichmodel: ./m//flux.safetensors: named more than once: reported once\n");
    // The output must be the same as if the file had been named once, totals included. The folders
    // below are treated alike: m, m/ and ./m give one report and one message.
    EXPECT_EQ(twice.out, run("m/flux.safetensors").out);
    EXPECT_EQ(twice.status, 0);
    const ProgramRun folders = run("--args --for comfyui m m/ ./m");
    EXPECT_EQ(std::count(folders.out.begin(), folders.out.end(), '\n'), 1) << folders.out;
    EXPECT_EQ(folders.err, "whichmodel: m/: named more than once: reported once\n");
}

// The paths of a --json run's reports, in order.
std::vector<std::string> reportedPaths(const std::string& out) {
    std::vector<std::string> paths;
    for (const nlohmann::json& line : fixture::jsonRun(out).files) {
        // A line without a path gives "?" instead of throwing, so the comparison fails with the
        // whole list in view.
        paths.push_back(line.value("path", "?"));
    }
    return paths;
}

// The walk's options and --files-from, as a user of fd and xargs has them.
TEST_F(Whichmodel, WalksAsAskedAndReadsListsOfLocations) {
    for (const char* path :
         {"lib/top.safetensors", "lib/.cache/c.safetensors", "lib/.Trash-0/files/t.safetensors",
          "lib/a/one.safetensors", "lib/a/old/y.safetensors", "lib/old/x.sft"}) {
        writeSafetensors(path, fixture::layouts::ldmVae(16));
    }
    fixture::writeFile("list.txt", "lib/a/one.safetensors\n\nlib/old\n");
    // The length is given because the text has zero bytes inside: 19 characters and a zero byte,
    // then 10 and a zero byte, make 31. The last name is closed by a zero byte too, as find
    // -print0 writes it.
    fixture::writeFile("nul.txt", std::string("lib/top.safetensors\0lib/.cache\0", 31));
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"lib",
         {"lib/a/old/y.safetensors", "lib/a/one.safetensors", "lib/old/x.sft",
          "lib/top.safetensors"}},
        {"--hidden lib",
         {"lib/.Trash-0/files/t.safetensors", "lib/.cache/c.safetensors", "lib/a/old/y.safetensors",
          "lib/a/one.safetensors", "lib/old/x.sft", "lib/top.safetensors"}},
        {"lib/.cache", {"lib/.cache/c.safetensors"}},
        {"--max-depth 1 lib", {"lib/top.safetensors"}},
        {"--max-depth=2 lib", {"lib/a/one.safetensors", "lib/old/x.sft", "lib/top.safetensors"}},
        // Each --exclude takes one glob: the path after it is walked.
        {"--exclude old --exclude 'top*' lib", {"lib/a/one.safetensors"}},
        {"--exclude 'a/*' lib", {"lib/old/x.sft", "lib/top.safetensors"}},
        // The locations listed come after the paths named.
        {"--files-from list.txt", {"lib/a/one.safetensors", "lib/old/x.sft"}},
        {"lib/top.safetensors --files-from list.txt",
         {"lib/top.safetensors", "lib/a/one.safetensors", "lib/old/x.sft"}},
        {"-0 --files-from nul.txt", {"lib/top.safetensors", "lib/.cache/c.safetensors"}},
        {"--files-from - <list.txt", {"lib/a/one.safetensors", "lib/old/x.sft"}},
    };
    for (const auto& [arguments, paths] : cases) {
        // Through a shell, so that standard input can be given.
        const std::string command = "'" WHICHMODEL_BIN "' --json " + std::string(arguments);
        // The arguments stand inside the shell's double quotes, where the single quotes around a
        // glob keep their meaning. The tool therefore gets top* as written and not a list of names
        // the shell made of it.
        const ProgramRun r =
            fixture::runProgram("/bin/sh", "-c \"" + command + "\"", scratch_.path());
        EXPECT_EQ(reportedPaths(r.out), paths) << arguments;
        EXPECT_EQ(r.err, "") << arguments;
        EXPECT_EQ(r.status, 0) << arguments;
    }

    // An empty list is said to be empty; it fails only a strict run.
    fixture::writeFile("empty.txt", "\n\n");
    // The list has nothing but blank lines, which are skipped as in the list above. The result is
    // a message and no output, not a scan of the current folder.
    const ProgramRun empty = run("--files-from empty.txt");
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "whichmodel: no locations in empty.txt\n");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(run("--strict --files-from empty.txt").status, 1);
}

// One model hard-linked into two tools' folders is two paths of one file: Total counts its
// bytes once, as du does; a copy is a file of its own.
TEST_F(Whichmodel, TotalCountsAHardLinkedFileOnce) {
    writeSafetensors("ComfyUI/models/loras/style.safetensors",
                     fixture::layouts::fluxKohyaQkvLora());
    fs::create_directories("Forge/models/Lora");
    fs::create_hard_link("ComfyUI/models/loras/style.safetensors",
                         "Forge/models/Lora/style.safetensors");
    // The run over one folder gives the size to compare with. The second run sees the same file
    // under two names and must come to the same number of bytes with a count of 2 files.
    const std::string one = run("ComfyUI").out;
    const std::string linked = run("ComfyUI Forge").out;
    const auto line = [](const std::string& out, const std::string& label) {
        // The newline before the label makes sure that a row of the totals is found and not the
        // same word within a report. The row is returned without its newlines, and a missing row
        // gives an empty string.
        const std::size_t at = out.find("\n" + label + ":");
        return at == std::string::npos ? std::string()
                                       : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    };
    // The size after the count: "Total:  2 files   7.48 MB" gives "7.48 MB".
    const auto bytes = [](const std::string& total) {
        // Works for "file" and "files" alike: it finds the space before the word, then the next
        // space after it, and from there the first character that is not a space, which begins the
        // size.
        const std::size_t count = total.find(" file");
        const std::size_t size = total.find_first_not_of(' ', total.find(' ', count + 1));
        return size == std::string::npos ? std::string() : total.substr(size);
    };
    // A missing row would give an empty string on both sides, and the comparisons of sizes below
    // would then pass without having compared anything.
    ASSERT_NE(line(one, "Total"), "") << one;
    EXPECT_NE(line(linked, "Total").find(" 2 files "), std::string::npos) << linked;
    EXPECT_EQ(bytes(line(linked, "Total")), bytes(line(one, "Total"))) << linked;
    EXPECT_EQ(bytes(line(linked, "LoRA")), bytes(line(one, "LoRA"))) << linked;
    // A copy has the same content but takes up its own space, so the total has to grow now. This
    // rules out that the tool recognises repeats by content or by name.
    fs::copy_file("ComfyUI/models/loras/style.safetensors", "Forge/models/Lora/copy.safetensors");
    const std::string copied = run("ComfyUI Forge").out;
    EXPECT_NE(bytes(line(copied, "Total")), bytes(line(linked, "Total"))) << copied;
}

TEST_F(Whichmodel, ColourFollowsTheTerminalAndNoColor) {
    writeSafetensors("flux.safetensors", fixture::layouts::fluxDev());
    // script gives the tool a terminal for its standard output.
    const auto onTerminal = [&](const std::string& environment) {
        const std::string command =
            "script -qec \"" + environment + " '" WHICHMODEL_BIN "' flux.safetensors\" /dev/null";
        return fixture::runProgram("/bin/sh", "-c '" + command + "'", scratch_.path()).out;
    };
    // The program script may be missing or unable to open a terminal, for instance in a container.
    // The tool's report is then absent altogether, which is told apart here from a report without
    // colour.
    if (onTerminal("env").find("flux.safetensors") == std::string::npos) {
        GTEST_SKIP() << "no terminal to be had here";
    }
    // \x1b[1m switches to bold, which the report uses for paths. The variable is removed first,
    // because the environment the tests run in may have it set and would then decide the result.
    EXPECT_NE(onTerminal("env -u NO_COLOR").find("\x1b[1m"), std::string::npos);
    EXPECT_NE(onTerminal("env NO_COLOR=").find("\x1b[1m"), std::string::npos);  // empty: unset
    EXPECT_EQ(onTerminal("env NO_COLOR=1").find("\x1b["), std::string::npos);
    EXPECT_EQ(run("flux.safetensors").out.find("\x1b["), std::string::npos);  // not a terminal
    // A terminal that shows no escapes gets none; --color has the last word either way.
    const auto coloured = [&](const std::string& environment, const std::string& options) {
        const std::string command = "script -qec \"" + environment + " '" WHICHMODEL_BIN "' " +
                                    options + " flux.safetensors\" /dev/null";
        return fixture::runProgram("/bin/sh", "-c '" + command + "'", scratch_.path())
                   .out.find("\x1b[") != std::string::npos;
    };
    struct Case {
        const char* environment;
        const char* options;
        bool colour;
    };
    // The order of precedence: an explicit always or never on the command line wins, then come
    // NO_COLOR and a terminal type of dumb, and otherwise a terminal gets colour. "--color=auto"
    // must behave as if no option were given.
    const Case cases[] = {
        {"env -u NO_COLOR TERM=xterm", "", true},
        {"env -u NO_COLOR TERM=dumb", "", false},
        {"env -u NO_COLOR TERM=xterm", "--color=auto", true},
        {"env -u NO_COLOR TERM=xterm", "--color=never", false},
        {"env -u NO_COLOR TERM=dumb", "--color=always", true},
        {"env NO_COLOR=1 TERM=xterm", "--color always", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(coloured(c.environment, c.options), c.colour)
            << c.environment << " " << c.options;
    }
    EXPECT_NE(run("--color=always flux.safetensors").out.find("\x1b[1m"), std::string::npos);
    // Red is for what fails the run: a safe pickle of no known kind leaves the status 0, until
    // --strict.
    fixture::writeFile("legacy.ckpt", std::string("\x80\x02}q\0.", 6));
    // The same file is shown in yellow (33) as long as it leaves the status at 0 and in red (31)
    // once --strict makes it a failure. The colour must follow the status of the run, so it cannot
    // be chosen from the file alone.
    const ProgramRun pickle = run("--color=always legacy.ckpt");
    EXPECT_EQ(pickle.status, 0);
    EXPECT_EQ(pickle.out.find("\x1b[31m"), std::string::npos) << pickle.out;
    EXPECT_NE(pickle.out.find("\x1b[33m"), std::string::npos) << pickle.out;
    const ProgramRun strict = run("--strict --color=always legacy.ckpt");
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.out.find("\x1b[31m"), std::string::npos) << strict.out;
}

TEST_F(Whichmodel, TextLinesFitEightyColumns) {
    ASSERT_EQ(system(("'" MAKE_SAMPLES_BIN "' samples >/dev/null")), 0);
    std::istringstream lines(run("samples").out);
    for (std::string line; std::getline(lines, line);) {
        // Lines with a path at the start may be longer than the limit, since a broken path could
        // not be copied. Every other line is measured.
        if (line.starts_with("samples/")) continue;  // paths are never broken
        std::size_t columns = 0;
        // Counts characters and not bytes: in UTF-8 the bytes after the first of a character have
        // the form 10xxxxxx and are left out. The sign × takes two bytes and counts as one column;
        // counted in bytes, lines with it would seem too long.
        for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_LE(columns, 80u) << line;
    }
}

// A ComfyUI library with two files in the wrong folder, the Flux VAE twice, a CLIP-L filed
// under vae/, no T5, and a model whose name a shell must quote.
class Library : public Whichmodel {
  protected:
    void SetUp() override {
        // Must come first, since it makes the models folder and enters it. The paths below are
        // relative and would otherwise be written to the folder the tests were started in.
        Whichmodel::SetUp();
        fixture::Layout ae, clipL;
        fixture::layouts::appendVae(ae, "", 16);
        fixture::layouts::appendClipTextModel(clipL, "", 768, 12, true);
        writeSafetensors("checkpoints/sd_xl_base_1.0.safetensors",
                         fixture::layouts::sdxlBaseCheckpoint());
        writeSafetensors("checkpoints/flux1-dev.safetensors", fixture::layouts::fluxDev());
        // The same model as the one under checkpoints/, but in its proper folder. Tests can so
        // compare a misplaced file with a well placed one, and the name brings a space and both
        // kinds of quotes into every command.
        writeSafetensors(kQuoted, fixture::layouts::fluxDev());
        writeSafetensors("loras/style.safetensors", fixture::layouts::fluxKohyaQkvLora());
        writeSafetensors("vae/ae.safetensors", ae);
        writeSafetensors("downloads/flux/ae.safetensors", ae);
        writeSafetensors("vae/clip_l.safetensors", clipL);
    }

    // Has a space, an apostrophe and double quotes, so that no single kind of shell quotes can
    // hold the name as it is.
    static constexpr const char* kQuoted = "diffusion_models/my flux's \"best\".safetensors";
    // The order matters, because reports follow the order in which the folders are named. Both
    // Flux models come before vae and downloads, which the tests of --stream and of the pasted
    // commands rely on.
    static constexpr const char* kFolders = "checkpoints diffusion_models loras vae downloads";
};

TEST_F(Library, CompanionsAreFoundByWhatTheFilesHold) {
    const ProgramRun r = runIn(kFolders);
    EXPECT_EQ(r.status, 0) << r.err;
    // The VAE in vae/ first, then the other; the CLIP-L by its tensors, wherever it is filed.
    const std::string flux = R"(  Load:     as a diffusion model, not as a checkpoint
  VAE:      flux_ae → vae/ae.safetensors (also downloads/flux/ae.safetensors)
  clip_l:   clip_l → vae/clip_l.safetensors
  t5xxl:    t5xxl, not in the scanned folders (usually t5xxl_fp16.safetensors)
)";
    // The remark about the folder stands between the name and the size. The model under
    // diffusion_models/ is checked next with the same text but without that line, so the remark
    // must depend on the folder and not on the file's content.
    EXPECT_NE(r.out.find("checkpoints/flux1-dev.safetensors\n  Flux Dev diffusion model alone\n"
                         "  in ComfyUI this loads from diffusion_models/, not checkpoints/\n"
                         "  11.9 B parameters · FP16 · 23.8 GB\n" +
                         flux),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(std::string(kQuoted) +
                         "\n  Flux Dev diffusion model alone\n"
                         "  11.9 B parameters · FP16 · 23.8 GB\n" +
                         flux),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("vae/clip_l.safetensors\n  text encoder: CLIP-L, for Stable Diffusion "
                         "1.5, Stable Diffusion XL Base,\n    Playground v2.5 and 9 more\n"
                         "  in ComfyUI this loads from text_encoders/, not vae/\n"),
              std::string::npos)
        << r.out;
    // The totals: by family, by kind, in all, and what no file of the scan provides.
    const std::string totals = r.out.substr(r.out.find("\nStable Diffusion XL Base:") + 1);
    // The VAE row counts both autoencoders, as they are separate files. The sizes add up: 6.94 +
    // 47.6 GB for the models and about 0.59 GB for the rest give 55.1 GB. Of the three companions
    // only the T5 is missing, because the other two were found, one of them in the wrong folder.
    EXPECT_EQ(totals, R"(Stable Diffusion XL Base:     1 file   6.94 GB
Flux Dev:                    2 files   47.6 GB
Checkpoint:                   1 file   6.94 GB
Diffusion model:             2 files   47.6 GB
LoRA:                         1 file   7.48 MB
VAE:                         2 files    335 MB
Text encoder:                 1 file    247 MB
Total:                       7 files   55.1 GB
missing for Flux Dev: t5xxl
)");
}

// With --stream each report is printed as soon as it is done: its companions are looked for
// among the files before it, and the totals at the end are those of the whole run.
TEST_F(Library, StreamFindsCompanionsAmongTheFilesBefore) {
    // These two texts are the only difference allowed between a streamed run and a whole one: the
    // same lines for a companion that has been seen already and for one that comes later.
    const std::string found =
        "  VAE:      flux_ae → vae/ae.safetensors (also downloads/flux/ae.safetensors)\n"
        "  clip_l:   clip_l → vae/clip_l.safetensors\n";
    const std::string notYet =
        "  VAE:      flux_ae, not in the scanned folders (usually ae.safetensors)\n"
        "  clip_l:   clip_l, not in the scanned folders (usually clip_l.safetensors)\n";
    const ProgramRun whole = runIn(kFolders);
    const ProgramRun streamed = runIn("--stream " + std::string(kFolders));
    EXPECT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_EQ(streamed.err, whole.err);
    // Both Flux models come before vae/ and downloads/; nothing else changes, the totals and
    // what is missing included.
    std::string expected = whole.out;
    int replaced = 0;
    // Turns the whole report into the expected streamed one. The position is not moved on after a
    // replacement, which does no harm, because the new text does not contain the old one. The
    // count of 2 afterwards makes sure that the text was found for both models and the comparison
    // is not an empty one.
    for (std::size_t at = 0; (at = expected.find(found, at)) != std::string::npos; ++replaced) {
        expected.replace(at, found.size(), notYet);
    }
    EXPECT_EQ(replaced, 2);
    EXPECT_EQ(streamed.out, expected);
    EXPECT_NE(streamed.out.find("Total:                       7 files   55.1 GB\n"
                                "missing for Flux Dev: t5xxl\n"),
              std::string::npos)
        << streamed.out;

    // Named after the files they need, they are found; and so in JSON.
    EXPECT_NE(runIn("--stream vae downloads diffusion_models").out.find(found), std::string::npos);
    const ProgramRun json = runIn("--json --stream diffusion_models vae");
    const std::vector<nlohmann::json> lines = fixture::jsonRun(json.out).files;
    // One model, the autoencoder and the CLIP-L filed under vae/ make three lines. The first is
    // the model, printed before the folder vae was reached, so its list of found files is empty
    // although the autoencoder follows in the same run.
    ASSERT_EQ(lines.size(), 3u) << json.out;
    EXPECT_EQ(lines[0]["path"], kQuoted);
    EXPECT_EQ(lines[0]["companions"][0]["role"], "vae");
    EXPECT_EQ(lines[0]["companions"][0]["found"], nlohmann::json::array());
}

TEST_F(Library, JsonGivesTheFoundFilesAndThePlacement) {
    const ProgramRun r = runIn("--json " + std::string(kFolders));
    // Gathered by path so that the checks below do not depend on the order of the lines. at()
    // throws for a path that was not reported, which fails the test.
    std::map<std::string, nlohmann::json> byPath;
    for (const nlohmann::json& j : fixture::jsonRun(r.out).files) byPath[j.at("path")] = j;
    const nlohmann::json& flux = byPath.at("checkpoints/flux1-dev.safetensors");
    EXPECT_EQ(flux.at("placement"),
              nlohmann::json::parse(R"({"folder":"checkpoints","expected":"diffusion_models",)"
                                    R"("generator":"ComfyUI"})"));
    std::vector<nlohmann::json> found;
    for (const auto& companion : flux.at("companions")) found.push_back(companion.at("found"));
    // One list for each companion in the order vae, clip_l, t5xxl. The file in the folder made for
    // its kind comes before the one in downloads, and the T5, which is nowhere in the library, has
    // an empty list and not null.
    EXPECT_EQ(found,
              (std::vector<nlohmann::json>{{"vae/ae.safetensors", "downloads/flux/ae.safetensors"},
                                           {"vae/clip_l.safetensors"},
                                           nlohmann::json::array()}));
    // Null stands for a file that is in its place, so a program can take any other value as a sign
    // that the file should be moved.
    EXPECT_TRUE(byPath.at(kQuoted).at("placement").is_null());
    EXPECT_TRUE(byPath.at("loras/style.safetensors").at("placement").is_null());
    EXPECT_EQ(byPath.at("vae/clip_l.safetensors").at("placement").at("expected"), "text_encoders");
}

// Each argument a program was given, as a fake sd-cli records them: NUL after each, a line
// per run.
std::vector<std::vector<std::string>> recordedRuns(const std::string& log) {
    std::vector<std::vector<std::string>> runs;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> argv;
        // Arguments are closed by a zero byte, so an empty argument is kept and text without a
        // closing zero byte is dropped. Runs are parted at newlines first, so this reader suits
        // names without a newline; the test with odd names uses a marker instead.
        for (std::size_t at = 0, end; (end = line.find('\0', at)) != std::string::npos;
             at = end + 1) {
            argv.push_back(line.substr(at, end - at));
        }
        runs.push_back(argv);
    }
    return runs;
}

TEST_F(Library, ArgsRunAsPasted) {
    const ProgramRun r = runIn("--args " + std::string(kFolders));
    EXPECT_EQ(r.status, 0);
    // The models' commands only; every other file, and the T5 stand-in, are said on stderr.
    EXPECT_NE(r.err.find("whichmodel: loras/style.safetensors: a LoRA is applied to a model, not "
                         "run alone (sd-cli: --lora-model-dir)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("whichmodel: checkpoints/flux1-dev.safetensors: t5xxl is not in the "
                         "scanned folders: t5xxl_fp16.safetensors, its usual name, stands in "
                         "the command\n"),
              std::string::npos)
        << r.err;
    fixture::writeFile("commands.sh", r.out);
    fs::create_directory("bin");
    // Writes the arguments of a call with a zero byte after each, and echo ends the call with a
    // newline. Both append, so the calls gather in one file in the order they were made.
    fixture::writeFile("bin/sd-cli",
                       "#!/bin/sh\nprintf '%s\\0' \"$@\" >> argv.log\necho >> argv.log\n");
    fs::permissions("bin/sd-cli", fs::perms::owner_all);
    const ProgramRun pasted = fixture::runProgram(
        "/bin/sh", "-c 'PATH=\"$PWD/bin:$PATH\" sh commands.sh'", scratch_.path());
    ASSERT_EQ(pasted.status, 0) << pasted.err;
    // What follows the model is the same for both Flux commands. The CLIP-L is passed with the
    // path where it really lies, under vae/, and the T5 has its usual name, because no file was
    // found for it.
    const std::vector<std::string> flux = {"--vae",
                                           "vae/ae.safetensors",
                                           "--clip_l",
                                           "vae/clip_l.safetensors",
                                           "--t5xxl",
                                           "t5xxl_fp16.safetensors",
                                           "-W",
                                           "1024",
                                           "-H",
                                           "1024",
                                           "--steps",
                                           "50",
                                           "--cfg-scale",
                                           "1.0",
                                           "--guidance",
                                           "3.5",
                                           "--sampling-method",
                                           "euler"};
    const auto model = [&](std::vector<std::string> front) {
        front.insert(front.end(), flux.begin(), flux.end());
        return front;
    };
    std::string log;
    // Reads the file in one go, zero bytes and newlines included: the delimiter is a character
    // that does not occur in it, so the read stops at the end of the file.
    std::getline(std::ifstream("argv.log"), log, '\x01');
    // The order is that of the folders named, so the checkpoint stands between the two Flux
    // commands. The quoted name must arrive as the very same text, which shows that its quotes and
    // space survived the shell.
    EXPECT_EQ(
        recordedRuns(log),
        (std::vector<std::vector<std::string>>{
            model({"--diffusion-model", "checkpoints/flux1-dev.safetensors"}),
            {"-m", "checkpoints/sd_xl_base_1.0.safetensors", "-W", "1024", "-H", "1024", "--steps",
             "20", "--cfg-scale", "7.0", "--sampling-method", "euler_a", "--scheduler", "discrete"},
            model({"--diffusion-model", kQuoted}),
        }));
}

TEST_F(Library, ComfyUiLoadersAndFolders) {
    const ProgramRun r = runIn("--args --for comfyui loras vae");
    // The CLIP-L lies under vae/, but its line says text_encoders/, the folder its loader looks
    // in. Run alone, an encoder does not tell which type the loader must be set to, so the line
    // points to the model that uses it.
    EXPECT_EQ(r.out,
              "loras/style.safetensors: Load LoRA (LoraLoader): style.safetensors from loras/\n"
              "vae/ae.safetensors: Load VAE (VAELoader): ae.safetensors from vae/\n"
              "vae/clip_l.safetensors: Load CLIP (CLIPLoader, the type its model's line names): "
              "clip_l.safetensors from text_encoders/\n");
}

TEST_F(Library, TotalsDrawABarPerFamilyOnATerminal) {
    const std::string command = "script -qec \"env NO_COLOR=1 '" WHICHMODEL_BIN "' " +
                                std::string(kFolders) + "\" /dev/null";
    const std::string terminal =
        fixture::runProgram("/bin/sh", "-c '" + command + "'", scratch_.path()).out;
    if (terminal.find("Total:") == std::string::npos) GTEST_SKIP() << "no terminal here";
    // Scaled to the largest family: Flux Dev's 47.6 GB takes the whole bar, SDXL's 6.94 GB a
    // seventh of it; the kinds and the total take none.
    const auto bar = [](std::size_t cells) {
        // Built from whole blocks. The widest bar has 24 cells, and 6.94 of 47.6 GB give 24 × 6.94
        // / 47.6 = 3.5, shown as 3 full cells.
        std::string bar;
        for (std::size_t i = 0; i < cells; ++i) bar += "█";
        return bar;
    };
    EXPECT_NE(terminal.find("Stable Diffusion XL Base:     1 file   6.94 GB  " + bar(3) + "\r\n"),
              std::string::npos)
        << terminal;
    EXPECT_NE(terminal.find("Flux Dev:                    2 files   47.6 GB  " + bar(24) + "\r\n"),
              std::string::npos)
        << terminal;
    // The line ends directly after the size, so a bar here would break the match. The "\r\n" comes
    // from the terminal, which turns each newline into both characters.
    EXPECT_NE(terminal.find("Checkpoint:                   1 file   6.94 GB\r\n"),
              std::string::npos);
}

TEST_F(Library, ProgressShowsOnATerminalOnly) {
    // script gives the tool a terminal for its standard error; the delay is cut to nothing.
    const std::string command = "script -qec \"env WHICHMODEL_PROGRESS_AFTER_MS=0 '" WHICHMODEL_BIN
                                "' -j 1 " +
                                std::string("vae loras") + " >/dev/null\" /dev/null";
    // The tool's standard output goes to /dev/null, so what the terminal collects is what was
    // written to standard error. One job makes sure that the first file done is one from vae.
    const std::string terminal =
        fixture::runProgram("/bin/sh", "-c '" + command + "'", scratch_.path()).out;
    if (terminal.find("whichmodel") == std::string::npos) {
        GTEST_SKIP() << "no terminal to be had here";
    }
    // Files done of found and the folder of the last one (redrawn at most ten times a second).
    EXPECT_NE(terminal.find("\r\x1b[Kwhichmodel: 1 of 3 files · vae"), std::string::npos)
        << terminal;
    // The last four characters return to the start of the line and erase it, so the progress
    // leaves nothing behind for the shell's prompt or the report to run into.
    EXPECT_EQ(terminal.substr(terminal.size() - 4), "\r\x1b[K") << terminal;  // erased at the end
    // The same run without a terminal. The delay is again cut to nothing, so an empty standard
    // error comes from the missing terminal and not from a run that was too short.
    const ProgramRun piped = fixture::runProgram(
        "/bin/sh", "-c 'WHICHMODEL_PROGRESS_AFTER_MS=0 \"" WHICHMODEL_BIN "\" vae loras'",
        scratch_.path());
    EXPECT_EQ(piped.err, "");
}

// Five copies of one library side by side, each with its Flux model and AE: every model takes
// its own copy's AE, in the text, the JSON and the command, and the text names three more at
// most. A LoRA filed below loras/ in a folder named like another is in its place.
TEST_F(Whichmodel, EachCopyOfALibraryTakesItsOwnCompanions) {
    fixture::Layout ae;
    fixture::layouts::appendVae(ae, "", 16);
    // The start of the path of copy n, such as "big/s3/". The tests below rely on the number being
    // a single digit at a fixed place.
    const auto copy = [](int n) { return "big/s" + std::to_string(n) + "/"; };
    for (int n = 1; n <= 5; ++n) {
        writeSafetensors(copy(n) + "diffusion_models/flux1-dev.safetensors",
                         fixture::layouts::fluxDev());
        writeSafetensors(copy(n) + "vae/ae.safetensors", ae);
    }
    // The folder directly above this file is called vae, yet the file lies below loras/. A check
    // that looked at the nearest folder name alone would call it misplaced.
    writeSafetensors("big/s1/loras/flux/vae/style.safetensors",
                     fixture::layouts::fluxKohyaQkvLora());
    // The autoencoders of the other copies in ascending order, which is the order the report has
    // to list them in after the model's own.
    const auto others = [&](int n) {
        std::vector<std::string> paths;
        for (int other = 1; other <= 5; ++other) {
            if (other != n) paths.push_back(copy(other) + "vae/ae.safetensors");
        }
        return paths;
    };

    ProgramRun r = runIn("big");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = r.out;  // each line as one, wherever it wraps
    // A wrapped line goes on after a newline and 12 spaces. Replacing these 13 characters by one
    // space joins the line again, so the checks do not depend on where the length of a path makes
    // it break.
    for (std::size_t at; (at = text.find("\n            ")) != std::string::npos;) {
        text.replace(at, 13, " ");
    }
    for (int n = 1; n <= 5; ++n) {
        const std::vector<std::string> also = others(n);
        const std::string block =
            text.substr(text.find(copy(n) + "diffusion_models/flux1-dev.safetensors\n"));
        // Cuts out the text from the "VAE:" label up to the next label. Each model has four other
        // autoencoders to choose from; three are named and the fourth is the "1 more". The model's
        // own copy must stand first for each n, which a plain sorted list would give for the first
        // copy only.
        EXPECT_EQ(
            block.substr(block.find("  VAE:"), block.find("\n  clip_l:") - block.find("  VAE:")),
            "  VAE:      flux_ae → " + copy(n) + "vae/ae.safetensors (also " + also[0] + ", " +
                also[1] + ", " + also[2] + " and 1 more)")
            << text;
    }
    const std::string lora = text.substr(text.find("big/s1/loras/flux/vae/style.safetensors\n"));
    // Looks just at the LoRA's own block, up to the next blank line, so that a remark on another
    // file could not disturb the result.
    EXPECT_EQ(lora.substr(0, lora.find("\n\n")).find("loads from"), std::string::npos) << lora;

    r = runIn("--json big");
    ASSERT_EQ(r.status, 0) << r.err;
    int models = 0;
    for (const nlohmann::json& j : fixture::jsonRun(r.out).files) {
        const std::string path = j.at("path");
        if (path.find("diffusion_models") == std::string::npos) continue;
        // In "big/s1/..." the digit is the sixth character, at index 5.
        const int n = path[5] - '0';
        // The JSON lists the places in the same order as the text, the model's own copy first, but
        // names all five where the text stops after three others.
        std::vector<std::string> found = {copy(n) + "vae/ae.safetensors"};
        for (const std::string& other : others(n)) found.push_back(other);
        EXPECT_EQ(j.at("companions").at(0).at("found"), nlohmann::json(found)) << path;
        ++models;
    }
    // Guards the loop above: if the filter by folder name matched nothing, its checks would have
    // passed without running.
    EXPECT_EQ(models, 5);

    r = runIn("--args big");
    for (int n = 1; n <= 5; ++n) {
        // The command can take just one file, and it has to be the one from the same copy, so that
        // a pasted command does not reach across into another library.
        EXPECT_NE(r.out.find("sd-cli --diffusion-model " + copy(n) +
                             "diffusion_models/flux1-dev.safetensors --vae " + copy(n) +
                             "vae/ae.safetensors "),
                  std::string::npos)
            << r.out;
    }
}

}  // namespace

namespace {

// A pickle that would call posix.system says so before anything else, in the warning colour;
// --strict makes it fail the run, in the failure colour. JSON names the global and where.
TEST_F(Whichmodel, AnUnsafePickleIsSaidFirst) {
    // os.system("true"), assembled by hand: GLOBAL, a one-tuple, REDUCE.
    fixture::writeFile("payload.pt", std::string("\x80\x02"
                                                 "cposix\nsystem\nX\x04\x00\x00\x00"
                                                 "true\x85R.",
                                                 28));
    const ProgramRun plain = run("--color=always payload.pt");
    EXPECT_EQ(plain.status, 0);
    // The warning is matched together with the end of the bold heading, so it must be the first
    // thing said of the file. A plain run leaves the status at 0: the tool reads the file without
    // running it and gives its judgement as a report.
    EXPECT_NE(plain.out.find("payload.pt\x1b[0m\n  \x1b[33munsafe: calls posix.system; do not "
                             "load this file with pickle"),
              std::string::npos)
        << plain.out;
    // The text stays the same under --strict, while the status and the colour change together,
    // from 0 and yellow to 1 and red.
    const ProgramRun strict = run("--strict --color=always payload.pt");
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.out.find("\x1b[31munsafe: calls posix.system"), std::string::npos)
        << strict.out;
    const nlohmann::json j = fixture::onlyLine(run("--json payload.pt").out);
    // The whole safety entry is compared, so exactly one global may be listed. The "where" names
    // the part of the file the call was found in, here the single object the pickle holds.
    EXPECT_EQ(j.at("safety"), nlohmann::json::parse(R"({"verdict":"unsafe","globals":)"
                                                    R"([{"name":"posix.system",)"
                                                    R"("where":"the object"}]})"));
}

}  // namespace
