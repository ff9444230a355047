// The game's command-line tools beside playing: the difficulty table and the level tools.
#pragma once

#include <string>
#include <vector>

namespace pl::app {

/// `pitchline races ...`: whole headless races over many seeds per difficulty, as a table.
int RunRacesCommand(const std::vector<std::string>& args);

/// `pitchline link RECORDING [--page URL]`: prints the link that holds the recorded race.
int RunLinkCommand(const std::vector<std::string>& args);

/// `pitchline levels ...`: checks every level (`--check`) or draws one (`--map N --out F`).
int RunLevelsCommand(const std::vector<std::string>& args);

}  // namespace pl::app
