#pragma once
// The analytic centre of the LP relaxation's feasible region: the interior
// point that the interior-point method reaches for a zero objective. Central
// rounding rounds along the segment from an LP solution towards it.
class HgMipSolverData;

// Solves the presolved model with zero costs by the interior-point method
// (no crossover, no presolve, at most 200 iterations, the MIP's remaining
// time) and stores the column values and the model status in the MIP data
// when the solve returns a point of the right length; marks the centre as
// computed either way. Runs on the calling thread.
void computeAnalyticCenter(HgMipSolverData& mipdata);
