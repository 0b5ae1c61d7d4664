// narrowsweep: runs the detector over the three Qwen image model files, skipping those that
// are absent, and reports whether each came out as Qwen2-VL.
#include <whichmodel/model_detector.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

// The paths below are appended to this as they stand, so each brings its own leading slash.
const std::string kModelRoot = WHICHMODEL_MODEL_ROOT;

const char* const kModelPaths[] = {
    "/diffusion_models/Qwen-Image-Edit-2509-Q3_K_S.gguf",
    "/diffusion_models/Qwen-Image-Pruning-13b-Q4_0.gguf",
    "/diffusion_models/qwen-image-Q2_K.gguf",
};

// Flushing each line keeps what was already reported visible if a later detection ends the
// process.
void say(const std::string& text) { std::cout << text << '\n' << std::flush; }
void sayAfterEmptyLine(const std::string& text) { say("\n" + text); }

std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main() {
    say("🧪 Simple Qwen Detection Test");
    say("============================");

    std::int32_t testedCount = 0;
    std::int32_t qwenCount = 0;
    for (const char* relativePath : kModelPaths) {
        const std::string path = kModelRoot + relativePath;
        // A path whose existence cannot be determined counts as tested and as an error.
        std::string existenceError;
        // Stays false when the check throws, so false alone does not mean absent; the error text
        // tells the two apart.
        bool exists = false;
        try {
            exists = std::filesystem::exists(path);
        } catch (const std::exception& error) {
            existenceError = error.what();
        }
        // Only a file known to be absent is skipped. It is left out of testedCount and so cannot
        // lower the rate or fail the run.
        if (!exists && existenceError.empty()) {
            sayAfterEmptyLine("⚠️  Skipping non-existent model: " + path);
            continue;
        }

        ++testedCount;
        sayAfterEmptyLine("=== Testing: " + fileNameOf(path) + " ===");
        try {
            // Rethrown inside this try so that a failed existence check is printed by the same
            // handler as a detector error. The file is already in testedCount but never reaches
            // qwenCount, so it counts as a failure.
            if (!existenceError.empty()) throw std::runtime_error(existenceError);
            const ModelDetectionResult result = ModelDetector::detectModel(path);
            say("📋 Detection Results:");
            say("  Architecture: " + result.architectureName);
            // A scoped enum does not convert to a number by itself, so std::to_string needs the
            // cast.
            say("  Architecture Enum: " +
                std::to_string(static_cast<std::int32_t>(result.architecture)));
            const bool isQwen = result.architecture == ModelArchitecture::QWEN2VL;
            say(std::string("  ✅ Correctly detected as QWEN2VL: ") + (isQwen ? "YES" : "NO"));
            if (isQwen) {
                ++qwenCount;
                say("  🎉 SUCCESS!");
            } else {
                say("  ❌ FAILED: Expected QWEN2VL but got " + result.architectureName);
            }
            say("  🔍 Sample tensors (first 5):");
            // Limits the sample to the names there are: a file with 2 tensors lists 2, numbered
            // from 1.
            const std::size_t shown = std::min<std::size_t>(5, result.tensorNames.size());
            for (std::size_t i = 0; i < shown; ++i) {
                say("    " + std::to_string(i + 1) + ". " + result.tensorNames[i]);
            }
        } catch (const std::exception& error) {
            say(std::string("❌ Error during detection: ") + error.what());
        }
    }

    sayAfterEmptyLine("🎯 Test Summary:");
    say("  Total Qwen models tested: " + std::to_string(testedCount));
    say("  Successfully detected as QWEN2VL: " + std::to_string(qwenCount));
    // The fraction is dropped, so 2 of 3 gives 200 / 3 = 66. With nothing tested the rate is 0 and
    // no division takes place.
    const std::int32_t rate = testedCount > 0 ? qwenCount * 100 / testedCount : 0;
    say("  Success rate: " + std::to_string(rate) + "%");

    // The count of tested files is checked first because 0 equals 0 when all were skipped, and
    // that case has its own message below.
    if (testedCount > 0 && qwenCount == testedCount) {
        say("  🎉 ALL TESTS PASSED! Qwen detection fix is working correctly.");
        say("  ✅ Qwen models are no longer misidentified as Stable Diffusion 1.5");
    } else if (testedCount > 0) {
        say("  ❌ Some tests failed. The fix may need adjustment.");
    } else {
        say("  ⚠️  No Qwen models found to test.");
    }

    sayAfterEmptyLine("🏁 Qwen Detection Test Complete!");
    // When every file was skipped both counts are 0 and the status is 0, so absent models do not
    // fail this program, whereas one wrong answer or error among the tested files gives 1.
    return qwenCount == testedCount ? 0 : 1;
}
