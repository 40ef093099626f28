// Comparing splits of two scans: the same bits in every field, NaN included.
#pragma once

#include "driver/split_scan.h"
#include "same_bits.h"  // beside this file: it is included from the fuzz targets too

namespace orvanel::test_support {

inline bool same_split(const driver::SplitResult& a, const driver::SplitResult& b) {
  return a.n1 == b.n1 && a.n2 == b.n2 && same_bits(a.mrb, b.mrb) && same_bits(a.mrw, b.mrw) &&
         same_bits(a.r, b.r) && a.hits == b.hits && a.p == b.p;
}

}  // namespace orvanel::test_support
