// make_fuzz_corpus: writes the fuzzers' seed inputs from real layouts and the corruptions the
// tests use, one folder per target.
#include <filesystem>
#include <iostream>
#include <set>

#include "fixture_writer.h"
#include "layouts/flux.h"
#include "layouts/other_image.h"
#include "layouts/stable_diffusion.h"
#include "layouts/text_encoders.h"
#include "layouts/vaes.h"
#include "torch_zip.h"

namespace fs = std::filesystem;
using namespace fixture;
using namespace fixture::layouts;

namespace {

struct Named {
    const char* name;
    Layout layout;
};

std::vector<Named> seedLayouts() {
    Layout refiner = sdxlRefinerCheckpoint();
    refiner.metadata = {{"modelspec.architecture", "stable-diffusion-xl-v1-refiner"}};
    Layout schnell = fluxSchnell();
    schnell.metadata = {{"diffusion_steps", "4"}};
    return {{"sd15", sd15Checkpoint()},
            {"sd21", sd21Checkpoint()},
            {"sd21_turbo", sd21TurboCheckpoint()},
            {"sdxl_base", sdxlBaseCheckpoint()},
            {"sdxl_refiner", refiner},
            {"sd3", sd3MediumCheckpoint()},
            {"flux_dev", fluxDevCheckpoint()},
            {"flux_schnell", schnell},
            {"chroma", chroma()},
            {"qwen_image", qwenImage(2)}};
}

// A few hundred bytes to a few kilobytes per seed: the first tensor under each two-part
// prefix, and every 40th tensor beside them.
Layout sample(const Layout& layout) {
    Layout small{{}, layout.metadata};
    std::set<std::string> prefixes;
    for (std::size_t i = 0; i < layout.tensors.size(); ++i) {
        const std::string& name = layout.tensors[i].name;
        const auto first = name.find('.');
        const auto second = first == std::string::npos ? first : name.find('.', first + 1);
        if (prefixes.insert(name.substr(0, second)).second || i % 40 == 0) {
            small.tensors.push_back(layout.tensors[i]);
        }
    }
    return small;
}

std::string classifierText(const Layout& layout, const std::string& fileName) {
    std::string text;
    for (const auto& [key, value] : layout.metadata) text += "M " + key + "=" + value + "\n";
    for (const auto& tensor : layout.tensors) {
        text += "T " + tensor.name;
        for (auto d : tensor.shape) text += " " + std::to_string(d);
        text += "\n";
    }
    return text + "F " + fileName + "\n";
}

std::string everyValueType() {
    GgufFile file;
    file.pairs = {
        {"u8", GgufValue::u8(255)},
        {"i8", GgufValue::i8(-1)},
        {"u16", GgufValue::u16(65535)},
        {"i16", GgufValue::i16(-2)},
        {"u32", GgufValue::u32(7)},
        {"i32", GgufValue::i32(-7)},
        {"f32", GgufValue::f32(1.5f)},
        {"bool", GgufValue::boolean(true)},
        {"general.architecture", GgufValue::str("qwen_image")},
        {"tokens", GgufValue::stringArray({"<|im_start|>", "", "hello"})},
        {"scores", GgufValue::array(kF32, {GgufValue::f32(0.5f), GgufValue::f32(-1)})},
        {"nested", GgufValue::array(kArray, {GgufValue::array(kI32, {GgufValue::i32(1)})})},
        {"u64", GgufValue::u64(~0ULL)},
        {"i64", GgufValue::i64(-1)},
        {"f64", GgufValue::f64(0.25)},
        {"tokenizer.chat_template", GgufValue::str(std::string(10001, 'x'))},
    };
    file.tensors = {{"img_in.weight", {64, 3072}, kGgmlQ4_0}, {"proj_out.bias", {64}, kGgmlF32}};
    return ggufHeader(file);
}

void write(const fs::path& folder, const std::string& name, const std::string& bytes) {
    writeFile(folder / name, bytes);
}

// One file of a library seed: its path, the size it stands for, its header. Whole when
// `whole`, else cut in its data.
std::string libraryFile(const std::string& path, const std::string& header, std::uint64_t data,
                        bool whole = true) {
    const std::uint64_t size = header.size() + (whole ? data : data / 2);
    return path + "\t" + std::to_string(size) + "\n" + header;
}

std::string libraryFile(const std::string& path, const Layout& layout, bool whole = true) {
    return libraryFile(path, safetensorsHeader(layout), safetensorsDataSize(layout), whole);
}

// Scans of a few files for the library target, parted as it reads them.
std::vector<std::pair<std::string, std::vector<std::string>>> librarySeeds() {
    // The Flux model whole, so that its family and companions are known.
    const Layout flux = fluxDev();
    const Layout sdxl = sample(sdxlBaseCheckpoint());
    const std::string fluxGguf = ggufHeader(ggufFromLayout(sample(flux), "flux", kGgmlQ4_0, 2));
    return {
        {"flux_with_companions",
         {libraryFile("models/diffusion_models/flux1-dev.safetensors", flux),
          libraryFile("models/vae/ae.safetensors", ldmVae(16)),
          libraryFile("models/text_encoders/clip_l.safetensors", clipText(768, 12, false)),
          libraryFile("models/text_encoders/t5xxl_fp16.safetensors", t5Encoder(kT5Xxl),
                      /*whole=*/false)}},
        {"misplaced_and_unread",
         {libraryFile("models/checkpoints/flux1-dev-Q4_0.gguf", fluxGguf, 1 << 20),
          libraryFile("models/checkpoints/sdxl.safetensors", sdxl),
          libraryFile("models/vae/ae.safetensors", "not a header", 0),
          libraryFile("models/loras/x.ckpt", "PK\x03\x04", 0)}},
        {"one_file", {libraryFile("sd15.safetensors", sample(sd15Checkpoint()))}},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_corpus FOLDER\n";
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path st = root / "safetensors", gguf = root / "gguf", cls = root / "classifier";
    const fs::path json = root / "safetensors_json";  // the JSON alone, for the fast path
    for (const auto& [name, layout] : seedLayouts()) {
        const Layout small = sample(layout);
        write(st, name, safetensorsHeader(small));
        write(json, name, safetensorsJson(small));
        write(gguf, name, ggufHeader(ggufFromLayout(small, "flux", kGgmlQ4_0, 2)));
        write(cls, name, classifierText(small, std::string(name) + ".safetensors"));
    }
    // Checkpoints as torch.save writes them: the state dict's pickle, and whole archives of
    // tensors cut to two elements each so that a seed takes a few kilobytes. A Flux layout in
    // FP8 gives the newer dtypes' form.
    const fs::path pickles = root / "pickle", zips = root / "zip";
    for (auto [name, layout] : seedLayouts()) {
        Layout small = sample(layout);
        if (std::string(name) == "flux_dev") {
            for (Tensor& t : small.tensors) {
                if (t.shape.size() == 2) t.dtype = "F8_E4M3";
            }
        }
        write(pickles, name, torchStateDictPickle(small));
        for (Tensor& t : small.tensors) t.shape = {2};
        fs::create_directories(zips);
        writeTorchCheckpoint(zips / name, small);
    }
    write(cls, "chroma_by_name",
          "T double_blocks.0.img_attn.qkv.weight 9216 3072\nF Chroma.gguf\n");
    write(cls, "qwen_by_name", "M _model_name=QwenImagePipeline\nF q.safetensors\n");

    const char* jsons[] = {
        "{}",
        "null",
        "[]",
        "[1]",
        R"({"__metadata__":{"a":"x","b":1}})",
        R"({"__metadata__":5})",
        R"({"__metadata__":null,"t":{"shape":[1]}})",
        R"({"t":{"shape":7},"u":{"shape":null},"v":{"shape":[3.9,-2]}})",
        R"({"a":{"shape":[1]},"b":{"shape":["2"]}})",
        R"({"t":{"shape":{"b":2,"a":1}}})",
        R"({"a":{"shape":[1]},"a":{"shape":[2,2]}})",
        R"({"a":)",
    };
    int index = 0;
    for (const char* text : jsons) {
        write(json, "json_" + std::to_string(index), text);
        write(st, "json_" + std::to_string(index++), safetensorsWithJson(text));
    }
    write(st, "length_above_limit", le64(104'857'601) + "{}");

    write(gguf, "every_value_type", everyValueType());
    const std::string valid = everyValueType();
    write(gguf, "cut_in_half", valid.substr(0, valid.size() / 2));
    write(gguf, "lower_case_magic", "gguf" + valid.substr(4));
    write(gguf, "long_key", "GGUF" + le32(3) + le64(1) + le64(1) + le64(10001));
    write(gguf, "unknown_type", "GGUF" + le32(3) + le64(1) + le64(1) + ggufString("k") + le32(13));
    write(gguf, "huge_array",
          "GGUF" + le32(3) + le64(1) + le64(1) + ggufString("k") + le32(9) + le32(0) +
              le64(1ULL << 40));
    write(gguf, "huge_counts", "GGUF" + le32(3) + le64(~0ULL) + le64(~0ULL));
    // The library's own reading of one file takes both formats' seeds, and headers that
    // are wrong in their tensors, their text, or both.
    const fs::path examine = root / "examine", library = root / "library";
    fs::create_directories(examine);
    for (const fs::path& from : {st, gguf, zips}) {
        for (const auto& entry : fs::directory_iterator(from)) {
            fs::copy_file(
                entry.path(),
                examine / (from.filename().string() + "_" + entry.path().filename().string()),
                fs::copy_options::overwrite_existing);
        }
    }
    write(examine, "negative_shape_reversed_offsets",
          safetensorsWithJson(R"({"t":{"dtype":"F16","shape":[-1,-5],"data_offsets":[10,2]}})"));
    write(examine, "hostile_metadata",
          safetensorsWithJson(R"({"__metadata__":{"modelspec.title":"\u001b]0;x\u0007\u009b2J",)"
                              R"("ss_tag_frequency":"{\"d\":{\"\u202etag\":3}}"},)"
                              R"("t":{"dtype":"BF16","shape":[2,2],"data_offsets":[0,8]}})"));
    for (const auto& [name, files] : librarySeeds()) {
        std::string seed;
        for (const std::string& file : files) seed += (seed.empty() ? "" : "\n@@\n") + file;
        write(library, name, seed);
    }
    // Scripts of HTTP answers for the range reader: a piece size, then answers between "\n=\n".
    const fs::path http = root / "http";
    const std::string header = safetensorsHeader(sample(seedLayouts().front().layout));
    const std::string total = std::to_string(header.size() + 1000);
    const auto ranged = [&](std::size_t first, std::size_t last) {
        return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) +
               "-" + std::to_string(last) + "/" + total +
               "\r\nContent-Length: " + std::to_string(last - first + 1) + "\r\n\r\n" +
               header.substr(first, last - first + 1);
    };
    write(http, "ranges", "\x10" + ranged(0, 8) + "\n=\n" + ranged(9, header.size() - 1));
    write(http, "whole", "\x07HTTP/1.1 200 OK\r\nContent-Length: " + total + "\r\n\r\n" + header);
    write(http, "redirect",
          "\x20HTTP/1.1 302 Found\r\nLocation: http://other.test/m.safetensors\r\n"
          "Content-Length: 0\r\n\r\n\n=\n" +
              ranged(0, 8));
    write(http, "huge_total",
          "\x01HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-8/18446744073709551616\r\n"
          "\r\n" +
              header.substr(0, 9));
    write(http, "not_found", std::string("\x01HTTP/1.1 404 Not Found\r\n\r\nno"));
    std::cout << "Seed corpus written to " << root.string() << '\n';
    return 0;
}
