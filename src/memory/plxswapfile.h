// plxswapfile.h - the last resort of a growth that realloc cannot serve.
#pragma once

#include <cstddef>

/// Moves `*ptr` through a swap file: its curBytes go out to the file, the
/// block is freed, a block of newBytes is taken (asking `manager`, when not
/// null, to release memory while there is none) and the bytes are read back;
/// the tail is zeroed. Every failure ends the process with the report and
/// the notice: -1 the file cannot be created, -2 it cannot be written in
/// full, -4 no new block, -3 it cannot be rewound or read back in full.
void plxGrowThroughSwapFile(void** ptr, size_t curBytes, size_t newBytes, void* manager);
