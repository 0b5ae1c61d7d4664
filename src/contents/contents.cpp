// What a file holds, from its header: the parameters by part, the element types by share of
// the tensor data, the precision as users name it, completeness, and the metadata facts.
#include "contents/contents.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"

namespace whichmodel::contents {
namespace {

// ---- Parameters --------------------------------------------------------------------------

std::uint64_t elementCount(std::span<const std::int64_t> shape) {
    std::uint64_t count = 1;
    for (const std::int64_t dim : shape)
        count = saturatingMultiply(count, dim < 0 ? 0 : static_cast<std::uint64_t>(dim));
    return count;
}

// The parts of a single-file checkpoint, in the order they are reported, and the name
// prefixes that put a tensor in each.
constexpr std::array<std::string_view, 7> kPartOrder{"denoiser",   "vae",   "clip_l", "clip_g",
                                                     "openclip_h", "t5xxl", "other"};
constexpr std::size_t kOtherPart = kPartOrder.size() - 1;

constexpr std::size_t partIndex(std::string_view part) {
    std::size_t i = 0;
    while (i < kOtherPart && kPartOrder[i] != part) ++i;
    return i;
}

struct PartPrefix {
    std::string_view prefix;
    std::size_t part;  // in kPartOrder
};
constexpr std::array kPartPrefixes{
    PartPrefix{"model.diffusion_model.", partIndex("denoiser")},
    PartPrefix{"first_stage_model.", partIndex("vae")},
    PartPrefix{"vae.", partIndex("vae")},
    PartPrefix{"cond_stage_model.transformer.", partIndex("clip_l")},
    PartPrefix{"conditioner.embedders.0.transformer.", partIndex("clip_l")},
    PartPrefix{"text_encoders.clip_l.", partIndex("clip_l")},
    PartPrefix{"conditioner.embedders.1.model.", partIndex("clip_g")},
    PartPrefix{"text_encoders.clip_g.", partIndex("clip_g")},
    PartPrefix{"cond_stage_model.model.", partIndex("openclip_h")},
    PartPrefix{"text_encoders.t5xxl.", partIndex("t5xxl")},
};

std::size_t partOf(std::string_view tensorName) {
    for (const PartPrefix& entry : kPartPrefixes)
        if (tensorName.starts_with(entry.prefix)) return entry.part;
    return kOtherPart;
}

// The sums by part, as reported: the parts that hold a tensor, none for a file of one part.
std::vector<PartParameters> partsFrom(
    const std::array<std::optional<std::uint64_t>, kPartOrder.size()>& sums) {
    std::vector<PartParameters> parts;
    for (std::size_t i = 0; i < kPartOrder.size(); ++i)
        if (sums[i]) parts.push_back({std::string(kPartOrder[i]), *sums[i]});
    if (parts.size() < 2) parts.clear();
    return parts;
}

// ---- Precision ---------------------------------------------------------------------------

// The bytes of tensor data in each element type; a file holds a handful of types.
class BytesByType {
  public:
    void add(std::string_view type, std::uint64_t bytes) {
        if (last_ >= sums_.size() || sums_[last_].first != type) {
            last_ = static_cast<std::size_t>(
                std::find_if(sums_.begin(), sums_.end(),
                             [&](const auto& sum) { return sum.first == type; }) -
                sums_.begin());
            if (last_ == sums_.size()) sums_.emplace_back(type, 0);
        }
        sums_[last_].second = saturatingAdd(sums_[last_].second, bytes);
        total_ = saturatingAdd(total_, bytes);
    }

    // Largest first; equal shares by name, so the order never depends on anything else.
    std::vector<TypeShare> mix() {
        std::sort(sums_.begin(), sums_.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        std::vector<TypeShare> mix;
        mix.reserve(sums_.size());
        for (const auto& [type, bytes] : sums_)
            mix.push_back(
                {std::string(type),
                 total_ == 0 ? 0.0 : static_cast<double>(bytes) / static_cast<double>(total_)});
        return mix;
    }

  private:
    std::vector<std::pair<std::string_view, std::uint64_t>> sums_;
    std::size_t last_ = 0;  // the type added last, which the next tensor's mostly is
    std::uint64_t total_ = 0;
};

// What a tensor's name shows of how a file's weights are quantised.
constexpr unsigned kSvdQuant = 1, kNf4 = 2, kFp4 = 4, kFp8Scales = 8;

unsigned markersOf(std::string_view name) {
    if (name.empty()) return 0;
    // By the last byte first: every name is asked, and nearly all end in none of these.
    switch (name.back()) {
        // Nunchaku's SVDQuant layers carry per-group weight scales and the smoothing factors
        // of the activations beside the packed 4-bit weights.
        case 's':
            return name.ends_with(".wscales") ? kSvdQuant : 0;
        case 'r':
            return name.ends_with(".smooth_factor") ? kSvdQuant : 0;
        case 'g':
            return name.ends_with(".smooth_factor_orig") ? kSvdQuant : 0;
        // bitsandbytes keeps each 4-bit weight's quantisation state as a tensor named after
        // its kind.
        case '4':
            if (name.ends_with(".quant_state.bitsandbytes__nf4")) return kNf4;
            return name.ends_with(".quant_state.bitsandbytes__fp4") ? kFp4 : 0;
        // ComfyUI's scaled FP8 files keep a scale per weight and an empty marker tensor.
        case '8':
            return name == "scaled_fp8" || name.ends_with(".scaled_fp8") ? kFp8Scales : 0;
        case 't':
            return name.ends_with(".scale_weight") ? kFp8Scales : 0;
        default:
            return 0;
    }
}

std::string safetensorsName(std::string_view dtype, bool scaled) {
    if (dtype == "F16") return "FP16";
    if (dtype == "F32") return "FP32";
    if (dtype == "F64") return "FP64";
    if (dtype == "F8_E4M3") return scaled ? "FP8 E4M3, scaled" : "FP8 E4M3";
    if (dtype == "F8_E5M2") return scaled ? "FP8 E5M2, scaled" : "FP8 E5M2";
    return std::string(dtype);
}

// llama.cpp's file types (general.file_type): the name users know each by, and the ggml
// tensor type a file of that kind holds most of its weights in.
struct FileType {
    std::uint32_t number;
    std::string_view name;
    std::string_view mainType;
};
constexpr std::array kFileTypes{
    FileType{0, "F32", "F32"},
    FileType{1, "F16", "F16"},
    FileType{2, "Q4_0", "Q4_0"},
    FileType{3, "Q4_1", "Q4_1"},
    FileType{4, "Q4_1_SOME_F16", "Q4_1"},
    FileType{7, "Q8_0", "Q8_0"},
    FileType{8, "Q5_0", "Q5_0"},
    FileType{9, "Q5_1", "Q5_1"},
    FileType{10, "Q2_K", "Q2_K"},
    FileType{11, "Q3_K_S", "Q3_K"},
    FileType{12, "Q3_K_M", "Q3_K"},
    FileType{13, "Q3_K_L", "Q3_K"},
    FileType{14, "Q4_K_S", "Q4_K"},
    FileType{15, "Q4_K_M", "Q4_K"},
    FileType{16, "Q5_K_S", "Q5_K"},
    FileType{17, "Q5_K_M", "Q5_K"},
    FileType{18, "Q6_K", "Q6_K"},
    FileType{19, "IQ2_XXS", "IQ2_XXS"},
    FileType{20, "IQ2_XS", "IQ2_XS"},
    FileType{21, "Q2_K_S", "Q2_K"},
    FileType{22, "IQ3_XS", "IQ3_S"},
    FileType{23, "IQ3_XXS", "IQ3_XXS"},
    FileType{24, "IQ1_S", "IQ1_S"},
    FileType{25, "IQ4_NL", "IQ4_NL"},
    FileType{26, "IQ3_S", "IQ3_S"},
    FileType{27, "IQ3_M", "IQ3_S"},
    FileType{28, "IQ2_S", "IQ2_XS"},
    FileType{29, "IQ2_M", "IQ2_S"},
    FileType{30, "IQ4_XS", "IQ4_XS"},
    FileType{31, "IQ1_M", "IQ1_M"},
    FileType{32, "BF16", "BF16"},
    FileType{36, "TQ1_0", "TQ1_0"},
    FileType{37, "TQ2_0", "TQ2_0"},
    FileType{38, "MXFP4_MOE", "MXFP4"},
};

std::optional<std::uint32_t> decimal(std::string_view text) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
    return value;
}

std::string ggufName(const formats::Header& header, const std::vector<TypeShare>& mix) {
    const std::string dominant = mix.empty() ? std::string() : mix.front().type;
    const std::optional<std::string> given = header.metadataText("general.file_type");
    if (!given) return dominant;
    const std::optional<std::uint32_t> number = decimal(*given);
    if (!number) return dominant;
    const auto* fileType = std::find_if(kFileTypes.begin(), kFileTypes.end(),
                                        [&](const FileType& t) { return t.number == *number; });
    if (fileType == kFileTypes.end()) return dominant;
    // Early converters wrote the ggml type's number here; a file type whose weights no
    // tensor of the file is in is one of those, and the tensors tell the truth.
    const bool held = std::any_of(mix.begin(), mix.end(), [&](const TypeShare& share) {
        return share.type == fileType->mainType;
    });
    if (!held && !mix.empty()) return dominant;
    return std::string(fileType->name);
}

// The name by the file's element types (`mix`) and by what its tensor names show.
std::string precisionName(const formats::Header& header, const std::vector<TypeShare>& mix,
                          unsigned markers) {
    if (header.format == Format::gguf) return ggufName(header, mix);
    if (markers & kSvdQuant) return "SVDQuant INT4";
    if (markers & kNf4) return "NF4";
    if (markers & kFp4) return "FP4";
    if (!mix.empty()) return safetensorsName(mix.front().type, markers & kFp8Scales);
    return {};
}

// ---- Facts -------------------------------------------------------------------------------

// Reads kohya's ss_tag_frequency, {dataset: {tag: count}}, summing each tag's counts over
// the datasets; events only, so no depth or size of the text builds anything but the sums.
class TagCounter : public nlohmann::json_sax<nlohmann::json> {
  public:
    std::map<std::string, double> counts;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t value) override {
        return count(static_cast<double>(value));
    }
    bool number_unsigned(number_unsigned_t value) override {
        return count(static_cast<double>(value));
    }
    bool number_float(number_float_t value, const string_t&) override { return count(value); }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        ++depth_;
        return true;
    }
    bool key(string_t& key) override {
        if (depth_ == 2) key_ = trimmed(key);
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    static std::string trimmed(const std::string& text) {
        const auto first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return {};
        const auto last = text.find_last_not_of(" \t\r\n");
        return text.substr(first, last - first + 1);
    }
    bool count(double value) {
        if (depth_ == 2 && !key_.empty() && value > 0) counts[key_] += value;
        return true;
    }
    int depth_ = 0;
    std::string key_;
};

std::optional<std::string> topTags(const std::string& json, std::size_t howMany) {
    TagCounter counter;
    if (!nlohmann::json::sax_parse(json, &counter)) return std::nullopt;
    std::vector<std::pair<std::string, double>> tags(counter.counts.begin(), counter.counts.end());
    // Most frequent first; equal counts by name.
    std::stable_sort(tags.begin(), tags.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (tags.empty()) return std::nullopt;
    std::string joined;
    for (std::size_t i = 0; i < tags.size() && i < howMany; ++i) {
        if (i > 0) joined += ", ";
        joined += tags[i].first;
    }
    return joined;
}

std::optional<std::string> loraRankFromShapes(const formats::Header& header) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string_view name = header.name(i);
        const bool down = name.ends_with(".lora_down.weight") || name.ends_with(".lora_A.weight") ||
                          name.ends_with(".lora_A.default.weight");
        if (down && !header.shape(i).empty()) return std::to_string(header.shape(i).front());
    }
    return std::nullopt;
}

}  // namespace

Contents summarizeContents(const formats::Header& header, std::uint64_t fileBytes) {
    Contents contents;
    contents.fileBytes = fileBytes;
    // One pass over each: the shapes give the parameters, the table the bytes and types,
    // and the names of both what quantisation they show (a GGUF file's type says it all).
    const bool gguf = header.format == Format::gguf;
    unsigned markers = 0;
    std::array<std::optional<std::uint64_t>, kPartOrder.size()> partSums;
    BytesByType bytesByType;
    for (const formats::Tensor& tensor : header) {
        const std::uint64_t elements = elementCount(tensor.shape);
        contents.parameters = saturatingAdd(contents.parameters, elements);
        std::optional<std::uint64_t>& sum = partSums[partOf(tensor.name)];
        sum = saturatingAdd(sum.value_or(0), elements);
        if (!gguf) markers |= markersOf(tensor.name);
        if (!tensor.hasData) continue;  // a GGUF info cut short: its shape alone was read
        const std::uint64_t bytes = tensor.bytes();
        contents.dataBytes = saturatingAdd(contents.dataBytes, bytes);
        if (tensor.end > fileBytes) contents.complete = false;
        bytesByType.add(tensor.type, bytes);
    }
    contents.parts = partsFrom(partSums);
    if (gguf && !header.tensorInfosWhole) contents.complete = false;
    contents.precision.mix = bytesByType.mix();
    contents.precision.name = precisionName(header, contents.precision.mix, markers);
    return contents;
}

std::vector<Fact> aboutFacts(const formats::Header& header) {
    std::vector<Fact> facts;
    const auto add = [&](std::string_view name, std::optional<std::string> value) {
        if (value && !value->empty()) facts.push_back({std::string(name), std::move(*value)});
    };
    const auto lookup = [&](const char* key) { return header.metadataText(key); };
    add("title", lookup("modelspec.title"));
    add("author", lookup("modelspec.author"));
    add("date", lookup("modelspec.date"));
    add("resolution", lookup("modelspec.resolution"));
    add("prediction", lookup("modelspec.prediction_type"));
    add("trigger", lookup("modelspec.trigger_phrase"));
    add("license", lookup("modelspec.license"));
    add("description", lookup("modelspec.description"));
    add("name", lookup("general.name"));
    add("quantizedBy", lookup("general.quantized_by"));
    std::optional<std::string> rank = lookup("ss_network_dim");
    if (!rank || rank->empty()) rank = loraRankFromShapes(header);
    add("rank", std::move(rank));
    add("alpha", lookup("ss_network_alpha"));
    add("network", lookup("ss_network_module"));
    add("trainedOn", lookup("ss_sd_model_name"));
    add("trainingResolution", lookup("ss_resolution"));
    if (const auto frequency = lookup("ss_tag_frequency")) add("tags", topTags(*frequency, 5));
    return facts;
}

}  // namespace whichmodel::contents
