// make-test-tiff KIND OUT.tif [pages]: writes one of the test fixtures, for
// example to fill a demo hot folder with faxes.

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "tiff_fixtures.h"

int main(int argc, char** argv) {
    // A wrong argument count prints the usage line with every kind NamedFixtures lists, then exits
    // with 2, the bad-argument code.
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: make-test-tiff KIND OUT.tif [pages]\nkinds:";
        for (const auto& name : tifffixtures::NamedFixtures()) std::cerr << ' ' << name;
        std::cerr << '\n';
        return 2;
    }
    int pages = 1;
    if (argc == 4) {
        char* end = nullptr;
        const long value = std::strtol(argv[3], &end, 10);
        // strtol must use up the whole argument. For "3x", end stops on 'x', and for "" it stays
        // at the start, so both are rejected just like counts outside 1 to 1000.
        if (end == argv[3] || *end != '\0' || value < 1 || value > 1000) {
            std::cerr << "make-test-tiff: pages must be 1 to 1000\n";
            return 2;
        }
        pages = static_cast<int>(value);
    }
    try {
        // A false return means the kind is unknown, while write failures arrive as exceptions and
        // exit with 1.
        if (!tifffixtures::WriteNamedFixture(argv[1], argv[2], pages)) {
            std::cerr << "make-test-tiff: unknown kind '" << argv[1] << "'\n";
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << "make-test-tiff: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
