#include "file_survey.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void walkFolder(const fs::path& folder, Survey& survey) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        survey.problems.push_back(folder.string() + ": cannot read folder: " + error.message());
        return;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const fs::path& path = it->path();
        // Real folders only: a link to a folder could lead back up the tree.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            walkFolder(path, survey);
            continue;
        }
        if (!hasModelSuffix(path.filename().string())) continue;
        const fs::file_status status = fs::status(path, error);  // follows links to files
        if (error) {
            survey.problems.push_back(path.string() + ": " + error.message());
        } else if (fs::is_regular_file(status)) {
            survey.files.push_back(path.string());
        } else if (!fs::is_directory(status)) {
            survey.notes.push_back(path.string() + ": not a regular file, passed over");
        }
    }
    if (error) {
        survey.problems.push_back(folder.string() + ": cannot read folder: " + error.message());
    }
}

}  // namespace

bool hasModelSuffix(const std::string& name) {
    return endsWith(name, ".safetensors") || endsWith(name, ".gguf") || endsWith(name, ".ckpt") ||
           endsWith(name, ".pt");
}

Survey surveyPaths(const std::vector<std::string>& paths) {
    Survey survey;
    for (const std::string& path : paths) {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (status.type() == fs::file_type::not_found) {
            survey.problems.push_back(path + ": no such file or folder");
        } else if (error) {
            survey.problems.push_back(path + ": " + error.message());
        } else if (fs::is_directory(status)) {
            walkFolder(path, survey);
        } else if (fs::is_regular_file(status)) {
            survey.files.push_back(path);
        } else {
            survey.problems.push_back(path + ": not a regular file");
        }
    }
    std::sort(survey.files.begin(), survey.files.end());
    survey.files.erase(std::unique(survey.files.begin(), survey.files.end()), survey.files.end());
    return survey;
}

std::string contentMismatch(const std::string& path) {
    std::array<unsigned char, 9> head{};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    const auto got = static_cast<std::size_t>(in.gcount());

    std::string looksLike;
    if (got >= 4 && std::equal(head.begin(), head.begin() + 4, "GGUF")) {
        looksLike = "GGUF";
    } else if (got == 9 && head[8] == '{' && head[7] == 0 && head[6] == 0 && head[5] == 0) {
        looksLike = "safetensors";  // a small little-endian length, then the JSON header
    } else if (got >= 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4) {
        looksLike = "pytorch";  // torch.save's zip archive
    } else if (got >= 2 && head[0] == 0x80 && head[1] >= 2 && head[1] <= 5) {
        looksLike = "pytorch";  // a bare pickle
    } else {
        return {};
    }

    struct Suffix {
        std::string_view suffix, format;
    };
    constexpr Suffix kSuffixes[] = {{".safetensors", "safetensors"},
                                    {".gguf", "GGUF"},
                                    {".ckpt", "pytorch"},
                                    {".pt", "pytorch"}};
    for (const Suffix& s : kSuffixes) {
        if (!endsWith(path, s.suffix)) continue;
        if (s.format == looksLike) return {};
        const std::string described =
            looksLike == "pytorch" ? "a PyTorch pickle" : "a " + looksLike + " file";
        return path + ": the content looks like " + described + ", but the name ends in " +
               std::string(s.suffix);
    }
    return {};
}
