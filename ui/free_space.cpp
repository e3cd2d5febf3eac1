/*
 * Holds the one shared measurement, zero until something is written to it.
 */
#include "ui/free_space.h"

uint64_t maxLocalFree = 0;
