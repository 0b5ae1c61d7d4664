// The family tables, one per group of families; catalogue.cpp joins them.
#pragma once

#include <span>
#include <whichmodel/catalogue.h>

namespace whichmodel::rows {

std::span<const FamilyRow> stableDiffusion();  // stable_diffusion.cpp
std::span<const FamilyRow> flux();             // flux.cpp
std::span<const FamilyRow> otherImage();       // other_image.cpp
std::span<const FamilyRow> video();            // video.cpp

}  // namespace whichmodel::rows
