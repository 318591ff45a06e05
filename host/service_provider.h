// service_provider.h - the reference host's service provider: the kit's,
// with the lookups and the reference counting it does counted for the tests.
#pragma once

#include "kor/kit/korkitprovider.h"

using HostServiceProvider = KorKitCountingProvider;
