// The instructor's commands read the files they are given as the runtime opens them: never
// blocking, regular files only.
#pragma once

#include "runtime/input_files.h"

namespace labdesk::course {

using labdesk::InputFile;
using labdesk::openInputFile;
using labdesk::openInputFileIn;
using labdesk::readInputFile;

}  // namespace labdesk::course
