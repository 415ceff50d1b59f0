#pragma once
#include "common/gl_driver_kept.h"

namespace vidlark::test {

using vidlark::KeepSoftwareGlDriverLoaded;

}  // namespace vidlark::test
