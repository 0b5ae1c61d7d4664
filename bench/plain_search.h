// The alternative the benchmark measures the classifier's pattern search against: a plain
// std::string_view::find for each wanted pattern.
#pragma once

#include <string_view>

#include "base/text.h"
#include "detector/classifier_evidence.h"

namespace whichmodel::classifier {

inline PatternSet plainPatternsIn(std::string_view name, const PatternSet& wanted) {
    PatternSet found;
    for (unsigned p = 0; p < kPatternCount; ++p) {
        if (wanted.test(p) && contains(name, kPatterns[p])) found.set(p);
    }
    return found;
}

}  // namespace whichmodel::classifier
