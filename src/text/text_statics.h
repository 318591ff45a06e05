// text_statics.h - the text layer's shared statics, as the plug-in's load
// order frees them. Private to the runtime.
#pragma once

/// Unload step: frees the shared empty wide string; a later use makes it anew.
void korFreeEmptyWString();
