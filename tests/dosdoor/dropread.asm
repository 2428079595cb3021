; DROPREAD n path k: sends line k of the drop file at its DOS path, as
; "LINE k: text", through the FOSSIL driver; "NO DROP FILE" if it cannot.
        cpu     186
        org     100h

        call    portarg
        mov     [port], ax
        call    skipblanks
        mov     di, path
.path:  lodsb
        cmp     al, ' '
        jbe     .pathend
        stosb
        jmp     .path
.pathend:
        mov     byte [di], 0
        dec     si
        call    skipblanks
        call    number
        mov     [wanted], ax

        mov     dx, [port]
        mov     ah, 04h
        int     14h

        mov     ax, 3D00h
        mov     dx, path
        int     21h
        jc      .missing
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, FILE - 1
        mov     dx, file
        int     21h
        jc      .missing
        mov     di, file
        add     di, ax
        mov     byte [di], 0
        mov     ah, 3Eh
        int     21h

        mov     si, file                ; to the start of line k
        mov     cx, [wanted]
.line:  dec     cx
        jz      .found
.skip:  lodsb
        or      al, al
        jz      .missing
        cmp     al, 10
        jne     .skip
        jmp     .line
.found: mov     di, si                  ; its end
.end:   mov     al, [di]
        or      al, al
        jz      .send
        cmp     al, 13
        je      .send
        cmp     al, 10
        je      .send
        inc     di
        jmp     .end
.send:  mov     word [di], 0A0Dh
        add     di, 2
        push    di
        push    si
        mov     si, label
        mov     cx, LABEL
        call    sendblock
        mov     si, 81h                 ; k as it was written
        call    skipblanks
.word1: lodsb
        cmp     al, ' '
        ja      .word1
        call    skipblanks
.word2: lodsb
        cmp     al, ' '
        ja      .word2
        call    skipblanks
        mov     cx, si
.digits:
        mov     al, [si]
        sub     al, '0'
        cmp     al, 9
        ja      .number
        inc     si
        jmp     .digits
.number:
        xchg    cx, si
        sub     cx, si
        call    sendblock
        mov     si, colon
        mov     cx, 2
        call    sendblock
        pop     si
        pop     cx
        sub     cx, si
        call    sendblock
        mov     al, 0
        jmp     .done
.missing:
        mov     si, missing
        mov     cx, MISSING
        call    sendblock
        mov     al, 1
.done:  push    ax
        mov     ah, 05h
        mov     dx, [port]
        int     14h
        pop     ax
        mov     ah, 4Ch
        int     21h

sendblock:
        jcxz    .out
        mov     ah, 19h
        mov     dx, [port]
        mov     di, si
        push    ds
        pop     es
        int     14h
        add     si, ax
        sub     cx, ax
        jmp     sendblock
.out:   ret

%include "door.inc"

label   db      'LINE '
LABEL   equ     $ - label
colon   db      ': '
missing db      'NO DROP FILE', 13, 10
MISSING equ     $ - missing
FILE    equ     4096
port    dw      0
wanted  dw      0
path    times 80 db 0
file:
