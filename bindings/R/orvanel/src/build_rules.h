// Included before every source of the package (Makevars), for the build rules of the program's
// own build that R's portable flags cannot carry: no a * b + c contracted into a fused
// multiply-add (-ffp-contract=off), so that results are the same on every machine; and, with
// g++, the optimisation of the program's Release build (-O3): at R's -O2 the scan takes about
// 2.5 times as long.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("O3", "fp-contract=off")
#endif
