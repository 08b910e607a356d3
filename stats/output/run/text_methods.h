// The methods table for a terminal.
#pragma once

#include <string>

#include "model/report.h"

// A row per method and operand set, the kernels among them, with a bar
// for the speed relative to div.
std::string MethodsText(const Report& report);
