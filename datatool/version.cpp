// The version the build gives (the project's), for --version and the map sidecars.

#include "datatool/commands/commands.hpp"

namespace nq::data {

const char kVersion[] = NQUILLET_VERSION;

}  // namespace nq::data
