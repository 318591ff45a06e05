/* library.c - a library bound on first use, in two builds of one name
 * (KOR_WHO 1: the probe's own; 2: another one elsewhere), one of which may
 * lack its data export (KOR_WITHOUT_VALUE). */
__declspec(dllexport) int korDelayWho(void) { return KOR_WHO; }
#ifndef KOR_WITHOUT_VALUE
__declspec(dllexport) int korDelayValue = KOR_WHO * 10;
#endif
