// The commands of xolfx; each takes the arguments after its name and
// returns the process exit code.
#pragma once

#include <string>
#include <vector>

int runInfo(const std::vector<std::string>& args);
int runRender(const std::vector<std::string>& args);
int runSheet(const std::vector<std::string>& args);
