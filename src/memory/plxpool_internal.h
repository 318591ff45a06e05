// plxpool_internal.h - the allocator's current-pool slot, set by a pool when
// it is constructed and cleared when it is destroyed.
#pragma once

#include "kor/korpool.h"

void plxMakeCurrentPool(BucketMemoryPool* pool);
void plxForgetCurrentPool(BucketMemoryPool* pool);
