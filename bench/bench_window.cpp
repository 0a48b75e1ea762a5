#include "comparison.h"

void registerWindowBenchmarks() {}
