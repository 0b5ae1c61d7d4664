// Counts the bytes held through operator new in a program that links allocation_counter.cpp,
// which replaces the global operator new and delete.
#pragma once

#include <cstddef>

namespace fixture {

// Bytes allocated and not yet freed.
std::size_t liveBytes();
// Starts a new peak from what is held now.
void resetPeak();
// The most bytes held at once since the last resetPeak.
std::size_t peakBytes();

}  // namespace fixture
