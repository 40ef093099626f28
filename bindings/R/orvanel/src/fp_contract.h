// Included before every source of the package (Makevars): results are the same on every machine
// and in every build only when no a * b + c is contracted into a fused multiply-add, as the
// program's build sets with -ffp-contract=off.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif
