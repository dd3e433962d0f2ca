#pragma once
// Where the running program's file lies, for files shipped beside it.

#include <string>

// Directory of the running program without a trailing slash, "" when it
// cannot be found.
std::string ExecutableDirectory();
