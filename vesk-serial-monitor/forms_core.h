// The language-core forms: definitions, variables, control flow, output and INCLUDE.
#pragma once

#include "forms.h"

Value formInclude(const Form& f);  // INCLUDE
Value formLog(const Form& f);  // LOG
Value formSet(const Form& f);  // SET
Value formDefun(const Form& f);  // DEFUN
Value formStruct(const Form& f);  // STRUCT
Value formNew(const Form& f);  // NEW
Value formDo(const Form& f);  // DO
Value formIf(const Form& f);  // IF
Value formWhile(const Form& f);  // WHILE
Value formCond(const Form& f);  // COND
Value formFor(const Form& f);  // FOR
Value formBreak(const Form& f);  // BREAK
Value formContinue(const Form& f);  // CONTINUE
Value formExit(const Form& f);  // EXIT
