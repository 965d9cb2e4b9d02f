NAME boxed_60_0
ROWS
 N obj
 L r0
 E r1
 L r2
 E r3
 G r4
 G r5
 L r6
 E r7
 G r8
 L r9
 L r10
 L r11
 L r12
 L r13
 E r14
 L r15
 L r16
 E r17
 L r18
 L r19
 L r20
 L r21
 E r22
 G r23
 L r24
 G r25
 E r26
 G r27
 L r28
 E r29
 L r30
 L r31
 L r32
 E r33
 L r34
 L r35
 L r36
 L r37
 E r38
 G r39
COLUMNS
    c0        obj                  3
    c0        r1                   1
    c0        r8                   1
    c0        r14                  1
    c0        r20                  1
    c0        r25                  1
    c1        r2                   1
    c1        r4                   2
    c1        r7                   1
    c1        r23                  1
    c1        r26                  1
    c1        r28                  1
    c1        r31                  1
    c2        obj                 -1
    c2        r4                   1
    c2        r7                   1
    c2        r13                  1
    c2        r16                  2
    c3        obj                 -1
    c3        r2                   1
    c3        r13                  1
    c3        r20                  1
    c3        r24                  1
    c3        r34                  1
    c3        r35                  1
    c3        r37                  1
    c3        r38                  2
    c4        obj                 -1
    c4        r15                  1
    c4        r17                  1
    c4        r25                  1
    c4        r38                  2
    c5        obj                 -1
    c5        r17                  1
    c5        r37                  2
    c6        obj                 -2
    c6        r2                   2
    c6        r4                  -1
    c6        r7                   1
    c6        r14                  1
    c6        r19                  2
    c6        r23                  1
    c6        r35                  1
    c6        r39                  1
    c7        r6                  -1
    c7        r10                  1
    c7        r13                 -1
    c7        r18                  2
    c7        r24                  2
    c7        r38                  2
    c7        r39                  1
    c8        r6                   2
    c8        r16                  1
    c8        r22                  1
    c8        r28                  1
    c9        obj                  3
    c9        r0                   1
    c9        r2                   1
    c9        r13                  2
    c9        r16                  2
    c9        r27                 -1
    c9        r29                  1
    c9        r31                  1
    c10       obj                  3
    c10       r1                   2
    c10       r5                   1
    c10       r9                   1
    c10       r26                  1
    c10       r28                  2
    c10       r29                  1
    c10       r32                  1
    c11       obj                 -1
    c11       r12                 -1
    c11       r18                  1
    c11       r19                 -1
    c11       r20                  1
    c11       r23                  2
    c11       r39                  1
    c12       obj                 -1
    c12       r3                   1
    c12       r10                  2
    c12       r11                  1
    c12       r31                  1
    c12       r32                  1
    c13       r3                  -1
    c13       r21                  1
    c13       r24                  2
    c13       r36                  2
    c14       obj                  1
    c14       r0                   1
    c14       r6                  -1
    c14       r9                   1
    c14       r16                  2
    c14       r21                  1
    c14       r29                  2
    c14       r32                  1
    c15       obj                  1
    c15       r1                   1
    c15       r8                   1
    c15       r11                  2
    c15       r15                 -1
    c15       r38                  1
    c16       obj                 -1
    c16       r0                   1
    c16       r3                   2
    c16       r6                   2
    c16       r19                  2
    c16       r24                  2
    c16       r32                  1
    c16       r33                 -1
    c16       r36                  1
    c17       obj                 -1
    c17       r30                  1
    c17       r35                  1
    c17       r36                  1
    c18       obj                  1
    c18       r0                   1
    c18       r30                  2
    c19       obj                  3
    c19       r0                  -1
    c19       r2                   1
    c19       r13                  2
    c19       r18                  1
    c19       r36                  1
    c20       obj                  1
    c20       r10                  1
    c20       r22                  1
    c20       r26                  1
    c20       r30                  1
    c21       obj                 -1
    c21       r8                  -1
    c21       r9                   2
    c21       r14                 -1
    c21       r30                  1
    c21       r32                  1
    c21       r36                  2
    c22       obj                  1
    c22       r25                  1
    c22       r34                  1
    c22       r39                 -1
    c23       obj                 -1
    c23       r12                  2
    c23       r33                  1
    c24       obj                 -1
    c24       r5                  -1
    c24       r20                 -1
    c24       r21                  1
    c24       r38                  1
    c25       obj                  1
    c25       r33                  1
    c25       r34                  1
    c26       r1                   2
    c26       r11                  2
    c26       r16                  2
    c27       obj                  1
    c27       r7                   1
    c27       r12                  2
    c27       r20                  2
    c27       r24                  1
    c27       r37                  1
    c27       r39                  1
    c28       obj                  1
    c28       r6                  -1
    c28       r12                 -1
    c28       r13                  1
    c28       r25                  2
    c28       r29                 -1
    c28       r34                  1
    c29       obj                  1
    c29       r19                  2
    c29       r23                  1
    c29       r25                  1
    c29       r26                  1
    c29       r38                  1
    c30       obj                 -2
    c30       r0                   1
    c30       r25                  1
    c30       r27                  1
    c30       r29                  1
    c30       r32                  1
    c30       r39                 -1
    c31       obj                  1
    c31       r8                   1
    c31       r17                 -1
    c31       r20                 -1
    c31       r23                  2
    c31       r27                  2
    c31       r30                  2
    c31       r33                 -1
    c32       obj                  1
    c32       r13                  1
    c32       r15                  1
    c32       r27                  1
    c32       r28                  1
    c32       r29                  1
    c32       r34                 -1
    c33       obj                  1
    c33       r4                   1
    c33       r6                   1
    c33       r10                  1
    c33       r21                  1
    c33       r33                  1
    c34       obj                  3
    c34       r5                   1
    c34       r9                   1
    c34       r11                 -1
    c34       r17                  1
    c34       r19                  1
    c34       r22                 -1
    c34       r25                  1
    c34       r31                 -1
    c34       r37                 -1
    c35       obj                  3
    c35       r4                   2
    c35       r9                   1
    c35       r11                 -1
    c35       r16                  1
    c35       r17                  1
    c35       r21                  1
    c35       r27                  1
    c35       r31                  1
    c36       obj                  3
    c36       r0                   1
    c36       r2                   1
    c36       r8                   1
    c36       r11                  1
    c36       r16                  2
    c36       r21                  2
    c36       r22                  1
    c36       r36                  1
    c37       obj                 -1
    c37       r7                  -1
    c37       r12                  1
    c37       r14                  1
    c37       r15                 -1
    c37       r18                 -1
    c37       r22                  1
    c38       obj                 -2
    c38       r2                   1
    c38       r15                  1
    c38       r19                  1
    c38       r37                  1
    c39       obj                  3
    c40       obj                  1
    c40       r1                   1
    c40       r7                  -1
    c40       r8                   1
    c40       r28                 -1
    c40       r35                  1
    c40       r37                 -1
    c41       r4                   1
    c41       r9                  -1
    c41       r20                  2
    c41       r25                  2
    c41       r27                  2
    c42       r12                 -1
    c42       r17                  1
    c42       r18                  1
    c42       r22                  2
    c42       r26                  1
    c42       r27                  1
    c42       r33                  2
    c42       r34                  2
    c42       r35                  1
    c43       obj                  1
    c43       r15                  2
    c43       r17                  1
    c43       r23                  1
    c43       r29                  2
    c43       r33                  1
    c43       r36                 -1
    c44       obj                  1
    c44       r5                   2
    c44       r13                  2
    c44       r39                  1
    c45       obj                  1
    c45       r3                   2
    c45       r35                  2
    c46       obj                  1
    c46       r1                   2
    c46       r3                   1
    c46       r4                  -1
    c46       r7                   1
    c46       r10                  1
    c46       r21                  1
    c46       r31                  1
    c47       obj                 -1
    c47       r5                   1
    c47       r9                   1
    c47       r15                  1
    c47       r16                  1
    c47       r32                  1
    c47       r39                  1
    c48       obj                 -1
    c48       r14                  2
    c49       obj                 -2
    c49       r5                   1
    c49       r7                   1
    c49       r12                  1
    c49       r18                  1
    c49       r24                  2
    c49       r27                  2
    c50       obj                  1
    c50       r1                   2
    c50       r19                  1
    c50       r22                  1
    c50       r23                  1
    c50       r29                  1
    c50       r30                 -1
    c50       r36                  2
    c51       obj                  1
    c51       r0                  -1
    c51       r6                   2
    c51       r17                 -1
    c51       r26                  2
    c51       r28                  2
    c51       r30                  1
    c51       r37                  1
    c52       obj                 -1
    c52       r4                   1
    c52       r10                  1
    c52       r11                  1
    c52       r20                  2
    c52       r24                  2
    c52       r34                 -1
    c53       obj                 -1
    c53       r3                   1
    c53       r5                   2
    c53       r8                   1
    c53       r10                  1
    c53       r11                  2
    c53       r14                  1
    c53       r30                  1
    c53       r34                  1
    c53       r38                  1
    c54       obj                  1
    c54       r6                   1
    c54       r9                  -1
    c54       r23                  1
    c54       r32                  1
    c55       obj                 -2
    c55       r5                  -1
    c55       r8                   1
    c55       r14                  1
    c55       r15                  2
    c55       r18                  1
    c55       r31                  1
    c56       obj                 -1
    c56       r3                  -1
    c56       r18                 -1
    c56       r28                 -1
    c56       r35                  1
    c56       r38                 -1
    c57       obj                  3
    c57       r1                   2
    c57       r2                   1
    c57       r3                   1
    c57       r12                  2
    c57       r28                  1
    c57       r31                  2
    c57       r33                  1
    c58       obj                  3
    c58       r14                  1
    c58       r19                 -1
    c58       r22                  2
    c58       r26                  2
    c59       obj                 -1
    c59       r10                 -1
    c59       r21                  1
    c59       r24                  2
    c59       r26                  1
    c59       r35                 -1
    c59       r37                  1
RHS
    rhs       r0                   1
    rhs       r1                  26
    rhs       r2                   1
    rhs       r3                   6
    rhs       r4                  13
    rhs       r5                   2
    rhs       r7                   1
    rhs       r9                   5
    rhs       r10                 12
    rhs       r11                  8
    rhs       r12                  6
    rhs       r14                 18
    rhs       r15                 -1
    rhs       r16                  8
    rhs       r17                  4
    rhs       r18                 16
    rhs       r19                  8
    rhs       r20                 48
    rhs       r21                  8
    rhs       r22                 24
    rhs       r23                 35
    rhs       r24                 35
    rhs       r25                 19
    rhs       r26                 10
    rhs       r27                 13
    rhs       r28                  3
    rhs       r29                 14
    rhs       r30                 -3
    rhs       r32                  8
    rhs       r33                  6
    rhs       r34                 -2
    rhs       r35                 13
    rhs       r36                 40
    rhs       r37                 10
    rhs       r38                 12
    rhs       r39                 18
BOUNDS
 UP bnd       c0                   5
 UP bnd       c1                   1
 UP bnd       c2                   1
 UP bnd       c3                   5
 UP bnd       c4                   5
 UP bnd       c5                   2
 UP bnd       c6                  10
 UP bnd       c7                   5
 UP bnd       c8                   1
 UP bnd       c9                   1
 UP bnd       c10                  1
 UP bnd       c11                 10
 UP bnd       c12                  2
 UP bnd       c13                  5
 UP bnd       c14                  5
 LO bnd       c15                 -1
 UP bnd       c15                  1
 UP bnd       c16                  2
 UP bnd       c17                 10
 UP bnd       c18                  1
 UP bnd       c19                  5
 UP bnd       c20                 10
 UP bnd       c21                 10
 UP bnd       c22                  5
 UP bnd       c23                  1
 UP bnd       c24                 10
 UP bnd       c25                 10
 UP bnd       c26                  1
 UP bnd       c27                 10
 UP bnd       c28                  5
 UP bnd       c29                  5
 UP bnd       c30                  1
 UP bnd       c31                 10
 UP bnd       c32                  2
 UP bnd       c33                 10
 UP bnd       c34                  1
 LO bnd       c35                 -2
 UP bnd       c35                  5
 UP bnd       c36                  2
 UP bnd       c37                  5
 LO bnd       c38                 -2
 UP bnd       c38                  1
 UP bnd       c39                  1
 UP bnd       c40                  5
 UP bnd       c41                  5
 UP bnd       c42                  2
 UP bnd       c43                  2
 UP bnd       c44                 10
 LO bnd       c45                 -2
 UP bnd       c45                  5
 UP bnd       c46                  1
 UP bnd       c47                 10
 UP bnd       c48                  5
 UP bnd       c49                  1
 UP bnd       c50                 10
 UP bnd       c51                  1
 UP bnd       c52                 10
 UP bnd       c53                  2
 UP bnd       c54                  2
 UP bnd       c55                  2
 UP bnd       c56                  1
 UP bnd       c57                  1
 UP bnd       c58                  2
 UP bnd       c59                  1
ENDATA
