// The catalogue's tables, one per group; catalogue.cpp joins them.
#pragma once

#include <whichmodel/catalogue.h>

#include <span>

namespace whichmodel::rows {

std::span<const FamilyRow> stableDiffusion();  // stable_diffusion.cpp
std::span<const FamilyRow> flux();             // flux.cpp
std::span<const FamilyRow> otherImage();       // other_image.cpp
std::span<const FamilyRow> video();            // video.cpp

std::span<const ComponentRow> vaes();          // vaes.cpp
std::span<const ComponentRow> textEncoders();  // text_encoders.cpp: text and vision encoders
std::span<const AdapterRow> adapters();        // adapters.cpp: LoRAs and ControlNets

}  // namespace whichmodel::rows
