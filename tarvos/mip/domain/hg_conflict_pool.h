#pragma once
// The pool of conflict constraints. Conflict analysis learns nothing yet, so
// the pool stays empty and aging has nothing to do.
class HgConflictPool {
public:
    HgConflictPool(int age_limit, int soft_limit) : age_limit_(age_limit), soft_limit_(soft_limit) {}
    int numConflicts() const { return 0; }
    void ageConflicts() {}
    int ageLimit() const { return age_limit_; }
    int softLimit() const { return soft_limit_; }

private:
    int age_limit_;
    int soft_limit_;
};
