"""bxpr Array and the iterator classes."""
import subprocess
import sys

import pytest

import palvex.zelkor_engine as ze

b = ze.bxpr


@pytest.fixture
def v():
    ctx = b.Context()
    return [ctx.get_var(n) for n in "abcdef"]


def test_array_indexing_and_slices(v):
    a = b.Array(v[:3])
    assert len(a) == a.size() == 3 and list(a) == v[:3] and str(a) == "(a, b, c, )"
    assert a[-1] is a[2] is v[2] and a.get_item(-3) is v[0]
    for bad in (3, 100, -4):
        with pytest.raises(IndexError, match=r"Array.__getitem__: index -?\d+ out of range"):
            a[bad]
        with pytest.raises(IndexError, match="Array.get_item: index"):
            a.get_item(bad)
        with pytest.raises(IndexError):
            a.set_item(bad, v[5])
    a[1] = v[5]
    assert a[1] is v[5] and len(a) == 3
    assert a.get_slice(0, 3) == [v[0], v[5], v[2]] and a.get_slice(0, -1) == [v[0], v[5]]
    assert a.get_slice(1, 1) == [] and a.get_slice(3, 3) == []
    with pytest.raises(ValueError, match=r"^Array.get_slice: start 2 lies after end 1 in an array of 3 elements$"):
        a.get_slice(2, 1)
    with pytest.raises(IndexError):
        a.get_slice(0, 4)
    empty = b.Array()
    assert len(empty) == 0 and str(empty) == "()" and not empty and list(empty) == []
    with pytest.raises(IndexError):
        empty[0]
    with pytest.raises(TypeError):
        a[0:1]
    with pytest.raises(TypeError):
        a[0] = None
    it = iter(b.Array(v[:2]))  # the iterator keeps its Array alive
    assert list(it) == v[:2]


def test_array_operations(v):
    a, c = b.Array(v[:3]), b.Array(v[3:4])
    r = a | c
    assert len(r) == 3 and str(r[0]) == "Or(a, d)" and r[1] is v[1] and r[2] is v[2]
    assert str((a & c)[0]) == "And(a, d)" and str((a ^ c)[0]) == "Xor(a, d)"
    assert list(a + c) == v[:4] and list(a * 2) == list(2 * a) == v[:3] * 2 and len(a * 0) == 0
    assert [str(x) for x in ~a] == ["~a", "~b", "~c"]
    for bad in (lambda: a | [v[0]], lambda: a + 1, lambda: a | None, lambda: a * -1):
        with pytest.raises(TypeError):
            bad()
    assert list(a.zext(2))[3:] == [b.zero(), b.zero()] and list(a.sext(1))[3] is v[2]
    assert list(a.zext(0)) == list(a.sext(0)) == v[:3]
    with pytest.raises(IndexError):
        b.Array().sext(1)
    assert a.or_reduce() is not None and b.Array([v[0]]).or_reduce() is v[0]
    assert b.Array().and_reduce() is b.one() and b.Array().nor_reduce() is b.one()
    assert b.Array([v[0]]).xor_reduce() is v[0] and b.Array([v[0]]).nor_reduce() is ~v[0]
    y, co = b.Array(v[:4]).lsh(c)
    assert list(y) == [v[3], v[0], v[1], v[2]] and list(co) == [v[3]]
    co, y = b.Array(v[:4]).rsh(c)
    assert list(co) == [v[0]] and list(y) == [v[1], v[2], v[3], v[3]]
    co, y = a.arsh(2)
    assert list(co) == v[:2] and list(y) == [v[2], v[2], v[2]]
    assert [list(p) for p in a.lsh(b.Array())] == [v[:3], []]
    with pytest.raises(IndexError):
        c.lsh(a)
    with pytest.raises(IndexError):
        a.arsh(4)
    assert a.equiv(b.Array(v[:3])) and b.Array().equiv(b.Array()) and not a.equiv(c)
    assert not a.equiv(b.Array([v[0], v[1], ~v[2]]))
    assert list(b.Array([v[0] | b.one()]).simplify()) == [b.one()]
    assert list(a.restrict2(v[:3], [b.one(), b.zero()])) == [b.one(), b.zero(), v[2]]
    assert list(a.compose({v[0]: v[5]}))[0] is v[5] and list(a.restrict({v[1]: b.zero()}))[1] is b.zero()
    with pytest.raises(TypeError):
        a.begin()
    with pytest.raises(TypeError):
        b.Array([v[0], None])


def walk(it, end):
    out = []
    while it != end:
        out.append(it.get_value())
        assert it.next() is it
    return out


def test_counter_iterators(v):
    a, bb = v[0], v[1]
    assert walk(b.space_iter(0), b.space_iter()) == [[False]]
    assert [p[:2] for p in walk(b.space_iter(2), b.space_iter())] == [
        [False, False], [True, False], [False, True], [True, True]]
    s = b.space_iter(3)
    par = []
    while s != b.space_iter():
        par.append(s.parity())
        s.next()
    assert par == [False, True, True, False, True, False, False, True] and s.get_value() == [False] * 3 + [True]
    assert b.space_iter(2) == b.space_iter(3)
    with pytest.raises(TypeError):
        b.space_iter(-1)
    with pytest.raises(ValueError):
        b.space_iter(2**64 - 1)
    o, z = b.one(), b.zero()
    assert walk(b.points_iter([a, bb]), b.points_iter()) == [
        {a: z, bb: z}, {a: o, bb: z}, {a: z, bb: o}, {a: o, bb: o}]
    assert [p[a] for p in walk(b.points_iter([a, a]), b.points_iter())] == [z, o, z, o]
    assert walk(b.points_iter([]), b.points_iter()) == [{}]
    assert [[str(x) for x in t] for t in walk(b.terms_iter([a, bb]), b.terms_iter())] == [
        ["~a", "~b"], ["a", "~b"], ["~a", "b"], ["a", "b"]]
    assert walk(b.terms_iter([~a]), b.terms_iter()) == [[a], [~a]]
    assert [str(t[0]) for t in walk(b.terms_iter([a | bb]), b.terms_iter())] == ["Nor(a, b)", "Or(a, b)"]
    assert len(walk(b.domain_iter(a ^ v[2]), b.domain_iter())) == 4
    assert walk(b.domain_iter(b.one()), b.domain_iter()) == [{}]
    assert walk(b.cf_iter(a, [bb]), b.cf_iter()) == [a, a] and walk(b.cf_iter(a, [a]), b.cf_iter()) == [z, o]
    assert b.cf_iter().get_value() is None and b.terms_iter().get_value() == []
    with pytest.raises(TypeError):
        b.points_iter([~a])
    with pytest.raises(TypeError):
        b.cf_iter(None, [a])


def test_dfs_and_sat_iterators(v):
    a, bb = v[0], v[1]
    inner = b.And(False, [a, bb])
    e = b.Or(False, [a, inner])
    assert walk(b.dfs_iter(e), b.dfs_iter()) == [a, bb, inner, e]
    assert walk(b.dfs_iter(a), b.dfs_iter()) == [a]
    d1, d2 = b.dfs_iter(e), b.dfs_iter(e)
    assert d1 != d2 and d1 == d1 and b.dfs_iter() == b.dfs_iter()
    assert b.dfs_iter().get_value() is None
    end = b.sat_iter()
    assert walk(b.sat_iter(b.one()), end) == [{}] and b.sat_iter(b.zero()) == end
    assert walk(b.sat_iter(a), end) == [{a: b.one()}] and walk(b.sat_iter(~a), end) == [{a: b.zero()}]
    sols = walk(b.sat_iter(a | bb), end)
    assert len(sols) == 3 and all(set(s) == {a, bb} for s in sols)
    assert {a: b.zero(), bb: b.zero()} not in sols and len({tuple(s.items()) for s in sols}) == 3
    # A finished iterator stays finished, with nothing loaded as well.
    for it in (b.sat_iter(b.zero()), b.sat_iter(), b.sat_iter(a & ~a)):
        it.next()
        assert it == end and it.get_value() == {}
    it = b.sat_iter(b.illogical())
    assert walk(it, end) == [] and it.next() == end


@pytest.mark.parametrize("cls", ["dfs_iter", "sat_iter", "space_iter", "points_iter", "terms_iter",
                                 "domain_iter", "cf_iter"])
def test_iterators_compare_only_with_their_class(cls):
    it = getattr(b, cls)()
    assert (it == None) is False and (it != None) is True and (it == 3) is False  # noqa: E711
    with pytest.raises(TypeError):
        hash(it)
    assert not hasattr(it, "__next__") and not hasattr(it, "__iter__")


@pytest.mark.parametrize("expr", ["b.Array().mul(2 ** 63 - 1)", "b.Array() * (2 ** 64 - 1)", "(2 ** 64 - 1) * b.Array()"])
def test_repeating_an_empty_array_answers_at_once(expr):
    # The repetition runs with the interpreter lock held: a loop over the count
    # could not even be interrupted, so it runs in a child with a time limit.
    code = "import palvex.zelkor_engine as ze; b = ze.bxpr; r = %s; print(len(r), str(r))" % expr
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=20)
    assert done.returncode == 0 and done.stdout.split() == ["0", "()"], done.stderr[-2000:]
