// quality_frame_bench.cpp - what a frame of the whole saver costs, through the view on offscreen
// contexts: CPU and wall time of Render and of each pass family, heap allocations per steady
// frame (counted by the allocator replaced below), start to first frame, peak resident memory.
// Modes: frames | sweep | startup | rss | restarts | callgrind; bench/bench.sh runs them all.
#include <dlfcn.h>
#include <malloc.h>
#include <execinfo.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <exception>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "host/ScreenSaverView.h"
#include "saver/core/HeapPolicy.h"
#include "host/offscreen/Capture.h"
#include "host/offscreen/OffscreenViewPlatform.h"
#include "saver/resources/TextureBatch.h"
#include "saver/scene/Camera.h"
#include "saver/core/GL.h"
#include "saver/core/Misc.h"
#include "saver/resources/PackReader.h"
#include "saver/core/Screensaver.h"
#include "saver/sound/Sound.h"

// ---------------------------------------------------------------------------------------------
// Allocation counting: every operator new and malloc of the drawing thread while counting is on.
// The sanitizer builds keep their own allocator.
#if defined(__SANITIZE_ADDRESS__)
#define HALCYRA_BENCH_COUNTS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HALCYRA_BENCH_COUNTS 0
#endif
#endif
#ifndef HALCYRA_BENCH_COUNTS
#define HALCYRA_BENCH_COUNTS 1
#endif

namespace {

std::atomic<bool> g_bCounting{false};
pthread_t g_DrawThread;
// Allocations by this program's own code (the saver), those made inside libraries on the drawing
// thread (Mesa's driver allocates per draw call on its own), and those of every other thread
// (llvmpipe's rasterisers, the sound mixer): together, the whole process's.
std::atomic<long> g_nNew{0}, g_nMalloc{0}, g_nLibMalloc{0}, g_nOtherThreads{0};
__thread bool t_bInside = false;  // no counting (or tracing) from inside the counter itself

// The first allocations seen while counting, with their call stacks.
constexpr int kTraces = 6, kDepth = 14;
void* g_Traces[kTraces][kDepth];
int g_TraceDepth[kTraces];
std::atomic<int> g_nTraces{0};

// The program's call sites that led to allocations inside libraries, with their counts.
constexpr int kSites = 64;
void* g_Sites[kSites];
long g_SiteCounts[kSites];

}  // namespace

extern "C" char __executable_start, etext;

namespace {

void* g_pCxxBase = nullptr;  // where libstdc++ is loaded: its out-of-line string and container code

bool InProgram(void* a) { return a >= (void*)&__executable_start && a < (void*)&etext; }

// The stack of an allocation starts with Count and the replaced allocator that called it; the
// allocator's caller is the first frame that says whose allocation it is.
constexpr int kFirstCaller = 2;

// Whose allocation: the first caller outside the C++ runtime decides, the program or a library.
// Never inlined, so that the frames to skip are always the same two.
__attribute__((noinline)) void Count(std::atomic<long>* counter) {
    if (!g_bCounting.load(std::memory_order_relaxed) || t_bInside) return;
    if (!pthread_equal(pthread_self(), g_DrawThread)) {
        g_nOtherThreads.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    t_bInside = true;
    void* frames[kDepth];
    const int depth = backtrace(frames, kDepth);
    bool ours = false;
    for (int k = kFirstCaller; k < depth; ++k) {
        Dl_info info;
        if (dladdr(frames[k], &info) && info.dli_fbase == g_pCxxBase) continue;
        ours = InProgram(frames[k]);
        break;
    }
    if (!ours) {
        g_nLibMalloc.fetch_add(1, std::memory_order_relaxed);
        // Which call of the program led there: the first frame back in the program.
        for (int k = kFirstCaller; k < depth; ++k) {
            if (!InProgram(frames[k])) continue;
            for (int i = 0; i < kSites; ++i) {
                if (g_Sites[i] == frames[k] || !g_Sites[i]) {
                    g_Sites[i] = frames[k];
                    ++g_SiteCounts[i];
                    break;
                }
            }
            break;
        }
    } else {
        counter->fetch_add(1, std::memory_order_relaxed);
        int n = g_nTraces.load();
        if (n < kTraces) {
            g_nTraces = n + 1;
            g_TraceDepth[n] = depth;
            memcpy(g_Traces[n], frames, sizeof(void*) * depth);
        }
    }
    t_bInside = false;
}

}  // namespace

#if HALCYRA_BENCH_COUNTS
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
extern "C" void __libc_free(void*);

extern "C" void* malloc(size_t n) {
    Count(&g_nMalloc);
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t a, size_t b) {
    Count(&g_nMalloc);
    return __libc_calloc(a, b);
}
extern "C" void* realloc(void* p, size_t n) {
    Count(&g_nMalloc);
    return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }

void* operator new(size_t n) {
    Count(&g_nNew);
    if (void* p = __libc_malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    Count(&g_nNew);
    if (void* p = __libc_malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    Count(&g_nNew);
    return __libc_malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    Count(&g_nNew);
    return __libc_malloc(n ? n : 1);
}
void* operator new(size_t n, std::align_val_t a) {
    Count(&g_nNew);
    if (void* p = __libc_memalign((size_t)a, n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) {
    Count(&g_nNew);
    if (void* p = __libc_memalign((size_t)a, n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
#endif

namespace {

void StartCounting() {
    g_DrawThread = pthread_self();
    g_nNew = 0;
    g_nMalloc = 0;
    g_nLibMalloc = 0;
    g_nOtherThreads = 0;
    g_nTraces = 0;
    memset(g_Sites, 0, sizeof g_Sites);
    memset(g_SiteCounts, 0, sizeof g_SiteCounts);
    g_bCounting = true;
}

void StopCounting() { g_bCounting = false; }

// The busiest program call sites behind the libraries' allocations, as program offsets
// (addr2line -f -C -e quality_frame_bench OFFSET names them).
void PrintSites(int nFrames) {
    Dl_info self;
    if (!dladdr((void*)&PrintSites, &self)) return;
    for (int shown = 0; shown < 5; ++shown) {
        int best = -1;
        for (int i = 0; i < kSites && g_Sites[i]; ++i)
            if (g_SiteCounts[i] > 0 && (best < 0 || g_SiteCounts[i] > g_SiteCounts[best])) best = i;
        if (best < 0) return;
        printf("    %6.1f per frame from the call before +0x%lx\n", (double)g_SiteCounts[best] / nFrames,
               (unsigned long)((char*)g_Sites[best] - (char*)self.dli_fbase) - 1);
        g_SiteCounts[best] = -g_SiteCounts[best];
    }
}

[[maybe_unused]] void PrintTraces() {
    for (int i = 0; i < g_nTraces.load(); ++i) {
        printf("  allocation %d at:\n", i + 1);
        fflush(stdout);
        for (int k = kFirstCaller; k < g_TraceDepth[i]; ++k) {
            Dl_info info;
            void* a = g_Traces[i][k];
            if (dladdr(a, &info) && info.dli_fname)
                printf("    %s+0x%lx\n", info.dli_fname,
                       (unsigned long)((char*)a - (char*)info.dli_fbase));
        }
    }
}

// ---------------------------------------------------------------------------------------------

double Cpu() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

double Wall() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

struct SOptions {
    std::string sMode = "frames";
    std::string sPack = "media.dat";
    int nWidth = 1920, nHeight = 1080;
    int nDisplays = 1;
    int nFrames = 60;
    int nWarmup = 30;
    double dTime = 20.0;  // scene time of the first measured frame: the approach is over
    bool bMusic = true;
    unsigned int nSeed = 1;  // the scene's random draws (stars, camera visits, layers, photos)
};

struct SRun {
    std::vector<std::unique_ptr<HalcyraScreenSaverView>> views;
};

// The views side by side, main display first, as `halcyra --offscreen` makes them.
bool StartViews(const SOptions& o, SRun* pRun) {
    HalcyraScreenSaverView::SetMediaPackPath(o.sPack);
    SRunOverrides overrides;
    overrides.Set(&SAppConfig::m_bEnableSounds, o.bMusic ? 1 : 0);
    HalcyraScreenSaverView::SetRunOverrides(overrides);
    for (int d = 0; d < o.nDisplays; ++d) {
        auto view = HalcyraScreenSaverView::initWithFrame(d * o.nWidth, 0, o.nWidth, o.nHeight, false,
                                                          std::make_unique<COffscreenViewPlatform>(o.nWidth, o.nHeight));
        if (!view) return false;
        view->setFrameSize(o.nWidth, o.nHeight);
        pRun->views.push_back(std::move(view));
    }
    for (auto& v : pRun->views) v->startAnimation();
    return true;
}

void StopViews(SRun* pRun) {
    for (auto& v : pRun->views) v->stopAnimation();
    pRun->views.clear();
}

// One frame of every display, as the host ticks them.
void DrawAll(SRun* pRun) {
    CaptureClockStep();
    for (auto& v : pRun->views) {
        v->animateOneFrame();
        glFinish();
    }
}

// The steps of CScreensaver::Render and CDeviceObjects::Render, in their order, each timed on its
// own (a glFinish closes each step, so the rasteriser's work lands in the step that caused it).
enum EFamily { F_CLEAR_STARS, F_PLANET, F_FLARE_VIS, F_SUN, F_SATELLITE, F_LAYER_SPHERE, F_LAYER_IMAGE,
               F_LAYER_CIRCLE, F_FLARES, F_FADES, F_TEXTS, F_COUNT };
const char* const FAMILY_NAMES[F_COUNT] = {"clear + stars", "planet", "flare visibility", "sun",
    "satellite (both)", "layers: sphere", "layers: image", "layers: circle", "lens flares",
    "fades (cut, opening)", "captions + photos"};

struct SFamilyTimes {
    double cpu[F_COUNT] = {};
    double wall[F_COUNT] = {};
};

void DrawTimedPasses(HalcyraScreenSaverView* pView, SFamilyTimes* pTimes) {
    pView->platform()->MakeCurrent();
    CScreensaver* s = CScreensaver::Instance();
    g_pSys = pView->saver().m_pDrawer;
    const unsigned int unit = s->FindRender(&pView->renderInfo());
    if (unit == (unsigned int)-1) return;
    s->SwitchToRenderUnit(unit);
    CDeviceObjects* d = s->m_pDevice;
    const float fTime = s->m_fTime;
    const D3DXMATRIX* pProj = &s->m_matProjection;

    double c0 = Cpu(), w0 = Wall();
    auto mark = [&](EFamily f) {
        glFinish();
        const double c = Cpu(), w = Wall();
        pTimes->cpu[f] += c - c0;
        pTimes->wall[f] += w - w0;
        c0 = c;
        w0 = w;
    };

    s->BeginFrame();
    d->UpdateNoise(fTime);
    const D3DXMATRIX& cam = s->m_matCamTranslation;
    d->m_vSunPos = D3DXVECTOR3(cam.m[3][0] - 700.0f, cam.m[3][1] + 200.0f, cam.m[3][2]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    d->RenderStars();
    mark(F_CLEAR_STARS);

    D3DXMATRIX matSpin, matTilt;
    D3DXMatrixRotationY(&matSpin, fTime * -0.045f);
    D3DXMatrixRotationX(&matTilt, 0.2f);
    d->m_matPlanet = matSpin * matTilt;
    glColor3f(1.0f, 1.0f, 1.0f);
    if (d->m_pPlanet) d->m_pPlanet->RenderEarth(&d->m_matPlanet, d->m_nPlanetNightTexture, d->m_nPlanetSpecTexture);
    mark(F_PLANET);
    d->PreRenderFlares(fTime);
    mark(F_FLARE_VIS);
    d->RenderSun(fTime, d->m_vSunPos);
    mark(F_SUN);
    d->RenderSatellites(fTime, pProj, false);
    mark(F_SATELLITE);
    for (int i = 0; i < (int)d->m_vLayers.size(); i++) {
        switch (d->m_vLayers[i]->m_nType) {
            case 0: d->RenderLayerSphere(fTime, i); mark(F_LAYER_SPHERE); break;
            case 1: d->RenderLayerImage(fTime, i); mark(F_LAYER_IMAGE); break;
            case 2: d->RenderCircle(); mark(F_LAYER_CIRCLE); break;
        }
    }
    d->RenderSatellites(fTime, pProj, true);
    mark(F_SATELLITE);
    d->RenderFlares(fTime, pProj);
    mark(F_FLARES);
    const CCameraWrapper* pCamera = CCameraWrapper::Instance();
    d->FadeToBlack(CDeviceObjects::CutFadeAlpha(pCamera->m_fSpeed, pCamera->m_fObserveTime), false);
    if (fTime < 2.0f) d->FadeToBlack(1.0f - fTime * 0.5f, false);
    mark(F_FADES);
    d->RenderTexts();
    mark(F_TEXTS);
    glFlush();
}

// The processors this process may run on (taskset narrows them), not the machine's.
int Cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return CPU_COUNT(&set);
    return (int)std::thread::hardware_concurrency();
}

const char* RasterThreads() {
    const char* lp = getenv("LP_NUM_THREADS");
    return lp ? lp : "default (one per core)";
}

// What a figure depends on besides the build: printed with every mode's first line.
void PrintConditions(const SOptions& o) {
    printf("  seed %u, llvmpipe threads %s, %d cores\n", o.nSeed, RasterThreads(), Cores());
}

#if HALCYRA_BENCH_COUNTS
// Per frame: the saver's own allocations, the libraries' on the drawing thread (Mesa's driver
// among them) and every other thread's, and their sum, the whole process's.
void PrintAllocations(int nFrames) {
    const long own = g_nNew.load() + g_nMalloc.load(), lib = g_nLibMalloc.load(), other = g_nOtherThreads.load();
    const double f = (double)nFrames;
    printf("  heap allocations per steady frame, whole process: %.2f (target 0)\n", (own + lib + other) / f);
    printf("    the saver's own code: %.2f (operator new %ld, malloc family %ld over %d frames)\n", own / f,
           g_nNew.load(), g_nMalloc.load(), nFrames);
    printf("    inside libraries on the drawing thread (Mesa's driver): %.2f\n", lib / f);
    printf("    other threads (llvmpipe's rasterisers, the sound mixer): %.2f\n", other / f);
}
#endif

long StatusKb(const char* field) {
    long kb = -1;
    if (FILE* f = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, f))
            if (strncmp(line, field, strlen(field)) == 0) kb = atol(line + strlen(field));
        fclose(f);
    }
    return kb;
}

long PeakRssKb() {
    long kb = -1;
    if (FILE* f = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, f))
            if (strncmp(line, "VmHWM:", 6) == 0) kb = atol(line + 6);
        fclose(f);
    }
    return kb;
}

// ---------------------------------------------------------------------------------------------

int ModeFrames(const SOptions& o) {
    SRun run;
    CaptureClockInstall();
    if (!StartViews(o, &run)) return 1;
    CaptureStartSceneClock(o.dTime - o.nWarmup / 30.0);
    for (int i = 0; i < o.nWarmup; ++i) DrawAll(&run);

    // The whole frame as the host draws it: every display's animateOneFrame.
    StartCounting();
    double c0 = Cpu(), w0 = Wall();
    for (int i = 0; i < o.nFrames; ++i) DrawAll(&run);
    const double cpu = (Cpu() - c0) / o.nFrames, wall = (Wall() - w0) / o.nFrames;
    StopCounting();
    const long news = g_nNew.load(), mallocs = g_nMalloc.load();

    // Each pass family, on the same frames again (the scene moves once per frame, as before).
    CaptureStartSceneClock(o.dTime);
    SFamilyTimes times;
    for (int i = 0; i < o.nFrames; ++i) {
        CaptureClockStep();
        g_Timer.Update();
        CScreensaver::Instance()->Update();
        for (auto& v : run.views) DrawTimedPasses(v.get(), &times);
    }

    printf("frames: %d display(s) of %dx%d, %d frames from scene time %.1f s\n", o.nDisplays, o.nWidth,
           o.nHeight, o.nFrames, o.dTime);
    PrintConditions(o);
    printf("  whole frame (all displays): CPU %.2f ms, wall %.2f ms -> %.1f frames/s (%d cores)\n",
           cpu * 1e3, wall * 1e3, 1.0 / wall, Cores());
    double sumCpu = 0, sumWall = 0;
    for (int f = 0; f < F_COUNT; ++f) {
        sumCpu += times.cpu[f];
        sumWall += times.wall[f];
    }
    for (int f = 0; f < F_COUNT; ++f)
        printf("  %-22s CPU %7.3f ms  wall %7.3f ms  (%4.1f%% of CPU)\n", FAMILY_NAMES[f],
               times.cpu[f] * 1e3 / o.nFrames, times.wall[f] * 1e3 / o.nFrames,
               sumCpu > 0 ? 100.0 * times.cpu[f] / sumCpu : 0.0);
    printf("  %-22s CPU %7.3f ms  wall %7.3f ms  (each step closed by glFinish)\n", "sum of steps",
           sumCpu * 1e3 / o.nFrames, sumWall * 1e3 / o.nFrames);
#if HALCYRA_BENCH_COUNTS
    PrintAllocations(o.nFrames);
    if (g_nLibMalloc.load()) {
        printf("  the libraries' allocations on the drawing thread, reached from:\n");
        PrintSites(o.nFrames);
    }
    if (news + mallocs) PrintTraces();
#else
    (void)news;
    (void)mallocs;
#endif
    StopViews(&run);
    CaptureClockRemove();
    return 0;
}

// Many frames at a small size across caption blocks, photo groups and camera visits: every
// allocation of a steady frame, wherever the scene is.
int ModeSweep(const SOptions& o) {
    SRun run;
    CaptureClockInstall();
    if (!StartViews(o, &run)) return 1;
    CaptureStartSceneClock(o.dTime);
    for (int i = 0; i < o.nWarmup; ++i) DrawAll(&run);
    StartCounting();
    const double w0 = Wall();
    for (int i = 0; i < o.nFrames; ++i) DrawAll(&run);
    StopCounting();
    printf("sweep: %d display(s) of %dx%d, %d frames (%.0f s of scene time from %.1f s) in %.1f s\n",
           o.nDisplays, o.nWidth, o.nHeight, o.nFrames, o.nFrames / 30.0, o.dTime, Wall() - w0);
    PrintConditions(o);
#if HALCYRA_BENCH_COUNTS
    PrintAllocations(o.nFrames);
    if (g_nLibMalloc.load()) {
        printf("  the libraries' allocations on the drawing thread, reached from:\n");
        PrintSites(o.nFrames);
    }
    if (g_nNew + g_nMalloc) PrintTraces();
#endif
    StopViews(&run);
    CaptureClockRemove();
    return 0;
}

int ModeStartup(const SOptions& o) {
    // On the wall clock, as a user starts the saver: view, context and pack, then start (music,
    // scene, device objects), then the first frame.
    const double t0 = GetTime();
    const double w0 = Wall();
    SRun run;
    HalcyraScreenSaverView::SetMediaPackPath(o.sPack);
    SRunOverrides overrides;
    overrides.Set(&SAppConfig::m_bEnableSounds, o.bMusic ? 1 : 0);
    HalcyraScreenSaverView::SetRunOverrides(overrides);
    auto view = HalcyraScreenSaverView::initWithFrame(0, 0, o.nWidth, o.nHeight, false,
                                                      std::make_unique<COffscreenViewPlatform>(o.nWidth, o.nHeight));
    if (!view) return 1;
    const double wView = Wall();
    view->setFrameSize(o.nWidth, o.nHeight);
    view->startAnimation();
    const double first = HalcyraScreenSaverView::FirstFrameTime() - t0;
    const double wStarted = Wall();
    // The music's track decodes on a worker once the first frame is drawn.
    double musicStart = -1;
    if (o.bMusic) {
        for (int i = 0; i < 5000 && !sndIsPlaying(AmbientSound.m_nSound); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (sndIsPlaying(AmbientSound.m_nSound)) musicStart = Wall() - w0;
    }

    // The parts again, one by one, on a fresh context and drawer (the file cache is warm now).
    std::vector<std::string> names = view->saver().m_pDrawer->m_TextureNames;
    std::vector<signed char> flags = view->saver().m_pDrawer->m_TextureFlags;
    view->stopAnimation();
    view.reset();

    double a = Wall();
    CPackReader::Done();
    CPackReader::Init(o.sPack.c_str());
    const double pack = Wall() - a;

    COffscreenContext context;
    context.Create(o.nWidth, o.nHeight);
    CDrawer drawer;
    g_pSys = &drawer;
    a = Wall();
    TextureBatchBegin();  // as a display's start loads them: decoded on workers
    for (size_t i = 0; i < names.size(); ++i) drawer.LoadTexture(names[i].c_str(), flags[i] != 0);
    TextureBatchEnd();
    TextureBatchFinish(&drawer);  // every image, as if all were drawn at once
    glFinish();
    const double textures = Wall() - a;

    double meshes = 0;
    {
        CDeviceObjects objects;
        a = Wall();
        CMeshI* planet = objects.AddMesh("Planet", MESH_PLANET);
        CMeshI* satellite = objects.AddMesh("Satellite01", MESH_SATELLITE);
        meshes = Wall() - a;
        if (!planet || !satellite) printf("  (a mesh failed to load)\n");
        objects.Release();
    }

    // What the music's worker does before the voice starts: read the entry, open the stream over
    // it and decode its first four seconds.
    double music = 0;
    if (o.bMusic) {
        a = Wall();
        std::unique_ptr<IData> entry = CPackReader::LoadData("music.ogg");
        CMusicStream stream;
        std::vector<char> block((size_t)4 * 44100 * 2 * 2);
        if (!entry || !stream.Open(entry->GetData(), entry->GetSize()) ||
            stream.Read(block.data(), (int)(block.size() / (2 * stream.Channels())), true) <= 0)
            printf("  (no music: no music.ogg or it does not decode)\n");
        music = Wall() - a;
    }
    g_pSys = nullptr;

    printf("startup: one display of %dx%d\n", o.nWidth, o.nHeight);
    PrintConditions(o);
    printf("  start to first frame: %.1f ms (view, context and pack %.1f ms; start and first "
           "frame %.1f ms)   target <= 250 ms at 1920x1080 on 2 cores\n",
           first * 1e3, (wView - w0) * 1e3, first * 1e3 - (wView - w0) * 1e3);
    printf("  start with both opening frames: %.1f ms\n", (wStarted - w0) * 1e3);
    if (o.bMusic) {
        if (musicStart >= 0)
            printf("  music playing %.1f ms after the start (it streams from a worker that starts after the first frame; "
                   "it comes in where the clock says, under the 2 s opening fade)\n", musicStart * 1e3);
        else
            printf("  music not playing 5 s after the start\n");
    }
    // The start reads the pack ahead while it makes the context, and the first frame uploads only
    // the images it binds (the rest go in before the second): the parts overlap, no "rest" is left.
    printf("  breakdown, each part alone: pack open %.1f ms, all %zu textures (read, decoded in a batch, every image "
           "uploaded) %.1f ms, 2 meshes %.1f ms; off the path: music entry read, its stream opened and 4 s decoded "
           "%.1f ms\n",
           pack * 1e3, names.size(), textures * 1e3, meshes * 1e3, music * 1e3);
    return 0;
}

int ModeRss(const SOptions& o) {
    SRun run;
    CaptureClockInstall();
    if (!StartViews(o, &run)) return 1;
    CaptureStartSceneClock(o.dTime);
    for (int i = 0; i < o.nFrames; ++i) DrawAll(&run);
    printf("peak resident memory: %d display(s) of %dx%d after %d frames: %.1f MB (%d cores)\n",
           o.nDisplays, o.nWidth, o.nHeight, o.nFrames, PeakRssKb() / 1024.0, Cores());
    StopViews(&run);
    CaptureClockRemove();
    return 0;
}

// One view started and stopped again and again, as a host may do with the same view: resident
// memory after each stop.
int ModeRestarts(const SOptions& o) {
    SRun run;
    CaptureClockInstall();
    SOptions one = o;
    one.nDisplays = 1;
    if (!StartViews(one, &run)) return 1;
    printf("restarts: one view of %dx%d started and stopped %d times (%d cores)\n", o.nWidth, o.nHeight,
           o.nFrames, Cores());
    for (int i = 0; i < o.nFrames; ++i) {
        if (i > 0) run.views[0]->startAnimation();
        DrawAll(&run);
        run.views[0]->stopAnimation();
        printf("  after stop %d: resident %.1f MB\n", i + 1, StatusKb("VmRSS:") / 1024.0);
    }
    run.views.clear();
    CaptureClockRemove();
    return 0;
}

}  // namespace

// Callgrind collects only inside this function (--toggle-collect=BenchSteadyFrames).
extern "C" __attribute__((noinline)) void BenchSteadyFrames(void* pRun, int n) {
    for (int i = 0; i < n; ++i) DrawAll(static_cast<SRun*>(pRun));
}

namespace {

int ModeCallgrind(const SOptions& o) {
    SRun run;
    CaptureClockInstall();
    if (!StartViews(o, &run)) return 1;
    CaptureStartSceneClock(o.dTime - o.nWarmup / 30.0);
    for (int i = 0; i < o.nWarmup; ++i) DrawAll(&run);
    BenchSteadyFrames(&run, o.nFrames);
    StopViews(&run);
    CaptureClockRemove();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // The program's main's allocator policy: one heap for every thread, and freed memory held
    // through a display's start.
    mallopt(M_ARENA_MAX, 1);
    SHeapPolicy heap;
    heap.pHold = [](bool bHold) {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, bHold ? 1 << 30 : 128 << 10);
    };
    heap.pRelease = [] { malloc_trim(0); };
    HeapPolicySet(heap);
#endif
    SOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--pack") o.sPack = next();
        else if (a == "--size") sscanf(next(), "%dx%d", &o.nWidth, &o.nHeight);
        else if (a == "--displays") o.nDisplays = atoi(next());
        else if (a == "--frames") o.nFrames = atoi(next());
        else if (a == "--warmup") o.nWarmup = atoi(next());
        else if (a == "--time") o.dTime = atof(next());
        else if (a == "--no-music") o.bMusic = false;
        else if (a == "--seed") o.nSeed = (unsigned int)strtoul(next(), nullptr, 10);
        else if (a[0] != '-') o.sMode = a;
        else {
            fprintf(stderr, "usage: %s frames|sweep|startup|rss|restarts|callgrind [--pack PATH] [--size WxH] "
                            "[--displays N] [--frames N] [--warmup N] [--time T] [--seed S] [--no-music]\n", argv[0]);
            return 2;
        }
    }
    if (o.nFrames < 1 || o.nDisplays < 1 || o.nDisplays > 10) return 2;
    // A fixed seed: the same stars, camera visits and photo order every run, so runs compare.
    MiscSetSeedOverride(true, o.nSeed);
    // The music decodes as in a real start; OpenAL Soft's null output stands in for a sound card.
    std::string conf = "/tmp/halcyra-bench-alsoft-" + std::to_string(getpid()) + ".conf";
    if (FILE* f = fopen(conf.c_str(), "w")) {
        fputs("[general]\ndrivers = null\n", f);
        fclose(f);
        setenv("ALSOFT_CONF", conf.c_str(), 1);
    }
    // No stored settings of the user's: the defaults, with the music as asked.
    char dir[] = "/tmp/halcyra-bench-XXXXXX";
    if (mkdtemp(dir)) setenv("XDG_CONFIG_HOME", dir, 1);
    void* warm[2];
    backtrace(warm, 2);  // loads the unwinder before any counting
    Dl_info cxx;
    if (dladdr((void*)&std::terminate, &cxx)) g_pCxxBase = cxx.dli_fbase;

    int rc = 2;
    if (o.sMode == "frames") rc = ModeFrames(o);
    else if (o.sMode == "sweep") rc = ModeSweep(o);
    else if (o.sMode == "startup") rc = ModeStartup(o);
    else if (o.sMode == "rss") rc = ModeRss(o);
    else if (o.sMode == "callgrind") rc = ModeCallgrind(o);
    else if (o.sMode == "restarts") rc = ModeRestarts(o);
    if (rc == 1) fprintf(stderr, "%s: no offscreen OpenGL view\n", argv[0]);
    unlink(conf.c_str());
    rmdir(dir);
    fflush(stdout);
    return rc;
}
