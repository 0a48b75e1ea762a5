/*
 * Keeps added comparisons in one shared list, in order.
 */
#include "comparison.h"

namespace {

std::vector<Comparison> &registry()
{
    // Built on first use, so static initialisation order cannot matter.
    static std::vector<Comparison> all;
    return all;
}

} // namespace

void addComparison(Comparison comparison)
{
    registry().push_back(std::move(comparison));
}

const std::vector<Comparison> &comparisons()
{
    return registry();
}
