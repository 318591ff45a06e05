// wide_ctype.h - case and class of one UTF-16 unit, by Unicode's rules and
// independent of the process's locale.
#pragma once

#include "kor/kortypes.h"

/// The lower and upper case of `c`; `c` itself when it has none in one unit.
KorWChar platformWideLower(KorWChar c);
KorWChar platformWideUpper(KorWChar c);
/// A letter of any script.
bool platformWideIsAlpha(KorWChar c);
/// One of the ASCII digits 0 to 9.
bool platformWideIsDigit(KorWChar c);
