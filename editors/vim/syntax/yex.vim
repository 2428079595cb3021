" Vim syntax file
" Language:	YEX, the batch language of the VYX door (see yex(5))
"
" A line is a comment (";" in its first column), a label ("$:NAME"), a
" command ("$" and its name) or, with any other first word, a DOS line. A
" word is a variable only as a whole word; a "%" or "#" word that is no
" variable is shown as an error, as vyx-check warns of it. So is the part of
" a line past 128 characters, which the door runs as a line of its own, and
" everything after a line that begins with Ctrl-Z is not read at all.

if exists("b:current_syntax")
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

syn case ignore

" Words beginning with % or #: an error unless a rule below names them.
syn match yexBadVariable	/\%(^\|\s\)\zs[%#]\S*/ contained
" %0 to %39 and #0 to #39, the special names, and #[n] or %[n].
syn match yexVariable	/\%(^\|\s\)\zs[%#]\%([0-9]\|[1-3][0-9]\)\ze\%(\s\|$\)/ contained
syn match yexVariable	/\%(^\|\s\)\zs[%#]\[\S\+\]\ze\%(\s\|$\)/ contained
syn match yexSpecialVariable	/\%(^\|\s\)\zs\%(#ERROR\|%DT\|%QUOTE\|%DIR\|%USER\)\ze\%(\s\|$\)/ contained

" A quoted word: blanks inside it belong to the word; the quotes are dropped.
syn region yexString	start=/"/ end=/"\|$/ oneline contained

syn cluster yexWords	contains=yexBadVariable,yexVariable,yexSpecialVariable,yexString

" The label after a jump, a call or a loop, and the last word of $IF.
syn match yexLabelRef	/\S\+\ze\s*$/ contained

syn match yexIfWord	/\s\zs!\=\%(NULL\|EXISTS\)\ze\s/ contained
syn match yexIfWord	/\s\zs\%(=\|!\|<\|<=\|>\|>=\)\ze\s/ contained

syn match yexCommandLine	/^\s*\$\S*.*$/ contains=yexCommand,yexUnknownCommand,yexLabel
syn match yexUnknownCommand	/^\s*\zs\$\S*/ contained nextgroup=yexOperands
syn match yexCommand	/^\s*\zs\$\%(SET\|ENV\|LEN\|STR\|HEX\|KEY\|INP\|TINP\|INC\|DEC\|ADD\|SUB\|AND\|OR\|XOR\|CAT\|MSG\|READ\|WRITE\|POST\|RETURN\|EXIT\|DELAY\)\ze\%(\s\|$\)/ contained nextgroup=yexOperands
syn match yexCommand	/^\s*\zs\$\%(GOTO\|GOSUB\|LOOP\)\ze\%(\s\|$\)/ contained nextgroup=yexJumpOperands
syn match yexCommand	/^\s*\zs\$IF\ze\%(\s\|$\)/ contained nextgroup=yexIfOperands
syn match yexOperands	/.*$/ contained contains=@yexWords
syn match yexJumpOperands	/.*$/ contained contains=@yexWords,yexLabelRef
syn match yexIfOperands	/.*$/ contained contains=@yexWords,yexIfWord,yexLabelRef
syn match yexLabel	/^\s*\zs\$:\S*/ contained

" Any other first word: a DOS command or program, its words substituted.
syn match yexDosLine	/^\%(;\)\@!\s*[^$[:space:]].*$/ contains=yexDosCommand
syn match yexDosCommand	/^\s*\zs\S\+/ contained nextgroup=yexDosWords
syn match yexDosWords	/.*$/ contained contains=@yexWords

syn match yexComment	/^;.*$/

" Past 128 characters the door reads the rest as a line of its own.
syn match yexSplit	/\%>128c.*$/ containedin=ALL

" A line that begins with Ctrl-Z ends the script.
syn region yexEnd	start=/^\%x1a/ end=/\%$/

hi def link yexComment	Comment
hi def link yexEnd	Comment
hi def link yexLabel	Label
hi def link yexLabelRef	Label
hi def link yexCommand	Statement
hi def link yexUnknownCommand	Error
hi def link yexIfWord	Conditional
hi def link yexVariable	Identifier
hi def link yexSpecialVariable	Special
hi def link yexBadVariable	Error
hi def link yexString	String
hi def link yexDosCommand	PreProc
hi def link yexSplit	Error

let b:current_syntax = "yex"

let &cpo = s:cpo_save
unlet s:cpo_save
