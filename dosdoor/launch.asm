; VYXLAUNC.COM: starts one DOS program for the door inside the emulator.
;
; Everything it needs sits beside it in the helper directory (the directory
; this program was started from):
;   PROGRAM.TXT  CRLF lines: the program's full DOS path, the starting drive
;                and directory, the command tail (without its leading blank),
;                the COM port 1-4 (0: no line).
;   TOKEN.TXT    the one-time token that proves to the door that this link
;                is the emulator it started.
; With a port it raises DTR and RTS (the emulator then connects to the
; door), waits out the emulator's start-up loss, sends the token and a CR
; and waits for the door's ACK; only then does it start the program.
; Afterwards it writes the program's errorlevel to ERRLEVEL.TXT, lets the
; serial output drain, and exits. Any failure exits without ERRLEVEL.TXT,
; which the door reads as "no errorlevel".
;
; nasm -f bin -o VYXLAUNC.COM launch.asm

        cpu     186
        org     100h

MAXTAIL         equ     125     ; 126 with the blank DOS puts before a tail
DTRWAIT         equ     7       ; ticks (0.38 s) after DTR before the token
ACKWAIT         equ     182     ; ticks (10 s) for the door's ACK
DRAINWAIT       equ     55      ; ticks (3 s) at most for the output to drain
MARGIN          equ     4       ; ticks for the emulator's own send buffer
ACK             equ     06h

start:
        mov     sp, stacktop
        ; Give back all memory past the stack, so the program can have it.
        mov     bx, progend + 15
        shr     bx, 4
        mov     ah, 4Ah
        int     21h
        jc      fail

        call    helperdir
        mov     si, name_program
        call    readfile
        jc      fail
        call    parseprogram
        jc      fail

        cmp     byte [port], 0
        je      .linked
        call    openline
        jc      fail
        call    handshake
        jc      fail
.linked:
        call    startdir
        jc      fail
        call    runprogram
        jc      fail
        mov     ah, 4Dh
        int     21h
        mov     [errorlevel], al
        call    writeerrlevel
        cmp     byte [port], 0
        je      .done
        call    drain
.done:
        mov     ax, 4C00h
        int     21h

fail:
        mov     ax, 4C01h
        int     21h

; The helper directory, "D:\DIR\", from the program's own path that DOS put
; after the environment's strings; the current directory when there is none.
helperdir:
        push    ds
        mov     es, [cs:2Ch]
        xor     di, di
        xor     al, al
        mov     cx, 8000h
.strings:
        cmp     byte [es:di], 0
        je      .end
        repne   scasb
        jmp     .strings
.end:
        inc     di                      ; past the final 0
        cmp     word [es:di], 1
        jne     .none
        add     di, 2
        push    es
        pop     ds
        mov     si, di
        push    cs
        pop     es
        mov     di, helper
        mov     bx, di                  ; just past the last '\' seen
.copy:
        lodsb
        cmp     di, helper + 64
        jae     .none_ds
        stosb
        or      al, al
        jz      .cut
        cmp     al, '\'
        jne     .copy
        mov     bx, di
        jmp     .copy
.cut:
        mov     byte [es:bx], 0
        pop     ds
        mov     [helperend], bx
        ret
.none_ds:
.none:
        pop     ds
        push    cs
        pop     es
        mov     byte [helper], 0
        mov     word [helperend], helper
        ret

; DX <- the helper path with the name at SI appended (in pathbuf).
helperpath:
        push    si
        push    di
        mov     di, pathbuf
        push    si
        mov     si, helper
.dir:   lodsb
        or      al, al
        jz      .name
        stosb
        jmp     .dir
.name:  pop     si
.n:     lodsb
        stosb
        or      al, al
        jnz     .n
        mov     dx, pathbuf
        pop     di
        pop     si
        ret

; Reads the helper file named at SI into filebuf; CX <- its length.
readfile:
        call    helperpath
        mov     ax, 3D00h
        int     21h
        jc      .out
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, FILEBUF - 1
        mov     dx, filebuf
        int     21h
        pushf
        push    ax
        mov     ah, 3Eh
        int     21h
        pop     cx
        popf
        jc      .out
        mov     di, filebuf
        add     di, cx
        mov     byte [di], 0
        clc
.out:   ret

; Copies one line from SI to DI, at most CX bytes; the line ends at CR, LF
; or the end of the file. CF when it is longer than CX. SI <- the next line.
takeline:
.c:     mov     al, [si]
        or      al, al
        jz      .end
        cmp     al, 13
        je      .eol
        cmp     al, 10
        je      .eol
        jcxz    .long
        movsb
        dec     cx
        jmp     .c
.eol:   inc     si
        cmp     al, 13
        jne     .end
        cmp     byte [si], 10
        jne     .end
        inc     si
.end:   mov     byte [di], 0
        clc
        ret
.long:  stc
        ret

parseprogram:
        mov     si, filebuf
        mov     di, program
        mov     cx, 80
        call    takeline
        jc      .bad
        cmp     byte [program], 0
        je      .bad
        mov     di, directory
        mov     cx, 80
        call    takeline
        jc      .bad
        mov     di, tailtext
        mov     cx, MAXTAIL
        call    takeline
        jc      .bad
        mov     di, porttext
        mov     cx, 2
        call    takeline
        jc      .bad
        mov     al, [porttext]
        sub     al, '0'
        cmp     al, 4
        ja      .bad
        cmp     byte [porttext + 1], 0
        jne     .bad
        mov     [port], al
        clc
        ret
.bad:   stc
        ret

; The UART of the port, from the BIOS's table (the emulator fills it in for
; each port it has); 115200 bps, 8N1, no interrupts, DTR and RTS on.
openline:
        push    es
        xor     ax, ax
        mov     es, ax
        mov     bl, [port]
        dec     bl
        xor     bh, bh
        shl     bx, 1
        mov     dx, [es:400h + bx]
        pop     es
        or      dx, dx
        jz      .none
        mov     [uart], dx
        add     dx, 5                   ; LSR of a missing port reads FFh
        in      al, dx
        cmp     al, 0FFh
        je      .none
        mov     dx, [uart]
        add     dx, 3
        mov     al, 80h
        out     dx, al
        mov     dx, [uart]
        mov     al, 1
        out     dx, al
        inc     dx
        xor     al, al
        out     dx, al
        add     dx, 2
        mov     al, 03h
        out     dx, al
        mov     dx, [uart]
        inc     dx
        xor     al, al
        out     dx, al                  ; IER: no interrupts
        add     dx, 3
        mov     al, 0Bh                 ; DTR, RTS, OUT2
        out     dx, al
        clc
        ret
.none:  stc
        ret

; AX <- the BIOS tick count.
ticks:
        push    es
        xor     ax, ax
        mov     es, ax
        mov     ax, [es:46Ch]
        pop     es
        ret

; A count of ticks that the BIOS's reset of its count at midnight does not
; upset: startclock, then clock gives AX <- the ticks seen since.
startclock:
        call    ticks
        mov     [lasttick], ax
        mov     word [counted], 0
        ret

clock:  call    ticks
        cmp     ax, [lasttick]
        je      .same
        mov     [lasttick], ax
        inc     word [counted]
.same:  mov     ax, [counted]
        ret

; Waits CX ticks.
pause:
        call    startclock
.w:     call    clock
        cmp     ax, cx
        jb      .w
        ret

; AL -> the line, once the transmitter holds no byte.
sendbyte:
        push    ax
        mov     dx, [uart]
        add     dx, 5
.w:     in      al, dx
        test    al, 20h
        jz      .w
        pop     ax
        mov     dx, [uart]
        out     dx, al
        ret

; Throws away whatever the line holds.
purgeline:
        mov     dx, [uart]
        add     dx, 5
        in      al, dx
        test    al, 1
        jz      .out
        mov     dx, [uart]
        in      al, dx
        jmp     purgeline
.out:   ret

handshake:
        mov     si, name_token
        call    readfile
        jc      .bad
        cmp     cx, 32
        jb      .bad
        mov     cx, DTRWAIT
        call    pause
        call    purgeline
        mov     si, filebuf
        mov     cx, 32
.send:  lodsb
        call    sendbyte
        loop    .send
        mov     al, 13
        call    sendbyte
        call    startclock
.wait:  mov     dx, [uart]
        add     dx, 5
        in      al, dx
        test    al, 1
        jz      .none
        mov     dx, [uart]
        in      al, dx
        cmp     al, ACK
        je      .ok
.none:  call    clock
        cmp     ax, ACKWAIT
        jb      .wait
.bad:   stc
        ret
.ok:    clc
        ret

; The starting drive and directory ("C:\DOORS", or "C:\" for the root).
startdir:
        mov     al, [directory]
        or      al, al
        jz      .ok
        cmp     byte [directory + 1], ':'
        jne     .path
        and     al, 0DFh
        sub     al, 'A'
        cmp     al, 25
        ja      .bad
        mov     dl, al
        mov     ah, 0Eh
        int     21h
        mov     ah, 19h
        int     21h
        cmp     al, dl
        jne     .bad
        cmp     byte [directory + 2], 0
        je      .ok
.path:  mov     dx, directory
        mov     ah, 3Bh
        int     21h
        jc      .bad
.ok:    clc
        ret
.bad:   stc
        ret

; Starts the program with its tail (and the two FCBs DOS fills from it).
runprogram:
        mov     si, tailtext
        mov     di, tail + 1
        xor     cx, cx
        cmp     byte [si], 0
        je      .ended
        mov     al, ' '
        stosb
        inc     cx
.copy:  lodsb
        or      al, al
        jz      .ended
        stosb
        inc     cx
        jmp     .copy
.ended: mov     byte [di], 13
        mov     [tail], cl
        mov     si, tail + 1
        mov     di, fcb1
        mov     ax, 2901h
        int     21h
        mov     di, fcb2
        mov     ax, 2901h
        int     21h
        mov     word [block], 0             ; the launcher's environment
        mov     word [block + 2], tail
        mov     [block + 4], cs
        mov     word [block + 6], fcb1
        mov     [block + 8], cs
        mov     word [block + 10], fcb2
        mov     [block + 12], cs
        mov     [savesp], sp
        mov     dx, program
        mov     bx, block
        mov     ax, 4B00h
        int     21h
        cli
        mov     sp, cs
        mov     ss, sp
        mov     sp, [cs:savesp]
        sti
        push    cs
        pop     ds
        push    cs
        pop     es
        ret                             ; CF as the exec left it

writeerrlevel:
        mov     si, name_errlevel
        call    helperpath
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      .out
        mov     bx, ax
        mov     di, number
        mov     al, [errorlevel]
        xor     ah, ah
        mov     cl, 100
        div     cl
        mov     ch, ah                  ; tens and units
        or      al, al
        jz      .tens
        add     al, '0'
        stosb
.tens:  mov     al, ch
        xor     ah, ah
        mov     cl, 10
        div     cl
        cmp     di, number
        jne     .puttens
        or      al, al
        jz      .units
.puttens:
        add     al, '0'
        stosb
.units: mov     al, ah
        add     al, '0'
        stosb
        mov     ax, 0A0Dh
        stosw
        mov     cx, di
        mov     dx, number
        sub     cx, dx
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
.out:   ret

; Until what the program wrote has left: the driver's buffer (when a FOSSIL
; is loaded), the UART's shift register, then the emulator's own buffer,
; which it flushes on a short timer and drops if it quits at once.
drain:
        call    startclock
        push    es
        xor     ax, ax
        mov     es, ax
        les     bx, [es:14h * 4]
        cmp     word [es:bx + 6], 1954h
        pop     es
        jne     .uart
.fossil:
        mov     ah, 03h
        mov     dl, [port]
        dec     dl
        xor     dh, dh
        int     14h
        test    ah, 40h
        jnz     .uart
        test    al, 80h                 ; no carrier: nobody to send to
        jz      .margin
        call    .late
        jb      .fossil
        jmp     .margin
.uart:  mov     dx, [uart]
        add     dx, 5
        in      al, dx
        test    al, 40h
        jnz     .margin
        call    .late
        jb      .uart
.margin:
        mov     cx, MARGIN
        jmp     pause
.late:  call    clock
        cmp     ax, DRAINWAIT
        ret

name_program    db      'PROGRAM.TXT', 0
name_token      db      'TOKEN.TXT', 0
name_errlevel   db      'ERRLEVEL.TXT', 0

        section .bss
FILEBUF         equ     512
port            resb    1
errorlevel      resb    1
uart            resw    1
savesp          resw    1
lasttick        resw    1
counted         resw    1
helperend       resw    1
block           resw    7               ; environment, tail, FCB 1, FCB 2
helper          resb    80
pathbuf         resb    96
program         resb    82
directory       resb    82
tailtext        resb    MAXTAIL + 2
porttext        resb    4
tail            resb    130
fcb1            resb    37
fcb2            resb    37
number          resb    8
filebuf         resb    FILEBUF
                resb    512
stacktop:
progend:
