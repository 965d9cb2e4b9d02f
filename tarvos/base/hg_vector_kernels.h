#pragma once
// Dense passes over the work vectors of the simplex solver. The passes over
// whole vectors have a variant for processors with AVX2 chosen at run time;
// each gives exactly the values and the list of its plain loop, written
// beside it in the .cpp file. The pass over listed positions is the plain
// loop alone (gathering the listed values took longer than loading them).
#include <cstddef>

// list[0 .. n) = the positions i < dimension whose value is not +-0.0 (a NaN
// counts as nonzero), in increasing order; returns n. Entries of list past n
// are left unspecified.
int hgListNonzeros(const double* values, int dimension, int* list);

// For i < dimension: a value with magnitude below tiny becomes +0.0; the
// others (a NaN too) are listed in increasing order; returns their number.
int hgZeroTinyAndList(double* values, int dimension, int* list, double tiny);

// For the positions list[0 .. count): a value with magnitude below tiny
// becomes +0.0 and leaves the list, the others (a NaN too) stay in their
// order at the front of the list; returns their number. Entries of list past
// that number are left unspecified.
int hgDropTinyListed(double* values, int* list, int count, double tiny);

// values[0 .. n) = +0.0.
void hgZeroFill(double* values, std::size_t n);
