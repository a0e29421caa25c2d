// HeapPolicy.cpp - the core's calls into the allocator policy its program's main set.
#include "core/HeapPolicy.h"

namespace {
SHeapPolicy g_Policy;  // set before any display starts, read on the drawing thread only
}

void HeapPolicySet(const SHeapPolicy& policy) { g_Policy = policy; }

bool HeapPolicyHolds() { return g_Policy.pHold != nullptr; }

void HeapHold(bool bHold) {
    if (g_Policy.pHold)
        g_Policy.pHold(bHold);
}

void HeapRelease() {
    if (g_Policy.pRelease)
        g_Policy.pRelease();
}
