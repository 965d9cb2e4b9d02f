"""Where the comparisons of a constraint text stand, and the text that encodes each one soundly there.

A comparison's text, `FormulaPB(...).to_bx(manager)`, evaluates to clauses that
hold for some values of their auxiliary variables. That means the comparison
only where it counts positively: under `bx.and_s` and `bx.or_s` (and `&`, `|`),
in the consequence of `bx.impl_s` and in the branches of `bx.ite_s`, through an
even number of negations. Anywhere else (under an odd number of `~`, in the
premise of an implication, the condition of an ite, under `xor_s`, `eq_s` or
any other call) the same clauses would be satisfied by choosing the
auxiliaries badly. There the comparison is written as
`FormulaPB(...).to_bx_reified(manager, holds, fails)`: a literal whose
definition holds beside the whole formula (`FormulaPB.to_bx_reified`).
"""
import ast

POSITIVE, NEGATIVE, BOTH = 1, -1, 0

# bx calls whose arguments keep their polarity
_MONOTONE = {"and_s", "or_s", "and_", "or_", "and2", "or2", "and_s2", "or_s2"}
_IMPLICATIONS = {"impl_s", "impl"}
_CHOICES = {"ite_s", "ite"}


def _bx_function(node):
    """The name f of a call bx.f(...), else None."""
    if isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) \
            and isinstance(node.func.value, ast.Name) and node.func.value.id == "bx":
        return node.func.attr
    return None


def _is_comparison(node) -> bool:
    """FormulaPB(...).to_bx(manager)."""
    return (isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) and node.func.attr == "to_bx"
            and isinstance(node.func.value, ast.Call) and isinstance(node.func.value.func, ast.Name)
            and node.func.value.func.id == "FormulaPB")


def _children(node, polarity):
    """(child, its polarity) for every child node."""
    negated = -polarity
    if isinstance(node, ast.UnaryOp) and isinstance(node.op, ast.Invert):
        return [(node.operand, negated)]
    if isinstance(node, ast.BinOp) and isinstance(node.op, (ast.BitAnd, ast.BitOr)):
        return [(node.left, polarity), (node.right, polarity)]
    if isinstance(node, (ast.List, ast.Tuple)):
        return [(e, polarity) for e in node.elts]
    if isinstance(node, ast.Starred):
        return [(node.value, polarity)]
    if isinstance(node, (ast.ListComp, ast.GeneratorExp)):
        return [(node.elt, polarity)] + [(g, BOTH) for g in node.generators]
    function = _bx_function(node)
    if function is not None and not node.keywords:
        if function in _MONOTONE:
            return [(a, polarity) for a in node.args]
        if function in _IMPLICATIONS and len(node.args) == 2:
            return [(node.args[0], negated), (node.args[1], polarity)]
        if function in _CHOICES and len(node.args) == 3:
            return [(node.args[0], BOTH), (node.args[1], polarity), (node.args[2], polarity)]
    return [(child, BOTH) for child in ast.iter_child_nodes(node)]


def placed_comparisons(text: str) -> str:
    """The text with every comparison that does not count positively written in its reified form;
    the text itself when there is none (or when it is no Python expression: its evaluation reports that).
    A text nested too deeply to be read raises Python's RecursionError, as its evaluation would."""
    if "FormulaPB(" not in text:
        return text
    try:
        tree = ast.parse(text, mode="eval")
    except (SyntaxError, ValueError):
        return text
    misplaced = []
    todo = [(tree.body, POSITIVE)]
    while todo:
        node, polarity = todo.pop()
        if _is_comparison(node):
            if polarity != POSITIVE:
                misplaced.append((node, polarity))
            continue
        todo.extend(_children(node, polarity))
    if not misplaced:
        return text
    for node, polarity in misplaced:
        node.func.attr = "to_bx_reified"
        node.args = node.args + [ast.Constant(polarity == BOTH), ast.Constant(True)]
    return ast.unparse(tree)
