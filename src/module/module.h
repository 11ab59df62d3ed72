// Request handling and the operation table behind brix_get_api.
#pragma once

#include <cstdint>

#include "brix.h"

namespace brix {

// Checks the host's request and returns the operation table, or null. The
// first accepted request runs the module's one-time initialisation.
const ModuleApi* getApi(const ModuleRequest* request);

} // namespace brix
