// critical_section_windows.cpp - the system's CRITICAL_SECTION.
//
// It is initialised by the constructor and never deleted: the one user, the
// pool lock, lives until the process ends and may be entered while statics
// are destroyed.
#include "platform/critical_section.h"

#include <windows.h>

namespace {

static_assert(sizeof(CRITICAL_SECTION) <= PlatformCriticalSection::kStateSize, "no room for a CRITICAL_SECTION");
static_assert(alignof(CRITICAL_SECTION) <= 8, "a CRITICAL_SECTION needs a wider alignment");

inline CRITICAL_SECTION* sectionOf(unsigned char* storage) { return reinterpret_cast<CRITICAL_SECTION*>(storage); }

}  // namespace

PlatformCriticalSection::PlatformCriticalSection() { InitializeCriticalSection(sectionOf(state_)); }

void PlatformCriticalSection::enter() { EnterCriticalSection(sectionOf(state_)); }

void PlatformCriticalSection::leave() { LeaveCriticalSection(sectionOf(state_)); }
