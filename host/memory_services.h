// memory_services.h - the host's memory manager ("IKorMManager") and memory
// checker ("IMemChecker"): the kit's, with figures a test or korhost chooses.
#pragma once

#include "kor/kit/korkitmemoryservices.h"

using HostMemoryManager = KorKitMemoryManager;
using HostMemChecker = KorKitMemChecker;
