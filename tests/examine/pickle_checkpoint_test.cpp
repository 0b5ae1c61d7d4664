// PyTorch checkpoints as torch.save writes them (Debian's python3-torch, run at test time),
// read without running them: the same answers as their safetensors twins, the names, shapes and
// types torch's own loader lists, a verdict on every hostile pickle with nothing executed, and
// a clear outcome for every cut and corrupt file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <whichmodel/remote.h>
#include <whichmodel/report.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixture_writer.h"
#include "formats/checkpoint.h"
#include "formats/pickle.h"
#include "http_server.h"
#include "io/file_source.h"
#include "layouts/flux.h"
#include "layouts/stable_diffusion.h"
#include "layouts/upscalers.h"
#include "layouts/vaes.h"
#include "run_program.h"
#include "temp_dir.h"
#include "torch_zip.h"

namespace {

using whichmodel::FileReport;
using whichmodel::Outcome;
using Verdict = whichmodel::Safety::Verdict;
namespace fs = std::filesystem;

// Debian's interpreter, with Debian's torch; another python3 on PATH may lack it.
const std::string kPython = "/usr/bin/python3";
const std::string kScript = WHICHMODEL_TORCH_SCRIPT;

bool haveTorch() {
    static const bool have = std::system((kPython + " -c 'import torch' 2>/dev/null").c_str()) == 0;
    return have;
}

#define REQUIRE_TORCH() \
    if (!haveTorch()) GTEST_SKIP() << "python3-torch is not installed"

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PickleCheckpoints : public testing::Test {
  protected:
    // Runs the fixture script; its output.
    std::string python(const std::string& arguments) {
        const fixture::ProgramRun run = fixture::runProgram(kPython, arguments, dir_.path());
        EXPECT_EQ(run.status, 0) << arguments << ": " << run.err;
        return run.out;
    }
    // Writes the layout with torch.save under `name`; `options` are the script's.
    std::string save(const std::string& name, const fixture::Layout& layout,
                     const std::string& options = "") {
        nlohmann::json tensors = nlohmann::json::array();
        for (const fixture::Tensor& t : layout.tensors) {
            tensors.push_back({{"name", t.name}, {"shape", t.shape}, {"dtype", t.dtype}});
        }
        const std::string json = dir_.file(name + ".json");
        std::ofstream(json) << tensors.dump();
        const std::string path = dir_.file(name);
        python("'" + kScript + "' write '" + json + "' '" + path + "' " + options);
        return path;
    }
    // Runs a Python snippet (a hostile pickle's writer) in the folder.
    void pythonCode(const std::string& code) {
        const std::string file = dir_.file("make.py");
        std::ofstream(file) << code;
        python("'" + file + "' '" + dir_.path().string() + "'");
    }

    fixture::TempDir dir_;
};

whichmodel::formats::Header readHeader(const std::string& path,
                                       whichmodel::formats::CheckpointRead& read) {
    whichmodel::io::FileSource source(path);
    whichmodel::formats::Header header;
    whichmodel::formats::readCheckpoint(source, header, read);
    return header;
}

struct Twin {
    const char* name;
    fixture::Layout layout;
    const char* options;
};

// Real layouts, written by torch.save as the trainers and converters write them.
std::vector<Twin> twins() {
    using namespace fixture::layouts;
    fixture::Layout embedding{{{"string_to_param.*", {4, 768}, "F32"}}, {}};
    return {
        {"v1-5-pruned-emaonly.ckpt", sd15Checkpoint(), "--wrapper lightning"},
        {"v2-1_768-ema-pruned.ckpt", sd21Checkpoint(), "--wrapper lightning"},
        {"vae-ft-mse-840000-ema-pruned.ckpt", ldmVae(4), "--legacy"},
        {"embedding.pt", embedding, ""},
        {"diffusion_pytorch_model.bin", diffusersSd15Unet(), ""},
        // Real-ESRGAN's releases keep BasicSR's RRDBNet under params_ema.
        {"RealESRGAN_x4plus.pth", esrganBasicSr(4), "--wrapper params_ema"},
    };
}

// Each is identified as its safetensors twin is, and lists what torch's loader lists.
TEST_F(PickleCheckpoints, ReadAsTheirSafetensorsTwinsAndAsTorchListsThem) {
    REQUIRE_TORCH();
    for (const Twin& twin : twins()) {
        SCOPED_TRACE(twin.name);
        const std::string path = save(twin.name, twin.layout, twin.options);
        const std::string twinPath = dir_.file(std::string(twin.name) + ".safetensors");
        fixture::writeSafetensorsFile(twinPath, twin.layout);
        const FileReport pickle = whichmodel::examine(path);
        const FileReport safetensors = whichmodel::examine(twinPath);
        EXPECT_EQ(pickle.outcome, Outcome::read);
        EXPECT_EQ(pickle.format, whichmodel::Format::pytorch);
        EXPECT_EQ(pickle.safety.verdict, Verdict::safe);
        EXPECT_EQ(pickle.family.id, safetensors.family.id);
        EXPECT_EQ(pickle.kind, safetensors.kind);
        EXPECT_EQ(pickle.component.id, safetensors.component.id);
        EXPECT_EQ(pickle.contents.parameters, safetensors.contents.parameters);
        EXPECT_EQ(pickle.tensorCount, safetensors.tensorCount);
        EXPECT_EQ(pickle.companions, safetensors.companions);

        const nlohmann::json listed =
            nlohmann::json::parse(python("'" + kScript + "' list '" + path + "'"));
        whichmodel::formats::CheckpointRead read;
        const auto header = readHeader(path, read);
        nlohmann::json ours = nlohmann::json::object();
        for (const auto tensor : header) {
            ours[std::string(tensor.name)] = {
                std::vector<std::int64_t>(tensor.shape.begin(), tensor.shape.end()),
                std::string(tensor.type)};
        }
        EXPECT_EQ(ours, listed);
    }
}

// The sample library's checkpoints are written without torch: torch's loader lists what they
// were written with, every storage class, rank and width of number the writer encodes, across
// more than one batch of items; and they are read as torch.save's own files are.
TEST_F(PickleCheckpoints, TheWriterWithoutTorchWritesWhatTorchLoads) {
    REQUIRE_TORCH();
    fixture::Layout layout{{{"scalar", {}, "F32"},
                            {"wide", {70000}, "F16"},
                            {"conv", {320, 4, 3, 3}, "BF16"},
                            {"ids", {1, 77}, "I64"},
                            {"mask", {2, 3, 4, 5, 6}, "BOOL"},
                            {"bytes", {300, 2}, "U8"},
                            {"double", {3}, "F64"},
                            {"int", {5}, "I32"}},
                           {}};
    for (int i = 0; i < 1200; ++i) layout.tensors.push_back({"b." + std::to_string(i), {2}, "F16"});
    const std::string path = dir_.file("written.ckpt");
    fixture::writeTorchCheckpoint(path, layout);
    nlohmann::json expected = nlohmann::json::object();
    for (const fixture::Tensor& t : layout.tensors) expected[t.name] = {t.shape, t.dtype};
    EXPECT_EQ(nlohmann::json::parse(python("'" + kScript + "' list '" + path + "'")), expected);

    // Past 65,535 entries the archive's end is zip64's.
    fixture::Layout many;
    for (int i = 0; i < 70000; ++i) many.tensors.push_back({"t." + std::to_string(i), {1}, "F16"});
    const std::string manyPath = dir_.file("many.ckpt");
    fixture::writeTorchCheckpoint(manyPath, many);
    EXPECT_EQ(nlohmann::json::parse(python("'" + kScript + "' list '" + manyPath + "'")).size(),
              70000u);
    whichmodel::formats::CheckpointRead manyRead;
    EXPECT_EQ(readHeader(manyPath, manyRead).size(), 70000u);

    const auto sd15 = fixture::layouts::sd15Checkpoint();
    const std::string ours = dir_.file("ours.ckpt");
    fixture::writeTorchCheckpoint(ours, sd15);
    const FileReport written = whichmodel::examine(ours);
    const FileReport saved = whichmodel::examine(save("saved.ckpt", sd15));
    EXPECT_EQ(written.outcome, Outcome::read);
    EXPECT_EQ(written.safety.verdict, Verdict::safe);
    EXPECT_EQ(written.family.id, saved.family.id);
    EXPECT_EQ(written.kind, saved.kind);
    EXPECT_EQ(written.contents.parameters, saved.contents.parameters);
    EXPECT_EQ(written.contents.complete, saved.contents.complete);
}

// torch 2.1 and later pickle tensors of the newer dtypes over an untyped storage with the
// dtype beside it: a Flux checkpoint in FP8 reads as its safetensors twin does, safe.
TEST(TorchCheckpoint, TensorsOfTheNewerDtypesAreRebuiltByTheirDtype) {
    const fixture::TempDir dir;
    fixture::Layout layout = fixture::layouts::fluxDev();
    for (fixture::Tensor& t : layout.tensors) {
        if (t.shape.size() == 2) t.dtype = "F8_E4M3";
    }
    layout.tensors.push_back({"scaled_fp8", {}, "F8_E4M3"});
    layout.tensors.push_back({"counts", {16}, "U16"});
    const std::string path = dir.file("flux1-dev-fp8.pt");
    fixture::writeTorchCheckpoint(path, layout);
    const std::string twin = dir.file("flux1-dev-fp8.safetensors");
    fixture::writeSafetensorsFile(twin, layout);
    const FileReport pickled = whichmodel::examine(path);
    const FileReport safetensors = whichmodel::examine(twin);
    EXPECT_EQ(pickled.outcome, Outcome::read);
    EXPECT_EQ(pickled.safety.verdict, Verdict::safe);
    EXPECT_EQ(pickled.family.id, safetensors.family.id);
    EXPECT_EQ(pickled.contents.parameters, safetensors.contents.parameters);
    EXPECT_EQ(pickled.contents.precision, safetensors.contents.precision);
    EXPECT_EQ(pickled.contents.dataBytes, safetensors.contents.dataBytes);
    EXPECT_TRUE(pickled.contents.complete);
    whichmodel::formats::CheckpointRead read;
    const auto header = readHeader(path, read);
    std::map<std::string, std::string> types;
    for (const auto tensor : header) types[std::string(tensor.name)] = std::string(tensor.type);
    EXPECT_EQ(types.at("scaled_fp8"), "F8_E4M3");
    EXPECT_EQ(types.at("counts"), "U16");
}

// The Lightning wrapper's training state is read as facts of the file, and its callback class
// is among the globals loaders take.
TEST_F(PickleCheckpoints, TheLightningWrapperIsSafeAndItsStateIsRead) {
    REQUIRE_TORCH();
    const std::string path =
        save("sd15.ckpt", fixture::layouts::sd15Checkpoint(), "--wrapper lightning");
    whichmodel::formats::CheckpointRead read;
    const auto header = readHeader(path, read);
    const FileReport report = whichmodel::examine(path);
    const std::vector<whichmodel::Fact> facts = {
        {"epoch", "6"}, {"globalStep", "840000"}, {"lightningVersion", "1.4.2"}};
    EXPECT_EQ(report.about, facts);
    bool callback = false;
    for (const auto& global : read.globals) {
        if (global.name == "pytorch_lightning.callbacks.model_checkpoint.ModelCheckpoint") {
            callback = true;
            EXPECT_TRUE(global.allowed);
            EXPECT_EQ(global.where, "callbacks");
        }
    }
    EXPECT_TRUE(callback);
}

// A textual inversion as A1111 saves it: plain dicts, the vectors a Parameter, the name and
// step beside them.
TEST_F(PickleCheckpoints, AnA1111EmbeddingIsReadWithItsFields) {
    REQUIRE_TORCH();
    pythonCode(R"py(import os, sys, torch
vec = torch.nn.Parameter(torch.zeros(4, 768))
torch.save({"string_to_token": {"*": 265}, "string_to_param": {"*": vec},
            "name": "my-style", "step": 3000, "sd_checkpoint": "7460a6fa",
            "sd_checkpoint_name": "v1-5-pruned-emaonly"},
           os.path.join(sys.argv[1], "my-style.pt"))
)py");
    const FileReport report = whichmodel::examine(dir_.file("my-style.pt"));
    EXPECT_EQ(report.outcome, Outcome::read);
    EXPECT_EQ(report.safety.verdict, Verdict::safe);
    EXPECT_EQ(report.kind.kind, whichmodel::FileKind::embedding);
    EXPECT_EQ(report.family.id, "sd15");
    EXPECT_EQ(report.contents.parameters, 4u * 768);
    const std::vector<whichmodel::Fact> facts = {{"name", "my-style"}, {"step", "3000"}};
    EXPECT_EQ(report.about, facts);
}

// Where a storage lies: each tensor's bytes inside its entry, checked against it; a real
// (not expanded) checkpoint's data is all there.
TEST_F(PickleCheckpoints, TensorsLieInTheirStorages) {
    REQUIRE_TORCH();
    const fixture::Layout layout{{{"a.weight", {8, 4}, "F16"}, {"b.bias", {3}, "F32"}}, {}};
    for (const char* options : {"--real", "--real --legacy"}) {
        SCOPED_TRACE(options);
        const std::string path = save("real.pt", layout, options);
        const auto size = fs::file_size(path);
        whichmodel::formats::CheckpointRead read;
        const auto header = readHeader(path, read);
        ASSERT_EQ(header.size(), 2u);
        EXPECT_EQ(header[0].bytes(), 64u);
        EXPECT_EQ(header[1].bytes(), 12u);
        EXPECT_LE(header[0].end, size);
        EXPECT_TRUE(read.storagesWhole);
        // Cut inside the last storage: the tensors are there, the data is not.
        fs::resize_file(path, std::max(header[0].end, header[1].end) - 1);
        const FileReport cut = whichmodel::examine(path);
        EXPECT_NE(cut.outcome, Outcome::read);
        EXPECT_NE(cut.safety.verdict, Verdict::unsafe);
    }
}

bool names(const whichmodel::Safety& safety, const std::string& global) {
    for (const auto& g : safety.globals) {
        if (g.name == global && !g.allowed) return true;
    }
    return false;
}

// Hostile pickles name what they would run, and nothing of it runs.
TEST_F(PickleCheckpoints, HostilePicklesAreUnsafeAndNothingRuns) {
    REQUIRE_TORCH();
    const std::string marker = dir_.file("pwned");
    pythonCode(R"py(import os, pickle, sys, builtins, collections, torch
out = sys.argv[1]
class System:
    def __reduce__(self):
        return (os.system, ("touch " + os.path.join(out, "pwned"),))
class Eval:
    def __reduce__(self):
        return (builtins.eval, ("open(" + repr(os.path.join(out, "pwned")) + ", 'w')",))
with open(os.path.join(out, "system.pt"), "wb") as f:
    pickle.dump({"x": System()}, f, protocol=2)
with open(os.path.join(out, "eval.pt"), "wb") as f:
    pickle.dump(Eval(), f, protocol=4)
sd = collections.OrderedDict(w=torch.zeros(2, 2))
torch.save({"state_dict": sd, "unused": System()}, os.path.join(out, "hidden.ckpt"))
torch.save({"state_dict": sd, "unused": System()}, os.path.join(out, "hidden_legacy.ckpt"),
           _use_new_zipfile_serialization=False)
class Subclass(torch.Tensor):
    pass
torch.save({"w": torch.zeros(3, 2).as_subclass(Subclass), "p": torch.nn.Parameter(torch.zeros(5))},
           os.path.join(out, "subclass.pt"))
)py");
    // STACK_GLOBAL on names the stack builds, protocol 4: "os" "system" then a call.
    fixture::writeFile(dir_.file("stack_global.pt"),
                       std::string("\x80\x04\x8c\x02os\x94\x8c\x06system\x94\x93\x94\x8c\x04true"
                                   "\x94\x85\x94R\x94.",
                                   31));
    const struct {
        const char* file;
        const char* global;
    } cases[] = {
        {"system.pt", "posix.system"},
        {"eval.pt", "builtins.eval"},
        {"hidden.ckpt", "posix.system"},
        {"hidden_legacy.ckpt", "posix.system"},
        {"stack_global.pt", "os.system"},
        // A tensor subclass is a class of the writer's code, rebuilt by _rebuild_from_type_v2.
        {"subclass.pt", "__main__.Subclass"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const FileReport report = whichmodel::examine(dir_.file(c.file));
        EXPECT_EQ(report.safety.verdict, Verdict::unsafe);
        EXPECT_TRUE(names(report.safety, c.global));
        EXPECT_EQ(report.safety.unsafeGlobals().size(), 1u);
    }
    // The hidden payload is named under its key, and the weights beside it are still read.
    const FileReport hidden = whichmodel::examine(dir_.file("hidden.ckpt"));
    EXPECT_EQ(hidden.tensorCount, 1u);
    EXPECT_EQ(hidden.safety.unsafeGlobals().front()->where, "unused");
    // The subclass's tensor and the Parameter beside it are both read.
    const FileReport subclass = whichmodel::examine(dir_.file("subclass.pt"));
    EXPECT_EQ(subclass.tensorCount, 2u);
    EXPECT_EQ(subclass.contents.parameters, 11u);
    EXPECT_FALSE(fs::exists(marker));
}

// Every prefix of a small checkpoint of each layout: a clear outcome, never a read one short
// of its bytes, never safe where the pickle was not read to its end.
TEST_F(PickleCheckpoints, EveryPrefixEndsInAClearOutcome) {
    REQUIRE_TORCH();
    const fixture::Layout layout{{{"a.weight", {4, 4}, "F16"}, {"b", {2}, "F32"}}, {}};
    for (const char* options : {"--real", "--real --legacy"}) {
        SCOPED_TRACE(options);
        const std::string whole = readAll(save("small.pt", layout, options));
        const std::string cut = dir_.file("cut.pt");
        for (std::size_t size = 0; size < whole.size(); ++size) {
            fixture::writeFile(cut, whole.substr(0, size));
            const FileReport report = whichmodel::examine(cut);
            SCOPED_TRACE(size);
            EXPECT_NE(report.outcome, Outcome::read);
            EXPECT_NE(report.safety.verdict, Verdict::unsafe);
        }
    }
}

// Corrupt files, each with the outcome it should have.
TEST_F(PickleCheckpoints, CorruptFilesSayWhatIsWrong) {
    REQUIRE_TORCH();
    const fixture::Layout layout{{{"a.weight", {4, 4}, "F16"}}, {}};
    std::string zip = readAll(save("zip.pt", layout, "--real"));
    // The storage's entry renamed in its local and central headers: the pickle names a key
    // the archive lacks.
    std::string renamed = zip;
    for (std::size_t at = 0; (at = renamed.find("/data/0", at)) != std::string::npos; ++at) {
        renamed[at + 6] = '9';
    }
    std::string nested(2 + 10'000'000, ']');
    nested[0] = '\x80';
    nested[1] = '\x02';
    std::string marks(2 + 10'000'000, '(');
    marks[0] = '\x80';
    marks[1] = '\x02';
    const struct {
        const char* name;
        std::string bytes;
        Outcome outcome;
        whichmodel::Detail::Kind detail;
        Verdict verdict = Verdict::unknown;  // safe only where the pickle was read to its end
    } cases[] = {
        {"zip magic, then garbage", std::string("PK\x03\x04", 4) + std::string(200, '\xee'),
         Outcome::incomplete, whichmodel::Detail::Kind::pickle_cut},
        {"a storage with no entry", renamed, Outcome::unreadable,
         whichmodel::Detail::Kind::storage_missing, Verdict::safe},
        {"a memo index out of range", std::string("\x80\x02h\x05.", 5), Outcome::unreadable,
         whichmodel::Detail::Kind::pickle_fault},
        {"an unknown opcode", std::string("\x80\x02\xff.", 4), Outcome::unreadable,
         whichmodel::Detail::Kind::pickle_fault},
        {"10^7 nested lists", nested, Outcome::unreadable, whichmodel::Detail::Kind::pickle_limit},
        {"10^7 marks", marks, Outcome::unreadable, whichmodel::Detail::Kind::pickle_limit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file("corrupt.pt");
        fixture::writeFile(path, c.bytes);
        const FileReport report = whichmodel::examine(path);
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.detail.kind, c.detail);
        EXPECT_EQ(report.safety.verdict, c.verdict);
    }
}

// The allowed set: weights_only's globals and the few extras; nothing that merely looks alike.
TEST(PickleGlobals, TheAllowedSetIsWeightsOnlysAndTheExtras) {
    for (const char* allowed :
         {"collections.OrderedDict", "torch._utils._rebuild_tensor_v2",
          "torch._tensor._rebuild_from_type_v2", "torch.HalfStorage", "torch.cuda.FloatStorage",
          "torch.storage.UntypedStorage", "torch.float16", "torch.FloatTensor", "torch.Size",
          "torch.nn.parameter.Parameter", "numpy.core.multiarray.scalar", "numpy.dtype",
          "pytorch_lightning.callbacks.model_checkpoint.ModelCheckpoint",
          // What torch 2.x admits beside 1.13's.
          "torch._utils._rebuild_tensor_v3", "torch.float8_e4m3fn", "torch.float8_e8m0fnu",
          "torch.bfloat16", "torch.uint16", "torch.int4", "torch.quint8",
          "torch.per_channel_affine", "torch.device", "collections.Counter", "_codecs.encode",
          "builtins.set", "builtins.bytearray", "torch._utils._rebuild_parameter_with_state",
          "torch._utils._rebuild_wrapper_subclass"}) {
        EXPECT_TRUE(whichmodel::allowedPickleGlobal(allowed)) << allowed;
    }
    for (const char* refused :
         {"posix.system", "os.system", "builtins.eval", "builtins.exec", "subprocess.Popen",
          "runpy._run_code", "torch.storage.HalfStorage", "torch.load", "torch.bfloat16x",
          "collections.OrderedDictX", "numpy.core.multiarray._reconstruct", "builtins.getattr",
          "_codecs.decode", "torch.int8x", "torch.uint8.to", "torch._utils._rebuild_tensor_v4",
          "torch.serialization.load"}) {
        EXPECT_FALSE(whichmodel::allowedPickleGlobal(refused)) << refused;
    }
}

}  // namespace

namespace {

std::uint64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

// An SD 1.5 checkpoint at its real size, sparse: identified from the central directory,
// data.pkl and the storages' local headers, never their data.
TEST_F(PickleCheckpoints, ARealSizeCheckpointIsReadByItsDirectoryAndPickleAlone) {
    REQUIRE_TORCH();
    const std::string path = save("v1-5-pruned-emaonly.ckpt", fixture::layouts::sd15Checkpoint(),
                                  "--real --wrapper lightning");
    ASSERT_EQ(std::system(("fallocate --dig-holes '" + path + "'").c_str()), 0);
    ASSERT_GT(fs::file_size(path), 2'000'000'000u);
    const std::uint64_t before = bytesReadSoFar();
    const FileReport report = whichmodel::examine(path);
    const std::uint64_t read = bytesReadSoFar() - before;
    EXPECT_EQ(report.outcome, Outcome::read);
    EXPECT_EQ(report.family.id, "sd15");
    EXPECT_TRUE(report.contents.complete);
    EXPECT_EQ(report.contents.precision.name, "FP16");
    // The pickle, the directory and a local header per storage: well under a megabyte.
    EXPECT_LT(read, 1ULL << 20) << read;
    // A run admits it by its data.pkl, not by its 2 GB.
    EXPECT_LT(whichmodel::examineMemoryBound(path), 64ULL << 20);
}

}  // namespace

namespace {

// Over HTTP, through byte ranges: the same report as the local file, zip or legacy.
TEST_F(PickleCheckpoints, AUrlGivesTheReportOfTheLocalFile) {
    REQUIRE_TORCH();
    setenv("no_proxy", "*", 1);
    fixture::HttpServer server;
    server.serveFolder(dir_.path());
    const fixture::Layout vae = fixture::layouts::ldmVae(4);
    for (const char* options : {"", "--legacy"}) {
        SCOPED_TRACE(options);
        const std::string path = save("vae.ckpt", vae, options);
        FileReport remote = whichmodel::examineLocation(server.url("/vae.ckpt"));
        remote.path = path;
        EXPECT_EQ(remote, whichmodel::examine(path));
        EXPECT_EQ(remote.kind.kind, whichmodel::FileKind::vae);
    }
}

}  // namespace

namespace {

// More entries than a zip's end record counts: torch.save writes zip64's, and every storage is
// found through it.
TEST_F(PickleCheckpoints, AnArchiveOfMoreEntriesThanTheEndRecordCountsIsReadByZip64s) {
    REQUIRE_TORCH();
    fixture::Layout layout;
    for (int i = 0; i < 70'000; ++i)
        layout.tensors.push_back({"t." + std::to_string(i), {2}, "F16"});
    const std::string path = save("many.pt", layout);
    const std::string bytes = readAll(path);
    ASSERT_NE(bytes.rfind(std::string("PK\x06\x06", 4)), std::string::npos);
    const FileReport report = whichmodel::examine(path);
    EXPECT_EQ(report.outcome, Outcome::read);
    EXPECT_EQ(report.tensorCount, 70'000u);
    EXPECT_EQ(report.contents.parameters, 140'000u);
    EXPECT_EQ(report.safety.verdict, Verdict::safe);
}

}  // namespace
