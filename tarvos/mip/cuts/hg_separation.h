#pragma once
// The separation driver of the MIP: no separator is run yet, so a round
// adds no cut and leaves the LP as it was.
class HgMipSolver;
class HgLpRelaxation;
class HgDomain;

class HgSeparationDriver {
public:
    explicit HgSeparationDriver(HgMipSolver&) {}
    void setLpRelaxation(HgLpRelaxation* lp) { lp_ = lp; }
    int separationRound(HgDomain&, int& /*lp_status*/) { return 0; }

private:
    HgLpRelaxation* lp_ = nullptr;
};
