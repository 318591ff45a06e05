/* kor_msvc_shim.h - the C runtime declarations that libc++ expects of
 * Microsoft's headers and that Wine's msvcrt headers lack.
 *
 * Forced in front of every translation unit compiled for the Microsoft
 * x64 ABI (-include, see cmake/KorMsvcAbi.cmake): with it libc++'s <cmath>,
 * <locale> and the streams compile against Wine's headers. Only
 * declarations: nothing compiled with it calls these functions at run
 * time, and a program that does links them from the process's C runtime,
 * which exports every one of them.
 */
#ifndef KOR_MSVC_SHIM_H
#define KOR_MSVC_SHIM_H

#include <stdlib.h>
#include <ctype.h>

#ifdef __cplusplus
extern "C" {
#endif

/* <cmath>'s long double and float overloads. */
long double __cdecl acosl(long double);
long double __cdecl asinl(long double);
long double __cdecl atanl(long double);
long double __cdecl atan2l(long double, long double);
long double __cdecl ceill(long double);
long double __cdecl cosl(long double);
long double __cdecl coshl(long double);
long double __cdecl expl(long double);
long double __cdecl fabsl(long double);
long double __cdecl floorl(long double);
long double __cdecl fmodl(long double, long double);
long double __cdecl frexpl(long double, int*);
long double __cdecl ldexpl(long double, int);
long double __cdecl logl(long double);
long double __cdecl log10l(long double);
long double __cdecl modfl(long double, long double*);
long double __cdecl powl(long double, long double);
long double __cdecl sinl(long double);
long double __cdecl sinhl(long double);
long double __cdecl sqrtl(long double);
long double __cdecl tanl(long double);
long double __cdecl tanhl(long double);
long double __cdecl acoshl(long double);
long double __cdecl asinhl(long double);
long double __cdecl atanhl(long double);
long double __cdecl cbrtl(long double);
long double __cdecl copysignl(long double, long double);
long double __cdecl erfl(long double);
long double __cdecl erfcl(long double);
float __cdecl erfcf(float);
long double __cdecl exp2l(long double);
long double __cdecl expm1l(long double);
long double __cdecl fdiml(long double, long double);
long double __cdecl fmal(long double, long double, long double);
long double __cdecl fmaxl(long double, long double);
long double __cdecl fminl(long double, long double);
long double __cdecl hypotl(long double, long double);
int __cdecl ilogbl(long double);
long double __cdecl lgammal(long double);
long long __cdecl llrintl(long double);
long long __cdecl llroundl(long double);
long double __cdecl log1pl(long double);
long double __cdecl log2l(long double);
long double __cdecl logbl(long double);
long __cdecl lrintl(long double);
long __cdecl lroundl(long double);
long double __cdecl nanl(const char*);
long double __cdecl nearbyintl(long double);
long double __cdecl nextafterl(long double, long double);
float __cdecl nexttowardf(float, long double);
long double __cdecl nexttowardl(long double, long double);
long double __cdecl remainderl(long double, long double);
long double __cdecl remquol(long double, long double, int*);
long double __cdecl rintl(long double);
long double __cdecl roundl(long double);
long double __cdecl scalblnl(long double, long);
long double __cdecl scalbnl(long double, int);
long double __cdecl tgammal(long double);
long double __cdecl truncl(long double);

/* The locale-taking functions of libc++'s Windows locale support. */
#ifndef MB_CUR_MAX
#define MB_CUR_MAX ___mb_cur_max_func()
#endif
int __cdecl _islower_l(int, _locale_t);
int __cdecl _isupper_l(int, _locale_t);
float __cdecl _strtof_l(const char*, char**, _locale_t);
double __cdecl _strtod_l(const char*, char**, _locale_t);

#ifdef __cplusplus
}
#endif

#endif
