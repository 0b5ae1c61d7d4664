// One layout of each kind of file writers make, under a name for a test case: checkpoints,
// diffusion models, VAEs, text and vision encoders, LoRAs and a ControlNet, each as its real
// files lay it out. The tests that hold two ways of reading a header to one answer run on it.
#pragma once

#include <ostream>
#include <vector>

#include "fixture_writer.h"

namespace fixture {

struct NamedLayout {
    const char* name;
    Layout layout;
};

inline void PrintTo(const NamedLayout& c, std::ostream* os) { *os << c.name; }

std::vector<NamedLayout> writerLayouts();

}  // namespace fixture
