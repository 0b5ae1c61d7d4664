#include <whichmodel/version.h>

namespace whichmodel {

std::string_view version() noexcept { return WHICHMODEL_VERSION; }

}  // namespace whichmodel
