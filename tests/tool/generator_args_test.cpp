// Generator commands and loaders for a model file among the files of a scan, and the progress
// line.
#include "generator_args.h"

#include <gtest/gtest.h>

#include <sstream>

#include "progress.h"

namespace {

using whichmodel::CompanionNeed;
using whichmodel::FileKind;
using whichmodel::FileReport;
using whichmodel::Library;
using whichmodel::Outcome;

TEST(ShellQuoted, ReadsBackAsTheSameWord) {
    const std::pair<const char*, const char*> cases[] = {
        {"models/vae/ae.safetensors", "models/vae/ae.safetensors"},
        {"a-b_c+d=e:f,g@h%i.gguf", "a-b_c+d=e:f,g@h%i.gguf"},
        {"", "''"},
        {"my flux.safetensors", "'my flux.safetensors'"},
        {"it's \"best\".gguf", R"('it'\''s "best".gguf')"},
        {"$HOME/*.gguf", "'$HOME/*.gguf'"},
        {"~/models", "'~/models'"},
        {"caf\xc3\xa9.gguf", "'caf\xc3\xa9.gguf'"},
        {"two\nlines.gguf", "$'two\\nlines.gguf'"},
        {"esc\x1b[31m.gguf", "$'esc\\x1b[31m.gguf'"},
    };
    for (const auto& [text, quoted] : cases) EXPECT_EQ(shellQuoted(text), quoted) << quoted;
}

// A video family of the tests' own, so that the figures do not move with the catalogue.
const whichmodel::FamilyRow kVideo{.id = "wan21_t2v_1_3b",
                                   .name = "Wan",
                                   .settings = {.width = 832,
                                                .height = 480,
                                                .steps = 50,
                                                .cfg = 6.0,
                                                .sampler = "unipc",
                                                .scheduler = "beta",
                                                .shift = 8.0,
                                                .frames = 81,
                                                .fps = 16},
                                   .comfyTextEncoderType = "wan"};

FileReport wan() {
    FileReport r;
    r.path = "models/diffusion_models/wan 2.1.safetensors";
    r.outcome = Outcome::read;
    r.kind.kind = FileKind::DIFFUSION_MODEL;
    r.family.family = &kVideo;
    r.companions = {
        {"vae", "wan21_vae", "", "wan_2.1_vae.safetensors", "--vae"},
        {"text_encoder", "umt5_xxl", "", "umt5.safetensors", "--t5xxl"},
        {"vision", "clip_vision_h", "", "clip_vision_h.safetensors", "--clip_vision", true}};
    return r;
}

FileReport vae(std::string path) {
    FileReport r;
    r.path = std::move(path);
    r.outcome = Outcome::read;
    r.kind.kind = FileKind::VAE;
    r.component.component = whichmodel::findComponentRow("wan21_vae");
    return r;
}

TEST(GeneratorArgs, SdCliRunsTheModelWithWhatTheScanHas) {
    Library library;
    library.add(wan());
    library.add(vae("models/vae/wan_2.1_vae.safetensors"));
    const GeneratorArgs args = generatorArgs(wan(), library, Generator::sd_cli);
    // sd-cli has no UniPC sampler nor beta scheduler: it picks its own. The optional vision
    // encoder is left out when the scan has none.
    EXPECT_EQ(args.line,
              "sd-cli --diffusion-model 'models/diffusion_models/wan 2.1.safetensors' --vae "
              "models/vae/wan_2.1_vae.safetensors --t5xxl umt5.safetensors -M vid_gen -W 832 "
              "-H 480 --video-frames 81 --fps 16 --steps 50 --cfg-scale 6.0 --flow-shift 8.0");
    EXPECT_EQ(args.notes, std::vector<std::string>{"umt5_xxl is not in the scanned folders: "
                                                   "umt5.safetensors, its usual name, stands in "
                                                   "the command"});
    EXPECT_EQ(args.reason, "");
}

TEST(GeneratorArgs, FilesWithoutACommandSayWhy) {
    const auto reason = [](FileKind kind, Outcome outcome = Outcome::read) {
        FileReport r;
        r.path = "x.safetensors";
        r.outcome = outcome;
        r.kind.kind = kind;
        r.reason = "detection not supported for .ckpt/.pt files";
        r.detail = "the header describes 1.0 GB of tensor data, the file has 1.0 KB";
        const GeneratorArgs args = generatorArgs(r, Library(), Generator::sd_cli);
        EXPECT_EQ(args.line, "");
        return args.reason;
    };
    EXPECT_EQ(reason(FileKind::LORA),
              "a LoRA is applied to a model, not run alone (sd-cli: --lora-model-dir)");
    EXPECT_EQ(reason(FileKind::VAE),
              "a model's companion, not run alone: its model's command names it");
    EXPECT_EQ(reason(FileKind::CONTROLNET),
              "a ControlNet runs beside a model (sd-cli: --control-net)");
    EXPECT_EQ(reason(FileKind::EMBEDDING),
              "an embedding is used in a model's prompt (sd-cli: --embd-dir)");
    EXPECT_EQ(reason(FileKind::DIFFUSION_MODEL),
              "a diffusion model of a family whichmodel does not know: its companions are not "
              "known either");
    EXPECT_EQ(reason(FileKind::UNKNOWN, Outcome::unsupported_format),
              "detection not supported for .ckpt/.pt files");
    EXPECT_EQ(reason(FileKind::CHECKPOINT, Outcome::incomplete),
              "incomplete: the header describes 1.0 GB of tensor data, the file has 1.0 KB");

    // A checkpoint of no known family still loads whole.
    FileReport checkpoint;
    checkpoint.path = "odd.safetensors";
    checkpoint.outcome = Outcome::read;
    checkpoint.kind.kind = FileKind::CHECKPOINT;
    EXPECT_EQ(generatorArgs(checkpoint, Library(), Generator::sd_cli).line,
              "sd-cli -m odd.safetensors");
}

TEST(GeneratorArgs, ComfyUiNamesTheLoadersAndFolders) {
    const GeneratorArgs args = generatorArgs(wan(), Library(), Generator::comfyui);
    EXPECT_EQ(args.line,
              "Load Diffusion Model (UNETLoader) from diffusion_models/; Load VAE (VAELoader) "
              "for wan21_vae from vae/; Load CLIP Vision (CLIPVisionLoader) for clip_vision_h "
              "from clip_vision/; Load CLIP (CLIPLoader, type wan) for umt5_xxl from "
              "text_encoders/");
    // A text encoder that only one type of family takes names that type.
    FileReport umt5 = vae("umt5.gguf");
    umt5.kind.kind = FileKind::TEXT_ENCODER;
    umt5.format = whichmodel::Format::gguf;
    umt5.component.component = whichmodel::findComponentRow("umt5_xxl");
    EXPECT_EQ(generatorArgs(umt5, Library(), Generator::comfyui).line,
              "CLIPLoader (GGUF) (CLIPLoaderGGUF, of ComfyUI-GGUF, type wan) from text_encoders/");
}

TEST(Progress, ShowsAfterTheDelayAtMostTenTimesASecondAndErasesItself) {
    using namespace std::chrono_literals;
    Progress::Clock::time_point now{};
    std::ostringstream out;
    {
        Progress progress(out, /*enabled=*/true, 1200, 1s, [&] { return now; });
        progress.done("models/vae/a.safetensors");  // too soon
        now += 1s;
        progress.done("models/vae/b.safetensors");
        now += 50ms;
        progress.done("models/vae/c.safetensors");  // drawn a moment ago
        now += 100ms;
        progress.done("b.gguf");
    }
    EXPECT_EQ(out.str(),
              "\r\x1b[Kwhichmodel: 2 of 1,200 files · models/vae"
              "\r\x1b[Kwhichmodel: 4 of 1,200 files · ."
              "\r\x1b[K");

    // A fetch that runs over a second takes the folder's place until it is done.
    std::ostringstream fetches;
    {
        Progress progress(fetches, /*enabled=*/true, 2, 0s, [&] { return now; });
        progress.done("models/a.safetensors");
        progress.fetching({"http://host/b.gguf", 512, 900ms, false});  // not yet
        progress.fetching({"http://host/b.gguf", 2'000'000, 1500ms, false});
        progress.fetching({"http://host/other.gguf", 0, 0ms, true});  // not the one shown
        progress.fetching({"http://host/b.gguf", 2'000'000, 1600ms, true});
    }
    EXPECT_EQ(fetches.str(),
              "\r\x1b[Kwhichmodel: 1 of 2 files · models"
              "\r\x1b[Kwhichmodel: 1 of 2 files · fetching http://host/b.gguf: 2.0 MB"
              "\r\x1b[Kwhichmodel: 1 of 2 files · models"
              "\r\x1b[K");

    std::ostringstream quiet;
    {
        Progress progress(quiet, /*enabled=*/false, 3, 0s, [&] { return now; });
        progress.done("a.gguf");
    }
    EXPECT_EQ(quiet.str(), "");
}

}  // namespace
