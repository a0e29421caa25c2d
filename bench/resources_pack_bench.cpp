// resources_pack_bench.cpp - what loading the media pack costs: every entry read whole, every
// image made a texture on an offscreen context, every model parsed. Usage: PACK [PNG-DIR].
#include "saver/core/GL.h"
#include "saver/resources/PackReader.h"
#include "host/offscreen/OffscreenContext.h"
#include "saver/resources/Textures.h"
#include "saver/resources/msModel.h"

#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Seconds on the monotonic clock, so a change of the system time can't distort an interval; only
// the difference of two calls means anything.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Compares the tail without regard to case, so "A.JPG" matches ".jpg". The length test comes first
// because a name shorter than the tail would put the pointer before the start of the string.
bool EndsWith(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// The texture over the whole view, t = 0 at the top.
void DrawTexture(unsigned int texture) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Both matrices are set so that the unit square fills the view, whatever its size in pixels.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL_REPLACE writes the texels as they are, whatever the current colour is.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1); glVertex2f(0, 0);
    glTexCoord2f(0, 0); glVertex2f(0, 1);
    glTexCoord2f(1, 0); glVertex2f(1, 1);
    glTexCoord2f(1, 1); glVertex2f(1, 0);
    glEnd();
}

}  // namespace

int main(int argc, char** argv) {
    const char* pack = argc > 1 ? argv[1] : "media.dat";
    const char* pngDir = argc > 2 ? argv[2] : nullptr;
    if (!CPackReader::Init(pack)) {
        fprintf(stderr, "cannot open %s\n", pack);
        return 1;
    }
    COffscreenContext context;
    if (!context.Create(256, 256)) {
        fprintf(stderr, "no offscreen context: %s\n", context.Error().c_str());
        return 1;
    }
    std::vector<std::string> names;
    // The pack is opened a second time, through libzip, only to list its entry names; if that
    // fails the list stays empty and the totals print as zero.
    if (zip_t* za = zip_open(pack, ZIP_RDONLY, nullptr)) {
        for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
            names.push_back(zip_get_name(za, (zip_uint64_t)i, 0));
        zip_discard(za);
    }

    double readTotal = 0, textureTotal = 0, modelTotal = 0;
    for (const std::string& name : names) {
        double t0 = Now();
        std::unique_ptr<IData> data = CPackReader::LoadData(name.c_str());
        double read = Now() - t0;
        // Added before the null check, so the time of a failed read counts too.
        readTotal += read;
        if (!data) {
            printf("%-20s read FAILED\n", name.c_str());
            continue;
        }
        printf("%-20s %9d bytes  read %7.2f ms", name.c_str(), data->GetSize(), read * 1e3);
        if (EndsWith(name, ".mdl")) {
            msModel model;
            t0 = Now();
            bool ok = model.LoadFromMemory(data->GetData(), data->GetSize());
            double parse = Now() - t0;
            modelTotal += parse;
            printf("  parse %6.2f ms %s (%d vertices, %d triangles, %d groups)", parse * 1e3,
                   ok ? "ok" : "FAILED", model.GetNumVertices(), model.GetNumTriangles(),
                   model.GetNumGroups());
        } else if (EndsWith(name, ".jpg") || EndsWith(name, ".png") || EndsWith(name, ".tga") ||
                   EndsWith(name, ".dds")) {
            unsigned int texture = 0;
            t0 = Now();
            BindImage(name.c_str(), &texture, true, GL_REPEAT);
            // Waits for the upload to end, so that its cost falls inside the measured interval.
            glFinish();
            // With a first read of 3 ms and 20 ms up to the end of glFinish, 17 ms are booked as
            // texture work. This takes the second read to cost as much as the first.
            double bind = Now() - t0 - read;  // BindImage reads the entry again
            textureTotal += bind;
            GLint w = 0, h = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
            printf("  texture %6.2f ms %s %dx%d", bind * 1e3, texture ? "ok" : "NONE", w, h);
            // Drawn and saved after the interval is closed, so the PNG output doesn't count. The
            // entry's full name is kept: "a.jpg" becomes "a.jpg.png", apart from "a.png.png".
            if (pngDir && texture) {
                DrawTexture(texture);
                context.SavePng((std::string(pngDir) + "/" + name + ".png").c_str());
            }
        }
        printf("\n");
    }
    printf("total: read %.1f ms, decode+scale+mipmaps+upload %.1f ms, models %.1f ms\n",
           readTotal * 1e3, textureTotal * 1e3, modelTotal * 1e3);
    // Entries that fail to read, parse or bind show only in their printed lines; the exit status
    // is 1 just for a pack or context that can't be opened.
    return 0;
}
