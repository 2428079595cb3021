; FOSDOOR n: a door on the FOSSIL driver's services. A 'b' sends a block of
; 4000 bytes and ends at once (the driver and the launcher must see it out).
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
        call    sendblock

.wait:  mov     ah, 03h                 ; status
        mov     dx, [port]
        int     14h
        test    al, 80h
        jz      .lost
        test    ah, 01h
        jnz     .input
        mov     ah, 0Dh                 ; a key on the local keyboard?
        int     14h
        jmp     .wait
.input: mov     ah, 02h                 ; receive
        mov     dx, [port]
        int     14h
        cmp     al, 'q'
        je      .bye
        cmp     al, 'b'
        je      .block
.echo:  mov     ah, 0Bh                 ; transmit, no wait
        mov     dx, [port]
        push    ax
        int     14h
        or      ax, ax
        pop     ax
        jz      .echo
        jmp     .wait

.block: mov     di, block
        mov     cx, BLOCK
        xor     al, al
.fill:  mov     ah, al
        and     ah, 3Fh
        add     ah, '0'
        mov     [di], ah
        inc     di
        inc     al
        loop    .fill
        mov     si, block
        mov     cx, BLOCK
        call    sendblock
        mov     si, sent
        mov     cx, SENT
        call    sendblock
        jmp     .end                    ; no flush: 05h must send the rest

.bye:   mov     si, bye
        mov     cx, BYE
        call    sendblock
        mov     ah, 08h                 ; flush
        mov     dx, [port]
        int     14h
.end:   mov     ah, 05h                 ; deinitialise
        mov     dx, [port]
        int     14h
        mov     ax, 4C00h
        int     21h
.lost:  mov     ah, 05h
        mov     dx, [port]
        int     14h
        mov     ax, 4C02h
        int     21h

; CX bytes at SI to the line with block writes, as many calls as it takes.
sendblock:
        mov     ah, 19h
        mov     dx, [port]
        mov     di, si
        push    ds
        pop     es
        int     14h
        add     si, ax
        sub     cx, ax
        jnz     sendblock
        ret

%include "door.inc"

ready   db      'FOSSIL DOOR READY', 13, 10
READY   equ     $ - ready
bye     db      13, 10, 'BYE', 13, 10
BYE     equ     $ - bye
sent    db      13, 10, 'END', 13, 10
SENT    equ     $ - sent
BLOCK   equ     4000
port    dw      0
block:
