#include <iostream>

#include "app/commands.hpp"

namespace pl::app {

int RunRacesCommand(const std::vector<std::string>&) {
    std::cerr << "pitchline races: not built yet\n";
    return 2;
}

}  // namespace pl::app
