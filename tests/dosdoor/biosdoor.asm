; BIOSDOOR n: a door on the BIOS's serial services alone (INT 14h 00h-03h).
        cpu     186
        org     100h

        call    portarg
        mov     [port], ax
        mov     ax, 00E3h               ; 9600 bps, 8N1
        mov     dx, [port]
        int     14h
        mov     si, ready
        call    sendtext

.wait:  mov     ah, 03h
        mov     dx, [port]
        int     14h
        test    al, 80h
        jz      .lost
        test    ah, 01h
        jz      .wait
        mov     ah, 02h
        mov     dx, [port]
        int     14h
        test    ah, 80h
        jnz     .wait
        cmp     al, 'q'
        je      .bye
        call    sendbyte
        jmp     .wait
.bye:   mov     si, bye
        call    sendtext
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
        mov     ah, 01h
        mov     dx, [port]
        int     14h
        ret

%include "door.inc"

ready   db      'BIOS DOOR READY', 13, 10, 0
bye     db      13, 10, 'BYE', 13, 10, 0
port    dw      0
