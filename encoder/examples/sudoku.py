"""A Sudoku stated in constraint texts, encoded by a formula encoder, solved
by the cdst and glcs algorithms and printed from the business variables.

x[r, c, v] is true when cell (r, c) holds the digit v + 1.
"""
import sys
import tempfile

import palvex.zelkor_engine as ze

PUZZLE = [
    "53..7....",
    "6..195...",
    ".98....6.",
    "8...6...3",
    "4..8.3..1",
    "7...2...6",
    ".6....28.",
    "...419..5",
    "....8..79",
]


def main():
    m = ze.manager()
    ok = m.init({"c": "(no)", "log_console_enable": "false", "log_file_folder": tempfile.mkdtemp(prefix="palvex_sudoku_"),
                 "cdst.algorithm_enable": "true", "glcs.algorithm_enable": "true"})
    print("manager initialised:", ok)
    e = m.create_formula_encoder("sudoku")
    e.create_variables("x", [9, 9, 9])
    one = "FormulaPB(Sum(x[{}], {}=range(9)), pb.BOTH, 1)"
    e.add_constraint(one.format("r, c, v", "v"), "Foralls: {r: range(9), c: range(9)}")  # one digit per cell
    e.add_constraint(one.format("r, c, v", "c"), "Foralls: {r: range(9), v: range(9)}")  # once per row
    e.add_constraint(one.format("r, c, v", "r"), "Foralls: {c: range(9), v: range(9)}")  # once per column
    e.add_constraint("FormulaPB(Sum(x[3 * b + i, 3 * d + j, v], i=range(3), j=range(3)), pb.BOTH, 1)",
                     "Foralls: {b: range(3), d: range(3), v: range(9)}")                  # once per box
    for r, row in enumerate(PUZZLE):
        for c, ch in enumerate(row):
            if ch != ".":
                e.add_constraint("x[%d, %d, %d]" % (r, c, int(ch) - 1), "Foralls: {}")
    print("generated:", e.generate_cnf())
    storage = e.get_cnf_storage()
    print("variables:", storage.get_variable_count(), "clauses:", storage.get_clause_count())

    m.set_cnf_storage(storage)
    result = m.run()
    witness = m.get_witness_data(ze.algorithm_type.cdst)
    true_vars = {l for l in witness.get_witness() if l > 0}
    names = e.get_var_mapping().get_var_map()
    board = [[0] * 9 for _ in range(9)]
    for r in range(9):
        for c in range(9):
            digits = [v + 1 for v in range(9) if names["x[%d,%d,%d]" % (r, c, v)] in true_vars]
            board[r][c] = digits[0] if len(digits) == 1 else 0
    print("result:", result)
    for row in board:
        print(" ".join(str(d) for d in row))
    rows_ok = all(sorted(row) == list(range(1, 10)) for row in board)
    cols_ok = all(sorted(board[r][c] for r in range(9)) == list(range(1, 10)) for c in range(9))
    boxes_ok = all(sorted(board[3 * b + i][3 * d + j] for i in range(3) for j in range(3)) == list(range(1, 10))
                   for b in range(3) for d in range(3))
    clues_ok = all(ch == "." or board[r][c] == int(ch) for r, row in enumerate(PUZZLE) for c, ch in enumerate(row))
    print("solution verified:", rows_ok and cols_ok and boxes_ok and clues_ok)
    m.stop()
    return 0 if rows_ok and cols_ok and boxes_ok and clues_ok else 1


if __name__ == "__main__":
    sys.exit(main())
