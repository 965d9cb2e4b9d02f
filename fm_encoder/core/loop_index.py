"""Symbolic loop indexes of model texts, shared by the modelling interfaces."""
from collections.abc import Iterator, KeysView, ValuesView, ItemsView
from numbers import Integral


class _IndexMethods:
    """A loop index; inside a subscript it stands for its text (i, i + 1, 2 * i, 3 * b + j).

    Sums and differences with ints and other indexes, and products with ints, in
    either order, give a new `Index` whose text reads as the arithmetic written:
    `2 * (i + 1)` is the text 2 * (i + 1), `1 - i` is 1 - i, `i + -1` is i - 1.
    """

    # binding of the text's outermost operation: atom, product, sum
    _ATOM, _PRODUCT, _SUM = 0, 1, 2

    def __init__(self, name, expression=None):
        self.name = name                                            # index name
        self.expression = name if expression is None else expression  # text put into item subscripts
        # a text given from outside is bracketed whenever it becomes an operand
        self._binding = self._ATOM if expression is None or expression == name else self._SUM

    def _derived(self, text, binding):
        result = type(self)(self.name, text)
        result._binding = binding
        return result

    @staticmethod
    def _operand(value, loosest):
        """The text of an operand, bracketed when its own operation binds looser than allowed."""
        if isinstance(value, _INDEX_CLASSES):
            text, binding = value.expression, value._binding
        else:
            text = str(value)
            binding = _IndexMethods._PRODUCT if value < 0 else _IndexMethods._ATOM   # a sign binds as a factor does
        return f"({text})" if binding > loosest else text

    @staticmethod
    def _is_shift(value):
        return isinstance(value, _INDEX_CLASSES) or (isinstance(value, Integral) and not isinstance(value, bool))

    def _sum(self, left, right, sign):
        if isinstance(right, Integral) and right < 0:        # i + -1 reads as i - 1
            right, sign = -right, "-" if sign == "+" else "+"
        return self._derived(f"{self._operand(left, self._SUM)} {sign} {self._operand(right, self._PRODUCT)}",
                             self._SUM)

    def __add__(self, shift):
        if not self._is_shift(shift):
            return NotImplemented
        return self._sum(self, shift, "+")

    def __radd__(self, shift):
        if not self._is_shift(shift):
            return NotImplemented
        return self._sum(shift, self, "+")

    def __sub__(self, shift):
        if not self._is_shift(shift):
            return NotImplemented
        return self._sum(self, shift, "-")

    def __rsub__(self, shift):
        if not self._is_shift(shift):
            return NotImplemented
        return self._sum(shift, self, "-")

    def _product(self, factor):
        if isinstance(factor, bool) or not isinstance(factor, Integral):
            return NotImplemented
        return self._derived(f"{factor} * {self._operand(self, self._PRODUCT)}",
                             self._PRODUCT)

    def __mul__(self, factor):
        return self._product(factor)

    def __rmul__(self, factor):
        return self._product(factor)

    def __str__(self):
        return self.expression

    def __format__(self, spec):
        return format(self.expression, spec)


_INDEX_CLASSES = ()


def index_class(module: str) -> type:
    """A class `Index` of its own for the module named, with the methods above; indexes of the
    modelling interfaces' classes combine with each other."""
    global _INDEX_CLASSES
    namespace = {key: value for key, value in vars(_IndexMethods).items() if key not in ("__dict__", "__weakref__")}
    namespace.update(__module__=module, __qualname__="Index")
    cls = type("Index", (), namespace)
    _INDEX_CLASSES = _INDEX_CLASSES + (cls,)
    return cls


def _numpy_scalar(value) -> bool:
    return hasattr(value, "dtype") and getattr(value, "shape", None) == () and hasattr(value, "item")


def loop_values_text(values) -> str:
    """The text of the values a loop index runs over, as a loop clause of an evaluated text writes it
    ("for i in " + this text). Python's own text is kept where it reads back as the values (ranges,
    lists and tuples of numbers, texts such as "range(i)" that name earlier loop indexes, indexes).
    NumPy arrays, NumPy numbers in a list or tuple, iterators and dict views have texts that name
    nothing in the evaluation ([0 1 2], [np.int64(0), ...], <generator object ...>); their values
    are written as a list of Python numbers instead."""
    if isinstance(values, (str, range)):
        return format(values, "")
    if hasattr(values, "dtype") and hasattr(values, "tolist"):          # a NumPy array (or number)
        return format(values.tolist(), "")
    if isinstance(values, (Iterator, KeysView, ValuesView, ItemsView)):
        values = list(values)
    if isinstance(values, (list, tuple)) and any(_numpy_scalar(v) for v in values):
        values = [v.item() if _numpy_scalar(v) else v for v in values]
    return format(values, "")
