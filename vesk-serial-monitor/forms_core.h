// The language-core forms: definitions, variables, control flow, output and INCLUDE.
#pragma once

#include "forms.h"

Value formInclude(const Form& f);  // INCLUDE
Value formLog(const Form& f);  // LOG
IntegerResult formSet(const Form& f);  // SET
Value formDefun(const Form& f);  // DEFUN
Value formStruct(const Form& f);  // STRUCT
Value formNew(const Form& f);  // NEW
// DO, IF, COND and FOR yield one of their operands' values, read as the caller
// asks: R is Value, or int64_t for the integer reading.
template <typename R>
R formDo(const Form& f);  // DO
template <typename R>
R formIf(const Form& f);  // IF
Value formWhile(const Form& f);  // WHILE
template <typename R>
R formCond(const Form& f);  // COND
template <typename R>
R formFor(const Form& f);  // FOR
Value formBreak(const Form& f);  // BREAK
Value formContinue(const Form& f);  // CONTINUE
Value formExit(const Form& f);  // EXIT
