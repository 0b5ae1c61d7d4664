// broadsweep: runs the detector over twelve model files of six families and reports whether
// each came out as its expected family, so that a change for one family is seen not to
// break the others.
#include <whichmodel/model_detector.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_result.h"

namespace {

// Joined to each case's path by plain concatenation with no separator added, which is why the
// relative paths below start with a slash.
const std::string kModelRoot = WHICHMODEL_MODEL_ROOT;
// Compared with a case's expected name in main to split Qwen cases from the rest, so it must stay
// identical to the name the Qwen rows of the list carry.
const std::string kQwenName = "Qwen2-VL";

// Every line is flushed as it is written, so a report cut short still shows how far it got.
void say(const std::string& text) { std::cout << text << '\n' << std::flush; }
void sayAfterEmptyLine(const std::string& text) { say("\n" + text); }

// Cuts at the last forward slash: "/checkpoints/a.gguf" gives "a.gguf". A path without a slash
// comes back whole, and one that ends in a slash gives an empty name.
std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Runs one case and appends exactly one result, whether the file is missing, the detector throws
// or an answer comes back. The totals in main rely on this, since they are counted from the
// results and not from the list of cases.
void testModelArchitecture(const std::string& modelPath, ModelArchitecture expected,
                           const std::string& expectedName, std::vector<TestResult>& results) {
    TestResult result;
    result.modelPath = modelPath;
    result.expectedName = expectedName;
    // These two values stand when no answer is obtained, so a missing file or an error is tallied
    // under UNKNOWN in main, whatever family was expected.
    result.detectedArchitecture = ModelArchitecture::UNKNOWN;
    result.detectedName = "Unknown";

    sayAfterEmptyLine("=== Testing: " + fileNameOf(modelPath) + " ===");
    say("Expected: " + expectedName);

    try {
        // A path whose existence cannot be determined (a symbolic-link loop, say) throws here
        // and is reported like any other error of the case.
        if (!std::filesystem::exists(modelPath)) {
            say("❌ Model file does not exist!");
            result.notes = "File not found";
            results.push_back(result);
            return;
        }

        // An exception from here ends only this case: the handler below notes its text, passed
        // keeps its default of false, and the sweep goes on with the next file.
        const ModelDetectionResult detection = ModelDetector::detectModel(modelPath);
        result.detectedArchitecture = detection.architecture;
        result.detectedName = detection.architectureName;
        say("Detected: " + result.detectedName);

        // The enum value alone decides the verdict. The two names serve the printed text, so a
        // difference in their wording cannot fail a case.
        if (result.detectedArchitecture == expected) {
            say("✅ PASS: Correctly detected as " + expectedName);
            result.passed = true;
            result.notes = "Correctly detected";
        } else {
            const std::string mismatch =
                "Expected " + expectedName + " but got " + result.detectedName;
            say("❌ FAIL: " + mismatch);
            result.notes = "Incorrect detection - expected " + expectedName + " but got " +
                           result.detectedName;
            say("  First 5 tensor names:");
            // The bound keeps the loop inside a shorter list: 3 tensors print 3 names, none print
            // nothing. The type is spelled out because std::min needs both arguments to have one
            // type, and 5 is an int.
            const std::size_t shown = std::min<std::size_t>(5, detection.tensorNames.size());
            for (std::size_t i = 0; i < shown; ++i) say("    " + detection.tensorNames[i]);
        }

        if (!detection.metadata.empty()) {
            say("  Key metadata:");
            // Printed for passes and failures alike. The match is case-sensitive and may fall
            // anywhere in the key, so "general.architecture" is shown and "Model" is not.
            for (const auto& [key, value] : detection.metadata) {
                if (key.find("architecture") != std::string::npos ||
                    key.find("model") != std::string::npos) {
                    say("    " + key + ": " + value);
                }
            }
        }
    } catch (const std::exception& error) {
        say(std::string("❌ ERROR: ") + error.what());
        result.notes = std::string("Exception: ") + error.what();
    }
    results.push_back(result);
}

struct Case {
    // Null in the later cases of a section, so the order of the list matters: a case moved above
    // its section's first row would print under the previous heading.
    const char* section;  // printed before the first case of a section
    ModelArchitecture expected;
    const char* expectedName;
    const char* relativePath;
};

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid for the loop in main.
const std::vector<Case>& cases() {
    using enum ModelArchitecture;
    static const std::vector<Case> list = {
        {"📋 Testing Stable Diffusion 1.5 Models...", SD_1_5, "Stable Diffusion 1.5",
         "/checkpoints/v1-5-pruned-emaonly.safetensors"},
        {nullptr, SD_1_5, "Stable Diffusion 1.5", "/checkpoints/sd_15_base.safetensors"},
        {"📋 Testing SDXL Models...", SDXL_BASE, "Stable Diffusion XL Base",
         "/checkpoints/sd_xl_base_1.0_0.9vae.safetensors"},
        {nullptr, SDXL_REFINER, "Stable Diffusion XL Refiner",
         "/checkpoints/sd_xl_refiner_1.0_0.9vae.safetensors"},
        {nullptr, SDXL_BASE, "Stable Diffusion XL Base",
         "/checkpoints/juggernautXL_v8Rundiffusion.safetensors"},
        {nullptr, SDXL_BASE, "Stable Diffusion XL Base",
         "/checkpoints/realDream_sdxl6.safetensors"},
        {"📋 Testing Flux Models...", FLUX_CHROMA, "Flux Chroma (Unlocked)",
         "/checkpoints/chroma-unlocked-v40-detail-calibrated-Q4_0.gguf"},
        {nullptr, FLUX_DEV, "Flux Dev", "/checkpoints/flux1-kontext-dev-Q5_K_S.gguf"},
        {nullptr, FLUX_DEV, "Flux Dev", "/checkpoints/quillmoraXLFluxPony_v20PonyDMD.safetensors"},
        {"📋 Testing Qwen Models (verifying fix)...", QWEN2VL, "Qwen2-VL",
         "/diffusion_models/Qwen-Image-Edit-2509-Q3_K_S.gguf"},
        {nullptr, QWEN2VL, "Qwen2-VL", "/diffusion_models/Qwen-Image-Pruning-13b-Q4_0.gguf"},
        {nullptr, QWEN2VL, "Qwen2-VL", "/diffusion_models/qwen-image-Q2_K.gguf"},
    };
    return list;
}

// Integer division drops the fraction: 11 of 12 gives 1100 / 12 = 91. As count never exceeds total
// here, 100 appears only when every case passed. A total of zero gives 0 instead of a division by
// zero.
std::int32_t percentage(std::int32_t count, std::int32_t total) {
    return total > 0 ? count * 100 / total : 0;
}

}  // namespace

int main() {
    say("🧪 Simple Model Architecture Detection Test");
    say("===========================================");
    say("Testing all model types to verify Qwen fix doesn't break other architectures");

    std::vector<TestResult> results;
    for (const Case& c : cases()) {
        if (c.section) sayAfterEmptyLine(c.section);
        testModelArchitecture(kModelRoot + c.relativePath, c.expected, c.expectedName, results);
    }

    sayAfterEmptyLine("📊 DETAILED RESULTS BY ARCHITECTURE:");
    say("======================================");
    // Tallied by the family the detector answered, not the one expected.
    std::map<ModelArchitecture, std::pair<std::int32_t, std::int32_t>> familyTally;
    for (const TestResult& result : results) {
        // A family seen for the first time starts at 0 and 0, and the names are references into
        // the map, so the increments below change the stored counts. Say a Flux Dev file is
        // answered as SD_1_5 while both SD 1.5 files pass: SD_1_5 then reads 2/3, and Flux Dev
        // reads 1/1 from its other file.
        auto& [passedCount, totalCount] = familyTally[result.detectedArchitecture];
        if (result.passed) ++passedCount;
        ++totalCount;
        sayAfterEmptyLine("📁 Model: " + fileNameOf(result.modelPath));
        say("   Expected: " + result.expectedName);
        say("   Detected: " + result.detectedName);
        say(std::string("   Status: ") + (result.passed ? "✅ PASS" : "❌ FAIL"));
        if (!result.notes.empty()) say("   Notes: " + result.notes);
    }

    sayAfterEmptyLine("🎯 OVERALL TEST SUMMARY:");
    say("========================");
    std::int32_t totalTested = 0;
    std::int32_t totalDetected = 0;
    // The map is ordered by enum value, so families print in that order and not in the order of
    // the cases. A family that was never answered has no line.
    for (const auto& [architecture, counts] : familyTally) {
        const auto [passedCount, totalCount] = counts;
        say(ModelDetector::getArchitectureName(architecture) + ": " + std::to_string(passedCount) +
            "/" + std::to_string(totalCount) + " tests passed" +
            (passedCount == totalCount ? " ✅" : " ❌"));
        totalTested += totalCount;
        totalDetected += passedCount;
    }

    sayAfterEmptyLine("📈 FINAL RESULTS:");
    say("   Total models tested: " + std::to_string(totalTested));
    say("   Successfully detected: " + std::to_string(totalDetected));
    say("   Success rate: " + std::to_string(percentage(totalDetected, totalTested)) + "%");

    sayAfterEmptyLine("🔍 QWEN FIX IMPACT ANALYSIS:");
    say("=============================");
    // The Qwen fix works only when there are Qwen cases and every one of them passed.
    bool anyQwen = false;
    // Starts true so that a single failed case can turn it false for good; by itself it would also
    // be true with no Qwen case at all, hence anyQwen.
    bool allQwenPassed = true;
    bool othersWorking = true;
    for (const TestResult& result : results) {
        if (result.expectedName == kQwenName) {
            anyQwen = true;
            allQwenPassed = allQwenPassed && result.passed;
        } else if (result.expectedName != "Unknown" && !result.passed) {
            othersWorking = false;
        }
    }
    const bool qwenFixWorking = anyQwen && allQwenPassed;
    say(qwenFixWorking ? "✅ Qwen detection fix is working correctly"
                       : "❌ Qwen detection fix is NOT working");
    say(othersWorking ? "✅ Other model architectures are still working correctly"
                      : "❌ Some other model architectures are broken after the Qwen fix");

    sayAfterEmptyLine("🏁 TEST COMPLETE!");
    // Success needs at least one case and no failure of any kind, so a missing model file also
    // makes the exit status 1.
    return totalTested > 0 && totalDetected == totalTested ? 0 : 1;
}
