// Prints the outcome, the family and the companions of each file named.
#include <whichmodel/model_detector.h>
#include <whichmodel/report.h>

#include <iostream>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const whichmodel::FileReport report = whichmodel::examine(argv[i]);
        const whichmodel::FamilyRow* family = report.family.family;
        std::cout << whichmodel::outcomeName(report.outcome) << ' '
                  << (family ? family->name : std::string_view()) << ' '
                  << whichmodel::fileKindName(report.kind.kind);
        for (const whichmodel::CompanionNeed& need : report.companions) {
            std::cout << ' ' << need.flag << ' ' << need.file;
        }
        std::cout << '\n';
    }
    // The detector is there too, its nine families with it.
    return whichmodel::ModelDetector::getArchitectureName(ModelArchitecture::QWEN2VL) == "Qwen2-VL"
               ? 0
               : 1;
}
