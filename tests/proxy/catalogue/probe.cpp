// A shared object carrying the catalogue, as the client library does, so the test can see where
// the catalogue looks for its samples when it lives in a library rather than in the program.

#include "catalogue/Catalogue.h"

#include <cstring>
#include <string>

extern "C" __attribute__((visibility("default"))) int ProbeSamplesFolder(char* text, int capacity) {
    try {
        const auto folders = quendarix::Catalogue::DefaultFolders();
        const std::string folder = folders.empty() ? std::string() : folders.back().string();
        if (folder.empty() || folder.size() >= static_cast<std::size_t>(capacity)) {
            return 0;
        }
        std::memcpy(text, folder.c_str(), folder.size() + 1);
        return 1;
    } catch (...) {
        return 0;
    }
}
