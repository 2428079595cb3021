; DTRDROP n: a door that hangs up by itself. It says "DTR DROP READY", and
; at the caller's 'd' drops DTR (FOSSIL 06h) and waits up to 5 s for the
; carrier to go. It then goes on without the line: C:\DTRDROP.TXT says
; "CARRIER LOST" (errorlevel 5) or "CARRIER STAYED" (errorlevel 6).
        cpu     186
        org     100h

        call    portarg
        mov     [port], ax
        mov     dx, ax
        mov     ah, 04h                 ; initialise
        int     14h
        cmp     ax, 1954h
        je      .fossil
        mov     ax, 4C03h
        int     21h
.fossil:
        mov     ax, 0F00h               ; no flow control
        mov     dx, [port]
        int     14h
        mov     si, ready
        mov     cx, READY
.say:   mov     al, [si]
        mov     ah, 01h                 ; transmit, waiting
        mov     dx, [port]
        int     14h
        inc     si
        loop    .say

.key:   mov     ah, 02h                 ; receive, waiting
        mov     dx, [port]
        int     14h
        test    ah, 80h
        jnz     .key                    ; timed out: the caller is slow
        cmp     al, 'd'
        jne     .key
        mov     ah, 08h                 ; flush: the line is empty before the drop
        mov     dx, [port]
        int     14h

        mov     ax, 0600h               ; DTR down
        mov     dx, [port]
        int     14h
        xor     ax, ax
        mov     es, ax
        mov     bx, [es:046Ch]          ; the BIOS tick count
.look:  mov     ah, 03h                 ; status
        mov     dx, [port]
        int     14h
        test    al, 80h
        jz      .lost
        xor     ax, ax
        mov     es, ax
        mov     ax, [es:046Ch]
        sub     ax, bx
        cmp     ax, 91                  ; 5 s
        jb      .look
        mov     dx, stayed
        mov     cx, STAYED
        mov     byte [level], 6
        jmp     .write
.lost:  mov     dx, lost
        mov     cx, LOST
        mov     byte [level], 5

.write: push    cx
        push    dx
        mov     ah, 3Ch                 ; create
        xor     cx, cx
        mov     dx, file
        int     21h
        pop     dx
        pop     cx
        jc      .end
        mov     bx, ax
        mov     ah, 40h                 ; write
        int     21h
        mov     ah, 3Eh                 ; close
        int     21h
.end:   mov     ah, 05h                 ; deinitialise
        mov     dx, [port]
        int     14h
        mov     ah, 4Ch
        mov     al, [level]
        int     21h

%include "door.inc"

ready   db      'DTR DROP READY', 13, 10
READY   equ     $ - ready
lost    db      'CARRIER LOST', 13, 10
LOST    equ     $ - lost
stayed  db      'CARRIER STAYED', 13, 10
STAYED  equ     $ - stayed
file    db      'C:\DTRDROP.TXT', 0
level   db      0
port    dw      0
