NAME          t
ROWS
 N  obj
 L  r1
COLUMNS
    xa        r1                 1.0   r1                 2.0
    xa        obj                1.0
    xa        obj                3.0
RHS
    rhs       r1                 4.0
    rhs       r1                 6.0
ENDATA
