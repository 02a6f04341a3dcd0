// A format that reaches for the toolkit.
#include <QString>

#include "formats/bank_lines.h"
