// TextureBatch.cpp - the texture batch of a display's start: the drawing thread reads each entry,
// names its texture and sets its state at once, in the order of the loads, while worker threads
// decode, scale and build the mip chains; each image goes in when its texture is first bound.
#include "resources/TextureBatch.h"
#include "resources/Textures.h"

#include "core/Drawer.h"
#include "core/GL.h"
#include "gl/TextureUpload.h"
#include "resources/ImageDecode.h"
#include "resources/MipChain.h"
#include "resources/PackReader.h"

#include <malloc.h>
#include <sched.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The texture batch: every load between TextureBatchBegin and TextureBatchEnd becomes a
// job. The drawing thread reads the entry, names the texture and sets its state at once, in the
// order of the loads; workers decode, scale and build the mip chain. A texture's image goes in
// when its drawer first binds it, and whatever is left when that drawer starts its second frame:
// the first frame waits for the images it draws with and no others.
namespace batch {

struct SJob {
    std::string sName;  // the entry, for the line when it gives no texture
    std::unique_ptr<IData> data;
    SDecodedImage image;  // already decoded (DDS), else decoded from data
    bool bDecoded = false;
    bool bOpaqueFour = false;  // see Decode
    GLint nMaxSize = 0;
    unsigned int texture = 0;
    const ISys* pOwner = nullptr;  // the drawer whose context named the texture
    int nGroup = 0;                // its share group; 0 when its context shares nothing
    SMipChain levels;              // empty when the image did not decode
    bool bTaken = false;           // guarded by g_Lock
    bool bDone = false;            // guarded by g_Lock
    bool bUploaded = false;        // drawing thread only
    bool bLater = false;           // loaded as an image drawn only later: workers take it last
};

std::mutex g_Lock;
std::condition_variable g_Wake;  // a job came in, or the workers are to stop
std::condition_variable g_Done;  // a job is ready to upload
std::vector<std::unique_ptr<SJob>> g_Jobs;  // in request order
size_t g_nNext = 0;                          // the first job no thread has taken
bool g_bLater = false;                       // loads are of images drawn only later
bool g_bOpen = false;                        // a batch is open: more loads may come; guarded by g_Lock
size_t g_nPending = 0;                       // jobs not uploaded or dropped
bool g_bEnding = false;
int g_nDepth = 0;
std::vector<std::thread> g_Workers;

void Prepare(SJob* job) {
    SDecoderPixels decoded = NoDecoderPixels();
    if (job->data && !job->bDecoded) {
        const unsigned char* bytes = (const unsigned char*)job->data->GetData();
        job->bDecoded = ImageDecodeForTexture(bytes, job->data->GetSize(), &job->image, &job->bOpaqueFour, &decoded);
        if (!job->bDecoded) TextureSayCannotShow(job->sName, bytes, job->data->GetSize());
    }
    job->data.reset();
    if (job->bDecoded)
        job->levels = MipChain(std::move(job->image), job->nMaxSize, job->bOpaqueFour, std::move(decoded));
    job->image = SDecodedImage();
}

void Work() {
    std::unique_lock<std::mutex> hold(g_Lock);
    for (;;) {
        while (g_nNext < g_Jobs.size() && g_Jobs[g_nNext]->bTaken)
            g_nNext++;
        // In the order of the loads, the images drawn later after all the others, once the
        // batch has closed (no other load can come).
        SJob* job = nullptr;
        for (size_t i = g_nNext; i < g_Jobs.size() && (!job || job->bLater); ++i)
            if (!g_Jobs[i]->bTaken && (!job || !g_Jobs[i]->bLater) && (!g_Jobs[i]->bLater || !g_bOpen))
                job = g_Jobs[i].get();
        if (!job) {
            if (g_bEnding)
                return;
            g_Wake.wait(hold);
            continue;
        }
        job->bTaken = true;
        hold.unlock();
        Prepare(job);
        hold.lock();
        job->bDone = true;
        g_Done.notify_all();
    }
}

// The processors this thread may run on, less the drawing thread's own.
int WorkerCount() {
    cpu_set_t set;
    int cpus = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
    if (cpus < 2)
        cpus = 2;
    return cpus - 1 < 3 ? cpus - 1 : 3;
}

void StopWorkers() {
    {
        std::lock_guard<std::mutex> hold(g_Lock);
        g_bEnding = true;
    }
    g_Wake.notify_all();
    for (std::thread& t : g_Workers)
        t.join();
    g_Workers.clear();
    g_bEnding = false;
}

// A start's images are decoded, uploaded and freed one after another. Held in the heap (neither
// mapped apart nor trimmed as they are freed), each freed buffer takes the next image's texels or
// the driver's storage for it instead of fresh pages, which cost about a millisecond a megabyte
// in page faults; TidyUp hands them back. Afterwards glibc's limits are those its own adjustment
// reaches (32 MB for mapping apart) and its default for trimming.
void HoldFreedMemory(bool bHold) {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, bHold ? 1 << 30 : 128 << 10);
#else
    (void)bHold;
#endif
}

// The pages a start's textures will take, faulted in on a thread of its own while the context is
// made and left free at the top of the held heap, where the driver's storage for the images and
// the decoded images themselves come from; the drawing thread then finds them ready.
std::thread g_Warmer;
const size_t WARM_BYTES = 32u << 20, WARM_BLOCK = 4u << 20;

void WarmHeap() {
    std::vector<unsigned char*> blocks;
    for (size_t done = 0; done < WARM_BYTES; done += WARM_BLOCK) {
        unsigned char* p = (unsigned char*)malloc(WARM_BLOCK);
        if (!p)
            break;
        for (size_t i = 0; i < WARM_BLOCK; i += 4096)
            ((volatile unsigned char*)p)[i] = 0;
        blocks.push_back(p);
    }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        free(*it);
}

void JoinWarmer() {
    if (g_Warmer.joinable())
        g_Warmer.join();
}

// With no job left to upload and no batch open, the workers and the list go.
void TidyUp() {
    if (g_nPending || g_nDepth)
        return;
    JoinWarmer();
    StopWorkers();
    g_Jobs.clear();
    g_nNext = 0;
#ifdef __GLIBC__
    // The decoded images were freed in the workers' own heaps, which keep the pages otherwise.
    malloc_trim(0);
#endif
    HoldFreedMemory(false);
}

// Joins the workers should the process end with images still pending.
struct SPool {
    ~SPool() {
        JoinWarmer();
        if (!g_Workers.empty())
            StopWorkers();
    }
} g_Pool;

// The job's levels, decoding them here when no worker has taken it; then uploaded (bUpload) or
// dropped. The binding of the active unit is the job's texture afterwards when uploaded.
void Finish(SJob* job, bool bUpload) {
    {
        std::unique_lock<std::mutex> hold(g_Lock);
        if (!job->bTaken) {
            job->bTaken = true;
            hold.unlock();
            if (bUpload)
                Prepare(job);
            hold.lock();
            job->bDone = true;
        }
        g_Done.wait(hold, [job] { return job->bDone; });
    }
    job->bUploaded = true;
    g_nPending--;
    if (bUpload && !job->levels.empty())
        TextureUploadChain(job->texture, job->levels, job->bOpaqueFour);
    job->levels = SMipChain();
    job->data.reset();
    job->image = SDecodedImage();
}

int GroupOf(const ISys* pSys) { return pSys ? pSys->ShareGroup() : 0; }

// A pending texture the current drawer's context can reach: its own, or its share group's.
bool Reachable(const SJob& job) {
    return job.pOwner == g_pSys || (job.nGroup != 0 && g_pSys && job.nGroup == GroupOf(g_pSys));
}

// Every pending image of pOwner, uploaded (the binding of the active unit kept) or dropped.
void FinishOwner(const ISys* pOwner, bool bUpload) {
    if (!g_nPending)
        return;
    GLint bound = 0;
    bool bRebind = false;
    for (const std::unique_ptr<SJob>& job : g_Jobs) {
        if (job->bUploaded || job->pOwner != pOwner)
            continue;
        if (bUpload && !bRebind) {
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            bRebind = true;
        }
        Finish(job.get(), bUpload);
    }
    if (bRebind)
        glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
    TidyUp();
}

bool Load(const char* name, unsigned int* pTexture, bool bMipmap, int nWrap) {
    *pTexture = 0;
    std::unique_ptr<IData> data = CPackReader::LoadData(name);
    if (!data)
        return false;
    std::unique_ptr<SJob> job(new SJob);
    const unsigned char* bytes = (const unsigned char*)data->GetData();
    const int size = data->GetSize();
    bool decodable;
    if (ImageIsDds(bytes, size))
        decodable = job->bDecoded = ImageDecodeDds(bytes, size, &job->image);
    else
        decodable = ImageLooksDecodable(bytes, size);
    if (!decodable) TextureSayCannotShow(name, bytes, size);
    job->sName = name;
    if (decodable) {
        job->nMaxSize = TextureMaxSize();
        glGenTextures(1, &job->texture);
        if (job->texture && !job->bDecoded)
            job->data = std::move(data);
    }
    *pTexture = job->texture;
    TextureSetState(job->texture, bMipmap, nWrap);
    if (!job->texture)
        return true;
    job->pOwner = g_pSys;
    job->nGroup = GroupOf(g_pSys);
    job->bLater = g_bLater;
    {
        std::lock_guard<std::mutex> hold(g_Lock);
        g_Jobs.push_back(std::move(job));
        g_nPending++;
    }
    g_Wake.notify_one();
    return true;
}

}  // namespace batch

}  // namespace

void TextureBatchBegin() {
    using namespace batch;
    if (g_nDepth++ == 0) {
        std::lock_guard<std::mutex> hold(g_Lock);
        g_bOpen = true;
    }
    if (g_nDepth > 1 || !g_Workers.empty())
        return;
    HoldFreedMemory(true);
    const int workers = WorkerCount();
    for (int i = 0; i < workers; ++i)
        g_Workers.emplace_back(Work);
}

void TextureBatchLater(bool bLater) { batch::g_bLater = bLater; }

void TextureBatchPrepareHeap() {
#ifdef __GLIBC__
    using namespace batch;
    if (g_Warmer.joinable() || g_nDepth)
        return;
    HoldFreedMemory(true);
    g_Warmer = std::thread(WarmHeap);
#endif
}

void TextureBatchEnd() {
    using namespace batch;
    if (g_nDepth == 0 || --g_nDepth > 0)
        return;
    {
        std::lock_guard<std::mutex> hold(g_Lock);
        g_bOpen = false;
    }
    g_Wake.notify_all();
    TidyUp();
}

void TextureBatchFinish(const ISys* pOwner) { batch::FinishOwner(pOwner, true); }

void TextureBatchDrop(const ISys* pOwner) { batch::FinishOwner(pOwner, false); }

void TextureBind(unsigned int target, unsigned int texture) {
    using namespace batch;
    if (g_nPending && target == GL_TEXTURE_2D && texture) {
        for (const std::unique_ptr<SJob>& job : g_Jobs) {
            if (job->texture == texture && !job->bUploaded && Reachable(*job)) {
                Finish(job.get(), true);
                TidyUp();
                break;
            }
        }
    }
    glBindTexture(target, texture);
}

bool TextureBatchOpen() { return batch::g_nDepth > 0; }

bool TextureBatchLoad(const char* name, unsigned int* pTexture, bool bMipmap, int nWrap) {
    return batch::Load(name, pTexture, bMipmap, nWrap);
}
