// Assert.h - programming errors stop the program, naming the condition and the source file.
// Always on, also in release builds: a broken invariant must never draw on.
#pragma once

[[noreturn]] void HalcyraAssertFailed(const char* condition, const char* file, int line, const char* function);

#define HALCYRA_ASSERT(cond) \
    ((cond) ? (void)0 : HalcyraAssertFailed(#cond, __FILE__, __LINE__, __func__))
