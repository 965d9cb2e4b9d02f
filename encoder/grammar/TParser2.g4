// Parser of the constraint language. The token vocabulary is the lexer's;
// the language version that the version predicates test lives in
// PythonParserBase and stays 3 for a whole parse.
parser grammar TParser2;

options {
    tokenVocab = TLexer2;
    superClass = PythonParserBase;
}

@header {
#include "encoder/grammar/python_parser_base.h"
}

// Start rules ----------------------------------------------------------------

root
    : ( single_input | file_input | eval_input )? EOF
    ;

single_input
    : LINE_BREAK
    | simple_stmt
    | compound_stmt LINE_BREAK
    ;

file_input
    : ( LINE_BREAK | stmt )+
    ;

eval_input
    : testlist LINE_BREAK*
    ;

// Statements -------------------------------------------------------------------

stmt
    : simple_stmt
    | compound_stmt
    ;

compound_stmt
    : IF condition=test COLON suite elif_clause* else_clause?                            # if_stmt
    | WHILE test COLON suite else_clause?                                                # while_stmt
    | ASYNC? FOR exprlist IN testlist COLON suite else_clause?                           # for_stmt
    | TRY COLON suite ( except_clause+ else_clause? finally_clause? | finally_clause )  # try_stmt
    | ASYNC? WITH with_item ( COMMA with_item )* COLON suite                             # with_stmt
    | decorator* ( classdef | funcdef )                                                  # class_or_func_def_stmt
    ;

suite
    : simple_stmt
    | LINE_BREAK INDENT stmt+ DEDENT
    ;

decorator
    : AT dotted_name ( OPEN_PAREN arglist? CLOSE_PAREN )? LINE_BREAK
    ;

elif_clause
    : ELIF test COLON suite
    ;

else_clause
    : ELSE COLON suite
    ;

finally_clause
    : FINALLY COLON suite
    ;

with_item
    : test ( AS expr )?
    ;

except_clause
    : EXCEPT ( test ( {this->CheckVersion(2)}? COMMA name {this->UseVersion(2);}
                    | {this->CheckVersion(3)}? AS name {this->UseVersion(3);} )? )? COLON suite
    ;

classdef
    : CLASS name ( OPEN_PAREN arglist? CLOSE_PAREN )? COLON suite
    ;

funcdef
    : ASYNC? DEF name OPEN_PAREN typedargslist? CLOSE_PAREN ( ARROW test )? COLON suite
    ;

typedargslist
    : ( def_parameters COMMA )? ( args ( COMMA def_parameters )? ( COMMA kwargs )? | kwargs ) COMMA?
    | def_parameters COMMA?
    ;

args
    : STAR named_parameter
    ;

kwargs
    : POWER named_parameter
    ;

def_parameters
    : def_parameter ( COMMA def_parameter )*
    ;

def_parameter
    : named_parameter ( ASSIGN test )?
    | STAR
    ;

named_parameter
    : name ( COLON test )?
    ;

simple_stmt
    : small_stmt ( SEMI_COLON small_stmt )* SEMI_COLON? ( EOF | LINE_BREAK )
    ;

small_stmt
    : testlist_star_expr assign_part?                                                      # expr_stmt
    | {this->CheckVersion(2)}? PRINT ( test ( COMMA test )* COMMA?
                                     | RIGHT_SHIFT test ( COMMA test )+ COMMA? ) {this->UseVersion(2);}  # print_stmt
    | DEL exprlist                                                                         # del_stmt
    | PASS                                                                                 # pass_stmt
    | BREAK                                                                                # break_stmt
    | CONTINUE                                                                             # continue_stmt
    | RETURN testlist?                                                                     # return_stmt
    | RAISE ( test ( COMMA test ( COMMA test )? )? )? ( FROM test )?                       # raise_stmt
    | yield_expr                                                                           # yield_stmt
    | IMPORT dotted_as_names                                                               # import_stmt
    | FROM ( ( DOT | ELLIPSIS )* dotted_name | ( DOT | ELLIPSIS )+ )
      IMPORT ( STAR | OPEN_PAREN import_as_names CLOSE_PAREN | import_as_names )           # from_stmt
    | GLOBAL name ( COMMA name )*                                                          # global_stmt
    | {this->CheckVersion(2)}? EXEC expr ( IN test ( COMMA test )? )? {this->UseVersion(2);}  # exec_stmt
    | ASSERT test ( COMMA test )?                                                          # assert_stmt
    | {this->CheckVersion(3)}? NONLOCAL name ( COMMA name )* {this->UseVersion(3);}        # nonlocal_stmt
    ;

testlist_star_expr
    : ( ( test | star_expr ) COMMA )+ ( test | star_expr )?
    | testlist
    ;

star_expr
    : STAR expr
    ;

assign_part
    : ASSIGN ( testlist_star_expr ( ASSIGN testlist_star_expr )* ( ASSIGN yield_expr )? | yield_expr )
    | {this->CheckVersion(3)}? COLON test ( ASSIGN testlist )? {this->UseVersion(3);}
    | op=( ADD_ASSIGN | SUB_ASSIGN | MULT_ASSIGN | AT_ASSIGN | DIV_ASSIGN | MOD_ASSIGN | AND_ASSIGN
         | OR_ASSIGN | XOR_ASSIGN | LEFT_SHIFT_ASSIGN | RIGHT_SHIFT_ASSIGN | POWER_ASSIGN | IDIV_ASSIGN )
      ( yield_expr | testlist )
    ;

exprlist
    : expr ( COMMA expr )* COMMA?
    ;

import_as_names
    : import_as_name ( COMMA import_as_name )* COMMA?
    ;

import_as_name
    : name ( AS name )?
    ;

dotted_as_names
    : dotted_as_name ( COMMA dotted_as_name )*
    ;

dotted_as_name
    : dotted_name ( AS name )?
    ;

// Expressions ------------------------------------------------------------------

test
    : logical_test ( IF logical_test ELSE test )?
    | LAMBDA varargslist? COLON test
    ;

varargslist
    : ( vardef_parameters COMMA )? ( varargs ( COMMA vardef_parameters )? ( COMMA varkwargs )? | varkwargs ) COMMA?
    | vardef_parameters COMMA?
    ;

vardef_parameters
    : vardef_parameter ( COMMA vardef_parameter )*
    ;

vardef_parameter
    : name ( ASSIGN test )?
    | STAR
    ;

varargs
    : STAR name
    ;

varkwargs
    : POWER name
    ;

logical_test
    : comparison
    | NOT logical_test
    | logical_test op=AND logical_test
    | logical_test op=OR logical_test
    ;

comparison
    : comparison ( LESS_THAN | GREATER_THAN | EQUALS | GT_EQ | LT_EQ | NOT_EQ_1 | NOT_EQ_2
                 | negation=NOT? IN | IS negation=NOT? ) comparison
    | expr
    ;

expr
    : AWAIT? atom trailer*
    | <assoc=right> expr op=POWER expr
    | op=( ADD | MINUS | NOT_OP ) expr
    | expr op=( STAR | DIV | MOD | IDIV | AT ) expr
    | expr op=( ADD | MINUS ) expr
    | expr op=( LEFT_SHIFT | RIGHT_SHIFT ) expr
    | expr op=AND_OP expr
    | expr op=XOR expr
    | expr op=OR_OP expr
    ;

atom
    : OPEN_PAREN ( yield_expr | testlist_comp )? CLOSE_PAREN
    | OPEN_BRACKET testlist_comp? CLOSE_BRACKET
    | OPEN_BRACE dictorsetmaker? CLOSE_BRACE
    | REVERSE_QUOTE testlist COMMA? REVERSE_QUOTE
    | ELLIPSIS
    | name
    | PRINT
    | EXEC
    | MINUS? number
    | NONE
    | STRING+
    ;

dictorsetmaker
    : ( test COLON test | POWER expr ) ( COMMA ( test COLON test | POWER expr ) )* COMMA?
    | test COLON test comp_for
    | testlist_comp
    ;

testlist_comp
    : ( test | star_expr ) ( comp_for | ( COMMA ( test | star_expr ) )* COMMA? )
    ;

testlist
    : test ( COMMA test )* COMMA?
    ;

dotted_name
    : dotted_name DOT name
    | name
    ;

name
    : NAME
    | TRUE
    | FALSE
    ;

number
    : integer
    | IMAG_NUMBER
    | FLOAT_NUMBER
    ;

integer
    : DECIMAL_INTEGER
    | OCT_INTEGER
    | HEX_INTEGER
    | BIN_INTEGER
    ;

yield_expr
    : YIELD yield_arg?
    ;

yield_arg
    : FROM test
    | testlist
    ;

trailer
    : DOT name arguments?
    | arguments
    ;

arguments
    : OPEN_PAREN arglist? CLOSE_PAREN
    | OPEN_BRACKET subscriptlist CLOSE_BRACKET
    ;

arglist
    : argument ( COMMA argument )* COMMA?
    ;

argument
    : test ( comp_for | ASSIGN test )?
    | ( STAR | POWER ) test
    ;

subscriptlist
    : subscript ( COMMA subscript )* COMMA?
    ;

subscript
    : ELLIPSIS
    | test ( COLON test? sliceop? )?
    | COLON test? sliceop?
    ;

sliceop
    : COLON test?
    ;

comp_for
    : FOR exprlist IN logical_test comp_iter?
    ;

comp_iter
    : comp_for
    | IF test comp_iter?
    ;
