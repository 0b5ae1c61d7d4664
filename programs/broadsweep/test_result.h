/*
 * Carries one case's expectation and outcome from the detector run to the report, starting as not
 * passed.
 */
#pragma once

#include <whichmodel/model_detector.h>

#include <string>

// The outcome of one regression case.
struct TestResult {
    std::string modelPath;
    std::string expectedName;
    ModelArchitecture detectedArchitecture = ModelArchitecture::UNKNOWN;
    std::string detectedName;
    bool passed = false;
    std::string notes;
};
