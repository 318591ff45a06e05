// host_ids.h - new identifiers for the objects of the reference host's scene.
#pragma once

#include <string>

#include "kor/korid.h"

/// A random identifier in the layout of RFC 4122 version 4.
KorID hostNewID();

/// "F79633B9-A026-451C-B89F-2FF917DCD0A0": 8-4-4-4-12 upper-case hexadecimal.
std::string hostFormatID(const KorID& id);
