// The fast path for every processor: exact products by Dekker's TwoProd.
#include "engine/double_double.h"
#include "engine/portable_math_paths.h"

#define HALVO_MATH_FAST_VARIANT fast_portable
#define HALVO_MATH_EXACT_PRODUCT TwoProd
#include "engine/portable_math_fast_impl.h"
