// Request handling and the operation table behind brix_get_api.
#pragma once

#include "brix.h"

namespace brix {

// Checks the host's request and returns the operation table, or null.
const ModuleApi* getApi(const ModuleRequest* request);

} // namespace brix
