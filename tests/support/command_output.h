// What a shell command printed, byte for byte.
#pragma once
#include <string>

std::string commandOutput(const std::string& command);
