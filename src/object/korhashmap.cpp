// korhashmap.cpp - the prime table behind the hash map's bucket counts.
#include "kor/korhashmap.h"

namespace {
constexpr uint32_t kPrimes[32] = {2u,         3u,         5u,          11u,        17u,       37u,       67u,
                                  131u,       257u,       521u,        1031u,      2053u,     4099u,     8209u,
                                  16411u,     32771u,     65537u,      131101u,    262147u,   524309u,   1048583u,
                                  2097169u,   4194319u,   8388617u,    16777259u,  33554467u, 67108879u, 134217757u,
                                  268435459u, 536870923u, 1073741827u, 2147483659u};
}  // namespace

uint32_t nextPrime(uint32_t n) {
    // Strictly greater, so 16 gives 17 but 17 gives 37.
    for (int k = 0; k <= 30; ++k)
        if (kPrimes[k] > n) return kPrimes[k];
    // Reached once n is 1073741827 or more.
    return kPrimes[31];
}
