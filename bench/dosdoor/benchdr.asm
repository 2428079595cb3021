; BENCHDR.COM mode port [kilobytes]: the DOS program of the door benchmarks,
; on the FOSSIL driver's services (INT 14h, DX = port - 1).
;   w: says READY and waits for a key with status calls, as a door waiting
;      for its caller does; ends at the key (errorlevel 0) or when the
;      carrier goes (errorlevel 2).
;   f: writes the given number of kilobytes flat out with block writes
;      (function 19h), then ends (errorlevel 0).
;   u: the same through the UART's own ports, polling THRE.
; Errorlevel 3: no FOSSIL driver answered.
        cpu     186
        org     100h

        mov     si, 81h
        call    skip
        lodsb
        mov     [mode], al
        call    skip
        lodsb
        sub     al, '1'
        xor     ah, ah
        mov     [port], ax
        call    skip
        xor     bx, bx
.digit: lodsb
        sub     al, '0'
        cmp     al, 9
        ja      .parsed
        xor     ah, ah
        imul    bx, bx, 10
        add     bx, ax
        jmp     .digit
.parsed:
        mov     [kilos], bx
        cmp     byte [mode], 'u'
        je      uart

        mov     ah, 04h                 ; initialise the driver
        mov     dx, [port]
        int     14h
        cmp     ax, 1954h
        je      .fossil
        mov     ax, 4C03h
        int     21h
.fossil:
        mov     ax, 0F00h               ; no flow control
        mov     dx, [port]
        int     14h
        cmp     byte [mode], 'w'
        je      waiting

; Block writes of the pattern until the kilobytes are out.
        mov     cx, 1024
        mov     di, block
        mov     al, 'A'
.fill:  stosb
        inc     al
        cmp     al, 'Z' + 1
        jne     .next
        mov     al, 'A'
.next:  loop    .fill
        push    ds
        pop     es
.kilo:  cmp     word [kilos], 0
        je      done
        dec     word [kilos]
        mov     di, block
        mov     cx, 1024
.part:  mov     ah, 19h
        mov     dx, [port]
        push    cx
        push    di
        int     14h
        pop     di
        pop     cx
        add     di, ax
        sub     cx, ax
        jnz     .part
        jmp     .kilo

; The UART's own ports: COM1 3F8h, COM2 2F8h, COM3 3E8h, COM4 2E8h.
uart:   mov     bx, [port]
        shl     bx, 1
        mov     dx, [bases + bx]
        mov     [base], dx
.kilo:  cmp     word [kilos], 0
        je      done
        dec     word [kilos]
        mov     cx, 1024
.byte:  mov     dx, [base]
        add     dx, 5                   ; LSR
.thre:  in      al, dx
        test    al, 20h
        jz      .thre
        mov     dx, [base]
        mov     al, cl
        and     al, 3Fh
        add     al, 40h
        out     dx, al
        loop    .byte
        jmp     .kilo

waiting:
        mov     si, ready
.say:   lodsb
        or      al, al
        jz      .wait
        mov     ah, 01h
        mov     dx, [port]
        int     14h
        jmp     .say
.wait:  mov     ah, 03h                 ; status
        mov     dx, [port]
        int     14h
        test    al, 80h
        jz      lost
        test    ah, 01h
        jz      .wait
        mov     ah, 02h                 ; the key
        mov     dx, [port]
        int     14h
done:   mov     ax, 4C00h
        int     21h
lost:   mov     ax, 4C02h
        int     21h

skip:   cmp     byte [si], ' '
        jne     .out
        inc     si
        jmp     skip
.out:   ret

bases   dw      3F8h, 2F8h, 3E8h, 2E8h
ready   db      'READY', 13, 10, 0
mode    db      0
port    dw      0
kilos   dw      0
base    dw      0
block:
