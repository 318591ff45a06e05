// poison.h - marks pooled blocks as unusable for AddressSanitizer, so a use
// after free through a pool shows up in the test suite.
#pragma once

#include "kor/korpoison.h"
