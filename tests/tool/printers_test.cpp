// The tool's own library: its printers on reports made by hand, and the ordered examination.
#include "printers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

#include "describe.h"
#include "examine_all.h"
#include "fixture_writer.h"
#include "layouts/flux.h"
#include "layouts/stable_diffusion.h"
#include "names.h"
#include "record_printers.h"
#include "spilled_texts.h"
#include "temp_dir.h"

namespace {

using whichmodel::FileKind;
using whichmodel::FileReport;
using whichmodel::Format;
using whichmodel::Outcome;

// A family row of the printers' own, so that what they show does not move with the catalogue.
const whichmodel::FamilyRow kFamily{
    .id = "flux1_dev",
    .name = "Flux Dev",
    .settings = {.width = 1024, .height = 768, .steps = 20, .guidance = 3.5, .sampler = "euler"}};

FileReport fluxDiffusionModel() {
    FileReport r;
    r.path = "flux.safetensors";
    r.outcome = Outcome::read;
    r.format = Format::safetensors;
    r.record.architecture = ModelArchitecture::FLUX_DEV;
    r.record.architectureName = "Flux Dev";
    r.kind.kind = FileKind::DIFFUSION_MODEL;
    r.family.family = &kFamily;
    r.family.variants = {"kontext"};
    r.family.evidence = whichmodel::Evidence::file_name;
    r.companions = {{"vae", "flux_ae", "Flux.1 autoencoder", "ae.safetensors", "--vae", true},
                    {"t5xxl", "t5xxl", "T5-XXL", "t5.gguf", "--t5xxl", false}};
    r.contents.parameters = 11'901'408'320;
    r.contents.precision = {"BF16", {{"BF16", 1.0}}};
    r.contents.dataBytes = 23'802'816'640;
    r.contents.fileBytes = 23'802'816'640 + 16'000;
    r.about = {{"title", "Flux.1 [dev]\x1b[31m"}};  // control characters are not shown
    return r;
}

FileReport failed(Outcome outcome, std::string_view reason) {
    FileReport r;
    r.path = "x.gguf";
    r.outcome = outcome;
    r.reason = reason;
    return r;
}

// A component file of the scan, as examine() reports it.
FileReport componentFile(std::string path, FileKind kind, std::string_view id,
                         std::uint64_t bytes) {
    FileReport r;
    r.path = std::move(path);
    r.outcome = Outcome::read;
    r.format = Format::safetensors;
    r.kind.kind = kind;
    r.component.component = whichmodel::findComponentRow(id);
    r.contents.fileBytes = bytes;
    return r;
}

// A scan with the Flux model's VAE twice and its T5 not at all.
whichmodel::Library fluxLibrary() {
    whichmodel::Library library;
    library.add(fluxDiffusionModel());
    library.add(componentFile("models/more/ae.safetensors", FileKind::VAE, "flux_ae", 335'000'000));
    library.add(
        componentFile("models/vae/flux-ae.safetensors", FileKind::VAE, "flux_ae", 335'000'000));
    return library;
}

TEST(TextPrinter, ShowsWhatTheReportHoldsAndTalliesAtTheEnd) {
    std::ostringstream out;
    TextPrinter printer(out, /*colour=*/false);
    const whichmodel::Library library = fluxLibrary();
    printer.print(fluxDiffusionModel(), library);
    printer.print(
        componentFile("models/vae/flux-ae.safetensors", FileKind::VAE, "flux_ae", 335'000'000),
        library);
    printer.print(failed(Outcome::out_of_memory, "out of memory reading the header"), library);
    FileReport pickle = failed(Outcome::unsupported_format, "detection not supported");
    pickle.contents.fileBytes = 4'270'000'000;
    printer.print(pickle, library);
    printer.finish(library);
    EXPECT_EQ(out.str(), R"(flux.safetensors
  Flux Dev kontext diffusion model alone
  11.9 B parameters · BF16 · 23.8 GB
  title: Flux.1 [dev][31m
  Load:     as a diffusion model, not as a checkpoint
  VAE:      flux_ae (optional) → models/vae/flux-ae.safetensors (also
            models/more/ae.safetensors)
  t5xxl:    t5xxl, not in the scanned folders (usually t5.gguf)
  Generate: 1024 × 768, guidance 3.5, 20 steps, sampler euler

models/vae/flux-ae.safetensors
  VAE: Flux.1 autoencoder (16 channels), for Flux Dev, Flux Schnell, Flux Chroma
    (Unlocked) and 3 more
  0 parameters · 335 MB

x.gguf
  out of memory reading the header

x.gguf
  detection not supported

Flux Dev:            1 file   23.8 GB
Diffusion model:     1 file   23.8 GB
VAE:                 1 file    335 MB
Not supported:       1 file   4.27 GB
Out of memory:       1 file   0 bytes
Total:              4 files   28.4 GB
missing for Flux Dev: t5xxl
)");
}

TEST(TextPrinter, LinesFitEightyColumns) {
    FileReport lora = fluxDiffusionModel();
    lora.path = std::string(100, 'p') + ".safetensors";  // a path is never broken
    lora.kind.kind = FileKind::LORA;
    lora.family = {};
    lora.about.clear();
    lora.contents.parameters = 18'000'000;
    lora.contents.precision = {"FP16", {}};
    lora.contents.fileBytes = 36'000'000;
    lora.kind.base =
        "a family whose name is long enough to need a second line on any terminal of eighty "
        "columns";
    lora.companions.clear();
    std::ostringstream out;
    TextPrinter(out, false).print(lora, whichmodel::Library());
    EXPECT_EQ(out.str(), lora.path +
                             "\n  LoRA for a family whose name is long enough to need a second "
                             "line on any\n    terminal of eighty columns\n"
                             "  18.0 M parameters · FP16 · 36.0 MB\n\n");
}

TEST(TextPrinter, ColourOnlyWhenAskedFor) {
    FileReport unknownKind = fluxDiffusionModel();
    unknownKind.kind.kind = FileKind::UNKNOWN;
    unknownKind.companions.clear();
    const auto printed = [&](bool colour) {
        std::ostringstream out;
        TextPrinter printer(out, colour);
        const whichmodel::Library library;
        printer.print(fluxDiffusionModel(), library);
        printer.print(unknownKind, library);
        printer.print(failed(Outcome::unreadable, "not a readable GGUF header"), library);
        return out.str();
    };
    const std::string plain = printed(false);
    const std::string coloured = printed(true);
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);
    EXPECT_NE(coloured.find("\x1b[1mflux.safetensors\x1b[0m\n"), std::string::npos);
    EXPECT_NE(coloured.find("  \x1b[32mFlux Dev kontext diffusion model alone"), std::string::npos);
    EXPECT_NE(coloured.find("  \x1b[31mnot a model part whichmodel knows\x1b[0m\n"),
              std::string::npos);
    EXPECT_NE(coloured.find("  \x1b[31mnot a readable GGUF header\x1b[0m\n"), std::string::npos);
}

TEST(Printers, WarnsWhenTheContentIsNotWhatTheNameSays) {
    FileReport renamed = failed(Outcome::unreadable, "not a readable safetensors header");
    renamed.path = "model.safetensors";
    renamed.format = Format::gguf;
    EXPECT_EQ(mismatchWarning(renamed),
              "model.safetensors: the content looks like a GGUF file, but the name ends in "
              ".safetensors");
    renamed.path = "model.pt";
    renamed.format = Format::safetensors;
    EXPECT_EQ(mismatchWarning(renamed),
              "model.pt: the content looks like a safetensors file, but the name ends in .pt");
    renamed.format = Format::pytorch;
    EXPECT_EQ(mismatchWarning(renamed), "");
    renamed.format = Format::unknown;  // nothing recognisable: no claim either way
    EXPECT_EQ(mismatchWarning(renamed), "");
}

TEST(Printers, JsonLines) {
    std::ostringstream out;
    const whichmodel::Library library = fluxLibrary();
    printJsonLine(out, failed(Outcome::out_of_memory, "out of memory reading the header"),
                  /*tensors=*/false, library);
    FileReport misplaced = fluxDiffusionModel();
    misplaced.path = "models/checkpoints/flux.safetensors";
    printJsonLine(out, misplaced, /*tensors=*/true, library);
    EXPECT_EQ(out.str(),
              R"({"path":"x.gguf","outcome":"out_of_memory",)"
              R"("reason":"out of memory reading the header","format":"unknown",)"
              R"("kind":"unknown","family":null,"companions":[],"placement":null,"settings":{},)"
              R"("detector":{"architecture":0,"architectureName":"","textEncoderDim":0,)"
              R"("unetDim":0,"isXL":false,"needsVae":false,"vaeFile":"","vaeOptional":false,)"
              R"("recommendedParams":{},"metadata":{},"tensorCount":0}})"
              "\n"
              R"({"path":"models/checkpoints/flux.safetensors","outcome":"read",)"
              R"("format":"safetensors",)"
              R"("kind":"diffusion_model","family":{"id":"flux1_dev","name":"Flux Dev",)"
              R"("variants":["kontext"],"evidence":"file name"},)"
              R"("companions":[{"role":"vae","id":"flux_ae","name":"Flux.1 autoencoder",)"
              R"("file":"ae.safetensors","optional":true,)"
              R"("found":["models/vae/flux-ae.safetensors","models/more/ae.safetensors"]},)"
              R"({"role":"t5xxl","id":"t5xxl","name":"T5-XXL","file":"t5.gguf",)"
              R"("optional":false,"found":[]}],)"
              R"("placement":{"folder":"checkpoints","expected":"diffusion_models",)"
              R"("generator":"ComfyUI"},)"
              R"("settings":{"width":1024,"height":768,"steps":20,"guidance":3.5,)"
              R"("sampler":"euler"},"contents":{"parameters":11901408320,"parts":[],)"
              R"("precision":{"name":"BF16","mix":[{"type":"BF16","share":1.0}]},)"
              R"("dataBytes":23802816640,"fileBytes":23802832640,"complete":true},)"
              R"("about":{"title":"Flux.1 [dev]\u001b[31m"},)"
              R"("detector":{"architecture":6,"architectureName":"Flux Dev","textEncoderDim":0,)"
              R"("unetDim":0,"isXL":false,"needsVae":false,"vaeFile":"","vaeOptional":false,)"
              R"("recommendedParams":{},"metadata":{},"tensorCount":0,"tensorNames":[]}})"
              "\n");
}

TEST(Printers, AJsonLineWrittenFromItsTailIsTheSameLine) {
    const whichmodel::Library library = fluxLibrary();
    std::ostringstream whole, parts;
    printJsonLine(whole, fluxDiffusionModel(), /*tensors=*/false, library);
    SpilledTexts spill;
    const std::size_t first = spill.put(jsonTail(fluxDiffusionModel(), false));
    const std::size_t second = spill.put("");
    const std::size_t third = spill.put(std::string(100'000, 'x'));
    EXPECT_EQ(spill.take(third), std::string(100'000, 'x'));
    EXPECT_EQ(spill.take(second), "");
    printJsonLineFromTail(parts, fluxDiffusionModel(), spill.take(first), library);
    EXPECT_EQ(parts.str(), whole.str());
    // A tail lost on the way leaves a shorter line that still parses.
    std::ostringstream lost;
    printJsonLineFromTail(lost, fluxDiffusionModel(), "", library);
    EXPECT_EQ(lost.str().substr(lost.str().size() - 3), "]}\n");
}

TEST(Names, ShownSoThatAShellReadsThemBack) {
    const std::pair<std::string, std::string> cases[] = {
        {"models/flux1-dev.safetensors", "models/flux1-dev.safetensors"},
        {"caf\xc3\xa9 it's \\ fine.gguf", "caf\xc3\xa9 it's \\ fine.gguf"},
        {"esc\x1b[31mRED.gguf", "$'esc\\x1b[31mRED.gguf'"},
        {"two\nlines.gguf", "$'two\\nlines.gguf'"},
        {"tab\tit's\\.pt", "$'tab\\tit\\'s\\\\.pt'"},
        {"bad\xff\xfe.gguf", "$'bad\\xff\\xfe.gguf'"},
        {"caf\xc3\xa9\x7f.pt", "$'caf\xc3\xa9\\x7f.pt'"},
        {"overlong\xc0\xaf.pt", "$'overlong\\xc0\\xaf.pt'"},
        {"surrogate\xed\xa0\x80.pt", "$'surrogate\\xed\\xa0\\x80.pt'"},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(shownName(name), shown) << shown;

    EXPECT_TRUE(isValidUtf8("caf\xc3\xa9 \xf0\x9f\x98\x80"));
    EXPECT_FALSE(isValidUtf8("\xf4\x90\x80\x80"));  // above U+10FFFF
    EXPECT_FALSE(isValidUtf8("cut\xc3"));
    EXPECT_EQ(base64(""), "");
    EXPECT_EQ(base64("f"), "Zg==");
    EXPECT_EQ(base64("fo"), "Zm8=");
    EXPECT_EQ(base64("foo"), "Zm9v");
    EXPECT_EQ(base64("bad\xff\xfe"), "YmFk//4=");
}

class ExamineInOrder : public testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 60; ++i) {
            const std::string path = dir_.file("m" + std::to_string(100 + i) + ".safetensors");
            fixture::writeSafetensorsFile(
                path, i % 3 ? fixture::layouts::fluxDev() : fixture::layouts::sd15Checkpoint());
            paths_.push_back(path);
        }
    }

    fixture::TempDir dir_;
    std::vector<std::string> paths_;
};

TEST_F(ExamineInOrder, HandsReportsOverInPathOrderWhateverTheThreads) {
    for (unsigned jobs : {1u, 3u, 16u, 256u}) {
        std::vector<std::string> seen;
        examineInOrder(paths_, jobs, {}, defaultMemoryBudget(), [&](FileReport&& report) {
            EXPECT_EQ(report.outcome, Outcome::read);
            seen.push_back(report.path);
            return true;
        });
        EXPECT_EQ(seen, paths_) << jobs;
    }
    std::size_t calls = 0;
    examineInOrder({}, 8, {}, defaultMemoryBudget(), [&](FileReport&&) { return ++calls, true; });
    EXPECT_EQ(calls, 0u);
}

TEST_F(ExamineInOrder, StopsWhenTheOutputDoes) {
    for (unsigned jobs : {1u, 4u}) {
        std::size_t calls = 0;
        examineInOrder(paths_, jobs, {}, defaultMemoryBudget(),
                       [&](FileReport&&) { return ++calls < 2; });
        EXPECT_EQ(calls, 2u) << jobs;
    }
}

TEST_F(ExamineInOrder, AnExceptionFromTheOutputEndsTheRunCleanly) {
    EXPECT_THROW(examineInOrder(paths_, 4, {}, defaultMemoryBudget(),
                                [](FileReport&&) -> bool { throw std::runtime_error("disk"); }),
                 std::runtime_error);
}

}  // namespace
