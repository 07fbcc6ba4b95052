#pragma once

// Counts the allocations made through operator new on the threads that ask
// for it, for the whole program.

void CountAllocationsOnThisThread(bool counting);
bool CountingAllocationsOnThisThread();
int CountedAllocations();
void ResetCountedAllocations();
