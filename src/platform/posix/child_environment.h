// Variables that the host sets for this process alone, or keeps from it.
//
// The host sometimes has to steer a library below it through the environment
// (the D-Bus library reads its session bus from it, for one), or keep a
// variable from such a library (another Qt's plugin folder, for the Qt that
// the self-contained Linux folder carries). Such a change is the host's, not
// the user's: a program that setup starts gets the environment that setup was
// given, without it.
#pragma once

#include <string>
#include <vector>

namespace zor::posix {

// Sets `name` to `value` in this process's environment and keeps it from the
// programs it starts. Returns false when the environment cannot take it.
bool SetHostOnlyVariable(const std::string &name, const std::string &value);

// Takes `name` out of this process's environment, when it is set there, and
// keeps its value for the programs it starts. May be called before main.
void KeepFromHost(const std::string &name);

// The environment for a program started now ("NAME=value" strings): this
// process's, less what SetHostOnlyVariable set, with what KeepFromHost took
// out as it was.
std::vector<std::string> ChildEnvironment();

} // namespace zor::posix
