// whichmodel: what a model weights file is, what it holds and what it needs to run, from its
// header alone.
//
// examine() is the one entry point: it reads a file's header once and answers a FileReport,
// a plain value, whatever the file holds. It never throws; what went wrong is the report's
// outcome.
#pragma once

#include <whichmodel/catalogue.h>
#include <whichmodel/file_kind.h>
#include <whichmodel/format.h>
#include <whichmodel/model_detector.h>

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace whichmodel {

enum class Outcome {
    read,                // the header was read: the record, kind and companions hold the answer
    unreadable,          // the file is there, but its header is not one whichmodel can read
    incomplete,          // the header was read, but the file ends before its tensor data does
    unsupported_format,  // a .ckpt or .pt file: pickles can run code when loaded, so are not read
    not_a_model_path,    // the name has none of the model suffixes
    not_a_regular_file,  // a folder, a FIFO, a device: opening it could block or never end
    not_found,           // no such file, or a server answered 404
    out_of_memory,       // memory ran out while the header was read
    // A server wants a token for the URL and none was sent (HTTP 401, or 403 without one).
    needs_token,
    token_refused,  // a token was sent and the server refused it (HTTP 401 or 403)
    // The header could not be fetched: no connection, TLS, a timeout, too many redirects, a
    // refused byte range, a body shorter than its headers said; the reason says which.
    fetch_failed,
};

// "read", "unreadable", "incomplete", "unsupported_format", "not_a_model_path",
// "not_a_regular_file", "not_found", "out_of_memory", "needs_token", "token_refused" or
// "fetch_failed".
std::string_view outcomeName(Outcome outcome);

// A file a model needs beside it to run, as the family catalogue names it.
struct CompanionNeed {
    std::string role;       // "vae", "clip_l", "t5xxl", "text_encoder", "vision", ...
    std::string component;  // the component's id: "flux_ae", "t5xxl", "qwen25_vl_7b", ...
    std::string name;       // the component's name, for a person
    std::string file;       // the name it is usually downloaded under
    std::string flag;       // stable-diffusion.cpp's option that takes it; empty where none
    bool optional = false;

    bool operator==(const CompanionNeed&) const = default;
};

// One element type's share of a file's tensor bytes.
struct TypeShare {
    std::string type;  // "BF16", "F8_E4M3", "Q4_K", ... as the file names it
    double share = 0;  // of the bytes of tensor data, 0 to 1

    bool operator==(const TypeShare&) const = default;
};

struct Precision {
    // As users know it: "BF16", "FP16", "FP32", "FP8 E4M3", "FP8 E4M3, scaled", "NF4",
    // "Q4_K_M", ...
    std::string name;
    std::vector<TypeShare> mix;  // by share, largest first

    bool operator==(const Precision&) const = default;
};

struct PartParameters {
    std::string part;  // "denoiser", "vae", "clip_l", "clip_g", "t5xxl", ...
    std::uint64_t parameters = 0;

    bool operator==(const PartParameters&) const = default;
};

// What a file holds.
struct Contents {
    std::uint64_t parameters = 0;       // elements of every tensor
    std::vector<PartParameters> parts;  // a checkpoint's, by part; empty for one part
    Precision precision;
    std::uint64_t dataBytes = 0;  // the tensor data the header describes
    std::uint64_t fileBytes = 0;
    bool complete = true;  // the file holds all the data its header describes

    bool operator==(const Contents&) const = default;
};

// One fact the metadata carries: "title", "author", "rank", "tags", ...
struct Fact {
    std::string name;
    std::string value;

    bool operator==(const Fact&) const = default;
};

struct FileReport {
    std::string path;
    Outcome outcome = Outcome::unreadable;
    // Why the header gave no answer, in words for a person; empty when it was read.
    std::string_view reason;
    // What a person needs beside the reason: where a cut header ends, the sizes of an
    // incomplete file. Empty when there is nothing to add.
    std::string detail;
    Format format = Format::unknown;  // what the file's first bytes show
    // The detector's record exactly as detectModel gives it for the file, read as the format
    // its first bytes show (a GGUF file named .safetensors is read as GGUF, a .SFT file as
    // safetensors); without the tensor names when they were not asked for.
    ModelDetectionResult record;
    std::size_t tensorCount = 0;
    // For a sharded model's index: how many shard files its tensors are in, reported as one
    // model (the record and contents are those of all the shards). 0 for a single file.
    std::size_t shards = 0;
    FileKindResult kind;
    // The family from whichmodel's catalogue: of the model for a checkpoint or a diffusion
    // model, of the base model for a LoRA, a ControlNet or an embedding.
    FamilyMatch family;
    // The component a VAE, text-encoder or vision-encoder file holds.
    ComponentMatch component;
    // What a checkpoint or a diffusion model needs beside it and does not hold inside, in the
    // order of its family's row.
    std::vector<CompanionNeed> companions;
    // For a file whose header was read; its fileBytes for every file that was opened.
    Contents contents;
    std::vector<Fact> about;  // the metadata facts, in a fixed order

    bool operator==(const FileReport&) const = default;
};

struct ExamineOptions {
    // The record's tensor names; a survey of large checkpoints that does not show them saves
    // their memory by leaving them out (tensorCount still counts them), and their making.
    bool keepTensorNames = true;
    // The record's metadata, as the header gave it; a caller that shows only the facts read
    // from it (`about`, the contents) saves its memory by leaving it out.
    bool keepMetadata = true;
};

// Reads the header of the file at `path`. Only regular files are opened, and the file is
// opened once.
FileReport examine(const std::string& path, const ExamineOptions& options = {}) noexcept;

// The same on a stream positioned at the start of the file's bytes, which `path` names: where
// the first bytes show no header, its suffix chooses the reader; its last component is the
// file name the classifier reads.
// The stream must be able to go back to where it started.
FileReport examine(std::istream& in, const std::string& path,
                   const ExamineOptions& options = {}) noexcept;

// The most memory examine() may take to read the file at `path`, known before the header is
// read from the file's first bytes and size: for safetensors its length field, for GGUF its
// counts and the 100 MiB bound, each times the most the readers keep per byte. A run over many
// files admits them by it.
std::uint64_t examineMemoryBound(const std::string& path) noexcept;

// A whole number with its thousands grouped: 1234567 as "1,234,567".
std::string thousands(std::uint64_t value);

// Bytes as people read them, in three digits: "23.8 GB", "335 MB", "1.0 KB".
std::string sizeText(std::uint64_t bytes);

// Read and of a kind whichmodel knows.
inline bool recognised(const FileReport& report) {
    return report.outcome == Outcome::read && report.kind.kind != FileKind::UNKNOWN;
}

// The first bytes show a format, and not the one the name says.
inline bool formatMismatch(const FileReport& report) {
    return report.format != Format::unknown && formatOfName(report.path) != Format::unknown &&
           report.format != formatOfName(report.path);
}

}  // namespace whichmodel
