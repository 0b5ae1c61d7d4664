#include "fixture_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace fixture {

namespace {

std::string littleEndian(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

std::uint64_t dtypeSize(const std::string& dtype) {
    if (dtype == "F64" || dtype == "I64" || dtype == "U64") return 8;
    if (dtype == "F32" || dtype == "I32" || dtype == "U32") return 4;
    if (dtype == "F16" || dtype == "BF16" || dtype == "I16" || dtype == "U16") return 2;
    return 1;  // F8_E4M3, F8_E5M2, I8, U8, BOOL
}

// Where a dtype stands in the safetensors library's own list, which runs in increasing
// alignment.
std::size_t dtypeRank(const std::string& dtype) {
    static constexpr std::array<std::string_view, 15> kOrder = {
        "BOOL", "U8",  "I8",  "F8_E5M2", "F8_E4M3", "I16", "U16", "F16",
        "BF16", "I32", "U32", "F32",     "F64",     "I64", "U64"};
    return static_cast<std::size_t>(std::find(kOrder.begin(), kOrder.end(), dtype) -
                                    kOrder.begin());
}

std::uint64_t elementCount(const std::vector<std::int64_t>& shape) {
    std::uint64_t count = 1;
    for (auto d : shape) count *= static_cast<std::uint64_t>(d);
    return count;
}

// ggml block sizes: elements per block and bytes per block.
std::pair<std::uint64_t, std::uint64_t> ggmlBlock(std::uint32_t type) {
    switch (type) {
        case kGgmlF32:
            return {1, 4};
        case kGgmlF16:
        case kGgmlBF16:
            return {1, 2};
        case kGgmlQ4_0:
            return {32, 18};
        case kGgmlQ5_0:
            return {32, 22};
        case kGgmlQ8_0:
            return {32, 34};
        case kGgmlQ2_K:
            return {256, 84};
        case kGgmlQ3_K:
            return {256, 110};
        case kGgmlQ4_K:
            return {256, 144};
        case kGgmlQ5_K:
            return {256, 176};
        default:
            return {1, 2};
    }
}

}  // namespace

std::string le16(std::uint16_t value) { return littleEndian(value, 2); }
std::string le32(std::uint32_t value) { return littleEndian(value, 4); }
std::string le64(std::uint64_t value) { return littleEndian(value, 8); }

std::string safetensorsJson(const Layout& layout) {
    // The tensors go in the order the safetensors library writes them: by descending dtype
    // alignment, then by name, the data offsets ascending in that order. ordered_json keeps it.
    std::vector<const Tensor*> order;
    for (const auto& tensor : layout.tensors) order.push_back(&tensor);
    std::stable_sort(order.begin(), order.end(), [](const Tensor* a, const Tensor* b) {
        const std::size_t rankA = dtypeRank(a->dtype), rankB = dtypeRank(b->dtype);
        return rankA != rankB ? rankA > rankB : a->name < b->name;
    });
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    if (!layout.metadata.empty()) root["__metadata__"] = layout.metadata;
    std::uint64_t offset = 0;
    for (const Tensor* tensorInOrder : order) {
        const Tensor& tensor = *tensorInOrder;
        const std::uint64_t size = elementCount(tensor.shape) * dtypeSize(tensor.dtype);
        root[tensor.name] = {{"dtype", tensor.dtype},
                             {"shape", tensor.shape},
                             {"data_offsets", {offset, offset + size}}};
        offset += size;
    }
    return root.dump();
}

std::string safetensorsWithJson(const std::string& json) { return le64(json.size()) + json; }

std::string safetensorsHeader(const Layout& layout) {
    std::string json = safetensorsJson(layout);
    json.append((8 - json.size() % 8) % 8, ' ');
    return safetensorsWithJson(json);
}

std::uint64_t safetensorsDataSize(const Layout& layout) {
    std::uint64_t size = 0;
    for (const auto& tensor : layout.tensors) {
        size += elementCount(tensor.shape) * dtypeSize(tensor.dtype);
    }
    return size;
}

std::string ggufString(const std::string& text) { return le64(text.size()) + text; }

GgufValue GgufValue::u8(std::uint8_t v) { return {kU8, littleEndian(v, 1)}; }
GgufValue GgufValue::i8(std::int8_t v) {
    return {kI8, littleEndian(static_cast<std::uint8_t>(v), 1)};
}
GgufValue GgufValue::u16(std::uint16_t v) { return {kU16, le16(v)}; }
GgufValue GgufValue::i16(std::int16_t v) { return {kI16, le16(static_cast<std::uint16_t>(v))}; }
GgufValue GgufValue::u32(std::uint32_t v) { return {kU32, le32(v)}; }
GgufValue GgufValue::i32(std::int32_t v) { return {kI32, le32(static_cast<std::uint32_t>(v))}; }
GgufValue GgufValue::f32(float v) { return {kF32, le32(std::bit_cast<std::uint32_t>(v))}; }
GgufValue GgufValue::boolean(bool v) { return {kBool, littleEndian(v ? 1 : 0, 1)}; }
GgufValue GgufValue::str(const std::string& v) { return {kString, ggufString(v)}; }
GgufValue GgufValue::u64(std::uint64_t v) { return {kU64, le64(v)}; }
GgufValue GgufValue::i64(std::int64_t v) { return {kI64, le64(static_cast<std::uint64_t>(v))}; }
GgufValue GgufValue::f64(double v) { return {kF64, le64(std::bit_cast<std::uint64_t>(v))}; }
GgufValue GgufValue::raw(std::uint32_t type, std::string payload) {
    return {type, std::move(payload)};
}

GgufValue GgufValue::array(std::uint32_t elementType, const std::vector<GgufValue>& elements) {
    std::string payload = le32(elementType) + le64(elements.size());
    for (const auto& element : elements) {
        if (element.type != elementType) throw std::invalid_argument("mixed GGUF array");
        // A nested array's payload starts with its own element type and count.
        payload += element.payload;
    }
    return {kArray, std::move(payload)};
}

GgufValue GgufValue::stringArray(const std::vector<std::string>& elements) {
    std::string payload = le32(kString) + le64(elements.size());
    for (const auto& element : elements) payload += ggufString(element);
    return {kArray, std::move(payload)};
}

namespace {

constexpr std::uint64_t kGgufAlignment = 32;

std::uint64_t aligned(std::uint64_t offset) {
    return (offset + kGgufAlignment - 1) / kGgufAlignment * kGgufAlignment;
}

std::uint64_t ggufTensorBytes(const GgufTensor& tensor) {
    std::uint64_t count = 1;
    for (auto d : tensor.dims) count *= d;
    const auto [blockElements, blockBytes] = ggmlBlock(tensor.type);
    return (count + blockElements - 1) / blockElements * blockBytes;
}

}  // namespace

std::uint64_t ggufDataSize(const GgufFile& file) {
    std::uint64_t size = 0;
    for (const auto& tensor : file.tensors) size = aligned(size + ggufTensorBytes(tensor));
    return size;
}

std::string ggufHeader(const GgufFile& file) {
    std::string out =
        "GGUF" + le32(file.version) + le64(file.tensors.size()) + le64(file.pairs.size());
    for (const auto& [key, value] : file.pairs) {
        out += ggufString(key) + le32(value.type) + value.payload;
    }
    std::uint64_t offset = 0;
    for (const auto& tensor : file.tensors) {
        out += ggufString(tensor.name) + le32(static_cast<std::uint32_t>(tensor.dims.size()));
        for (auto d : tensor.dims) out += le64(d);
        out += le32(tensor.type) + le64(offset);
        offset = aligned(offset + ggufTensorBytes(tensor));
    }
    out.append((kGgufAlignment - out.size() % kGgufAlignment) % kGgufAlignment, '\0');
    return out;
}

GgufFile ggufFromLayout(const Layout& layout, const std::string& architecture,
                        std::uint32_t matrixType, std::uint32_t fileType) {
    GgufFile file;
    file.pairs.emplace_back("general.architecture", GgufValue::str(architecture));
    file.pairs.emplace_back("general.quantization_version", GgufValue::u32(2));
    file.pairs.emplace_back("general.file_type", GgufValue::u32(fileType));
    for (const auto& tensor : layout.tensors) {
        GgufTensor info{tensor.name, {}, tensor.shape.size() >= 2 ? matrixType : kGgmlF32};
        for (auto it = tensor.shape.rbegin(); it != tensor.shape.rend(); ++it) {
            info.dims.push_back(static_cast<std::uint64_t>(*it));
        }
        file.tensors.push_back(std::move(info));
    }
    return file;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes,
               std::uint64_t totalSize) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + path.string());
    }
    if (totalSize > bytes.size()) std::filesystem::resize_file(path, totalSize);
}

void writeSafetensorsFile(const std::filesystem::path& path, const Layout& layout) {
    const std::string header = safetensorsHeader(layout);
    writeFile(path, header, header.size() + safetensorsDataSize(layout));
}

void writeGgufFile(const std::filesystem::path& path, const GgufFile& file) {
    const std::string header = ggufHeader(file);
    writeFile(path, header, header.size() + ggufDataSize(file));
}

std::vector<std::string> writeShardedSafetensors(const std::filesystem::path& folder,
                                                 const std::string& stem, const Layout& layout,
                                                 int shards) {
    std::vector<std::string> names;
    nlohmann::ordered_json weightMap = nlohmann::ordered_json::object();
    std::uint64_t totalSize = 0;
    const std::size_t perShard = (layout.tensors.size() + shards - 1) / shards;
    for (int i = 0; i < shards; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "-%05d-of-%05d.safetensors", i + 1, shards);
        names.push_back(stem + name);
        Layout part;
        part.metadata = {{"format", "pt"}};
        const std::size_t begin = std::min(layout.tensors.size(), i * perShard);
        const std::size_t end = std::min(layout.tensors.size(), begin + perShard);
        part.tensors.assign(layout.tensors.begin() + static_cast<std::ptrdiff_t>(begin),
                            layout.tensors.begin() + static_cast<std::ptrdiff_t>(end));
        for (const Tensor& tensor : part.tensors) weightMap[tensor.name] = names.back();
        totalSize += safetensorsDataSize(part);
        writeSafetensorsFile(folder / names.back(), part);
    }
    const nlohmann::ordered_json index = {{"metadata", {{"total_size", totalSize}}},
                                          {"weight_map", weightMap}};
    writeFile(folder / (stem + ".safetensors.index.json"), index.dump(2) + "\n");
    return names;
}

}  // namespace fixture
