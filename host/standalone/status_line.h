// One line on the terminal of standard error, rewritten in place: the
// command's status line. When standard output is a terminal as well, the
// console's text takes the line's place first, so the two never run into
// each other.
#pragma once

// Shows text as the line; null takes the line away.
void status_line_show(const char* text);
// Takes the line off the terminal before console text, when both share one.
void status_line_yield();
