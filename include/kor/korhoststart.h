// korhoststart.h - what a host does with its own copy of the runtime (the
// one it links, libkorrt) before it loads the plug-in.
#pragma once

#include "kor/korpool.h"
#include "kor/korserviceprovider.h"

/// Readies the host's copy of the runtime as the plug-in readies its own at
/// load; called once, at the host's start, before the plug-in is loaded.
/// The copy counts through `provider` (korSetServiceProvider; not owned, it
/// must outlive every use of the runtime), reports exhausted memory as the
/// plug-in does (memory.log in the host's log folder, the notice through
/// the host's error service; kor/memory/plxexhausted.h), and makes the ID
/// parameters by name (kor/params/korparameterclasses.h), as reading a model
/// file's records needs.
void korStartHostRuntime(IKorServiceProvider* provider);

/// The small-block pool of the host's copy of the runtime, made at the first
/// call if nothing has been allocated yet. A host offers it to the plug-in
/// as "IBucketMemoryPool" before loading it, so that a text block goes back
/// to the pool it came from whichever side frees it: without it, the host's
/// string results, freed by the plug-in, would pile up in the plug-in's own
/// pool while the host made new ones for every call. Until the host offers
/// it, the pool asks the provider for a host pool now and then (every 601
/// allocations), as the plug-in's does.
IBucketMemoryPool* korHostPool();
