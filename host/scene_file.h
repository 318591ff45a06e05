// scene_file.h - the reference host's scene saved as a model file and
// loaded back (the layout is in model_file.h).
#pragma once

#include <string>
#include <vector>

#include "host_commands.h"
#include "model_file.h"

/// How a box's usual sections are written and read: in one piece, in the
/// file's bytes, or section by section through the stream. Both give the
/// same bytes, boxes and reasons; the second is the reference tests compare
/// the first with.
enum class HostSceneAccess { kInPlace, kSectionBySection };

/// Writes `boxes` to `path`. False with a one-line reason on failure.
bool hostSaveScene(const std::vector<HostBox>& boxes, const std::string& path, std::string* error,
                   uint32_t formatVersion = kHostModelFormatVersion,
                   HostSceneAccess access = HostSceneAccess::kInPlace);

/// Reads the boxes saved in `path`, in scene order. A file that cannot be
/// read, is not a model file or is damaged gives false with a one-line
/// reason, and `*boxes` is left as it was.
bool hostLoadScene(const std::string& path, std::vector<HostBox>* boxes, std::string* error,
                   HostSceneAccess access = HostSceneAccess::kInPlace);
