; UARTDOOR n: a door that drives the UART's registers itself, polling, with
; the UART's interrupt off.
        cpu     186
        org     100h

        call    portarg
        mov     bx, ax
        shl     bx, 1
        push    es
        xor     ax, ax
        mov     es, ax
        mov     dx, [es:400h + bx]
        pop     es
        mov     [uart], dx
        add     dx, 3
        mov     al, 80h                 ; 115200 bps, 8N1
        out     dx, al
        mov     dx, [uart]
        mov     al, 1
        out     dx, al
        inc     dx
        xor     al, al
        out     dx, al                  ; and IER: no interrupts
        add     dx, 2
        mov     al, 03h
        out     dx, al
        inc     dx
        mov     al, 03h                 ; DTR, RTS
        out     dx, al
        mov     si, ready
        call    sendtext

.wait:  mov     dx, [uart]
        add     dx, 6
        in      al, dx
        and     al, 0A0h                ; carrier: DCD and DSR
        cmp     al, 0A0h
        jne     .lost
        dec     dx
        in      al, dx
        test    al, 01h
        jz      .wait
        mov     dx, [uart]
        in      al, dx
        cmp     al, 'q'
        je      .bye
        call    sendbyte
        jmp     .wait
.bye:   mov     si, bye
        call    sendtext
.drain: mov     dx, [uart]
        add     dx, 5
        in      al, dx
        test    al, 40h
        jz      .drain
        mov     ax, 4C00h
        int     21h
.lost:  mov     ax, 4C02h
        int     21h

sendtext:
        lodsb
        or      al, al
        jz      .out
        call    sendbyte
        jmp     sendtext
.out:   ret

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

%include "door.inc"

ready   db      'UART DOOR READY', 13, 10, 0
bye     db      13, 10, 'BYE', 13, 10, 0
uart    dw      0
