// The enumerations of the tarvos submodule and of its simplex_constants and cb submodules.
#include "python/tarvos/simplex_constants.h"
#include "python/tarvos/tarvos_parts.h"
#include "tarvos/api/tarvos.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_option_access.h"

namespace zk::py::tarvos {

void init_enums(py::module_& m) {
    py::enum_<ObjSense>(m, "ObjSense", py::module_local())
        .value("kMinimize", static_cast<ObjSense>(1))
        .value("kMaximize", static_cast<ObjSense>(-1));
    py::enum_<MatrixFormat>(m, "MatrixFormat", py::module_local())
        .value("kColwise", static_cast<MatrixFormat>(1))
        .value("kRowwise", static_cast<MatrixFormat>(2))
        .value("kRowwisePartitioned", static_cast<MatrixFormat>(3));
    py::enum_<HessianFormat>(m, "HessianFormat", py::module_local())
        .value("kTriangular", static_cast<HessianFormat>(1))
        .value("kSquare", static_cast<HessianFormat>(2));
    py::enum_<SolutionStatus>(m, "SolutionStatus", py::module_local())
        .value("kSolutionStatusNone", static_cast<SolutionStatus>(0))
        .value("kSolutionStatusInfeasible", static_cast<SolutionStatus>(1))
        .value("kSolutionStatusFeasible", static_cast<SolutionStatus>(2))
        .export_values();
    py::enum_<BasisValidity>(m, "BasisValidity", py::module_local())
        .value("kBasisValidityInvalid", static_cast<BasisValidity>(0))
        .value("kBasisValidityValid", static_cast<BasisValidity>(1))
        .export_values();
    py::enum_<HgModelStatus>(m, "TarvosModelStatus", py::module_local())
        .value("kNotset", static_cast<HgModelStatus>(0))
        .value("kLoadError", static_cast<HgModelStatus>(1))
        .value("kModelError", static_cast<HgModelStatus>(2))
        .value("kPresolveError", static_cast<HgModelStatus>(3))
        .value("kSolveError", static_cast<HgModelStatus>(4))
        .value("kPostsolveError", static_cast<HgModelStatus>(5))
        .value("kModelEmpty", static_cast<HgModelStatus>(6))
        .value("kOptimal", static_cast<HgModelStatus>(7))
        .value("kInfeasible", static_cast<HgModelStatus>(8))
        .value("kUnboundedOrInfeasible", static_cast<HgModelStatus>(9))
        .value("kUnbounded", static_cast<HgModelStatus>(10))
        .value("kObjectiveBound", static_cast<HgModelStatus>(11))
        .value("kObjectiveTarget", static_cast<HgModelStatus>(12))
        .value("kTimeLimit", static_cast<HgModelStatus>(13))
        .value("kIterationLimit", static_cast<HgModelStatus>(14))
        .value("kUnknown", static_cast<HgModelStatus>(15))
        .value("kSolutionLimit", static_cast<HgModelStatus>(16))
        .value("kInterrupt", static_cast<HgModelStatus>(17))
        .value("kMemoryLimit", static_cast<HgModelStatus>(18));
    py::enum_<HgPresolveStatus>(m, "TarvosPresolveStatus", py::module_local())
        .value("kNotPresolved", static_cast<HgPresolveStatus>(-1))
        .value("kNotReduced", static_cast<HgPresolveStatus>(0))
        .value("kInfeasible", static_cast<HgPresolveStatus>(1))
        .value("kUnboundedOrInfeasible", static_cast<HgPresolveStatus>(2))
        .value("kReduced", static_cast<HgPresolveStatus>(3))
        .value("kReducedToEmpty", static_cast<HgPresolveStatus>(4))
        .value("kTimeout", static_cast<HgPresolveStatus>(5))
        .value("kNullError", static_cast<HgPresolveStatus>(6))
        .value("kOptionsError", static_cast<HgPresolveStatus>(7));
    py::enum_<HgBasisStatus>(m, "TarvosBasisStatus", py::module_local())
        .value("kLower", static_cast<HgBasisStatus>(0))
        .value("kBasic", static_cast<HgBasisStatus>(1))
        .value("kUpper", static_cast<HgBasisStatus>(2))
        .value("kZero", static_cast<HgBasisStatus>(3))
        .value("kNonbasic", static_cast<HgBasisStatus>(4));
    py::enum_<HgVarType>(m, "TarvosVarType", py::module_local())
        .value("kContinuous", static_cast<HgVarType>(0))
        .value("kInteger", static_cast<HgVarType>(1))
        .value("kSemiContinuous", static_cast<HgVarType>(2))
        .value("kSemiInteger", static_cast<HgVarType>(3))
        .value("kImplicitInteger", static_cast<HgVarType>(4));
    py::enum_<HgOptionType>(m, "TarvosOptionType", py::module_local())
        .value("kBool", static_cast<HgOptionType>(0))
        .value("kInt", static_cast<HgOptionType>(1))
        .value("kDouble", static_cast<HgOptionType>(2))
        .value("kString", static_cast<HgOptionType>(3));
    py::enum_<HgInfoType>(m, "TarvosInfoType", py::module_local())
        .value("kInt64", static_cast<HgInfoType>(-1))
        .value("kInt", static_cast<HgInfoType>(1))
        .value("kDouble", static_cast<HgInfoType>(2));
    py::enum_<HgStatus>(m, "TarvosStatus", py::module_local())
        .value("kError", static_cast<HgStatus>(-1))
        .value("kOk", static_cast<HgStatus>(0))
        .value("kWarning", static_cast<HgStatus>(1));
    py::enum_<HgLogType>(m, "TarvosLogType", py::module_local())
        .value("kNone", static_cast<HgLogType>(0))
        .value("kInfo", static_cast<HgLogType>(1))
        .value("kDetailed", static_cast<HgLogType>(2))
        .value("kVerbose", static_cast<HgLogType>(3))
        .value("kWarning", static_cast<HgLogType>(4))
        .value("kError", static_cast<HgLogType>(5));
    py::enum_<IisStrategy>(m, "IisStrategy", py::module_local())
        .value("kIisStrategyMin", static_cast<IisStrategy>(0))
        .value("kIisStrategyFromLpRowPriority", static_cast<IisStrategy>(0))
        .value("kIisStrategyFromLpColPriority", static_cast<IisStrategy>(1))
        .value("kIisStrategyMax", static_cast<IisStrategy>(1))
        .export_values();
    py::enum_<IisBoundStatus>(m, "IisBoundStatus", py::module_local())
        .value("kIisBoundStatusDropped", static_cast<IisBoundStatus>(-1))
        .value("kIisBoundStatusNull", static_cast<IisBoundStatus>(0))
        .value("kIisBoundStatusFree", static_cast<IisBoundStatus>(1))
        .value("kIisBoundStatusLower", static_cast<IisBoundStatus>(2))
        .value("kIisBoundStatusUpper", static_cast<IisBoundStatus>(3))
        .value("kIisBoundStatusBoxed", static_cast<IisBoundStatus>(4))
        .export_values();
    py::enum_<HgDebugLevel>(m, "TarvosDebugLevel", py::module_local())
        .value("kHgDebugLevelNone", static_cast<HgDebugLevel>(0))
        .value("kHgDebugLevelCheap", static_cast<HgDebugLevel>(1))
        .value("kHgDebugLevelCostly", static_cast<HgDebugLevel>(2))
        .value("kHgDebugLevelExpensive", static_cast<HgDebugLevel>(3))
        .value("kHgDebugLevelMin", static_cast<HgDebugLevel>(0))
        .value("kHgDebugLevelMax", static_cast<HgDebugLevel>(3))
        .export_values();
}

void init_simplex_constants(py::module_& simplex_constants) {
    py::enum_<SimplexStrategy>(simplex_constants, "SimplexStrategy", py::module_local())
        .value("kSimplexStrategyMin", static_cast<SimplexStrategy>(0))
        .value("kSimplexStrategyChoose", static_cast<SimplexStrategy>(0))
        .value("kSimplexStrategyDual", static_cast<SimplexStrategy>(1))
        .value("kSimplexStrategyDualPlain", static_cast<SimplexStrategy>(1))
        .value("kSimplexStrategyDualTasks", static_cast<SimplexStrategy>(2))
        .value("kSimplexStrategyDualMulti", static_cast<SimplexStrategy>(3))
        .value("kSimplexStrategyPrimal", static_cast<SimplexStrategy>(4))
        .value("kSimplexStrategyMax", static_cast<SimplexStrategy>(4))
        .value("kSimplexStrategyNum", static_cast<SimplexStrategy>(5))
        .export_values();
    py::enum_<SimplexUnscaledSolutionStrategy>(simplex_constants, "SimplexUnscaledSolutionStrategy", py::module_local())
        .value("kSimplexUnscaledSolutionStrategyMin", static_cast<SimplexUnscaledSolutionStrategy>(0))
        .value("kSimplexUnscaledSolutionStrategyNone", static_cast<SimplexUnscaledSolutionStrategy>(0))
        .value("kSimplexUnscaledSolutionStrategyRefine", static_cast<SimplexUnscaledSolutionStrategy>(1))
        .value("kSimplexUnscaledSolutionStrategyDirect", static_cast<SimplexUnscaledSolutionStrategy>(2))
        .value("kSimplexUnscaledSolutionStrategyMax", static_cast<SimplexUnscaledSolutionStrategy>(2))
        .value("kSimplexUnscaledSolutionStrategyNum", static_cast<SimplexUnscaledSolutionStrategy>(3))
        .export_values();
    py::enum_<SimplexSolvePhase>(simplex_constants, "SimplexSolvePhase", py::module_local())
        .value("kSolvePhaseMin", static_cast<SimplexSolvePhase>(-3))
        .value("kSolvePhaseError", static_cast<SimplexSolvePhase>(-3))
        .value("kSolvePhaseExit", static_cast<SimplexSolvePhase>(-2))
        .value("kSolvePhaseUnknown", static_cast<SimplexSolvePhase>(-1))
        .value("kSolvePhaseOptimal", static_cast<SimplexSolvePhase>(0))
        .value("kSolvePhase1", static_cast<SimplexSolvePhase>(1))
        .value("kSolvePhase2", static_cast<SimplexSolvePhase>(2))
        .value("kSolvePhasePrimalInfeasibleCleanup", static_cast<SimplexSolvePhase>(3))
        .value("kSolvePhaseOptimalCleanup", static_cast<SimplexSolvePhase>(4))
        .value("kSolvePhaseTabooBasis", static_cast<SimplexSolvePhase>(5))
        .value("kSolvePhaseMax", static_cast<SimplexSolvePhase>(5))
        .export_values();
    py::enum_<SimplexEdgeWeightStrategy>(simplex_constants, "SimplexEdgeWeightStrategy", py::module_local())
        .value("kSimplexEdgeWeightStrategyMin", static_cast<SimplexEdgeWeightStrategy>(-1))
        .value("kSimplexEdgeWeightStrategyChoose", static_cast<SimplexEdgeWeightStrategy>(-1))
        .value("kSimplexEdgeWeightStrategyDantzig", static_cast<SimplexEdgeWeightStrategy>(0))
        .value("kSimplexEdgeWeightStrategyDevex", static_cast<SimplexEdgeWeightStrategy>(1))
        .value("kSimplexEdgeWeightStrategySteepestEdge", static_cast<SimplexEdgeWeightStrategy>(2))
        .value("kSimplexEdgeWeightStrategyMax", static_cast<SimplexEdgeWeightStrategy>(2))
        .export_values();
    py::enum_<SimplexPriceStrategy>(simplex_constants, "SimplexPriceStrategy", py::module_local())
        .value("kSimplexPriceStrategyMin", static_cast<SimplexPriceStrategy>(0))
        .value("kSimplexPriceStrategyCol", static_cast<SimplexPriceStrategy>(0))
        .value("kSimplexPriceStrategyRow", static_cast<SimplexPriceStrategy>(1))
        .value("kSimplexPriceStrategyRowSwitch", static_cast<SimplexPriceStrategy>(2))
        .value("kSimplexPriceStrategyRowSwitchColSwitch", static_cast<SimplexPriceStrategy>(3))
        .value("kSimplexPriceStrategyMax", static_cast<SimplexPriceStrategy>(3))
        .export_values();
    py::enum_<SimplexPivotalRowRefinementStrategy>(simplex_constants, "SimplexPivotalRowRefinementStrategy", py::module_local())
        .value("kSimplexInfeasibilityProofRefinementMin", static_cast<SimplexPivotalRowRefinementStrategy>(0))
        .value("kSimplexInfeasibilityProofRefinementNo", static_cast<SimplexPivotalRowRefinementStrategy>(0))
        .value("kSimplexInfeasibilityProofRefinementUnscaledLp", static_cast<SimplexPivotalRowRefinementStrategy>(1))
        .value("kSimplexInfeasibilityProofRefinementAlsoScaledLp", static_cast<SimplexPivotalRowRefinementStrategy>(2))
        .value("kSimplexInfeasibilityProofRefinementMax", static_cast<SimplexPivotalRowRefinementStrategy>(2))
        .export_values();
    py::enum_<SimplexPrimalCorrectionStrategy>(simplex_constants, "SimplexPrimalCorrectionStrategy", py::module_local())
        .value("kSimplexPrimalCorrectionStrategyNone", static_cast<SimplexPrimalCorrectionStrategy>(0))
        .value("kSimplexPrimalCorrectionStrategyInRebuild", static_cast<SimplexPrimalCorrectionStrategy>(1))
        .value("kSimplexPrimalCorrectionStrategyAlways", static_cast<SimplexPrimalCorrectionStrategy>(2))
        .export_values();
    py::enum_<SimplexNlaOperation>(simplex_constants, "SimplexNlaOperation", py::module_local())
        .value("kSimplexNlaNull", static_cast<SimplexNlaOperation>(-1))
        .value("kSimplexNlaBtranFull", static_cast<SimplexNlaOperation>(0))
        .value("kSimplexNlaPriceFull", static_cast<SimplexNlaOperation>(1))
        .value("kSimplexNlaBtranBasicFeasibilityChange", static_cast<SimplexNlaOperation>(2))
        .value("kSimplexNlaBtranEp", static_cast<SimplexNlaOperation>(4))
        .value("kSimplexNlaPriceAp", static_cast<SimplexNlaOperation>(5))
        .value("kSimplexNlaFtran", static_cast<SimplexNlaOperation>(6))
        .value("kSimplexNlaFtranBfrt", static_cast<SimplexNlaOperation>(7))
        .value("kSimplexNlaFtranDse", static_cast<SimplexNlaOperation>(8))
        .value("kSimplexNlaBtranPse", static_cast<SimplexNlaOperation>(9))
        .value("kNumSimplexNlaOperation", static_cast<SimplexNlaOperation>(10))
        .export_values();
    py::enum_<EdgeWeightMode>(simplex_constants, "EdgeWeightMode", py::module_local())
        .value("kDantzig", static_cast<EdgeWeightMode>(0))
        .value("kDevex", static_cast<EdgeWeightMode>(1))
        .value("kSteepestEdge", static_cast<EdgeWeightMode>(2))
        .value("kCount", static_cast<EdgeWeightMode>(3));
}

void init_callback_enum(py::module_& cb) {
    py::enum_<HgCallbackType>(cb, "TarvosCallbackType", py::module_local())
        .value("kCallbackMin", static_cast<HgCallbackType>(0))
        .value("kCallbackLogging", static_cast<HgCallbackType>(0))
        .value("kCallbackSimplexInterrupt", static_cast<HgCallbackType>(1))
        .value("kCallbackIpmInterrupt", static_cast<HgCallbackType>(2))
        .value("kCallbackMipSolution", static_cast<HgCallbackType>(3))
        .value("kCallbackMipImprovingSolution", static_cast<HgCallbackType>(4))
        .value("kCallbackMipLogging", static_cast<HgCallbackType>(5))
        .value("kCallbackMipInterrupt", static_cast<HgCallbackType>(6))
        .value("kCallbackMipGetCutPool", static_cast<HgCallbackType>(7))
        .value("kCallbackMipDefineLazyConstraints", static_cast<HgCallbackType>(8))
        .value("kCallbackMipUserSolution", static_cast<HgCallbackType>(9))
        .value("kCallbackMax", static_cast<HgCallbackType>(9))
        .value("kNumCallbackType", static_cast<HgCallbackType>(10))
        .export_values();
}

}  // namespace zk::py::tarvos
