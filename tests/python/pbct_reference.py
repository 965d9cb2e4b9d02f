"""Reference encodings written from the encoders' descriptions, compared clause by clause
(order and auxiliary numbering included) with what pb2cnf writes. Run as a script in a fresh
process (the cost tables of the cardinality networks and the formula node counter are
process-wide): python pbct_reference.py FAMILY SEED CASES prints "tested N bad M" and the
first mismatch."""
import math
import random
import sys
import collections

import palvex.zelkor_engine as ze

pb = ze.pbct


class Aux:
    def __init__(s, v): s.v = v
    def get(s): s.v += 1; return s.v - 1


class Cnt:
    def __init__(s): s.n = 0
    def append(s, c): s.n += 1

L, G, B = 0, 1, 2

#PRE
def pre_encode(terms, comp, leq, geq, conds, out, stats):
    """Reference after the written steps; returns type. out receives clauses (with negated conds)."""
    def add(cl): out.append(list(cl)+[-c for c in conds])
    def unsat(): add([])
    t=[list(x) for x in terms]
    offset=0
    if comp==G:
        comp=L; leq=-geq; t=[[l,-w] for l,w in t]
    t.sort(key=lambda x:-abs(x[0]))
    marked=[]
    for i in range(1,len(t)):
        if t[i][0]==t[i-1][0]:
            t[i][1]+=t[i-1][1]; marked.append(i-1)
        elif t[i][0]+t[i-1][0]==0:
            offset-=t[i-1][1]; t[i][1]-=t[i-1][1]; marked.append(i-1)
    for p in reversed(marked):
        t[p]=t[-1]; t.pop()
    i=0
    while i<len(t):
        if t[i][1]==0:
            t[i]=t[-1]; t.pop(); continue
        if t[i][1]<0:
            offset+=-t[i][1]; t[i]=[-t[i][0],-t[i][1]]
        i+=1
    leq+=offset; geq+=offset
    allones=len(t)>0; s=0; mw=0
    i=0
    while i<len(t):
        l,w=t[i]
        if leq<w:
            add([-l]); t[i]=t[-1]; t.pop(); continue
        s+=w
        if w!=1: allones=False
        mw=max(mw,w); i+=1
    # detect_trivial
    if leq<0: unsat(); return 'DONTCARE'
    if comp==B and (leq<geq or s<geq): unsat(); return 'DONTCARE'
    if t and leq!=0: pass
    elif t:
        for l,w in t: add([-l])
        return 'DONTCARE'
    else: return 'DONTCARE'
    if comp==B and s==geq:
        for l,w in t: add([l])
        return 'DONTCARE'
    if leq<s:
        if len(t)==2 and comp==L:
            add([-t[0][0],-t[1][0]]); return 'DONTCARE'
        if comp==B and s-leq<geq and s-geq<leq:
            return pre_encode([(-l,w) for l,w in t], B, s-geq, s-leq, conds, out, stats)
        if comp==B and geq<1: comp=L
        if comp==B and geq==1:
            add([l for l,w in t]); return pre_encode([tuple(x) for x in t], L, leq, 0, conds, out, stats)
        if allones:
            if comp==L and len(t)==leq+1:
                add([-l for l,w in t]); return 'DONTCARE'
            return 'AMO' if leq==1 else 'AMK'
        return 'PB'
    if comp==B: return pre_encode([tuple(x) for x in t], G, 0, geq, conds, out, stats)
    return 'DONTCARE'


#AMO
def pw(L,out):
    for i in range(len(L)-1):
        for j in range(i+1,len(L)): out.append([-L[i],-L[j]])
def gray(i): return i^(i>>1)
def clog2(n):
    b=0
    while (1<<b)<n: b+=1
    return b
def naive(L,out,aux,cfg): pw(L,out)
def nested(L,out,aux,cfg):
    if len(L)<=4: pw(L,out); return
    h=len(L)//2; left=L[:h]; right=L[h:]; c=aux.get(); left=left+[c]; right=right+[-c]
    nested(left,out,aux,cfg); nested(right,out,aux,cfg)
def commander(L,out,aux,cfg,one=False):
    k=cfg['k']; cur=list(L)
    if len(cur)<=k:
        pw(cur,out)
        if one: out.append(list(cur))
        return
    while len(cur)>k:
        grp=[]; nxt=[]
        for i in range(len(cur)):
            grp.append(cur[i])
            if i%k==k-1 or i==len(cur)-1:
                pw(grp,out); c=aux.get(); grp.append(c); nxt.append(-c)
                if one: out.append(list(grp))
                for y in grp[:-1]: out.append([-c,-y])
                grp=[]
        cur=nxt; one=True
    pw(cur,out); out.append(list(cur))
def binary(L,out,aux,cfg):
    n=len(L); b=clog2(n); P=1<<b; D=2*(P-n); B=[aux.get() for _ in range(b)]
    nx=0; a=0
    while 2*a<D:
        x=L[nx]; nx+=1; c0,c1=gray(2*a),gray(2*a+1)
        for k in range(b):
            if (c0>>k)&1==(c1>>k)&1: out.append([-x, B[k] if (c0>>k)&1 else -B[k]])
        a+=1
    for i in range(D,P):
        x=L[nx]; nx+=1; code=gray(i)
        for k in range(b): out.append([-x, B[k] if (code>>k)&1 else -B[k]])
def kprod(L,out,aux,cfg):
    mn=cfg['min']; k=cfg['kk']
    if len(L)==1 or (len(L)==2 and L[0]==-L[1]): return
    if len(L)<mn: pw(L,out); return
    x=float(len(L)); dims=[]
    for d in range(k-1):
        p=math.ceil(x**(1.0/k))
        if p==2: v=aux.get(); dims.append([v,-v])
        else: dims.append([aux.get() for _ in range(p)])
        x=math.ceil(x/p)
    dims.append([aux.get() for _ in range(int(math.floor(x)))])
    for i in range(len(L)):
        e=1
        for dm in dims: out.append([-L[i], dm[(i//e)%len(dm)]]); e*=len(dm)
    for dm in dims: kprod(dm,out,aux,cfg)
def seq(L,out,aux,cfg):
    n=len(L)
    if n==1: return
    s=[aux.get() for _ in range(n-1)]
    for i in range(n-2): out += [[s[i],-L[i]],[-s[i],s[i+1]],[-s[i],-L[i+1]]]
    out += [[s[n-2],-L[n-2]],[-s[n-2],-L[n-1]]]
def bimander(L,out,aux,cfg):
    n=len(L); mis=cfg['mis']
    m = (n+1)//2 if mis==0 else (math.ceil(math.sqrt(n)) if mis==1 else cfg['m'])
    groups=[[] for _ in range(m)]; placed=0
    for j in range(m):
        if placed>=n: break
        take=-(-(n-placed)//(m-j))
        for t in range(take):
            if placed<n: groups[j].append(L[placed]); placed+=1
    for g in groups: pw(g,out)
    b=clog2(m); P=1<<b; D=2*(P-m); B=[aux.get() for _ in range(b)]
    gi=0; t=0
    while 2*t<D:
        c0,c1=gray(2*t),gray(2*t+1)
        for k in range(b):
            if (c0>>k)&1!=(c1>>k)&1: continue
            for y in groups[gi]: out.append([-y, B[k] if (c0>>k)&1 else -B[k]])
        t+=1; gi+=1
    for i in range(D,P):
        code=gray(i)
        for k in range(b):
            for y in groups[gi]: out.append([-y, B[k] if (code>>k)&1 else -B[k]])
        gi+=1

#ADD
def adder(terms, comp, leq, geq, conds, aux, out, inc=False):
    cl=lambda c: out.append(list(c)+[-x for x in conds_on[0]])
    conds_on=[[]]
    def add(c): out.append(list(c)+[-x for x in conds_on[0]])
    m=leq.bit_length()
    B=[collections.deque() for _ in range(m)]; O=[0]*m
    for i in range(m):
        for l,w in terms:
            if (w>>i)&1: B[i].append(l)
    i=0
    while i<len(B):
        if not B[i]: i+=1; continue
        if i==len(B)-1 and len(B[i])>1: B.append(collections.deque()); O.append(0)
        while len(B[i])>2:
            x=B[i].popleft(); y=B[i].popleft(); z=B[i].popleft()
            s=aux.get()
            for c in [(x,y,z,-s),(x,-y,-z,-s),(-x,y,-z,-s),(-x,-y,z,-s),(-x,-y,-z,s),(-x,y,z,s),(x,-y,z,s),(x,y,-z,s)]: add(c)
            r=aux.get()
            for c in [(y,z,-r),(x,z,-r),(x,y,-r),(-y,-z,r),(-x,-z,r),(-x,-y,r)]: add(c)
            B[i].append(s); B[i+1].append(r)
            for c in [(-r,-s,x),(-r,-s,y),(-r,-s,z),(r,s,-x),(r,s,-y),(r,s,-z)]: add(c)
        if len(B[i])==2:
            x=B[i].popleft(); y=B[i].popleft()
            s=aux.get()
            for c in [(-x,-y,-s),(x,y,-s),(-x,y,s),(x,-y,s)]: add(c)
            B[i].append(s)
            c_=aux.get()
            for c in [(x,-c_),(y,-c_),(-x,-y,c_)]: add(c)
            B[i+1].append(c_)
        O[i]=B[i].popleft()
        i+=1
    n=len(B)
    digits=lambda v:[(v>>j)&1 for j in range(n)]
    def lex(X,K):
        for p in range(len(X)):
            if K[p]==0 and X[p]!=0:
                c=[]; drop=False
                for q in range(p+1,len(X)):
                    if K[q]==1:
                        if X[q]==0: drop=True; break
                        c.append(-X[q])
                    elif X[q]!=0: c.append(X[q])
                if drop: continue
                c.append(-X[p]); add(c)
    K=digits(leq)
    conds_on[0]=conds
    if comp==0: lex(O,K)
    elif inc or geq!=leq:
        o=aux.get(); add([o]); lex(O,K)
        K=[1-d for d in digits(geq)]
        X=[-r if r!=0 else o for r in O]; lex(X,K)
        O=[r if r!=0 else -o for r in O]
    else:
        for j in range(n):
            if K[j]==1:
                if O[j]==0: add([]); break
                add([O[j]])
            elif O[j]!=0: add([-O[j]])
    conds_on[0]=[]
    return O


def lex_leq(X, K, add):
    for p in range(len(X)):
        if K[p] == 0 and X[p] != 0:
            c = []
            for q in range(p + 1, len(X)):
                if K[q] == 1:
                    if X[q] == 0:
                        break
                    c.append(-X[q])
                elif X[q] != 0:
                    c.append(X[q])
            else:
                add(c + [-X[p]])

#BDD
def bdd(terms, comp, leq, geq, conds, aux, out, robdd=True):
    add=lambda c: out.append(list(c))
    bound=leq+1; T=aux.get(); add([T]); F=-T
    g=geq if comp==2 else 0
    cache={}; table={}
    n=len(terms)
    def ev(i,s,r):
        if s>=g and s+r<bound: return T
        if s+r<g: return F
        if s>=bound: return F
        x,w=terms[i]
        if (x,s) in cache: return cache[(x,s)]
        hi=ev(i+1,s+w,r-w); lo=ev(i+1,s,r-w)
        if hi==lo: return hi
        if robdd and (x,hi,lo) in table: return table[(x,hi,lo)]
        if hi==F and lo==T: return -x
        h=aux.get()
        if comp==0:
            if lo!=T: add([lo,-h])
            add([-x,-h] if hi==F else [hi,-x,-h])
        else:
            if hi!=T: add([-h,-x] if hi==F else [-h,-x,hi])
            if lo!=T: add([-h,x] if lo==F else [-h,x,lo])
            if not (hi==T or lo==T):
                add([-h,lo] if hi==F else ([-h,hi] if lo==F else [-h,hi,lo]))
        cache[(x,s)]=h
        if robdd: table[(x,hi,lo)]=h
        return h
    root=ev(0,0,sum(w for _,w in terms))
    out.append([root]+[-c for c in conds])

#SRT
SPLIT={}; MERGE={}; SORT={}
def comparator(a,b,c,d,out,dr):
    if dr in (0,2): out.append([-a,c]); out.append([-b,c]); out.append([-a,-b,d])
    if dr in (1,2): out.append([-c,a,b]); out.append([-d,a]); out.append([-d,b])
def maxcomp(a,b,c,out,dr):
    if dr in (0,2): out.append([-a,c]); out.append([-b,c])
    if dr in (1,2): out.append([-c,a,b])
def i32(x):
    x&=0xffffffff
    return x-(1<<32) if x>=1<<31 else x
def sort(k,X,out,aux,dr):
    n=len(X)
    if k==0 or n==0: return []
    k=min(k,n)
    if n==1: return [X[0]]
    if n==2:
        e=aux.get()
        if k==2:
            f=aux.get(); comparator(X[0],X[1],e,f,out,dr); return [e,f]
        maxcomp(X[0],X[1],e,out,dr); return [e]
    if dr!=0: return rsbs(k,X,out,aux,dr)
    counter=i32(2*(n-((k-2)*(k-1))//2+1)+(2*n-3)*(k-1)-k)
    direct=(1<<n)-1 if n<=30 else (1<<63)-1
    rec=sort_cost(k,n,0)
    if counter<direct and counter<rec: return seqc(k,X,out,aux,dr)
    if direct<counter and direct<rec: return dsort(k,X,out,aux)
    return rsbs(k,X,out,aux,0)
def best_split(k,n,dr):
    if n>100: return n//2
    best=None; bi=None
    for i in range(1,n):
        c=split_cost(k,n,i,dr)
        if best is None or c<best: best=c; bi=i
    return bi
def rsbs(k,X,out,aux,dr):
    return rsort(k,best_split(k,len(X),dr),X,out,aux,dr)
def rsort(k,split,X,out,aux,dr):
    A=sort(k,X[:split],out,aux,dr); B=sort(k,X[split:],out,aux,dr)
    return merge(k,A,B,out,aux,dr)
def seqc(k,X,out,aux,dr):
    n=len(X); s={}
    for c in range(k):
        for j in range(c,n): s[(j,c)]=aux.get()
    if dr in (0,2):
        for j in range(n):
            out.append([-X[j],s[(j,0)]])
            if j>0: out.append([-s[(j-1,0)],s[(j,0)]])
        for c in range(1,k):
            for j in range(c,n):
                out.append([-X[j],-s[(j-1,c-1)],s[(j,c)]])
                if c<j: out.append([-s[(j-1,c)],s[(j,c)]])
    return [s[(n-1,c)] for c in range(k)]
def dsort(k,X,out,aux):
    n=len(X); Y=[aux.get() for _ in range(k)]
    for i in range(1,1<<n):
        S=[X[b] for b in range(n) if (i>>b)&1]
        if len(S)<=k: out.append([-x for x in S]+[Y[len(S)-1]])
    return Y
def merge(k,A,B,out,aux,dr):
    if k==0: return []
    if not A or not B: return list(A) if A else list(B)
    k=min(k,len(A)+len(B))
    if dr!=0: return rmerge(k,A,B,out,aux,dr)
    a,b=len(A),len(B)
    d=i32((a+b)*k-(b*(b-1))//2-(a*(a-1))//2-(k*(k-1))//2)
    if d<merge_cost(k,a,b,0): return dmerge(k,A,B,out,aux)
    return rmerge(k,A,B,out,aux,dr)
def dmerge(k,A,B,out,aux):
    Y=[aux.get() for _ in range(k)]
    for i in range(min(k,len(A))): out.append([-A[i],Y[i]])
    for i in range(min(k,len(B))): out.append([-B[i],Y[i]])
    for i in range(len(A)):
        for j in range(len(B)):
            if i+j+1<k: out.append([-A[i],-B[j],Y[i+j+1]])
    return Y
def rmerge(k,A,B,out,aux,dr):
    if k==1:
        c=aux.get(); maxcomp(A[0],B[0],c,out,dr); return [c]
    nA=min(len(A),k); nB=min(len(B),k)
    if nA==1 and nB==1:
        d=aux.get(); c=aux.get(); comparator(A[0],B[0],d,c,out,dr); return [d,c]
    Ae=A[0:nA:2]; Ao=A[1:nA:2]; Be=B[0:nB:2]; Bo=B[1:nB:2]
    V=merge(k//2+1,Ae,Be,out,aux,dr); W=merge(k//2,Ao,Bo,out,aux,dr)
    O=[V[0]]; i=0; j=1; stopped=False
    if len(V)>=2:
        while i<len(W):
            if k>=len(O)+2:
                m=aux.get(); o=aux.get(); u=V[j]; t=W[i]
                if dr in (0,2): out.append([-u,m]); out.append([-t,m]); out.append([-u,-t,o])
                if dr in (1,2): out.append([-m,u,t]); out.append([-o,u]); out.append([-o,t])
                O+= [m,o]
                if len(O)==k: stopped=True; break
            elif k==len(O)+1:
                m=aux.get(); maxcomp(V[j],W[i],m,out,dr); O.append(m); stopped=True; break
            j+=1; i+=1
            if j>=len(V): break
    if not stopped:
        if j<len(V): O.append(V[-1])
        elif i<len(W): O.append(W[-1])
    return O
def split_cost(k,n,split,dr):
    key=(k,n,split)
    if key in SPLIT: return SPLIT[key]
    c=Cnt(); rsort(k,split,list(range(1,n+1)),c,Aux(n+1),dr); SPLIT[key]=c.n; return c.n
def merge_cost(k,a,b,dr):
    key=(k,a,b)
    if key in MERGE: return MERGE[key]
    c=Cnt(); rmerge(k,list(range(1,a+1)),list(range(a+1,a+b+1)),c,Aux(a+b+1),dr); MERGE[key]=c.n; return c.n
def sort_cost(k,n,dr):
    key=(k,n)
    if key in SORT: return SORT[key]
    sp=best_split(k,n,dr)
    c=Cnt(); rsort(k,sp,list(range(1,n+1)),c,Aux(n+1),dr); SORT[key]=c.n; return c.n
def card(lits,comp,k,geq,conds,out,aux):
    n=len(lits)
    if comp==2 or n//2>=k:
        O=sort(k+1,lits,out,aux,0 if comp==0 else 2)
        if k<len(O): out.append([-O[k]]+[-c for c in conds])
        if comp==2:
            for i in range(geq):
                if i>=len(O): out.append([-c for c in conds]); break
                out.append([O[i]]+[-c for c in conds])
    else:
        m=n-k; O=sort(m,[-l for l in lits],out,aux,1)
        for i in range(m): out.append([O[i]]+[-c for c in conds])

#BM
def tsort(v,out,aux):
    n=len(v)
    if n==0: return []
    if n==1: return [v[0]]
    o=[aux.get() for _ in range(n)]
    A=tsort(v[:n//2],out,aux); B=tsort(v[n//2:],out,aux)
    return tmerge(A,B,out,aux)
def tmerge(A,B,out,aux):
    if not A: return list(B)
    if not B: return list(A)
    o=[aux.get() for _ in range(len(A)+len(B))]
    for i in range(len(A)):
        for j in range(len(B)): out.append([-A[i],-B[j],o[i+j+1]])
    for j in range(len(B)): out.append([-B[j],o[j]])
    for i in range(len(A)): out.append([-A[i],o[i]])
    return o
def core(terms,k,W,conds,e,out,aux,wd):
    C=lambda cl: out.append(cl+[-c for c in conds])
    a=k+1; p=int(math.floor(math.log2(W))); P=2**p
    J=int(math.ceil(a/P))*P; T=J-a
    t=aux.get(); out.append([t])
    buckets=[[] for _ in range(p+1)]
    for i in range(p+1):
        if (T>>i)&1: buckets[i].append(t)
        for x,w in terms:
            if (w>>i)&1:
                if e==0 or w<a: buckets[i].append(x)
                else: C([e,-x])
    carry=[]
    for i in range(p+1):
        m=J//(2**i)
        s=tsort(buckets[i],out,aux) if wd else sort(m,buckets[i],out,aux,0)
        if len(buckets[i])>=m: C(([e] if e else [])+[-s[m-1]])
        if i>0:
            if not carry: r=s
            elif not s: r=carry
            else:
                r=tmerge(s,carry,out,aux) if wd else merge(m,s,carry,out,aux,0)
                if len(r)==m or (wd and len(r)>=m): C(([e] if e else [])+[-r[m-1]])
        else: r=s
        carry=r[1::2]
def bm(terms,k,W,conds,out,aux,gac,single,wd):
    if not gac: core(terms,k,W,conds,0,out,aux,wd); return
    cp=list(terms); b=0; skipped=False
    C=lambda cl: out.append(cl+[-c for c in conds])
    while b<len(cp):
        x,w=cp[b]
        if single and math.log2(w)==math.floor(math.log2(w)):
            skipped=True; b+=1; continue
        cp[b]=cp[-1]; cp.pop()
        rest=cp
        if w==W: W2=max((ww for _,ww in rest),default=0)
        else: W2=W
        if w==W:
            if k-w>0: core(list(rest),k-w,W2,conds,-x,out,aux,wd)
            else:
                for y,_ in rest: C([-x,-y])
        else:
            if k-w<1:
                for y,_ in rest: C([-x,-y])
            core(list(rest),k-w,W2,conds,-x,out,aux,wd)
        cp.append(cp[b]) if b<len(cp) else cp.append((x,w))
        cp[b]=(x,w)
        b+=1
    if single and skipped: core(terms,k,W,conds,0,out,aux,wd)

#SN
class N:
    __slots__=('kind','id','ch')
    def __init__(s,kind,id,ch=()): s.kind=kind; s.id=id; s.ch=list(ch)
CNT=[3]
TRUE=N(0,0); FALSE=N(0,1); UNDEF=N(0,4)
def lit(a): return N(2, 4*a+2 if a>0 else 4*(-a)+3)
def fnot(n):
    if n.id==0: return FALSE
    if n.id==1: return TRUE
    if n.id==4: return UNDEF
    return N(n.kind, n.id^1, [] if n.kind==2 else n.ch)
def fand(a,b):
    if a.id==1 or b.id==1: return FALSE
    if a.id==0: return b
    if b.id==0 or a.id==b.id: return a
    if fnot(b).id==a.id: return FALSE
    first,second=(a,b) if b.id<a.id else (b,a)
    nid=4*CNT[0]; CNT[0]+=1
    return N(4,nid,[first,second])
def f_or(a,b):
    nb=fnot(b); na=fnot(a); c=fand(na,nb); return fnot(c)
PRIMES=[2,3,5,7,11,13,17]
def i32(x):
    x&=0xffffffff
    return x-(1<<32) if x>=1<<31 else x
def build(terms,comp,leq,geq):
    L=[lit(l) for l,_ in terms]; W=[w for _,w in terms]
    best=[2147483647,[]]
    def opt(W,r,C,B):
        if C>=best[0]: return
        s=0; ov=False
        for w in W:
            s+=w
            if s>=(1<<63): ov=True
        if not ov and i32(C+s)<best[0]: best[1]=list(B); best[0]=i32(C+s)
        for p in PRIMES:
            W2=[w//p for w in W if w//p>0]; R=i32(r+sum(w%p for w in W))
            B.append(p); opt(W2,R//p if R>=0 else -((-R)//p),i32(C+R),B); B.pop()
    opt(W,0,0,[])
    base=best[1]
    outs=[]
    def sortnet(v):
        n=len(v); P=1
        while P<n: P*=2
        v=list(v)+[FALSE]*(P-n)
        c=2
        while c<=P:
            e=0
            while e+c<=P:
                v[e:e+c]=oem(v[e:e+c]); e+=c
            c*=2
        return v[:n]
    def oem(r):
        if len(r)==2:
            x,y=r; o=f_or(x,y); a=fand(x,y); return [o,a]
        cp=r[0::2]+r[1::2]; h=len(r)//2
        A=oem(cp[:h]); B=oem(cp[h:])
        it=[]
        for k in range(h): it+= [A[k],B[k]]
        for i in range(1,len(r)-2,2):
            x,y=it[i],it[i+1]; it[i]=f_or(x,y); it[i+1]=fand(x,y)
        return it
    def digits_nets(L,W,carries,i):
        if i==len(base):
            L=L+carries; W=W+[1]*len(carries)
            inp=[]
            for l,w in zip(L,W): inp+= [l]*w
            outs.append(sortnet(inp)); return
        p=base[i]; L2=[];W2=[]; inp=[]
        for l,w in zip(L,W):
            q,m=w//p,w%p
            if q>0: L2.append(l); W2.append(q)
            inp+= [l]*m
        inp+= carries
        s=sortnet(inp)
        nc=[s[j] for j in range(p-1,len(s),p)]
        D=[]
        for j in range(p-1):
            acc=FALSE; o=0
            while j+o<len(s):
                if o+p-1<len(s):
                    ng=fnot(s[o+p-1]); term=fand(s[o+j],ng)
                else: term=fand(s[o+j],TRUE)
                acc=f_or(acc,term); o+=p
            D.append(acc)
        outs.append(D)
        digits_nets(L2,W2,nc,i+1)
    def digits(v):
        d=[]
        for b in base:
            q=int(v/b); d.append(v-q*b); v=q
        d.append(v); return d
    def at_least(d,t):
        if t<0: return TRUE
        a=d[t]; O=outs[t]
        au=a & 0xffffffff
        gt=O[a] if au<len(O) else FALSE
        if a==0: ge=TRUE
        else: ge=O[a-1] if ((a-1)&0xffffffff)<len(O) else FALSE
        if t==0: return ge
        low=at_least(d,t-1)
        return f_or(gt,fand(ge,low))
    digits_nets(L,W,[],0)
    hi=leq; lo=geq if comp==2 else -2147483648
    up=TRUE if hi==2147483647 else fnot(at_least(digits(hi+1),len(base)))
    lw=TRUE if lo==-2147483648 else at_least(digits(lo),len(base))
    return fand(lw,up)
def add_formula(f,conds,aux,out):
    enc={}
    add=lambda c: out.append(list(c)+[-x for x in conds])
    def e(f):
        if f.kind==2:
            v=f.id//4; return -v if f.id&1 else v
        if f.id in enc: return enc[f.id]
        h=aux.get()
        if f.kind==0: add([h])
        elif not f.id&1:
            a=e(f.ch[0]); add([-h,a]); b=e(f.ch[1]); add([-h,b])
        else:
            d=e(fnot(f.ch[1])); ee=e(fnot(f.ch[0])); add([h,ee,d])
        r=-h if f.id&1 else h; enc[f.id]=r; return r
    l=e(f); add([l])


# ---- families: each draws cases, encodes them with pb2cnf and with the reference

def engine(terms, comp, leq, geq, conds, first, **cfgv):
    cfg = pb.PBConfig()
    for k, v in cfgv.items():
        setattr(cfg, k, v)
    c = pb.PBConstraint([pb.WeightedLit(l, w) for l, w in terms], pb.Comparator_type(comp), leq, geq)
    for x in conds:
        c.add_conditional(x)
    db, aux = pb.VectorClauseDatabase(cfg), pb.AuxVarManager(first)
    pb.pb2cnf(cfg).encode2(c, db, aux)
    return [list(x) for x in db.get_clauses()]


def pre_order(terms):
    """The term order after pre-encoding: descending variable, then (stably) descending weight."""
    return sorted(sorted(terms, key=lambda t: -abs(t[0])), key=lambda t: -t[1])


def pb_case(rng, nmax, wmax, vmax, both=True, lits_only=False):
    """A constraint that pre-encoding leaves as a general one: distinct variables, every weight
    at most the bound, not all weights 1, more than two terms and no shortcut of the lower bound."""
    while True:
        n = rng.randint(3, nmax)
        terms = [(v if rng.random() < .6 else -v, rng.randint(1, wmax)) for v in rng.sample(range(1, vmax), n)]
        s, mw = sum(w for _, w in terms), max(w for _, w in terms)
        if mw > s - 1 or all(w == 1 for _, w in terms):
            continue
        comp = rng.choice([L, B]) if both else L
        leq, geq = rng.randint(mw, s - 1), 0
        if comp == B:
            geq = rng.randint(2, leq)
            if s == geq or (s - leq < geq and s - geq < leq):
                continue
        return terms, comp, leq, geq, ([31] if rng.random() < .3 else [])


def fam_pre(rng):
    n = rng.randint(0, 4)
    vs = rng.sample(range(1, 8), n)
    terms = [(v if rng.random() < .5 else -v, rng.randint(-4, 5)) for v in vs]
    if n and rng.random() < .3:
        terms.append((rng.choice([1, -1]) * terms[0][0], rng.randint(-4, 5)))
    comp = rng.randint(0, 2)
    leq, geq = rng.randint(-3, 10), rng.randint(-3, 10)
    leq, geq = (leq, 0) if comp == L else ((0, geq) if comp == G else (leq, geq))
    conds = [9] if rng.random() < .3 else []
    ref = []
    kind = pre_encode(terms, comp, leq, geq, conds, ref, None)
    got = engine(terms, comp, leq, geq, conds, 50)
    return (got == ref) if kind == 'DONTCARE' else (got[:len(ref)] == ref), (terms, comp, leq, geq, conds, got, ref)




def fam_amo(rng):
    A = pb.AMO_Encoder_type
    table = [(A.PAIRWISE, naive), (A.NESTED, nested), (A.COMMANDER, commander), (A.BINARY, binary),
             (A.KPRODUCT, kprod), (A.BDD, seq), (A.BIMANDER, bimander)]
    enc, f = rng.choice(table)
    n = rng.randint(3, 29)
    cfgv = dict(k=rng.randint(2, 5), min=rng.randint(3, 10), kk=rng.randint(2, 4), mis=rng.randint(0, 2), m=rng.randint(1, 7))
    exact = rng.random() < .5
    lits = [i if i % 3 else -i for i in range(1, n + 1)]
    terms = [(l, 1) for l in lits]
    got = engine(terms, B if exact else L, 1, 1 if exact else 0, [], 100, amo_encoder=enc,
                 commander_encoding_k=cfgv['k'], k_product_minimum_lit_count_for_splitting=cfgv['min'],
                 k_product_k=cfgv['kk'], bimander_m_is=pb.Bimander_m_is(cfgv['mis']), bimander_m=cfgv['m'])
    order = sorted(lits, key=lambda l: -abs(l))
    ref = [list(order)] if exact else []
    f(order, ref, Aux(100), cfgv)
    return got == ref, (enc, n, exact, cfgv, got, ref)


def fam_adder(rng):
    terms, comp, leq, geq, conds = pb_case(rng, 6, 9, 10)
    ref = []
    adder(pre_order(terms), comp, leq, geq, conds, Aux(60), ref)
    got = engine(terms, comp, leq, geq, conds, 60, pb_encoder=pb.PB_Encoder_type.ADDER)
    return got == ref, (terms, comp, leq, geq, conds, got, ref)


def fam_bdd(rng):
    terms, comp, leq, geq, conds = pb_case(rng, 7, 6, 12)
    robdd = rng.random() < .7
    ref = []
    bdd(pre_order(terms), comp, leq, geq, conds, Aux(60), ref, robdd)
    got = engine(terms, comp, leq, geq, conds, 60, pb_encoder=pb.PB_Encoder_type.BDD, use_real_robdds=robdd)
    return got == ref, (terms, comp, leq, geq, conds, robdd, got, ref)


def card(lits, comp, k, geq, conds, out, aux):
    n = len(lits)
    neg = [-c for c in conds]
    if comp == B or n // 2 >= k:
        O = sort(k + 1, lits, out, aux, 0 if comp == L else 2)
        if k < len(O):
            out.append([-O[k]] + neg)
        if comp == B:
            for i in range(geq):
                out.append([O[i]] + neg)
    else:
        m = n - k
        O = sort(m, [-l for l in lits], out, aux, 1)
        for i in range(m):
            out.append([O[i]] + neg)


def fam_card(rng):
    while True:
        n = rng.randint(3, 24)
        lits = [v if rng.random() < .6 else -v for v in rng.sample(range(1, 40), n)]
        comp, k, geq = rng.choice([L, L, B]), rng.randint(2, n - 1), 0
        if comp == B:
            geq = rng.randint(2, k)
            if n == geq or (n - k < geq and n - geq < k):
                continue
        if comp == L and n == k + 1:
            continue
        break
    conds = [51] if rng.random() < .3 else []
    ref = []
    card(sorted(lits, key=lambda l: -abs(l)), comp, k, geq, conds, ref, Aux(60))
    got = engine([(l, 1) for l in lits], comp, k, geq, conds, 60, amk_encoder=pb.AMK_Encoder_type.CARD)
    return got == ref, (lits, comp, k, geq, conds, got, ref)


def fam_binary_merge(rng):
    terms, comp, leq, geq, conds = pb_case(rng, 7, 9, 15, both=False)
    gac, wd, single = rng.random() < .5, rng.random() < .5, rng.random() < .5
    order = pre_order(terms)
    ref = []
    bm(order, leq, max(w for _, w in terms), conds, ref, Aux(60), gac, single, wd)
    got = engine(terms, comp, leq, geq, conds, 60, pb_encoder=pb.PB_Encoder_type.BINARY_MERGE,
                 use_gac_binary_merge=gac, use_watch_dog_encoding_in_binary_merger=wd,
                 binary_merge_no_support_for_single_bits=single)
    return got == ref, (terms, leq, conds, gac, wd, single, got, ref)


def fam_sorting_networks(rng):
    terms, comp, leq, geq, conds = pb_case(rng, 6, 9, 12)
    got = engine(terms, comp, leq, geq, conds, 60, pb_encoder=pb.PB_Encoder_type.SORTINGNETWORKS)
    ref = []
    add_formula(build(pre_order(terms), comp, leq, geq), conds, Aux(60), ref)
    return got == ref, (terms, comp, leq, geq, conds, got, ref)


def swc_inc(terms, k, conds, aux, out):
    """The counter of an incremental encoding (both directions); returns s(n, 1..k)."""
    n = len(terms)
    S = {(i, j): aux.get() for i in range(1, n + 1) for j in range(1, k + 1)}
    x = lambda i: terms[i - 1][0]
    w = lambda i: terms[i - 1][1]
    for i in range(2, n + 1):
        for j in range(1, k + 1):
            out.append([-S[i - 1, j], S[i, j]])
    for i in range(1, n + 1):
        for j in range(1, w(i) + 1):
            out.append([-x(i), S[i, j]])
    for i in range(2, n + 1):
        for j in range(1, k - w(i) + 1):
            out.append([-S[i - 1, j], -x(i), S[i, j + w(i)]])
    for i in range(2, n + 1):
        for j in range(1, k + 1):
            out.append([-S[i, j], x(i), S[i - 1, j]])
    for i in range(2, n + 1):
        for j in range(w(i) + 1, k + 1):
            out.append([-S[i, j], S[i - 1, j], S[i - 1, j - w(i)]])
    for j in range(1, w(1) + 1):
        out.append([-S[1, j], x(1)])
    for j in range(w(1) + 1, k + 1):
        out.append([-S[1, j]])
    neg = [-c for c in conds]
    for i in range(2, n + 1):
        out.append([-S[i - 1, k + 1 - w(i)], -x(i)] + neg)
    return [S[n, j] for j in range(1, k + 1)]


def fam_incremental(rng):
    """First encoding of an incremental constraint by the adder or the sequential counter, then
    tighter upper bounds (and for two bounds a tighter lower bound) added one by one."""
    terms, comp, leq, geq, conds = pb_case(rng, 5, 6, 12)
    terms = [(l, w) for l, w in terms]
    use_swc = rng.random() < .5
    enc = pb.PB_Encoder_type.SWC if use_swc else pb.PB_Encoder_type.ADDER
    # Bounds only tighten (the binding refuses a looser one): falling upper bounds, a rising lower one.
    ups = sorted((rng.randint(-1, leq) for _ in range(rng.randint(1, 3))), reverse=True)
    steps = [("leq", b) for b in ups]
    if comp == B:
        steps.insert(rng.randint(0, len(steps)), ("geq", rng.randint(geq, leq + 1)))
    cfg = pb.PBConfig()
    cfg.pb_encoder = enc
    c = pb.IncPBConstraint([pb.WeightedLit(l, w) for l, w in terms], pb.Comparator_type(comp), leq, geq)
    for x in conds:
        c.add_conditional(x)
    db, aux = pb.VectorClauseDatabase(cfg), pb.AuxVarManager(60)
    pb.pb2cnf(cfg).encode_inc_inital(c, db, aux)
    for side, v in steps:
        (c.encode_new_leq if side == "leq" else c.encode_new_geq)(v, db, aux)
    got = [list(x) for x in db.get_clauses()]

    order = pre_order(terms)
    ref, ax, neg = [], Aux(60), [-x for x in conds]
    add = lambda cl: ref.append(list(cl) + neg)
    if use_swc:
        outs = swc_inc(order, leq, conds, ax, ref)
        if comp == B:
            for j in range(1, min(geq, leq) + 1):
                add([outs[j - 1]])
        new_leq = lambda l: add([-outs[l]])
        new_geq = lambda g: add([outs[g - 1]])
    else:
        outs = adder(order, comp, leq, geq, conds, ax, ref, inc=True)
        digits = lambda v: [(v >> j) & 1 for j in range(len(outs))]
        new_leq = lambda l: lex_leq(outs, digits(l), add)
        def new_geq(g):
            if 0 in outs:
                o = ax.get()
                add([o])
                outs[:] = [r if r else -o for r in outs]  # negated twice below
            lex_leq([-r for r in outs], [1 - d for d in digits(g)], add)
    init_leq, init_geq, cur_leq, cur_geq = leq, geq, leq, geq
    for side, b in steps:
        if side == "leq":
            if b >= init_leq:
                continue
            cur_leq = b
            if b < 0 or b < cur_geq:
                add([])
            elif b != 0:
                new_leq(b)
            else:
                for l, _ in order:
                    add([-l])
        else:
            if init_geq >= b:
                continue
            cur_geq = b
            if cur_leq < b:
                add([])
            elif b > 0:
                new_geq(b)
    return got == ref, (terms, comp, leq, geq, conds, use_swc, steps, got, ref)


FAMILIES = {"incremental": fam_incremental, "pre": fam_pre, "amo": fam_amo, "adder": fam_adder, "bdd": fam_bdd, "card": fam_card,
            "binary_merge": fam_binary_merge, "sorting_networks": fam_sorting_networks}

if __name__ == "__main__":
    family, seed, cases = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    bad, first = 0, None
    for _ in range(cases):
        ok, info = FAMILIES[family](rng)
        if not ok:
            bad += 1
            first = first or info
    print("tested", cases, "bad", bad)
    if first:
        print("first", first)
