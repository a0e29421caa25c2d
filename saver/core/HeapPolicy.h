// HeapPolicy.h - the process's allocator policy is its main's (host/linux/main.cpp); the core
// only says when a display's start wants freed memory held for its textures and when freed
// memory may go back to the system. Without a policy set, these do nothing.
#pragma once

struct SHeapPolicy {
    // true: a start decodes and uploads its images one after another; freed memory stays in the
    // heap (neither trimmed nor mapped apart), so that each image takes the last one's pages
    // instead of fresh ones. false: the start is done.
    void (*pHold)(bool bHold) = nullptr;
    // Hands freed pages back: a start's images are in, or a display stopped.
    void (*pRelease)() = nullptr;
};
// Before any display starts; drawing thread.
void HeapPolicySet(const SHeapPolicy& policy);
// True when a policy that holds freed memory is set (warming the heap is of use only then).
bool HeapPolicyHolds();
void HeapHold(bool bHold);
void HeapRelease();
