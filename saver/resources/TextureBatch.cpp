// TextureBatch.cpp - the texture batch of a display's start: the drawing thread reads each entry,
// names its texture and sets its state at once, in the order of the loads, while worker threads
// decode, scale and build the mip chains; each image goes in when its texture is first bound.
#include "resources/TextureBatch.h"
#include "resources/Textures.h"

#include "core/Drawer.h"
#include "core/GL.h"
#include "core/HeapPolicy.h"
#include "core/TaskQueue.h"
#include "gl/TextureUpload.h"
#include "resources/ImageDecode.h"
#include "resources/MipChain.h"
#include "resources/PackReader.h"

#include <sched.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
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
    bool bOpaqueFour = false;  // see ImageDecodeForTexture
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

// The locking rule. g_Lock guards what the workers and the drawing thread both change: the
// jobs' bTaken and bDone, g_nNext, g_bOpen and g_bEnding, and g_Jobs while a job goes in. Only the
// drawing thread adds jobs or clears g_Jobs (the latter once the workers have stopped), so it
// reads g_Jobs and the fields workers never write (texture, pOwner, nGroup, bUploaded) without
// the lock. A worker touches a job's data, image and levels only between taking it and marking it
// done; the drawing thread only after bDone. The rest is the drawing thread's alone: g_nDepth,
// g_bLater, g_nPending and g_bWarming, never read by a worker, so none needs the lock.
std::mutex g_Lock;
std::condition_variable g_Wake;  // a job came in, or the workers are to stop
std::condition_variable g_Done;  // a job is ready to upload
std::vector<std::unique_ptr<SJob>> g_Jobs;  // in request order
size_t g_nNext = 0;                          // the first job no thread has taken
bool g_bOpen = false;                        // a batch is open: more loads may come
bool g_bEnding = false;                      // the workers are to return once no job is left
bool g_bLater = false;                       // loads are of images drawn only later
size_t g_nPending = 0;                       // jobs not uploaded or dropped
int g_nDepth = 0;

// The decode workers, each running Work until the batch is tidied up (or the queue shuts down).
void CancelWorkers();
CTaskGroup g_Workers(CancelWorkers);
// At most this many decode at once: more would take the processors llvmpipe's threads draw with.
const int MAX_DECODE_WORKERS = 3;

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
    return cpus - 1 < MAX_DECODE_WORKERS ? cpus - 1 : MAX_DECODE_WORKERS;
}

void CancelWorkers() {
    {
        std::lock_guard<std::mutex> hold(g_Lock);
        g_bEnding = true;
    }
    g_Wake.notify_all();
}

void StopWorkers() {
    CancelWorkers();
    g_Workers.Wait();
    std::lock_guard<std::mutex> hold(g_Lock);
    g_bEnding = false;
}

// The pages a start's textures will take, faulted in on a thread of its own while the context is
// made and left free at the top of the held heap (HeapHold), where the driver's storage for the
// images and the decoded images themselves come from; the drawing thread then finds them ready.
CTaskGroup g_Warmer;
bool g_bWarming = false;  // from TextureBatchPrepareHeap until the start's batch is tidied up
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

// With no job left to upload and no batch open, the workers and the list go, and the heap lets
// go of what the start held.
void TidyUp() {
    if (g_nPending || g_nDepth)
        return;
    g_Warmer.Wait();
    g_bWarming = false;
    StopWorkers();
    g_Jobs.clear();
    g_nNext = 0;
    // The decoded images were freed in the workers' own heaps, which keep the pages otherwise.
    HeapRelease();
    HeapHold(false);
}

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
    if (!data) {
        TextureSayUnreadable(name);
        return false;
    }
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
    }
    g_nPending++;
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
    if (g_nDepth > 1 || g_Workers.Busy())
        return;
    HeapHold(true);
    {
        std::lock_guard<std::mutex> hold(g_Lock);
        g_bEnding = false;  // a shutdown may have ended the last batch's workers
    }
    const int workers = WorkerCount();
    for (int i = 0; i < workers; ++i)
        g_Workers.Post(Work);
}

void TextureBatchLater(bool bLater) { batch::g_bLater = bLater; }

void TextureBatchPrepareHeap() {
    using namespace batch;
    if (!HeapPolicyHolds() || g_bWarming || g_nDepth)
        return;
    HeapHold(true);
    g_bWarming = true;
    g_Warmer.Post(WarmHeap);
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
