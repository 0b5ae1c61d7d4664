// Appends a model's tensors to a layout under a prefix, by the shapes PyTorch modules give
// them: the helper every faithful layout is written with.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fixture_writer.h"

namespace fixture {

class LayoutBuilder {
  public:
    using Shape = std::vector<std::int64_t>;

    // Tensors go in under `prefix`, of element type `dtype` unless one is named.
    explicit LayoutBuilder(Layout& layout, std::string prefix = "", std::string dtype = "F16")
        : layout_(layout), prefix_(std::move(prefix)), dtype_(std::move(dtype)) {}

    void add(const std::string& name, Shape shape, const std::string& dtype = {}) {
        layout_.tensors.push_back(
            {prefix_ + name, std::move(shape), dtype.empty() ? dtype_ : dtype});
    }
    void linear(const std::string& name, std::int64_t out, std::int64_t in, bool bias = true) {
        add(name + ".weight", {out, in});
        if (bias) add(name + ".bias", {out});
    }
    void norm(const std::string& name, std::int64_t width, bool bias = true) {
        add(name + ".weight", {width});
        if (bias) add(name + ".bias", {width});
    }
    void conv(const std::string& name, std::int64_t out, std::int64_t in, std::int64_t k) {
        add(name + ".weight", {out, in, k, k});
        add(name + ".bias", {out});
    }
    // A patch embedding: a convolution whose kernel is the patch ({1, 2, 2} for the 3-D ones).
    void patch(const std::string& name, std::int64_t out, std::int64_t in, const Shape& kernel) {
        Shape shape = {out, in};
        shape.insert(shape.end(), kernel.begin(), kernel.end());
        add(name + ".weight", shape);
        add(name + ".bias", {out});
    }

  private:
    Layout& layout_;
    std::string prefix_;
    std::string dtype_;
};

}  // namespace fixture
