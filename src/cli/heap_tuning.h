#pragma once

// How korvexctl's heap grows (see heap_tuning.cpp). Called first thing in main.
void prepareHeap();
