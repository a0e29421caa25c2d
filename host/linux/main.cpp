// main.cpp - the `halcyra` program: chooses a mode from the command line and runs it.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("halcyra %s\n", HALCYRA_VERSION);
            return 0;
        }
    }
    std::fprintf(stderr, "halcyra: not ready yet\n");
    return 1;
}
