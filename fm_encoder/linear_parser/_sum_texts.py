"""Evaluation of the commonest expression texts without compiling them.

The texts of `SumIt` over items and multiples of items read
"CompiledSum([x(0,1), 3 * (x(0,2)), ...])".  Python's compiler needs a
few microseconds per element for such a text (a transportation objective
has tens of thousands), so a text of exactly this form is evaluated here:
the items' columns, the products (number first, as the text writes them)
and their sum are formed exactly as the variable calls, the products and
`CompiledSum` form them, in the same order, with the number literals read
as the compiler reads them.  Any other text returns None and
the caller evaluates it as Python.
"""
import re
import typing as tp

_HEAD = "CompiledSum(["
_TAIL = "])"
_INTS = r"(?:(?:0|[1-9][0-9]*)(?:,(?:0|[1-9][0-9]*))*)?"
_NAME = r"[A-Za-z_][A-Za-z_0-9]*"
_NUMBER = r"-?(?:0|[1-9][0-9]*)|-?[0-9]+\.[0-9]*(?:e[+-]?[0-9]+)?|-?[0-9]+e[+-]?[0-9]+"


def _item(group: str) -> str:
    """An item "x(0,1)" or "3 * (x(0,1))"; `group` opens the parts that are read."""
    return (r"(?:" + group + _NUMBER + r") \* \(" + group + _NAME + r")\(" + group + _INTS + r")\)\)|"
            + group + _NAME + r")\(" + group + _INTS + r")\))")


_ONE = re.compile(_item("("))
# Items never hold ", ", so the items that findall picks are the list's elements.
_LIST = re.compile(r"(?:" + _item("(?:") + r", )*" + _item("(?:"))


def evaluate_sum_text(text: str, namespace: tp.Dict[str, tp.Any], variable_type: type, sum_type: type):
    """The value of a "CompiledSum([...])" text of items and scaled items, or None for other texts."""
    if not (text.startswith(_HEAD) and text.endswith(_TAIL)) or namespace.get("CompiledSum") is not sum_type:
        return None
    body = text[len(_HEAD):-len(_TAIL)]
    if body and _LIST.fullmatch(body) is None:
        return None
    plan = []
    values_of = {}
    variables = {}
    for number, name, values, plain_name, plain_values in _ONE.findall(body):
        if number:
            factor = float(number) if ("." in number or "e" in number) else int(number)
        else:
            factor, name, values = None, plain_name, plain_values
        variable = variables.get(name)
        if variable is None:
            variable = namespace.get(name)
            if type(variable) is not variable_type:
                return None
            variables[name] = variable
        index = values_of.get(values)
        if index is None:
            index = values_of[values] = tuple(int(v) for v in values.split(",")) if values else ()
        plan.append((factor, variable, index))
    # The sum of the items' one-entry columns, formed as CompiledSum forms it from
    # the items' expressions: a column's coefficients added in text order, the
    # constant the sum of the items' constants (0, or factor * 0).
    terms = {}
    length = 1
    constant = 0
    for factor, variable, index in plan:
        sizes = variable._sizes
        if len(index) != len(sizes):
            variable(*index)    # refuses the item with its own message
        k = variable._st_shift
        for v, size, stride in zip(index, sizes, variable._shifts):
            if v >= size:
                variable(*index)
            k += stride * v
        k = int(k)
        if factor is None:
            value = 1.0
            constant = constant + 0
        else:
            value = factor * 1.0
            constant = constant + factor * 0
        terms[k] = terms[k] + value if k in terms else value
        if k >= length:
            length = k + 1
    return sum_type._of_sum(terms, length, constant)
