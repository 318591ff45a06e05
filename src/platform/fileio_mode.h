// fileio_mode.h - the modes the wide text-file opener accepts, shared by
// both sides of the platform layer.
#pragma once

/// True for "r" or "rt", optionally followed by ", ccs=UTF-8" (spaces free,
/// the encoding name in any case).
bool platformIsUtf8ReadMode(const char* mode);
