"""Python subclasses of bxpr.BaseExpr: the library calls their methods."""
import pytest

import palvex.zelkor_engine as ze

b = ze.bxpr
K = b.Kind


class Leaf(b.BaseExpr):
    """An atom made in Python: depth 3, text through op_lsh, its own support."""

    def __init__(self, kind=K.LOG, support=()):
        b.BaseExpr.__init__(self, kind)
        self.extra = list(support)
        self.seen = []

    def depth(self):
        return 3

    def op_lsh(self, text):
        self.seen.append(text)
        return "ignored"

    def insert_support_var(self, s):
        self.seen.append(set(s))

    def restrict(self, point):
        return "python restrict"

    def simplify(self):
        return self


def test_overrides_are_called_by_the_library():
    ctx = b.Context()
    x = ctx.get_var("x")
    leaf = Leaf()
    assert leaf.depth() == 3 and b.BaseExpr.depth(leaf) == 3
    e = b.Or(False, [leaf, x])
    assert e.depth() == 4
    assert str(leaf) == "" and str(e) == "Or(, x)"
    assert leaf.seen[-1] == "Or("  # the buffer so far, as a copy
    assert e.support() == {x} and leaf.seen[-1] == set()  # the walk meets the leaf first
    assert leaf.restrict({}) == "python restrict"


@pytest.mark.parametrize("name,call", [
    ("size", lambda n: n.size()),
    ("size", lambda n: b.Or(False, [n]).size()),
    ("is_cnf", lambda n: n.is_cnf()),
    ("to_binop", lambda n: b.Or(False, [n]).to_binop()),
    ("invert", lambda n: ~n),
    ("restrict_", lambda n: n.restrict2([], [])),
    ("_sat", lambda n: n.sat()),
    ("dot_node", lambda n: n.to_dot("")),
    ("tseytin", lambda n: n.tseytin(b.Context(), "t")),
    ("find_subop", lambda n: b.Or(False, [n, ~b.Context().get_var("q")]).tseytin(b.Context(), "t")),
    ("sat_iter_init", lambda n: b.sat_iter(n)),
])
def test_missing_overrides_raise_the_pure_virtual_error(name, call):
    node = Leaf()
    with pytest.raises(RuntimeError, match='^Tried to call pure virtual function "BaseExpr::%s"$' % name):
        call(node)


def test_plain_base_expr_node_and_recursion_guard():
    plain = b.BaseExpr(K.VAR)
    assert plain.kind == K.VAR
    with pytest.raises(RuntimeError, match='"BaseExpr::depth"'):
        plain.depth()
    with pytest.raises(RuntimeError, match='"BaseExpr::op_lsh"'):
        str(plain)

    class Recurse(b.BaseExpr):
        def depth(self):
            return b.BaseExpr.depth(self)

    with pytest.raises(RuntimeError, match='"BaseExpr::depth"'):
        Recurse(K.LOG).depth()


def test_results_are_converted_or_refused():
    ctx = b.Context()
    x = ctx.get_var("x")

    class Node(b.BaseExpr):
        def __init__(self, depth):
            super().__init__(K.LOG)
            self.d = depth

        def depth(self):
            return self.d

        def simplify(self):
            return None

        def to_cnf(self):
            return x

        def is_cnf(self):
            return None

        def _sat(self):
            return [True, None]

        def compose(self, m):
            assert m == {x: ~x}
            return self

    # Through the library's operations (the members of BaseExpr), not Python's lookup.
    for bad in (-1, 2**32, 1.0):
        with pytest.raises(RuntimeError, match="^Unable to cast Python instance of type"):
            b.BaseExpr.depth(Node(bad))
    n = Node(1)
    assert b.Or(False, [n, n]).depth() == 2
    with pytest.raises(RuntimeError, match="^Unable to cast Python instance of type <class 'NoneType'>"):
        b.BaseExpr.simplify(n)
    assert b.BaseExpr.to_cnf(n) is x and b.BaseExpr.is_cnf(n) is False
    assert b.BaseExpr.compose(n, {x: ~x}) is n
    class Sat(b.BaseExpr):
        def simplify(self):
            return self

        def _sat(self):
            return [True, None]

    assert Sat(K.LOG).sat() == (True, None)  # any two-item sequence converts
    # sat simplifies first, and simplify answers None: the cast error propagates.
    with pytest.raises(RuntimeError, match="Unable to cast"):
        n.sat()


def test_python_exception_and_context_copy_reach_the_caller():
    class Raises(b.BaseExpr):
        def size(self):
            raise KeyError("from python")

        def tseytin(self, ctx, name):
            ctx.get_var(name + "_new")
            return self

    node = Raises(K.LOG)
    with pytest.raises(KeyError, match="from python"):
        b.Or(False, [node]).size()
    ctx = b.Context()
    assert b.BaseExpr.tseytin(node, ctx, "t") is node  # through the library
    assert ctx.get_lit(1) is None  # the method worked on a copy of ctx


@pytest.mark.parametrize("kind", [K.OR, K.ITE, K(5), K(99)])
def test_python_nodes_must_have_an_atom_kind(kind):
    with pytest.raises(ValueError, match="BaseExpr.__init__"):
        b.BaseExpr(kind)
    with pytest.raises(ValueError, match="BaseExpr.__init__"):
        Leaf(kind)


def test_init_must_call_base_init():
    class NoInit(b.BaseExpr):
        def __init__(self):
            pass

    with pytest.raises(TypeError, match=r"BaseExpr.__init__\(\) must be called when overriding __init__"):
        NoInit()


def test_sat_iter_init_gets_the_iterator_and_a_node_outlives_its_object():
    got = []

    class Seed(b.BaseExpr):
        def sat_iter_init(self, it):
            got.append(it)
            assert it == b.sat_iter()  # usable during the call

    it = b.sat_iter(Seed(K.LOG))
    assert type(got[0]) is b.sat_iter and it == b.sat_iter()
    assert it.next() is it  # the owner is still the object of its iterator
    # The reference kept past the call no longer reaches the iterator: it reads
    # a finished one, also after the iterator is gone.
    kept = got[0]
    del it
    assert kept.next() == b.sat_iter() and kept == b.sat_iter() and kept.get_value() == {}
    # The Or keeps the node; its Python object is gone, so the override is too.
    e = b.Or(False, [Leaf()])
    with pytest.raises(RuntimeError, match='"BaseExpr::depth"'):
        e.depth()
