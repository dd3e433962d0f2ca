#pragma once
// Progress of a long command on standard error: a bar on a terminal,
// percentage lines otherwise, nothing with --quiet.

#include <string>

#include "link/TransferTask.h"

// Follows `task` until it has an outcome; returns it.
std::int32_t FollowTask(TTransferTask& task, const std::string& what, bool quiet);
