// The standalone host layer: console text goes to standard output, or into a
// capture buffer while a test holds one.
#pragma once

#include <string>

// Start collecting console text instead of printing it.
void console_capture_begin();
// Stop collecting and return what was printed since console_capture_begin.
std::string console_capture_end();

// The standalone host's arrays (host/standalone/arrays.h): a string
// argument is mxArray_tag{"text"}.
#include "host/standalone/arrays.h"
