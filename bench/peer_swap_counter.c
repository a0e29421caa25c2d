/* peer_swap_counter.c - an LD_PRELOAD library that counts a program's buffer swaps, so that the
 * peer comparison counts frames the same way for every program: glXSwapBuffers and eglSwapBuffers
 * for programs that call them (xscreensaver's GL hacks draw through EGL behind a glXSwapBuffers
 * of their own), SDL_GL_SwapWindow for SDL programs (SDL looks glXSwapBuffers up itself, past any
 * preload). The count lives in a shared file (HALCYRA_SWAP_COUNT_FILE) that the script reads. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

static volatile uint64_t* g_count;
static uint64_t g_fallback;

__attribute__((constructor)) static void OpenCounter(void) {
    g_count = &g_fallback;
    const char* path = getenv("HALCYRA_SWAP_COUNT_FILE");
    if (!path || !*path) return;
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (ftruncate(fd, sizeof(uint64_t)) == 0) {
        void* p = mmap(NULL, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) g_count = (volatile uint64_t*)p;
    }
    close(fd);
}

static void Count(void) { __atomic_add_fetch(g_count, 1, __ATOMIC_RELAXED); }

/* The real functions are found on first use; a program without SDL never calls the SDL hook. */
void glXSwapBuffers(void* display, unsigned long drawable) {
    static void (*real)(void*, unsigned long);
    if (!real) real = (void (*)(void*, unsigned long))dlsym(RTLD_NEXT, "glXSwapBuffers");
    Count();
    if (real) real(display, drawable);
}

void SDL_GL_SwapWindow(void* window) {
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    Count();
    if (real) real(window);
}

unsigned int eglSwapBuffers(void* display, void* surface) {
    static unsigned int (*real)(void*, void*);
    if (!real) real = (unsigned int (*)(void*, void*))dlsym(RTLD_NEXT, "eglSwapBuffers");
    Count();
    return real ? real(display, surface) : 0;
}
