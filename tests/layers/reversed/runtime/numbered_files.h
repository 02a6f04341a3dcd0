// A runtime header that reaches up into the platform.
#pragma once

#include "platform/posix_host_files.h"
#include "runtime/text.h"
