#include <iostream>

#include "app/commands.hpp"

namespace pl::app {

int RunLevelsCommand(const std::vector<std::string>&) {
    std::cerr << "pitchline levels: not built yet\n";
    return 2;
}

}  // namespace pl::app
