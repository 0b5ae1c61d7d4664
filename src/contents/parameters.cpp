#include "contents/parameters.h"

#include <string>

namespace whichmodel::contents {

std::vector<PartParameters> ParameterCount::parts() const {
    std::vector<PartParameters> parts;
    for (std::size_t i = 0; i < parts_.size(); ++i)
        if (parts_[i]) parts.push_back({std::string(catalogue::kCheckpointParts[i]), *parts_[i]});
    if (parts.size() < 2) parts.clear();
    return parts;
}

}  // namespace whichmodel::contents
