// Prints the outcome, the family and the companions of each file named.
#include <whichmodel/model_detector.h>
#include <whichmodel/report.h>
#include <whichmodel/version.h>

#include <iostream>

int main(int argc, char** argv) {
    std::cout << "whichmodel " << whichmodel::version() << '\n';
    for (int i = 1; i < argc; ++i) {
        const whichmodel::FileReport report = whichmodel::examine(argv[i]);
        const whichmodel::Family* family = whichmodel::findFamily(report.family.id);
        std::cout << whichmodel::outcomeName(report.outcome) << ' '
                  << (family ? family->name : std::string_view()) << ' '
                  << whichmodel::fileKindName(report.kind.kind);
        for (const whichmodel::CompanionNeed& need : report.companions) {
            const whichmodel::Component* component = whichmodel::findComponent(need.component);
            std::cout << ' ' << (component ? component->flag : std::string_view()) << ' '
                      << need.file;
        }
        std::cout << '\n';
    }
    // The detector is there too, its nine families with it.
    return whichmodel::ModelDetector::getArchitectureName(ModelArchitecture::QWEN2VL) ==
                       "Qwen2-VL" &&
                   std::string_view(WHICHMODEL_VERSION) == whichmodel::version()
               ? 0
               : 1;
}
