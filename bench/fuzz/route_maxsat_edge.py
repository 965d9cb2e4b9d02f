"""Weights at the edges on the maxsat route.

The route's own cases draw their weights from a few short lists (whole
numbers, two-decimal fractions, powers of two near 2^31 and 2^40), which a
power of ten always scales to exact integers. A share of the route's cases
(SHARE) is instead one of these, each with a handful of variables:

- "tiny-diff": weights that differ by less than 1e-9 relative (w and
  w * (1 + 1e-10), a few ulps apart), so that the better model is a hair better;
- "wide": one or two weights from 10^12 to 2^62 beside fractional ones down to
  1e-6, where no power of ten scales every weight to an exact integer in range;
- "no-short-decimal": weights with no short decimal form (1/3, 0.1 + 0.2, 1/7);
- "tiny": every weight small, 1e-9 down to the subnormals;
- "near53": whole weights at 2^53 - 1, 2^53, 2^53 + 2 and 2^60 beside 0.5;
- "dup": the same soft clause more than once with other weights, its literals
  reordered or repeated;
- "top": a WCNF top that a soft weight reaches (that clause is hard), a
  fractional top, and hard lines written with a weight at or above the top; on
  a storage the same limit through `set_weight_limit`;
- "sum-beyond": whole weights whose sum passes 2^63 - 1, which the solver
  refuses with a message rather than wrapping the cost.

Every family now and then adds soft clauses without literals. Where no power
of ten scales the weights exactly the solver rounds them and says so in its log
("no exact integer scaling: scaled by G"); the route then checks the answer
against the brute-force optimum of the weights rounded as that message says
(a positive weight counts at least 1).

The share is decided by the last draw of the case's generator and the case is
drawn from a generator of its own, seeded by that generator: the other cases of
every seed and number stay as they were."""
import math
import random
from fractions import Fraction

SHARE = 0.25
FAMILIES = ["tiny-diff", "wide", "no-short-decimal", "tiny", "near53", "dup", "top", "sum-beyond"]


def is_edge(case):
    return bool(case.get("edge"))


def maybe_edge(rng, draw_rest):
    """None, or an edge case for SHARE of the cases: one draw of rng decides,
    one more seeds the case's own generator. `draw_rest(own)` gives the
    route's other fields (search options) from that generator."""
    if rng.random() >= SHARE:
        return None
    own = random.Random(rng.getrandbits(64))
    case = generate(own)
    case.update(draw_rest(own))
    return case


def _weights(rng, family):
    """A function giving one weight of the family."""
    if family == "tiny-diff":
        base = rng.choice([1.0, 0.3, 7.0, 1e6, 12345.678, 2.5e-4])
        rel = rng.choice([1e-10, 3e-12, 1e-15, 4.4e-16])
        return lambda: rng.choice([base, base, base * (1 + rel), base * (1 - rel), base * (1 + 2 * rel)])
    if family == "wide":
        big = rng.choice([1e12, 1e15, 1e16, 2.0 ** 50, 2.0 ** 55, 2.0 ** 62, 123456789012.5])
        return lambda: rng.choice([big, 0.001, 0.5, 1e-6, 0.25, 3.0, 0.002, big / 2])
    if family == "no-short-decimal":
        return lambda: rng.choice([1 / 3, 2 / 3, 0.1 + 0.2, 1 / 7, 10 / 3, 1.0, 2.0])
    if family == "tiny":
        return lambda: rng.choice([1e-9, 2e-9, 3e-12, 1e-300, 2e-300, 5e-324, 1e-310, 7e-9])
    if family == "near53":
        return lambda: rng.choice([2 ** 53 - 1, 2 ** 53, 2 ** 53 + 2, 2 ** 60, 0.5, 1, 3])
    if family == "dup":
        return lambda: rng.choice([0.5, 1.25, 1, 2, 3.75, 0.001])
    if family == "top":
        return lambda: rng.choice([1, 2, 3, 5, 2.5, 7.25, 10])
    if family == "sum-beyond":
        return lambda: rng.choice([2 ** 62, 3 * 2 ** 61, 2 ** 61, 5, 1])
    raise ValueError(family)


def generate(rng):
    family = rng.choice(FAMILIES)
    n = rng.randint(2, 6)
    weight = _weights(rng, family)
    lit = lambda: rng.choice((-1, 1)) * rng.randint(1, n)
    hard = [[lit() for _ in range(rng.randint(1, 3))] for _ in range(rng.randint(0, n))]
    soft = []
    for _ in range(rng.randint(2, 9)):
        r = rng.random()
        if r < 0.4:
            l = lit()
            soft.append([weight(), [l]])
            soft.append([weight(), [-l]])                      # the two sides of a variable
        elif r < 0.55 and soft:
            c = list(rng.choice(soft)[1])
            if family == "dup" or rng.random() < 0.3:
                rng.shuffle(c)
                if c and rng.random() < 0.5:
                    c.append(c[0])                            # a repeated literal
            soft.append([weight(), c])                        # the same clause with another weight
        elif r < 0.62:
            soft.append([weight(), []])                       # a soft clause without literals
        else:
            soft.append([weight(), [lit() for _ in range(rng.randint(2, 3))]])
    case = {"n": n, "hard": hard, "soft": soft, "edge": family, "top": None, "hard_w": None}
    if family == "top":
        ws = sorted({w for w, _ in soft})
        case["top"] = rng.choice(ws + [2.5, 4.5, max(ws)])     # a soft weight reaching it is hard
        if all(w == 1 for w in ws) and case["top"] <= 1:
            case["top"] = 2                                    # all ones with limit 1 stay soft: not this family
        case["hard_w"] = [rng.choice([case["top"], case["top"] + 1, case["top"] * 10, case["top"] + 0.5])
                          for _ in hard]
    return case


def effective(case, with_top):
    """(hard clauses, soft [weight, clause]) as the input states them: with the
    top (a file's header, a storage's weight limit) a soft weight at or above
    it is a hard clause."""
    top = case.get("top") if with_top else None
    hard = [list(c) for c in case["hard"]]
    soft = []
    for w, c in case["soft"]:
        if top is not None and Fraction(repr(float(w))) >= Fraction(repr(float(top))):
            hard.append(list(c))
        else:
            soft.append((w, c))
    return hard, soft


def rounded(w, g):
    """The whole weight the solver gives w at the scale g (a positive weight counts at least 1)."""
    x = float(w) * g
    if x < 1.0:
        return 1
    return math.floor(x + 0.5) if x < 2.0 ** 52 else int(x)
