// End-to-end runs of the two regression programs, built against a model folder that each test
// lays out itself. Whole stdout and exit status are compared with literal expected text.
#include <gtest/gtest.h>

#include "fixture_writer.h"
#include "layouts/stable_diffusion.h"
#include "run_program.h"
#include "sweep_models.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = SWEEP_ROOT;

using fixture::ProgramRun;

ProgramRun run(const std::string& binary) {
    return fixture::runProgram(binary, "", kRoot.parent_path());
}

// Replaces one literal piece of an expected text; the piece must be there exactly once.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) {
        throw std::invalid_argument("expected text does not hold exactly one: " + from);
    }
    return text.replace(at, from.size(), to);
}

std::string withRoot(std::string text) {
    for (std::size_t at; (at = text.find("{ROOT}")) != std::string::npos;) {
        text.replace(at, 6, kRoot.string());
    }
    return text;
}

class SweepPrograms : public testing::Test {
  protected:
    void SetUp() override {
        fs::remove_all(kRoot);
        fs::create_directories(kRoot);
    }
    void TearDown() override { fs::remove_all(kRoot); }

    static void place(const std::string& relativePath) {
        fixture::writeSweepModel(kRoot, relativePath);
    }
    static void placeAll() {
        for (const auto& path : fixture::sweepModelPaths()) place(path);
    }
    static void placeAs(const std::string& relativePath, const fixture::Layout& layout) {
        fixture::writeFile(kRoot / relativePath, fixture::safetensorsHeader(layout));
    }
    static void placeBytes(const std::string& relativePath, const std::string& bytes) {
        fixture::writeFile(kRoot / relativePath, bytes);
    }
};

// ---------------------------------------------------------------------------------------------
// broadsweep

const std::string kBroadBanner = R"(🧪 Simple Model Architecture Detection Test
===========================================
Testing all model types to verify Qwen fix doesn't break other architectures
)";

const std::string kBroadNoneFound = kBroadBanner + R"(
📋 Testing Stable Diffusion 1.5 Models...

=== Testing: v1-5-pruned-emaonly.safetensors ===
Expected: Stable Diffusion 1.5
❌ Model file does not exist!

=== Testing: sd_15_base.safetensors ===
Expected: Stable Diffusion 1.5
❌ Model file does not exist!

📋 Testing SDXL Models...

=== Testing: sd_xl_base_1.0_0.9vae.safetensors ===
Expected: Stable Diffusion XL Base
❌ Model file does not exist!

=== Testing: sd_xl_refiner_1.0_0.9vae.safetensors ===
Expected: Stable Diffusion XL Refiner
❌ Model file does not exist!

=== Testing: juggernautXL_v8Rundiffusion.safetensors ===
Expected: Stable Diffusion XL Base
❌ Model file does not exist!

=== Testing: realDream_sdxl6.safetensors ===
Expected: Stable Diffusion XL Base
❌ Model file does not exist!

📋 Testing Flux Models...

=== Testing: chroma-unlocked-v40-detail-calibrated-Q4_0.gguf ===
Expected: Flux Chroma (Unlocked)
❌ Model file does not exist!

=== Testing: flux1-kontext-dev-Q5_K_S.gguf ===
Expected: Flux Dev
❌ Model file does not exist!

=== Testing: quillmoraXLFluxPony_v20PonyDMD.safetensors ===
Expected: Flux Dev
❌ Model file does not exist!

📋 Testing Qwen Models (verifying fix)...

=== Testing: Qwen-Image-Edit-2509-Q3_K_S.gguf ===
Expected: Qwen2-VL
❌ Model file does not exist!

=== Testing: Qwen-Image-Pruning-13b-Q4_0.gguf ===
Expected: Qwen2-VL
❌ Model file does not exist!

=== Testing: qwen-image-Q2_K.gguf ===
Expected: Qwen2-VL
❌ Model file does not exist!

📊 DETAILED RESULTS BY ARCHITECTURE:
======================================

📁 Model: v1-5-pruned-emaonly.safetensors
   Expected: Stable Diffusion 1.5
   Detected: Unknown
   Status: ❌ FAIL
   Notes: File not found

📁 Model: sd_15_base.safetensors
   Expected: Stable Diffusion 1.5
   Detected: Unknown
   Status: ❌ FAIL
   Notes: File not found

📁 Model: sd_xl_base_1.0_0.9vae.safetensors
   Expected: Stable Diffusion XL Base
   Detected: Unknown
   Status: ❌ FAIL
   Notes: File not found

📁 Model: sd_xl_refiner_1.0_0.9vae.safetensors
   Expected: Stable Diffusion XL Refiner
   Detected: Unknown
   Status: ❌ FAIL
   Notes: File not found

📁 Model: juggernautXL_v8Rundiffusion.safetensors
   Expected: Stable Diffusion XL Base
   Detected: Unknown
   Status: ❌ FAIL
   Notes: File not found

📁 Model: realDream_sdxl6.safetensors
   Expected: Stable Diffusion XL Base
   Detected: Unknown
   Status: ❌ FAIL
   Notes: File not found

📁 Model: chroma-unlocked-v40-detail-calibrated-Q4_0.gguf
   Expected: Flux Chroma (Unlocked)
   Detected: Unknown
   Status: ❌ FAIL
   Notes: File not found

📁 Model: flux1-kontext-dev-Q5_K_S.gguf
   Expected: Flux Dev
   Detected: Unknown
   Status: ❌ FAIL
   Notes: File not found

📁 Model: quillmoraXLFluxPony_v20PonyDMD.safetensors
   Expected: Flux Dev
   Detected: Unknown
   Status: ❌ FAIL
   Notes: File not found

📁 Model: Qwen-Image-Edit-2509-Q3_K_S.gguf
   Expected: Qwen2-VL
   Detected: Unknown
   Status: ❌ FAIL
   Notes: File not found

📁 Model: Qwen-Image-Pruning-13b-Q4_0.gguf
   Expected: Qwen2-VL
   Detected: Unknown
   Status: ❌ FAIL
   Notes: File not found

📁 Model: qwen-image-Q2_K.gguf
   Expected: Qwen2-VL
   Detected: Unknown
   Status: ❌ FAIL
   Notes: File not found

🎯 OVERALL TEST SUMMARY:
========================
Unknown: 0/12 tests passed ❌

📈 FINAL RESULTS:
   Total models tested: 12
   Successfully detected: 0
   Success rate: 0%

🔍 QWEN FIX IMPACT ANALYSIS:
=============================
❌ Qwen detection fix is NOT working
❌ Some other model architectures are broken after the Qwen fix

🏁 TEST COMPLETE!
)";

const std::string kBroadAllPass = kBroadBanner + R"(
📋 Testing Stable Diffusion 1.5 Models...

=== Testing: v1-5-pruned-emaonly.safetensors ===
Expected: Stable Diffusion 1.5
Detected: Stable Diffusion 1.5
✅ PASS: Correctly detected as Stable Diffusion 1.5

=== Testing: sd_15_base.safetensors ===
Expected: Stable Diffusion 1.5
Detected: Stable Diffusion 1.5
✅ PASS: Correctly detected as Stable Diffusion 1.5
  Key metadata:

📋 Testing SDXL Models...

=== Testing: sd_xl_base_1.0_0.9vae.safetensors ===
Expected: Stable Diffusion XL Base
Detected: Stable Diffusion XL Base
✅ PASS: Correctly detected as Stable Diffusion XL Base
  Key metadata:
    modelspec.architecture: stable-diffusion-xl-v1-base
    modelspec.implementation: sgm
    modelspec.resolution: 1024x1024
    modelspec.sai_model_spec: 1.0.0
    modelspec.title: Stable Diffusion XL 1.0 Base

=== Testing: sd_xl_refiner_1.0_0.9vae.safetensors ===
Expected: Stable Diffusion XL Refiner
Detected: Stable Diffusion XL Refiner
✅ PASS: Correctly detected as Stable Diffusion XL Refiner
  Key metadata:
    modelspec.architecture: stable-diffusion-xl-v1-refiner
    modelspec.implementation: sgm
    modelspec.resolution: 1024x1024
    modelspec.sai_model_spec: 1.0.0
    modelspec.title: Stable Diffusion XL 1.0 Refiner

=== Testing: juggernautXL_v8Rundiffusion.safetensors ===
Expected: Stable Diffusion XL Base
Detected: Stable Diffusion XL Base
✅ PASS: Correctly detected as Stable Diffusion XL Base

=== Testing: realDream_sdxl6.safetensors ===
Expected: Stable Diffusion XL Base
Detected: Stable Diffusion XL Base
✅ PASS: Correctly detected as Stable Diffusion XL Base
  Key metadata:

📋 Testing Flux Models...

=== Testing: chroma-unlocked-v40-detail-calibrated-Q4_0.gguf ===
Expected: Flux Chroma (Unlocked)
Detected: Flux Chroma (Unlocked)
✅ PASS: Correctly detected as Flux Chroma (Unlocked)
  Key metadata:
    general.architecture: flux

=== Testing: flux1-kontext-dev-Q5_K_S.gguf ===
Expected: Flux Dev
Detected: Flux Dev
✅ PASS: Correctly detected as Flux Dev
  Key metadata:
    general.architecture: flux

=== Testing: quillmoraXLFluxPony_v20PonyDMD.safetensors ===
Expected: Flux Dev
Detected: Flux Dev
✅ PASS: Correctly detected as Flux Dev

📋 Testing Qwen Models (verifying fix)...

=== Testing: Qwen-Image-Edit-2509-Q3_K_S.gguf ===
Expected: Qwen2-VL
Detected: Qwen2-VL
✅ PASS: Correctly detected as Qwen2-VL
  Key metadata:
    general.architecture: qwen_image

=== Testing: Qwen-Image-Pruning-13b-Q4_0.gguf ===
Expected: Qwen2-VL
Detected: Qwen2-VL
✅ PASS: Correctly detected as Qwen2-VL
  Key metadata:
    general.architecture: qwen_image

=== Testing: qwen-image-Q2_K.gguf ===
Expected: Qwen2-VL
Detected: Qwen2-VL
✅ PASS: Correctly detected as Qwen2-VL
  Key metadata:
    general.architecture: qwen_image

📊 DETAILED RESULTS BY ARCHITECTURE:
======================================

📁 Model: v1-5-pruned-emaonly.safetensors
   Expected: Stable Diffusion 1.5
   Detected: Stable Diffusion 1.5
   Status: ✅ PASS
   Notes: Correctly detected

📁 Model: sd_15_base.safetensors
   Expected: Stable Diffusion 1.5
   Detected: Stable Diffusion 1.5
   Status: ✅ PASS
   Notes: Correctly detected

📁 Model: sd_xl_base_1.0_0.9vae.safetensors
   Expected: Stable Diffusion XL Base
   Detected: Stable Diffusion XL Base
   Status: ✅ PASS
   Notes: Correctly detected

📁 Model: sd_xl_refiner_1.0_0.9vae.safetensors
   Expected: Stable Diffusion XL Refiner
   Detected: Stable Diffusion XL Refiner
   Status: ✅ PASS
   Notes: Correctly detected

📁 Model: juggernautXL_v8Rundiffusion.safetensors
   Expected: Stable Diffusion XL Base
   Detected: Stable Diffusion XL Base
   Status: ✅ PASS
   Notes: Correctly detected

📁 Model: realDream_sdxl6.safetensors
   Expected: Stable Diffusion XL Base
   Detected: Stable Diffusion XL Base
   Status: ✅ PASS
   Notes: Correctly detected

📁 Model: chroma-unlocked-v40-detail-calibrated-Q4_0.gguf
   Expected: Flux Chroma (Unlocked)
   Detected: Flux Chroma (Unlocked)
   Status: ✅ PASS
   Notes: Correctly detected

📁 Model: flux1-kontext-dev-Q5_K_S.gguf
   Expected: Flux Dev
   Detected: Flux Dev
   Status: ✅ PASS
   Notes: Correctly detected

📁 Model: quillmoraXLFluxPony_v20PonyDMD.safetensors
   Expected: Flux Dev
   Detected: Flux Dev
   Status: ✅ PASS
   Notes: Correctly detected

📁 Model: Qwen-Image-Edit-2509-Q3_K_S.gguf
   Expected: Qwen2-VL
   Detected: Qwen2-VL
   Status: ✅ PASS
   Notes: Correctly detected

📁 Model: Qwen-Image-Pruning-13b-Q4_0.gguf
   Expected: Qwen2-VL
   Detected: Qwen2-VL
   Status: ✅ PASS
   Notes: Correctly detected

📁 Model: qwen-image-Q2_K.gguf
   Expected: Qwen2-VL
   Detected: Qwen2-VL
   Status: ✅ PASS
   Notes: Correctly detected

🎯 OVERALL TEST SUMMARY:
========================
Stable Diffusion 1.5: 2/2 tests passed ✅
Stable Diffusion XL Base: 3/3 tests passed ✅
Stable Diffusion XL Refiner: 1/1 tests passed ✅
Flux Dev: 2/2 tests passed ✅
Flux Chroma (Unlocked): 1/1 tests passed ✅
Qwen2-VL: 3/3 tests passed ✅

📈 FINAL RESULTS:
   Total models tested: 12
   Successfully detected: 12
   Success rate: 100%

🔍 QWEN FIX IMPACT ANALYSIS:
=============================
✅ Qwen detection fix is working correctly
✅ Other model architectures are still working correctly

🏁 TEST COMPLETE!
)";

// The pieces of the all-pass report that change when one Qwen case fails or is missing.
std::string qwenCaseMissing(std::string text, const std::string& name) {
    text = replaced(text, "=== Testing: " + name + R"( ===
Expected: Qwen2-VL
Detected: Qwen2-VL
✅ PASS: Correctly detected as Qwen2-VL
  Key metadata:
    general.architecture: qwen_image
)",
                    "=== Testing: " + name + R"( ===
Expected: Qwen2-VL
❌ Model file does not exist!
)");
    return replaced(text, "📁 Model: " + name + R"(
   Expected: Qwen2-VL
   Detected: Qwen2-VL
   Status: ✅ PASS
   Notes: Correctly detected
)",
                    "📁 Model: " + name + R"(
   Expected: Qwen2-VL
   Detected: Unknown
   Status: ❌ FAIL
   Notes: File not found
)");
}

std::string summaryAndResults(std::string text, const std::string& summary, int detected,
                              const std::string& rate, bool qwenWorking, bool othersWorking) {
    text = replaced(text, R"(Stable Diffusion 1.5: 2/2 tests passed ✅
Stable Diffusion XL Base: 3/3 tests passed ✅
Stable Diffusion XL Refiner: 1/1 tests passed ✅
Flux Dev: 2/2 tests passed ✅
Flux Chroma (Unlocked): 1/1 tests passed ✅
Qwen2-VL: 3/3 tests passed ✅
)",
                    summary);
    text = replaced(text, "   Successfully detected: 12\n   Success rate: 100%\n",
                    "   Successfully detected: " + std::to_string(detected) +
                        "\n   Success rate: " + rate + "\n");
    if (!qwenWorking) {
        text = replaced(text, "✅ Qwen detection fix is working correctly\n",
                        "❌ Qwen detection fix is NOT working\n");
    }
    if (!othersWorking) {
        text = replaced(text, "✅ Other model architectures are still working correctly\n",
                        "❌ Some other model architectures are broken after the Qwen fix\n");
    }
    return text;
}

TEST_F(SweepPrograms, BroadNoFilePresent) {
    const ProgramRun r = run(BROADSWEEP_BIN);
    EXPECT_EQ(r.out, kBroadNoneFound);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
}

TEST_F(SweepPrograms, BroadAllPresentAndDetected) {
    placeAll();
    const ProgramRun r = run(BROADSWEEP_BIN);
    EXPECT_EQ(r.out, kBroadAllPass);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(SweepPrograms, BroadFileDetectedAsAnotherFamilyCountsUnderThatFamily) {
    placeAll();
    // An SDXL checkpoint where the first SD 1.5 file should be.
    placeAs("checkpoints/v1-5-pruned-emaonly.safetensors", fixture::layouts::sdxlBaseCheckpoint());
    std::string expected =
        replaced(kBroadAllPass, R"(=== Testing: v1-5-pruned-emaonly.safetensors ===
Expected: Stable Diffusion 1.5
Detected: Stable Diffusion 1.5
✅ PASS: Correctly detected as Stable Diffusion 1.5
)",
                 R"(=== Testing: v1-5-pruned-emaonly.safetensors ===
Expected: Stable Diffusion 1.5
Detected: Stable Diffusion XL Base
❌ FAIL: Expected Stable Diffusion 1.5 but got Stable Diffusion XL Base
  First 5 tensor names:
    conditioner.embedders.0.transformer.text_model.embeddings.position_embedding.weight
    conditioner.embedders.0.transformer.text_model.embeddings.token_embedding.weight
    conditioner.embedders.0.transformer.text_model.encoder.layers.0.layer_norm1.bias
    conditioner.embedders.0.transformer.text_model.encoder.layers.0.layer_norm1.weight
    conditioner.embedders.0.transformer.text_model.encoder.layers.0.layer_norm2.bias
)");
    expected = replaced(expected, R"(📁 Model: v1-5-pruned-emaonly.safetensors
   Expected: Stable Diffusion 1.5
   Detected: Stable Diffusion 1.5
   Status: ✅ PASS
   Notes: Correctly detected
)",
                        R"(📁 Model: v1-5-pruned-emaonly.safetensors
   Expected: Stable Diffusion 1.5
   Detected: Stable Diffusion XL Base
   Status: ❌ FAIL
   Notes: Incorrect detection - expected Stable Diffusion 1.5 but got Stable Diffusion XL Base
)");
    expected = summaryAndResults(expected, R"(Stable Diffusion 1.5: 1/1 tests passed ✅
Stable Diffusion XL Base: 3/4 tests passed ❌
Stable Diffusion XL Refiner: 1/1 tests passed ✅
Flux Dev: 2/2 tests passed ✅
Flux Chroma (Unlocked): 1/1 tests passed ✅
Qwen2-VL: 3/3 tests passed ✅
)",
                                 11, "91%", true, false);
    const ProgramRun r = run(BROADSWEEP_BIN);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 1);
}

// Every Qwen case decides the verdict, not only the last one.
TEST_F(SweepPrograms, BroadQwenVerdictNeedsEveryQwenCase) {
    const std::string edit = "Qwen-Image-Edit-2509-Q3_K_S.gguf";
    const std::string pruning = "Qwen-Image-Pruning-13b-Q4_0.gguf";
    const std::string base = "qwen-image-Q2_K.gguf";
    struct Case {
        std::vector<std::string> missing;
        std::string summary;
        int detected;
        std::string rate;
    };
    const std::string others = R"(Stable Diffusion 1.5: 2/2 tests passed ✅
Stable Diffusion XL Base: 3/3 tests passed ✅
Stable Diffusion XL Refiner: 1/1 tests passed ✅
Flux Dev: 2/2 tests passed ✅
Flux Chroma (Unlocked): 1/1 tests passed ✅
)";
    const Case cases[] = {
        {{edit, pruning},
         "Unknown: 0/2 tests passed ❌\n" + others + "Qwen2-VL: 1/1 tests passed ✅\n",
         10,
         "83%"},
        {{base},
         "Unknown: 0/1 tests passed ❌\n" + others + "Qwen2-VL: 2/2 tests passed ✅\n",
         11,
         "91%"},
        {{pruning},
         "Unknown: 0/1 tests passed ❌\n" + others + "Qwen2-VL: 2/2 tests passed ✅\n",
         11,
         "91%"},
    };
    for (const Case& c : cases) {
        SetUp();
        placeAll();
        std::string expected = kBroadAllPass;
        for (const auto& name : c.missing) {
            fs::remove(kRoot / "diffusion_models" / name);
            expected = qwenCaseMissing(expected, name);
        }
        expected = summaryAndResults(expected, c.summary, c.detected, c.rate, false, true);
        const ProgramRun r = run(BROADSWEEP_BIN);
        EXPECT_EQ(r.out, expected) << c.missing.front();
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(SweepPrograms, BroadUnreadableFileAndUndeterminableExistence) {
    placeAll();
    // A file that is not a header at all, and a symbolic-link loop where a file should be.
    placeBytes("checkpoints/sd_15_base.safetensors", std::string(100, '\xff'));
    fs::remove(kRoot / "checkpoints/realDream_sdxl6.safetensors");
    fs::create_symlink("realDream_sdxl6.safetensors",
                       kRoot / "checkpoints/realDream_sdxl6.safetensors");

    std::string expected = replaced(kBroadAllPass, R"(=== Testing: sd_15_base.safetensors ===
Expected: Stable Diffusion 1.5
Detected: Stable Diffusion 1.5
✅ PASS: Correctly detected as Stable Diffusion 1.5
  Key metadata:
)",
                                    R"(=== Testing: sd_15_base.safetensors ===
Expected: Stable Diffusion 1.5
Detected: 
❌ FAIL: Expected Stable Diffusion 1.5 but got 
  First 5 tensor names:
)");
    expected = replaced(expected, R"(=== Testing: realDream_sdxl6.safetensors ===
Expected: Stable Diffusion XL Base
Detected: Stable Diffusion XL Base
✅ PASS: Correctly detected as Stable Diffusion XL Base
  Key metadata:
)",
                        R"(=== Testing: realDream_sdxl6.safetensors ===
Expected: Stable Diffusion XL Base
❌ ERROR: filesystem error: status: Too many levels of symbolic links [{ROOT}/checkpoints/realDream_sdxl6.safetensors]
)");
    expected = replaced(expected, R"(📁 Model: sd_15_base.safetensors
   Expected: Stable Diffusion 1.5
   Detected: Stable Diffusion 1.5
   Status: ✅ PASS
   Notes: Correctly detected
)",
                        R"(📁 Model: sd_15_base.safetensors
   Expected: Stable Diffusion 1.5
   Detected: 
   Status: ❌ FAIL
   Notes: Incorrect detection - expected Stable Diffusion 1.5 but got 
)");
    expected = replaced(expected, R"(📁 Model: realDream_sdxl6.safetensors
   Expected: Stable Diffusion XL Base
   Detected: Stable Diffusion XL Base
   Status: ✅ PASS
   Notes: Correctly detected
)",
                        R"(📁 Model: realDream_sdxl6.safetensors
   Expected: Stable Diffusion XL Base
   Detected: Unknown
   Status: ❌ FAIL
   Notes: Exception: filesystem error: status: Too many levels of symbolic links [{ROOT}/checkpoints/realDream_sdxl6.safetensors]
)");
    expected = summaryAndResults(expected, R"(Unknown: 0/2 tests passed ❌
Stable Diffusion 1.5: 1/1 tests passed ✅
Stable Diffusion XL Base: 2/2 tests passed ✅
Stable Diffusion XL Refiner: 1/1 tests passed ✅
Flux Dev: 2/2 tests passed ✅
Flux Chroma (Unlocked): 1/1 tests passed ✅
Qwen2-VL: 3/3 tests passed ✅
)",
                                 10, "83%", true, false);
    const ProgramRun r = run(BROADSWEEP_BIN);
    EXPECT_EQ(r.out, withRoot(expected));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
}

// ---------------------------------------------------------------------------------------------
// narrowsweep

const std::string kNarrowBanner = "🧪 Simple Qwen Detection Test\n============================\n";

const std::string kNarrowSkips = kNarrowBanner + R"(
⚠️  Skipping non-existent model: {ROOT}/diffusion_models/Qwen-Image-Edit-2509-Q3_K_S.gguf

⚠️  Skipping non-existent model: {ROOT}/diffusion_models/Qwen-Image-Pruning-13b-Q4_0.gguf

⚠️  Skipping non-existent model: {ROOT}/diffusion_models/qwen-image-Q2_K.gguf
)";

const std::string kQwenReport = R"(📋 Detection Results:
  Architecture: Qwen2-VL
  Architecture Enum: 9
  ✅ Correctly detected as QWEN2VL: YES
  🎉 SUCCESS!
  🔍 Sample tensors (first 5):
    1. img_in.bias
    2. img_in.weight
    3. norm_out.linear.bias
    4. norm_out.linear.weight
    5. proj_out.bias
)";

const std::string kNarrowAllPass = kNarrowBanner + R"(
=== Testing: Qwen-Image-Edit-2509-Q3_K_S.gguf ===
)" + kQwenReport + R"(
=== Testing: Qwen-Image-Pruning-13b-Q4_0.gguf ===
)" + kQwenReport + R"(
=== Testing: qwen-image-Q2_K.gguf ===
)" + kQwenReport + R"(
🎯 Test Summary:
  Total Qwen models tested: 3
  Successfully detected as QWEN2VL: 3
  Success rate: 100%
  🎉 ALL TESTS PASSED! Qwen detection fix is working correctly.
  ✅ Qwen models are no longer misidentified as Stable Diffusion 1.5

🏁 Qwen Detection Test Complete!
)";

TEST_F(SweepPrograms, NarrowNoFilePresent) {
    const ProgramRun r = run(NARROWSWEEP_BIN);
    EXPECT_EQ(r.out, withRoot(kNarrowSkips + R"(
🎯 Test Summary:
  Total Qwen models tested: 0
  Successfully detected as QWEN2VL: 0
  Success rate: 0%
  ⚠️  No Qwen models found to test.

🏁 Qwen Detection Test Complete!
)"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(SweepPrograms, NarrowAllPresentAndDetected) {
    placeAll();
    const ProgramRun r = run(NARROWSWEEP_BIN);
    EXPECT_EQ(r.out, kNarrowAllPass);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(SweepPrograms, NarrowOnlySecondPresentDetectedAsSd15) {
    fixture::Layout sd15 = fixture::layouts::sd15Checkpoint();
    sd15.tensors.resize(2);
    // A GGUF holding the first two tensors of an SD 1.5 UNet.
    fixture::writeFile(
        kRoot / "diffusion_models/Qwen-Image-Pruning-13b-Q4_0.gguf",
        fixture::ggufHeader(fixture::ggufFromLayout(sd15, "sd1", fixture::kGgmlF16, 1)));
    const ProgramRun r = run(NARROWSWEEP_BIN);
    EXPECT_EQ(r.out, withRoot(kNarrowBanner + R"(
⚠️  Skipping non-existent model: {ROOT}/diffusion_models/Qwen-Image-Edit-2509-Q3_K_S.gguf

=== Testing: Qwen-Image-Pruning-13b-Q4_0.gguf ===
📋 Detection Results:
  Architecture: Stable Diffusion 1.5
  Architecture Enum: 1
  ✅ Correctly detected as QWEN2VL: NO
  ❌ FAILED: Expected QWEN2VL but got Stable Diffusion 1.5
  🔍 Sample tensors (first 5):
    1. model.diffusion_model.time_embed.0.bias
    2. model.diffusion_model.time_embed.0.weight

⚠️  Skipping non-existent model: {ROOT}/diffusion_models/qwen-image-Q2_K.gguf

🎯 Test Summary:
  Total Qwen models tested: 1
  Successfully detected as QWEN2VL: 0
  Success rate: 0%
  ❌ Some tests failed. The fix may need adjustment.

🏁 Qwen Detection Test Complete!
)"));
    EXPECT_EQ(r.status, 1);
}

TEST_F(SweepPrograms, NarrowTwoOfThreeAndTwoOfTwo) {
    placeAll();
    placeBytes("diffusion_models/qwen-image-Q2_K.gguf", "GGUF");  // present, unreadable
    const std::string unreadable = R"(📋 Detection Results:
  Architecture: 
  Architecture Enum: 0
  ✅ Correctly detected as QWEN2VL: NO
  ❌ FAILED: Expected QWEN2VL but got 
  🔍 Sample tensors (first 5):
)";
    const std::string twoOfThree =
        replaced(replaced(kNarrowAllPass, "=== Testing: qwen-image-Q2_K.gguf ===\n" + kQwenReport,
                          "=== Testing: qwen-image-Q2_K.gguf ===\n" + unreadable),
                 R"(  Successfully detected as QWEN2VL: 3
  Success rate: 100%
  🎉 ALL TESTS PASSED! Qwen detection fix is working correctly.
  ✅ Qwen models are no longer misidentified as Stable Diffusion 1.5
)",
                 R"(  Successfully detected as QWEN2VL: 2
  Success rate: 66%
  ❌ Some tests failed. The fix may need adjustment.
)");
    ProgramRun r = run(NARROWSWEEP_BIN);
    EXPECT_EQ(r.out, twoOfThree);
    EXPECT_EQ(r.status, 1);

    fs::remove(kRoot / "diffusion_models/qwen-image-Q2_K.gguf");
    const std::string twoOfTwo =
        replaced(replaced(kNarrowAllPass, "\n=== Testing: qwen-image-Q2_K.gguf ===\n" + kQwenReport,
                          withRoot("\n⚠️  Skipping non-existent model: "
                                   "{ROOT}/diffusion_models/qwen-image-Q2_K.gguf\n")),
                 "  Total Qwen models tested: 3\n  Successfully detected as QWEN2VL: 3\n",
                 "  Total Qwen models tested: 2\n  Successfully detected as QWEN2VL: 2\n");
    r = run(NARROWSWEEP_BIN);
    EXPECT_EQ(r.out, twoOfTwo);
    EXPECT_EQ(r.status, 0);
}

TEST_F(SweepPrograms, NarrowUndeterminableExistenceIsATestedError) {
    placeAll();
    const fs::path loop = kRoot / "diffusion_models/Qwen-Image-Edit-2509-Q3_K_S.gguf";
    fs::remove(loop);
    fs::create_symlink(loop.filename(), loop);
    const std::string expected = replaced(
        replaced(kNarrowAllPass,
                 "=== Testing: Qwen-Image-Edit-2509-Q3_K_S.gguf ===\n" + kQwenReport,
                 "=== Testing: Qwen-Image-Edit-2509-Q3_K_S.gguf ===\n❌ Error during detection: "
                 "filesystem error: status: Too many levels of symbolic links [{ROOT}/"
                 "diffusion_models/Qwen-Image-Edit-2509-Q3_K_S.gguf]\n"),
        R"(  Successfully detected as QWEN2VL: 3
  Success rate: 100%
  🎉 ALL TESTS PASSED! Qwen detection fix is working correctly.
  ✅ Qwen models are no longer misidentified as Stable Diffusion 1.5
)",
        R"(  Successfully detected as QWEN2VL: 2
  Success rate: 66%
  ❌ Some tests failed. The fix may need adjustment.
)");
    const ProgramRun r = run(NARROWSWEEP_BIN);
    EXPECT_EQ(r.out, withRoot(expected));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
}

}  // namespace
