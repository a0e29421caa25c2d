// fuzz_texts.cpp - the captions file parser over arbitrary bytes: every line it keeps is bounded,
// and every block after the first starts with its '#' title line.
#include "saver/scene/Passes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char none = 0;
    const char* text = size ? (const char*)data : &none;
    std::vector<std::vector<std::string>> blocks = ParseTexts(text, (int)size);
    if (blocks.empty()) abort();
    size_t lines = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (blocks[b].empty() && b != 0) abort();
        if (b > 0 && blocks[b][0].compare(0, 1, "#") != 0) abort();
        for (const std::string& line : blocks[b]) {
            if (line.size() > (size_t)TEXT_MAX_LINE) abort();
            if (line.find('\n') != std::string::npos) abort();
            ++lines;
        }
    }
    // One line per line feed, plus the text after the last.
    size_t feeds = 0;
    for (size_t i = 0; i < size; ++i) feeds += data[i] == '\n';
    if (lines != feeds + 1) abort();
    return 0;
}
