#pragma once
// Progress of a long command on standard error: a bar on a terminal,
// percentage lines otherwise, nothing with --quiet.

#include <functional>
#include <string>

#include "link/TransferTask.h"

// Follows `task` until it has an outcome; returns it. `stageText` names a
// stage of the task worth a line of its own when the task enters it ("" for none).
std::int32_t FollowTask(TTransferTask& task, const std::string& what, bool quiet,
                        const std::function<std::string(std::int32_t stage)>& stageText = {});
