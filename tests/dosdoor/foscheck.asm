; FOSCHECK n: goes through the FOSSIL driver's services one by one and
; reports what each answered, a line each, for the test on the other end of
; the line to compare; where a service needs the caller, it asks ("SEND
; ..."), and the caller's bytes drive it on.
        cpu     186
        org     100h

        call    portarg
        mov     [port], ax

        ; 04h for the port, with a byte to count ^C in
        mov     ah, 04h
        mov     bx, 4F50h
        mov     cx, ctrlc
        mov     dx, [port]
        int     14h
        push    bx
        mov     si, t_init
        call    say
        call    hex4
        pop     ax
        call    space
        call    hex4
        call    eol

        ; 04h for another port goes to the BIOS: no signature
        mov     dx, [port]
        inc     dx
        and     dx, 3
        mov     ah, 04h
        int     14h
        mov     si, t_other
        call    yesno1954
        ; 04h with no port (DX FFh) answers without touching one
        mov     dx, 00FFh
        mov     ah, 04h
        int     14h
        mov     si, t_noport
        call    yesno1954
        ; 1Bh: the driver's information
        mov     ah, 1Bh
        mov     cx, 19
        mov     di, info
        mov     dx, [port]
        int     14h
        mov     si, t_info
        call    say
        call    decimal
        mov     ax, [info]
        call    spacedec
        mov     al, [info + 2]
        xor     ah, ah
        call    spacedec
        call    space
        push    ds
        lds     si, [info + 4]
        call    farsay
        pop     ds
        mov     ax, [info + 8]
        call    spacedec
        mov     ax, [info + 12]
        call    spacedec
        mov     al, [info + 18]
        call    space
        call    hex2
        call    eol

        ; 00h at 300 bps leaves the speed (the divisor) as it was
        mov     ax, 0043h
        mov     dx, [port]
        int     14h
        mov     si, t_speed
        call    say
        call    divisor
        call    hex4
        call    eol

        ; 07h, 14h, 17h, 0Dh
        mov     ah, 07h
        int     14h
        push    dx
        mov     si, t_timer
        call    say
        call    hex4
        pop     ax
        call    spacedec
        mov     ax, 1401h
        mov     dx, [port]
        int     14h
        mov     ax, 1701h                ; a warm reboot, never done
        int     14h
        mov     ah, 0Dh
        int     14h
        mov     si, t_key
        call    say
        call    hex4
        call    eol

        ; 11h, 15h, 13h, 12h: the cursor moves with each character written
        mov     si, t_cursor
        call    say
        mov     ah, 11h
        mov     dx, 050Ah
        int     14h
        call    cursor
        mov     ax, 1558h
        int     14h
        call    cursor
        mov     ax, 1358h
        int     14h
        call    cursor
        call    eol

        ; 0Ch and 18h
        mov     si, t_sendabc
        call    say
        call    arrived
        mov     si, t_peek
        call    say
        mov     ah, 0Ch
        mov     dx, [port]
        int     14h
        call    hex4
        mov     ah, 0Ch
        mov     dx, [port]
        int     14h
        call    space
        call    hex4
        mov     ah, 18h
        mov     cx, 10
        mov     di, info
        mov     dx, [port]
        int     14h
        mov     bx, ax
        mov     byte [info + bx], 0
        call    spacedec
        call    space
        mov     si, info
        call    say
        call    eol

        ; 0Ah
        mov     si, t_sendxyz
        call    say
        call    arrived
        mov     ah, 0Ah
        mov     dx, [port]
        int     14h
        mov     ah, 0Ch
        mov     dx, [port]
        int     14h
        mov     si, t_purge
        call    say
        call    hex4
        call    eol

        ; 10h: ^C and ^K seen since the last call; the ^C counted at ES:CX
        mov     ax, 1001h
        mov     dx, [port]
        int     14h
        mov     si, t_sendctrlc
        call    say
        call    arrived
        mov     si, t_ctrlc
        call    say
        mov     ax, 1001h
        mov     dx, [port]
        int     14h
        call    decimal
        mov     ax, 1000h
        mov     dx, [port]
        int     14h
        call    spacedec
        mov     al, [ctrlc]
        xor     ah, ah
        call    spacedec
        call    eol
        mov     ah, 0Ah
        mov     dx, [port]
        int     14h

        ; 0Fh: XON/XOFF on output; the caller stops it and starts it again
        mov     ax, 0F01h
        mov     dx, [port]
        int     14h
        mov     si, t_sendxoff
        call    say
        call    flush
        call    arrived                 ; the XOFF is taken, the '!' stays
        mov     si, t_purged            ; held, then purged (09h): never sent
        call    say
        mov     ah, 09h
        mov     dx, [port]
        int     14h
        mov     si, t_held
        call    say
        call    flush                   ; until the caller's XON
        mov     ax, 0F00h
        mov     dx, [port]
        int     14h
        mov     ah, 0Ah
        mov     dx, [port]
        int     14h

        ; 06h: DTR down for a moment
        mov     si, t_dtr
        call    say
        call    flush
        mov     ax, 0600h
        mov     dx, [port]
        int     14h
        mov     cx, 4
        call    pause
        mov     ax, 0601h
        mov     dx, [port]
        int     14h

        mov     si, t_done
        call    say
        call    flush
        mov     ah, 05h
        mov     dx, [port]
        int     14h
        mov     ax, 4C00h
        int     21h

; Until the caller's bytes are in: input, then 3 ticks for the rest of them.
arrived:
        mov     ah, 03h
        mov     dx, [port]
        int     14h
        test    ah, 01h
        jz      arrived
        mov     cx, 3
        jmp     pause

flush:  mov     ah, 08h
        mov     dx, [port]
        int     14h
        ret

pause:  push    es
        xor     ax, ax
        mov     es, ax
        mov     bx, [es:46Ch]
.w:     mov     ax, [es:46Ch]
        sub     ax, bx
        cmp     ax, cx
        jb      .w
        pop     es
        ret

; AX <- the UART's divisor.
divisor:
        mov     bx, [port]
        shl     bx, 1
        push    es
        xor     ax, ax
        mov     es, ax
        mov     dx, [es:400h + bx]
        pop     es
        add     dx, 3
        in      al, dx
        mov     cl, al
        or      al, 80h
        out     dx, al
        sub     dx, 3
        in      al, dx
        mov     bl, al
        inc     dx
        in      al, dx
        mov     bh, al
        add     dx, 2
        mov     al, cl
        out     dx, al
        mov     ax, bx
        ret

cursor: mov     ah, 12h
        int     14h
        mov     ax, dx
        call    space
        jmp     hex4

yesno1954:
        push    ax
        call    say
        pop     ax
        mov     si, t_yes
        cmp     ax, 1954h
        je      .say
        mov     si, t_no
.say:   call    say
        jmp     eol

; The text at SI (ending in 0) to the line.
say:    push    ax
        push    ds
        push    cs
        pop     ds
        call    farsay
        pop     ds
        pop     ax
        ret

farsay: push    ax
        push    cx
        push    di
        push    es
        push    si
        xor     cx, cx
.len:   lodsb
        or      al, al
        jz      .send
        inc     cx
        jmp     .len
.send:  pop     di
        push    ds
        pop     es
.more:  jcxz    .out
        mov     ah, 19h
        mov     dx, [cs:port]
        int     14h
        add     di, ax
        sub     cx, ax
        jmp     .more
.out:   pop     es
        pop     di
        pop     cx
        pop     ax
        ret

space:  push    si
        mov     si, t_space
        call    say
        pop     si
        ret

eol:    push    si
        mov     si, t_eol
        call    say
        pop     si
        ret

spacedec:
        call    space
; AX in decimal.
decimal:    push    ax
        push    bx
        push    cx
        push    dx
        push    di
        mov     di, digits + 6
        mov     byte [di], 0
        mov     bx, 10
.digit: xor     dx, dx
        div     bx
        add     dl, '0'
        dec     di
        mov     [di], dl
        or      ax, ax
        jnz     .digit
        mov     si, di
        call    say
        pop     di
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        ret

hex4:   push    ax
        mov     al, ah
        call    hex2
        pop     ax
hex2:   push    ax
        push    si
        mov     si, digits
        push    ax
        shr     al, 4
        call    .nibble
        mov     [si], al
        pop     ax
        and     al, 0Fh
        call    .nibble
        mov     [si + 1], al
        mov     byte [si + 2], 0
        call    say
        pop     si
        pop     ax
        ret
.nibble:
        add     al, '0'
        cmp     al, '9'
        jbe     .ok
        add     al, 7
.ok:    ret

%include "door.inc"

t_other         db      'OTHER PORT FOSSIL=', 0
t_noport        db      'NO PORT FOSSIL=', 0
t_yes           db      'YES', 0
t_no            db      'NO', 0
t_init          db      'INIT=', 0
t_info          db      'INFO=', 0
t_speed         db      'DIVISOR AFTER 300 BPS=', 0
t_timer         db      'TIMER=', 0
t_key           db      13, 10, 'KEY=', 0
t_cursor        db      'CURSOR=', 0
t_sendabc       db      'SEND ABC', 13, 10, 0
t_peek          db      'PEEK READ=', 0
t_sendxyz       db      'SEND XYZ', 13, 10, 0
t_purge         db      'AFTER PURGE=', 0
t_sendctrlc     db      'SEND CTRL-C', 13, 10, 0
t_ctrlc         db      'CTRL-C=', 0
t_sendxoff      db      'SEND XOFF !', 13, 10, 0
t_held          db      'HELD', 13, 10, 0
t_purged        db      'PURGED', 13, 10, 0
t_dtr           db      'DTR', 13, 10, 0
t_done          db      'DONE', 13, 10, 0
t_space         db      ' ', 0
t_eol           db      13, 10, 0
port            dw      0
ctrlc           db      0
digits          times 8 db 0
info            times 20 db 0
