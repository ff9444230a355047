// Plays a session on a settings store, one command per line on standard input, so that a test
// can run it under another user and change the file's conditions between commands.
//   set KEY VALUE | end | flush | get KEY | quit
// Each command is answered by one line starting with "> "; anything the store tells the game
// (its notice at start, each change of its save problem) comes first, on lines of its own.
// Usage: store_driver PATH
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/store_backend.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: store_driver PATH\n");
        return 2;
    }
    std::string notice;
    auto store = pl::engine::OpenSqliteStore(argv[1], &notice);
    std::cout << "notice " << notice << "\n";
    std::cout << "> " << (store ? store->SaveProblem() : "no store") << std::endl;
    if (!store) {
        return 1;
    }
    store->OnSaveProblem(
        [](const std::string& problem) { std::cout << "told " << problem << "\n"; });
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        std::string key;
        in >> command >> key;
        if (command == "set") {
            int32_t value = 0;
            in >> value;
            store->SetInt(key, value);
            std::cout << "> ok" << std::endl;
        } else if (command == "end") {
            store->EndFrame();
            const std::string problem = store->SaveProblem();
            std::cout << "> " << problem << std::endl;
        } else if (command == "flush") {
            const bool saved = store->Flush();
            std::cout << "> " << (saved ? "saved" : "unsaved") << std::endl;
        } else if (command == "get") {
            const int32_t value = store->GetInt(key);
            std::cout << "> " << value << std::endl;
        } else if (command == "quit") {
            store.reset();
            std::cout << "> bye" << std::endl;
            return 0;
        } else {
            std::cout << "> unknown command" << std::endl;
        }
    }
    return 0;
}
