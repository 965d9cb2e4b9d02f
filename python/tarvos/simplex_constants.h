#pragma once
// Named codes of the simplex solver and the debug levels, offered to Python
// as constants.
enum HgDebugLevel : int {
    kHgDebugLevelNone = 0,
    kHgDebugLevelCheap = 1,
    kHgDebugLevelCostly = 2,
    kHgDebugLevelExpensive = 3,
    kHgDebugLevelMin = 0,
    kHgDebugLevelMax = 3,
};

enum SimplexStrategy : int {
    kSimplexStrategyMin = 0,
    kSimplexStrategyChoose = 0,
    kSimplexStrategyDual = 1,
    kSimplexStrategyDualPlain = 1,
    kSimplexStrategyDualTasks = 2,
    kSimplexStrategyDualMulti = 3,
    kSimplexStrategyPrimal = 4,
    kSimplexStrategyMax = 4,
    kSimplexStrategyNum = 5,
};

enum SimplexUnscaledSolutionStrategy : int {
    kSimplexUnscaledSolutionStrategyMin = 0,
    kSimplexUnscaledSolutionStrategyNone = 0,
    kSimplexUnscaledSolutionStrategyRefine = 1,
    kSimplexUnscaledSolutionStrategyDirect = 2,
    kSimplexUnscaledSolutionStrategyMax = 2,
    kSimplexUnscaledSolutionStrategyNum = 3,
};

enum SimplexSolvePhase : int {
    kSolvePhaseMin = -3,
    kSolvePhaseError = -3,
    kSolvePhaseExit = -2,
    kSolvePhaseUnknown = -1,
    kSolvePhaseOptimal = 0,
    kSolvePhase1 = 1,
    kSolvePhase2 = 2,
    kSolvePhasePrimalInfeasibleCleanup = 3,
    kSolvePhaseOptimalCleanup = 4,
    kSolvePhaseTabooBasis = 5,
    kSolvePhaseMax = 5,
};

enum SimplexEdgeWeightStrategy : int {
    kSimplexEdgeWeightStrategyMin = -1,
    kSimplexEdgeWeightStrategyChoose = -1,
    kSimplexEdgeWeightStrategyDantzig = 0,
    kSimplexEdgeWeightStrategyDevex = 1,
    kSimplexEdgeWeightStrategySteepestEdge = 2,
    kSimplexEdgeWeightStrategyMax = 2,
};

enum SimplexPriceStrategy : int {
    kSimplexPriceStrategyMin = 0,
    kSimplexPriceStrategyCol = 0,
    kSimplexPriceStrategyRow = 1,
    kSimplexPriceStrategyRowSwitch = 2,
    kSimplexPriceStrategyRowSwitchColSwitch = 3,
    kSimplexPriceStrategyMax = 3,
};

enum SimplexPivotalRowRefinementStrategy : int {
    kSimplexInfeasibilityProofRefinementMin = 0,
    kSimplexInfeasibilityProofRefinementNo = 0,
    kSimplexInfeasibilityProofRefinementUnscaledLp = 1,
    kSimplexInfeasibilityProofRefinementAlsoScaledLp = 2,
    kSimplexInfeasibilityProofRefinementMax = 2,
};

enum SimplexPrimalCorrectionStrategy : int {
    kSimplexPrimalCorrectionStrategyNone = 0,
    kSimplexPrimalCorrectionStrategyInRebuild = 1,
    kSimplexPrimalCorrectionStrategyAlways = 2,
};

enum SimplexNlaOperation : int {
    kSimplexNlaNull = -1,
    kSimplexNlaBtranFull = 0,
    kSimplexNlaPriceFull = 1,
    kSimplexNlaBtranBasicFeasibilityChange = 2,
    kSimplexNlaBtranEp = 4,
    kSimplexNlaPriceAp = 5,
    kSimplexNlaFtran = 6,
    kSimplexNlaFtranBfrt = 7,
    kSimplexNlaFtranDse = 8,
    kSimplexNlaBtranPse = 9,
    kNumSimplexNlaOperation = 10,
};

enum class EdgeWeightMode : int {
    kDantzig = 0,
    kDevex = 1,
    kSteepestEdge = 2,
    kCount = 3,
};
