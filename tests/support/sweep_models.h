// Stand-ins for the model files the regression programs check, by their path under the
// model folder: real layouts and metadata of each file's family, header only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

// The twelve files, in the order the broad regression program checks them; the last three
// are the Qwen image files both programs check.
const std::vector<std::string>& sweepModelPaths();

// The header bytes of the stand-in for one of those paths.
std::string sweepModelBytes(const std::string& relativePath);

// Writes the stand-in for one path under the root.
void writeSweepModel(const std::filesystem::path& root, const std::string& relativePath);

}  // namespace fixture
