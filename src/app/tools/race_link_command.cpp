// `pitchline link`: the link to the page that holds a recorded race, to send it.
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/commands.hpp"
#include "app/session/race_link.hpp"

namespace pl::app {

namespace {

// Turns a recorded race into a link: reads the whole file into memory, encodes it and prints it as
// the fragment after an optional page address. All arguments are read before the file is opened.
// Standard output carries only the link or the help text, and each failure goes to standard error
// with exit code 2.
void Usage(std::ostream& out) {
    out << "usage: pitchline link RECORDING [--page URL]\n"
           "  prints the link whose fragment holds the recorded race (a file of --record, of\n"
           "  a shared race or a kept best run): URL#race=... (default just #race=...).\n"
           "  Opened in the page, or given to --watch, it plays that race again.\n";
}

}  // namespace

int RunLinkCommand(const std::vector<std::string>& args) {
    std::string file, page;
    bool pageGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            Usage(std::cout);
            return 0;
        }
        std::string error;
        if (a == "--page") {
            if (i + 1 >= args.size())
                error = "--page needs a value";
            else if (pageGiven)
                error = "--page is given twice";
            // The bound is tested again because a trailing --page has already set `error` but
            // still reaches this line.
            page = i + 1 < args.size() ? args[++i] : "";
            // A flag of its own is needed because `--page ""` leaves `page` empty yet still counts
            // as given.
            pageGiven = true;
        } else if (a.rfind("--", 0) == 0) {
            error = "unknown option '" + a + "'";
        } else if (!file.empty()) {
            error = "one recording at a time ('" + a + "' is a second)";
        } else if (a.empty()) {
            // An empty path has to be refused, as an empty `file` stands for no recording given
            // yet.
            error = "the recording's path is empty";
        } else {
            file = a;
        }
        if (!error.empty()) {
            std::cerr << "pitchline link: " << error << "\n";
            return 2;
        }
    }
    if (file.empty()) {
        std::cerr << "pitchline link: give the recording to make a link of (pitchline link "
                     "--help)\n";
        return 2;
    }
    // Binary mode hands the encoder the file's exact bytes, with no line ending translation.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "pitchline link: " << file << ": cannot be read\n";
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    RaceLinkResult link = EncodeRaceLink(text.str());
    if (!link.ok) {
        // The refusal names "the recording": this one is the file.
        const std::string_view generic = "the recording";
        // Only a message that starts with the generic words is changed: "the recording is X"
        // becomes "race.json is X".
        if (link.error.rfind(generic, 0) == 0)
            link.error.replace(0, generic.size(), file);
        std::cerr << "pitchline link: " << link.error << "\n";
        return 2;
    }
    std::cout << page << "#" << link.text << "\n";
    return 0;
}

}  // namespace pl::app
