"""A small forward checker of clausal (DRAT) proofs, text or binary, for the formulas of the fuzz routes.

Every added lemma must be a reverse unit propagation consequence of the clauses in force (RUP), or a
resolution asymmetric tautology on its first literal (RAT); deletions of unit clauses are ignored, as
other checkers do; the proof (or the clauses in force at its end) must give the empty clause."""


def read_proof(data):
    """[(kind 'a' or 'd', [literals])] of a binary or text DRAT proof."""
    steps = []
    if data[:1] in (b"a", b"d") and (b"\x00" in data[:64] or len(data) < 3):
        i, n = 0, len(data)
        while i < n:
            kind = chr(data[i])
            if kind not in "ad":
                raise ValueError("binary proof: step byte %r at %d" % (data[i], i))
            i += 1
            lits = []
            while True:
                v, shift = 0, 0
                while True:
                    if i >= n:
                        raise ValueError("binary proof ends inside a step")
                    b = data[i]
                    i += 1
                    v |= (b & 0x7F) << shift
                    shift += 7
                    if b < 0x80:
                        break
                if v == 0:
                    break
                lits.append(-(v >> 1) if v & 1 else v >> 1)
            steps.append((kind, lits))
        return steps
    for line in data.decode("ascii").splitlines():
        words = line.split()
        if not words or words[0] == "c":
            continue
        kind = "a"
        if words[0] == "d":
            kind, words = "d", words[1:]
        nums = [int(w) for w in words]
        if not nums or nums[-1] != 0:
            raise ValueError("text proof line without its final 0: %r" % line)
        steps.append((kind, nums[:-1]))
    return steps


def _propagates_to_conflict(clauses, assumed):
    """True when unit propagation over the clauses from the assumed literals reaches a conflict."""
    value = {}
    for l in assumed:
        if value.get(-l):
            return True
        value[l] = True
    changed = True
    while changed:
        changed = False
        for c in clauses:
            free = None
            count = 0
            sat = False
            for l in c:
                if value.get(l):
                    sat = True
                    break
                if not value.get(-l):
                    count += 1
                    free = l
                    if count > 1:
                        break
            if sat or count > 1:
                continue
            if count == 0:
                return True
            value[free] = True
            changed = True
    return False


def check(formula, steps, limit=4 * 10 ** 7):
    """None when the proof refutes the formula; a text naming the first step that fails otherwise;
    "too large" when the work would pass the limit (literal visits, roughly)."""
    live = {}
    order = []

    def add(c):
        key = tuple(sorted(set(c)))
        live[key] = live.get(key, 0) + 1
        order.append(key)

    for c in formula:
        add(c)
    total = sum(len(c) for c in formula)
    if total * (len(steps) + 1) > limit:
        return "too large"
    everything = set(live)
    for k, (kind, lits) in enumerate(steps):
        key = tuple(sorted(set(lits)))
        if kind == "d":
            if len(key) > 1 and live.get(key):
                live[key] -= 1
                if not live[key]:
                    del live[key]
            continue
        clauses = [c for c in live]
        negated = [-l for l in key]
        if not _propagates_to_conflict(clauses, negated):
            ok = False
            if lits:
                p = lits[0]
                ok = all(any(-l in key for l in c if l != -p) or
                         _propagates_to_conflict(clauses, negated + [-l for l in c if l != -p])
                         for c in clauses if -p in c)
            if not ok and not _propagates_to_conflict(list(everything), negated):
                return "step %d (added %s) is neither RUP nor RAT" % (k + 1, lits)
        if not key:
            return None
        live[key] = live.get(key, 0) + 1
        everything.add(key)
    if _propagates_to_conflict(list(live), []):
        return None
    return "the proof ends without the empty clause (%d steps)" % len(steps)
