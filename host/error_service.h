// error_service.h - the host's "IKorErrorService": the kit's, which keeps
// every report and hands each to an optional listener (korhost prints them).
#pragma once

#include "kor/kit/korkitmemoryservices.h"

using HostErrorReport = KorKitErrorReport;
using HostErrorService = KorKitErrorService;
