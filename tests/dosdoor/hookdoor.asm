; HOOKDOOR n: asks the FOSSIL driver for the line's status from its timer
; hook (INT 1Ch), twice a tick, as some doors watch the carrier; says how
; many ticks it saw in half a second, then ends.
        cpu     186
        org     100h

        call    portarg
        mov     [port], ax
        mov     dx, ax
        mov     ah, 04h
        int     14h
        mov     ax, 351Ch
        int     21h
        mov     [old1c], bx
        mov     [old1c + 2], es
        mov     dx, hook
        mov     ax, 251Ch
        int     21h
        push    ds
        pop     es

        xor     ax, ax                  ; half a second of ticks
        mov     es, ax
        mov     bx, [es:46Ch]
.wait:  mov     ax, [es:46Ch]
        sub     ax, bx
        cmp     ax, 9
        jb      .wait
        push    ds
        pop     es

        push    ds
        lds     dx, [old1c]
        mov     ax, 251Ch
        int     21h
        pop     ds
        mov     al, [seen]
        cmp     al, 5
        mov     si, fine
        jae     .say
        mov     si, few
.say:   mov     ah, 01h
        lodsb
        or      al, al
        jz      .end
        mov     ah, 01h
        mov     dx, [port]
        int     14h
        jmp     .say
.end:   mov     ah, 08h
        mov     dx, [port]
        int     14h
        mov     ah, 05h
        mov     dx, [port]
        int     14h
        mov     ax, 4C00h
        int     21h

hook:   push    ax
        push    dx
        mov     ah, 03h
        mov     dx, [cs:port]
        int     14h
        mov     ah, 03h
        mov     dx, [cs:port]
        int     14h
        inc     byte [cs:seen]
        pop     dx
        pop     ax
        jmp     far [cs:old1c]

%include "door.inc"

fine    db      'TICKS SEEN', 13, 10, 0
few     db      'TOO FEW TICKS', 13, 10, 0
port    dw      0
old1c   dd      0
seen    db      0
