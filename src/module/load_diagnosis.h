// Why a load fails, for the brix command's diagnostics: the module's table
// stays silent (hosts see a handle or NULL), so the command links the core and
// asks it here instead.
#pragma once

#include <cstddef>

#include "parser/load_report.h"

namespace brix {

// Loads bytes as the table's loadAnimation does (null or empty animationId
// for the default animation), builds the render tree when they load, and
// reports why they were refused or which limits the load met.
LoadReport diagnoseLoad(const void* bytes, size_t length, const char* animationId);

} // namespace brix
