NAME          t
ROWS
 N  obj
 L  r 1
COLUMNS
    x a       r 1                1.0   r 1                2.0
    x a       obj                1.0
    x a       obj                3.0
RHS
    rhs       r 1                4.0
    rhs       r 1                6.0
ENDATA
