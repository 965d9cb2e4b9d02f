#!/usr/bin/env python3
"""Syntax-tree shapes of constraint texts against Python's own ast module.

Each expression is parsed by the encoder (through encoder_tree_dump, which
prints the full JSON form of the tree) and by Python's ast; both are reduced
to the same nested tuples and compared. The Python side also states which
constructs the constraint language leaves out (exclusive or, chained and
non-strict comparisons, 'not'), so a construct that is dropped by one side
and kept by the other fails the check, and the count of left-out parts must
agree too.

usage: check_ast_shapes.py <encoder_tree_dump>
"""
import ast
import json
import math
import subprocess
import sys

EXPRESSIONS = [
    "bx.and_s(x[0] & x[1] | x[2])",
    "bx.and_s(x[0] | x[1] & x[2])",
    "bx.and_s(x[0] & x[1] & x[2] & y[3])",
    "bx.or_s(x[0] | (x[1] | x[2]))",
    "bx.and_s(~x[0] & ~~x[1])",
    "bx.and_s(~(x[0] & x[1]))",
    "bx.and_s(x[0] + x[1] * x[2] - x[3])",
    "bx.and_s(x[0] - x[1] - x[2])",
    "bx.and_s(x[0] / x[1] * x[2])",
    "bx.and_s(x[0] ** x[1] ** x[2])",
    "bx.and_s(-x[0] ** x[1])",
    "bx.and_s(-x[0] * x[1])",
    "bx.and_s(x[0] ** -x[1])",
    "bx.and_s(+x[0] + -x[1])",
    "bx.and_s((x[0] + x[1]) * x[2])",
    "bx.and_s(x[i + 1, 2 * j - 1] & z[i // 1])",
    "bx.and_s(x[(i + 1) * 2])",
    "bx.and_s(x[0] + x[1] == 1)",
    "bx.and_s(x[0] + x[1] * x[2] > 2 * 3 - 1)",
    "bx.and_s(x[0] < 7 - 10)",
    "bx.and_s(x[0] + x[1] <= 1, x[2])",
    "bx.and_s(x[0] < x[1] < 2)",
    "bx.and_s(x[0] == x[1] == 1, x[2])",
    "bx.and_s(x[0] ^ x[1])",
    "bx.and_s(x[0] | x[1] ^ x[2], x[3])",
    "bx.or_s(x[0], y, 7)",
    "bx.eq_s(x[0] & x[1], ~x[2] | x[3])",
    "bx.ite_s(x[0], x[1] & x[2], x[3])",
    "bx.impl_s(x[0] & ~x[1], x[2] + x[3] == 2)",
]

LOGIC = {ast.BitAnd: "and", ast.BitOr: "or", ast.Add: "plus", ast.Sub: "minus", ast.Mult: "multi",
         ast.Div: "div", ast.Pow: "power"}
UNARY = {ast.Invert: "neg", ast.USub: "minus", ast.UAdd: "plus"}
MATH = {ast.Add: "plus", ast.Sub: "minus", ast.Mult: "multiply", ast.Div: "div"}
COMPARE = {ast.Eq: "equal", ast.Gt: "great", ast.Lt: "less"}


class Expected:
    def __init__(self):
        self.dropped = 0

    def keep(self, items):
        kept = [i for i in items if i is not None]
        self.dropped += len(items) - len(kept)
        return kept

    def node(self, n):
        if isinstance(n, ast.Call) and isinstance(n.func, ast.Attribute) and getattr(n.func.value, "id", "") == "bx":
            args = [self.node(a) for a in n.args]
            kept = self.keep(args)
            if args and not kept:
                return None
            return ("call", n.func.attr.lower(), kept)
        if isinstance(n, ast.BinOp):
            if type(n.op) not in LOGIC:
                return None
            return (LOGIC[type(n.op)], self.keep([self.node(n.left), self.node(n.right)]))
        if isinstance(n, ast.UnaryOp):
            if type(n.op) not in UNARY:
                return None
            return (UNARY[type(n.op)], self.keep([self.node(n.operand)]))
        if isinstance(n, ast.Subscript):
            idx = n.slice.elts if isinstance(n.slice, ast.Tuple) else [n.slice]
            return ("elem", n.value.id, [math_shape(i) for i in idx])
        if isinstance(n, ast.Name):
            return n.id
        if isinstance(n, ast.Constant) and isinstance(n.value, int):
            return n.value
        if isinstance(n, ast.Compare):
            if len(n.ops) != 1 or type(n.ops[0]) not in COMPARE:
                return None
            left = self.node(n.left)
            if left is None:
                return None
            return ("cmp", COMPARE[type(n.ops[0])], left, constant_value(n.comparators[0]))
        return None


def math_shape(n):
    if isinstance(n, ast.Name):
        return n.id
    if isinstance(n, ast.Constant):
        return n.value
    if isinstance(n, ast.BinOp):
        return (MATH.get(type(n.op), "none"), [math_shape(n.left), math_shape(n.right)])
    raise ValueError("unexpected index " + ast.dump(n))


def constant_value(n):
    if isinstance(n, ast.Constant):
        return n.value
    if isinstance(n, ast.BinOp):
        a, b = constant_value(n.left), constant_value(n.right)
        if isinstance(n.op, ast.Add):
            return a + b
        if isinstance(n.op, ast.Sub):
            return a - b
        if isinstance(n.op, ast.Mult):
            return a * b
        if isinstance(n.op, ast.Div):
            return math.trunc(a / b)
    raise ValueError("not a constant " + ast.dump(n))


def ours(j):
    if j is None:
        return None
    exprs = lambda: (j.get("base") or {}).get("expressions", [])
    if "bx_fun_name" in j:
        return ("call", j["bx_fun_name"].lower(), [ours(e) for e in exprs()])
    if "operand" in j:
        return (j["operand"], [ours(e) for e in exprs()])
    if "name_arr" in j:
        return ("elem", j["name_arr"], [ours_math(i) for i in (j["indexes"] or [])])
    if "type_ineq" in j:
        return ("cmp", j["type_ineq"], ours(exprs()[0]), ours_math(j["value"]))
    if "name" in j and "value" in j:
        return j["name"] if j["name"] else j["value"]
    raise ValueError("unexpected node " + json.dumps(j))


def ours_math(j):
    if "variable" in j:
        return j["variable"]
    if "const_value" in j:
        return j["const_value"]
    args = j.get("args") or []
    if j["operation"] == "none" and len(args) == 1:
        return ours_math(args[0])
    return (j["operation"], [ours_math(a) for a in args])


def main(argv):
    dump = subprocess.run([argv[1]], input="\n".join(EXPRESSIONS) + "\n", capture_output=True, text=True, timeout=120)
    if dump.returncode != 0:
        print(dump.stderr)
        return 1
    lines = dump.stdout.splitlines()
    assert len(lines) == len(EXPRESSIONS), (len(lines), len(EXPRESSIONS))
    failures = 0
    for text, line in zip(EXPRESSIONS, lines):
        dropped, tree = line.split("\t", 1)
        got = ours(json.loads(tree))
        expected = Expected()
        want = expected.node(ast.parse(text, mode="eval").body)
        if got != want or int(dropped) != expected.dropped:
            failures += 1
            print(f"MISMATCH {text}\n  encoder: {got} (left out {dropped})\n  python:  {want} (left out {expected.dropped})")
    print(f"{len(EXPRESSIONS) - failures}/{len(EXPRESSIONS)} shapes agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
