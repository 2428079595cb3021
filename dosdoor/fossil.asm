; VYXFOSSL.COM n: a resident FOSSIL driver (revision 5) on INT 14h for COM n.
;
; It serves the one port that carries the caller; a call for any other port
; (DX other than n-1) goes to the INT 14h it found. Until a program
; initialises the port with function 04h the UART's interrupt stays off, so a
; door that drives the UART's registers itself finds them as it left them;
; before that, functions 00h-03h (all a door on the BIOS's serial services
; uses) poll the UART. From 04h on, the UART's interrupt fills the receive
; buffer and empties the transmit buffer.
;
; Carrier is DCD and DSR together: when the emulator's link closes, its DCD
; stays on but DSR drops. The speed is locked: function 00h changes nothing.
; A door that asks twice in a row whether input came, with nothing written
; in between, waits for the next interrupt (HLT) before the second answer,
; so one that waits for a key leaves the host's core alone, while one that
; writes is never slowed.
;
; nasm -f bin -o VYXFOSSL.COM fossil.asm

        cpu     186
        org     100h

RXSIZE          equ     2048
TXSIZE          equ     2048
MAXFUNC         equ     1Bh
DRAINWAIT       equ     55      ; ticks that 05h waits for output to leave

; UART registers
RBR     equ     0
THR     equ     0
IER     equ     1
IIR     equ     2
LCR     equ     3
MCR     equ     4
LSR     equ     5
MSR     equ     6

XON     equ     11h
XOFF    equ     13h

        jmp     install

; ---------------------------------------------------------------------------
; The INT 14h entry, with the FOSSIL signature where programs look for it.
int14:
        jmp     short dispatch
        db      'VYX', 0
        dw      1954h
        db      MAXFUNC

; Functions that take no port in DX.
portless:
        ; AH: 07h 0Dh 0Eh 11h 12h 13h 15h 17h
        db      07h, 0Dh, 0Eh, 11h, 12h, 13h, 15h, 17h
PORTLESS        equ     $ - portless

dispatch:
        sti
        cld
        cmp     ah, MAXFUNC
        ja      chain
        push    ds
        push    es
        pusha
        mov     bp, sp
        push    cs
        pop     ds
        mov     bl, ah
        xor     bh, bh
        ; the port's functions only for the port, except 04h's "no port"
        push    cs
        pop     es
        mov     al, ah
        mov     di, portless
        mov     cx, PORTLESS
        repne   scasb
        je      mine_call
        cmp     dx, [portdx]
        je      mine_call
        cmp     bl, 04h
        jne     .notmine
        cmp     dx, 00FFh
        je      mine_call
.notmine:
        popa
        pop     es
        pop     ds
chain:
        jmp     far [cs:old14]
mine_call:
        shl     bx, 1
        mov     ax, [bp + F_AX]
        call    [functions + bx]
        popa
        pop     es
        pop     ds
        iret

; Offsets in the saved frame (pusha, then ES and DS).
F_DI    equ     0
F_SI    equ     2
F_BP    equ     4
F_BX    equ     8
F_DX    equ     10
F_CX    equ     12
F_AX    equ     14
F_ES    equ     16
F_DS    equ     18

functions:
        dw      f_init, f_send, f_receive, f_status
        dw      f_activate, f_deactivate, f_dtr, f_timer
        dw      f_flush, f_purgeout, f_purgein, f_sendnowait
        dw      f_peek, f_keynowait, f_keywait, f_flow
        dw      f_ctrlck, f_setcursor, f_getcursor, f_ansichar
        dw      f_watchdog, f_biosechar, f_unsupported, f_reboot
        dw      f_readblock, f_writeblock, f_unsupported, f_info

; ---------------------------------------------------------------------------
; Resident data.
old14           dd      0
oldirq          dd      0
uart            dw      0
portdx          dw      0
irqvector       db      0
irqbit          db      0
oldmask         db      0
active          db      0       ; 04h done: the UART's interrupt is ours
txbusy          db      0       ; a THRE interrupt is due
idle            db      0       ; the last status call found no input
lastinput       dw      0       ; the tick of the last byte polled in
overrun         db      0
txstopped       db      0       ; XOFF came in (with XON/XOFF on output)
txheld          db      0       ; function 10h stopped the transmitter
ckcheck         db      0       ; function 10h: watch for ^C and ^K
ckseen          db      0
rtsheld         db      0       ; RTS dropped for a full receive buffer
flow            db      0       ; function 0Fh's bits
ctrlc           dd      0       ; 04h with BX=4F50h: a byte to count ^C in
rxhead          dw      0
rxtail          dw      0
txhead          dw      0
txtail          dw      0
ident           db      'VYX FOSSIL driver', 0

; ---------------------------------------------------------------------------
; Helpers. DS = CS throughout.

; AL <- the modem status with bit 7 the carrier: DCD and DSR both on.
modemstatus:
        mov     dx, [uart]
        add     dx, MSR
        in      al, dx
        mov     ah, al
        and     ah, 0A0h
        cmp     ah, 0A0h
        je      .on
        and     al, 7Fh
.on:    ret

; CF when there is no carrier.
nocarrier:
        push    ax
        push    dx
        call    modemstatus
        shl     al, 1
        cmc
        pop     dx
        pop     ax
        ret

; Without the UART's interrupt: moves what the UART has received into the
; buffer, and the next byte to send into the UART.
pump:
        cmp     byte [active], 0
        jne     .out
        push    ax
        push    bx
        push    dx
.rx:    mov     dx, [uart]
        add     dx, LSR
        in      al, dx
        test    al, 02h
        jz      .rxready
        mov     byte [overrun], 1
.rxready:
        test    al, 01h
        jz      .tx
        mov     dx, [uart]
        in      al, dx
        call    received
        push    es
        xor     ax, ax
        mov     es, ax
        mov     ax, [es:46Ch]
        pop     es
        mov     [lastinput], ax
        jmp     .rx
.tx:    test    al, 20h
        jz      .done
        call    nextout
        jc      .done
        mov     dx, [uart]
        out     dx, al
.done:  pop     dx
        pop     bx
        pop     ax
.out:   ret

; AL (a byte from the line) -> the receive buffer, after flow control and
; the ^C/^K watch.
received:
        test    byte [flow], 01h
        jz      .data
        cmp     al, XOFF
        jne     .xon
        mov     byte [txstopped], 1
        ret
.xon:   cmp     al, XON
        jne     .data
        mov     byte [txstopped], 0
        jmp     kick
.data:  cmp     byte [ckcheck], 0
        je      .store
        cmp     al, 03h
        je      .ck
        cmp     al, 0Bh
        jne     .store
.ck:    mov     byte [ckseen], 1
.store: cmp     al, 03h
        jne     .put
        cmp     word [ctrlc + 2], 0
        je      .put
        push    es
        push    bx
        les     bx, [ctrlc]
        inc     byte [es:bx]
        pop     bx
        pop     es
.put:   mov     bx, [rxhead]
        mov     [rxbuf + bx], al
        inc     bx
        and     bx, RXSIZE - 1
        cmp     bx, [rxtail]
        je      .full
        mov     [rxhead], bx
        ; RTS off once the buffer is three quarters full
        test    byte [flow], 02h
        jz      .ok
        call    rxcount
        cmp     ax, RXSIZE * 3 / 4
        jb      .ok
        mov     byte [rtsheld], 1
        mov     dx, [uart]
        add     dx, MCR
        in      al, dx
        and     al, 0FDh
        out     dx, al
.ok:    ret
.full:  mov     byte [overrun], 1
        ret

; AX <- bytes in the receive buffer.
rxcount:
        mov     ax, [rxhead]
        sub     ax, [rxtail]
        and     ax, RXSIZE - 1
        ret

; AX <- bytes in the transmit buffer.
txcount:
        mov     ax, [txhead]
        sub     ax, [txtail]
        and     ax, TXSIZE - 1
        ret

; AL <- the next byte to send, taken from the buffer; CF when there is none
; or output is stopped (XOFF, function 10h, or CTS off with CTS flow).
nextout:
        cmp     byte [txstopped], 0
        jne     .none
        cmp     byte [txheld], 0
        jne     .none
        test    byte [flow], 02h
        jz      .take
        push    dx
        mov     dx, [uart]
        add     dx, MSR
        in      al, dx
        pop     dx
        test    al, 10h
        jz      .none
.take:  push    bx
        mov     bx, [txtail]
        cmp     bx, [txhead]
        je      .empty
        mov     al, [txbuf + bx]
        inc     bx
        and     bx, TXSIZE - 1
        mov     [txtail], bx
        pop     bx
        clc
        ret
.empty: pop     bx
.none:  stc
        ret

; Starts the transmitter when it is idle and there is something to send.
kick:
        pushf
        cli
        cmp     byte [active], 0
        je      .polled
        cmp     byte [txbusy], 0
        jne     .out
        push    ax
        push    dx
        mov     dx, [uart]
        add     dx, LSR
        in      al, dx
        test    al, 20h
        jz      .arm
        call    nextout
        jc      .idle
        mov     dx, [uart]
        out     dx, al
.arm:   mov     byte [txbusy], 1
        mov     dx, [uart]
        add     dx, IER
        mov     al, 0Bh                 ; received data, THR empty, modem
        out     dx, al
.idle:  pop     dx
        pop     ax
.out:   popf
        ret
.polled:
        popf
        jmp     pump

; AL -> the transmit buffer; CF when it is full.
putout:
        push    bx
        mov     bx, [txhead]
        mov     [txbuf + bx], al
        inc     bx
        and     bx, TXSIZE - 1
        cmp     bx, [txtail]
        je      .full
        mov     [txhead], bx
        mov     byte [idle], 0
        pop     bx
        clc
        ret
.full:  pop     bx
        stc
        ret

; AL <- the next received byte; CF when there is none.
getin:
        call    pump
        push    bx
        mov     bx, [rxtail]
        cmp     bx, [rxhead]
        je      .none
        mov     al, [rxbuf + bx]
        inc     bx
        and     bx, RXSIZE - 1
        mov     [rxtail], bx
        pop     bx
        cmp     byte [rtsheld], 0
        je      .ok
        push    ax
        call    rxcount
        cmp     ax, RXSIZE / 4
        ja      .keep
        mov     byte [rtsheld], 0
        push    dx
        mov     dx, [uart]
        add     dx, MCR
        in      al, dx
        or      al, 02h
        out     dx, al
        pop     dx
.keep:  pop     ax
.ok:    clc
        ret
.none:  pop     bx
        stc
        ret

; Waits for the next interrupt (the timer's at the latest), unless the
; call comes from inside an interrupt's handler (a door that polls from its
; timer hook): then the PIC holds back every interrupt that could end the
; halt, and the door would hang. Before 04h the UART's receive interrupt is
; ours for the halt alone: a byte that comes ends it and is kept, where it
; would otherwise wait in the UART, which the emulator gives up on after a
; while (its rxdelay), dropping what the caller typed.
rest:
        push    ax
        mov     al, 0Bh                 ; read the in-service register
        out     20h, al
        in      al, 20h
        mov     ah, al
        mov     al, 0Ah                 ; back to the request register
        out     20h, al
        or      ah, ah
        jnz     .busy
        cmp     byte [active], 0
        je      .polled
        pop     ax
        sti
        hlt
        ret
.busy:  pop     ax
        ret
.polled:
        push    bx
        push    dx
        push    es
        cli
        call    irqslot
        push    word [es:bx]
        push    word [es:bx + 2]
        mov     word [es:bx], isr
        mov     [es:bx + 2], cs
        in      al, 21h
        mov     ah, [irqbit]
        push    ax                      ; the mask's bit, as it was
        not     ah
        and     al, ah
        out     21h, al
        mov     dx, [uart]
        add     dx, MCR
        in      al, dx
        push    ax
        or      al, 08h                 ; OUT2: the UART's interrupt line
        out     dx, al
        mov     dx, [uart]
        add     dx, IER
        in      al, dx
        push    ax
        mov     al, 01h                 ; received data
        out     dx, al
        sti                             ; a byte already there comes in now
        nop
        cli
        mov     ax, [rxhead]
        cmp     ax, [rxtail]
        jne     .back
        sti
        hlt
        cli
.back:  mov     dx, [uart]
        add     dx, IER
        pop     ax
        out     dx, al
        mov     dx, [uart]
        add     dx, MCR
        pop     ax
        out     dx, al
        pop     dx
        and     dl, dh
        mov     ah, dh
        not     ah
        in      al, 21h
        and     al, ah
        or      al, dl
        out     21h, al
        pop     word [es:bx + 2]
        pop     word [es:bx]
        sti
        pop     es
        pop     dx
        pop     bx
        pop     ax
        ret

; ES:BX <- the UART's slot in the interrupt table.
irqslot:
        xor     bx, bx
        mov     es, bx
        mov     bl, [irqvector]
        shl     bx, 2
        ret

; ZF clear when a status call that found no input may halt: always with the
; UART's interrupt (it ends the halt when a byte comes); without it, only
; once the line has been quiet for a tick, so that the bytes of a burst are
; taken as fast as they come.
mayrest:
        cmp     byte [idle], 0
        je      .out
        cmp     byte [active], 0
        jne     .out
        push    ax
        push    es
        xor     ax, ax
        mov     es, ax
        mov     ax, [es:46Ch]
        pop     es
        sub     ax, [lastinput]
        cmp     ax, 2
        pop     ax
        jb      .notyet
        test    sp, sp                  ; ZF clear
        ret
.notyet:
        cmp     ax, ax
.out:   ret

; AX <- the port's status: AH bit 0 input waiting, bit 1 overrun, bit 5 room
; to send, bit 6 nothing left to send; AL the modem status with bit 7 the
; carrier and bit 3 always set.
status:
        call    pump
        push    bx
        push    dx
        xor     bh, bh
        mov     ax, [rxhead]
        cmp     ax, [rxtail]
        je      .noinput
        or      bh, 01h
.noinput:
        cmp     byte [overrun], 0
        je      .room
        or      bh, 02h
        mov     byte [overrun], 0
.room:  call    txcount
        cmp     ax, TXSIZE - 1
        jae     .empty
        or      bh, 20h
        or      ax, ax
        jnz     .empty
        mov     dx, [uart]
        add     dx, LSR
        in      al, dx
        test    al, 40h
        jz      .empty
        or      bh, 40h
.empty: call    modemstatus
        or      al, 08h
        mov     ah, bh
        pop     dx
        pop     bx
        ret

; Sets the caller's AX to the status; halts first if this is the second
; status call in a row to find no input with nothing written since.
status_idle:
        call    status
        test    ah, 01h
        jnz     .input
        call    mayrest
        je      .first
        call    rest
        call    status
        test    ah, 01h
        jnz     .input
.first: mov     byte [idle], 1
        jmp     short .set
.input: mov     byte [idle], 0
.set:   mov     [bp + F_AX], ax
        ret

; ---------------------------------------------------------------------------
; The functions. On entry BP points at the caller's registers, AX is the
; caller's AX.

f_init:                                 ; 00h: the speed is locked
        call    status
        mov     [bp + F_AX], ax
        ret

f_status:                               ; 03h
        jmp     status_idle

f_send:                                 ; 01h: transmit, waiting for room
.try:   call    putout
        jnc     .sent
        call    nocarrier
        jc      .sent
        call    kick
        call    rest
        mov     al, [bp + F_AX]
        jmp     .try
.sent:  call    kick
        cmp     byte [active], 0
        jne     .queued
.polled:                                ; the BIOS's way: gone when it returns
        call    txcount
        or      ax, ax
        jz      .queued
        call    nocarrier
        jc      .queued
        call    pump
        jmp     .polled
.queued:
        mov     byte [idle], 0
        call    status
        mov     [bp + F_AX], ax
        ret

f_receive:                              ; 02h: receive, waiting for a byte
.try:   call    getin
        jnc     .got
        call    nocarrier
        jc      .lost
        call    rest
        jmp     .try
.got:   xor     ah, ah
        mov     [bp + F_AX], ax
        ret
.lost:  mov     word [bp + F_AX], 8000h
        ret

f_activate:                             ; 04h
        cmp     dx, 00FFh
        je      .answer
        cmp     word [bp + F_BX], 4F50h
        jne     .noflag
        mov     ax, [bp + F_CX]
        mov     [ctrlc], ax
        mov     ax, [bp + F_ES]
        mov     [ctrlc + 2], ax
.noflag:
        cli
        cmp     byte [active], 0
        jne     .fresh
        ; the UART's interrupt vector (written directly: a door may call
        ; from anywhere, DOS too), and the PIC's mask bit as it was
        push    es
        call    irqslot
        mov     ax, [es:bx]
        mov     [oldirq], ax
        mov     ax, [es:bx + 2]
        mov     [oldirq + 2], ax
        mov     word [es:bx], isr
        mov     [es:bx + 2], cs
        pop     es
        in      al, 21h
        and     al, [irqbit]
        mov     [oldmask], al
.fresh: xor     ax, ax
        mov     [rxhead], ax
        mov     [rxtail], ax
        mov     [txhead], ax
        mov     [txtail], ax
        mov     [txbusy], al
        mov     [txstopped], al
        mov     [txheld], al
        mov     [overrun], al
        mov     [rtsheld], al
        mov     [ckseen], al
        mov     [idle], al
        mov     byte [active], 1
        call    lockspeed
        mov     dx, [uart]
        add     dx, MCR
        mov     al, 0Bh                 ; DTR, RTS, OUT2
        out     dx, al
        mov     dx, [uart]
        add     dx, IER
        mov     al, 09h                 ; received data, modem status
        out     dx, al
        call    clearuart
        mov     al, [irqbit]
        not     al
        mov     ah, al
        in      al, 21h
        and     al, ah
        out     21h, al
        sti
.answer:
        mov     word [bp + F_AX], 1954h
        mov     word [bp + F_BX], 0500h + MAXFUNC
        ret

; 115200 bps, 8 bits, no parity, one stop bit.
lockspeed:
        mov     dx, [uart]
        add     dx, LCR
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
        ret

; Clears what the UART has pending; a byte it holds goes to the buffer.
clearuart:
        mov     dx, [uart]
        add     dx, MSR
        in      al, dx
        mov     dx, [uart]
        add     dx, IIR
        in      al, dx
        mov     dx, [uart]
        add     dx, LSR
        in      al, dx
        test    al, 01h
        jz      .out
        mov     dx, [uart]
        in      al, dx
        call    received
.out:   ret

f_deactivate:                           ; 05h: sends what is left, then lets go
        cmp     byte [active], 0
        je      .out
        push    es
        xor     ax, ax
        mov     es, ax
        mov     bx, [es:46Ch]
        xor     cx, cx                  ; ticks seen (the count resets at
.drain: call    txcount                 ; midnight: no subtraction)
        or      ax, ax
        jz      .drained
        call    nocarrier
        jc      .drained
        mov     ax, [es:46Ch]
        cmp     ax, bx
        je      .tick
        mov     bx, ax
        inc     cx
.tick:  cmp     cx, DRAINWAIT
        jae     .drained
        call    kick
        call    rest
        jmp     .drain
.drained:
        pop     es
        cli
        mov     dx, [uart]
        add     dx, IER
        xor     al, al
        out     dx, al
        in      al, 21h
        mov     ah, [irqbit]
        not     ah
        and     al, ah
        or      al, [oldmask]
        out     21h, al
        push    es
        call    irqslot
        mov     ax, [oldirq]
        mov     [es:bx], ax
        mov     ax, [oldirq + 2]
        mov     [es:bx + 2], ax
        pop     es
        mov     byte [active], 0
        mov     byte [txbusy], 0
        xor     ax, ax
        mov     [txhead], ax
        mov     [txtail], ax
        sti
.out:   ret

f_dtr:                                  ; 06h: AL 1 raises DTR, 0 drops it
        mov     dx, [uart]
        add     dx, MCR
        mov     ah, al
        in      al, dx
        and     al, 0FEh
        or      ah, ah
        jz      .set
        or      al, 01h
.set:   out     dx, al
        ret

f_timer:                                ; 07h
        mov     word [bp + F_AX], 121Ch ; INT 1Ch, 18 ticks a second
        mov     word [bp + F_DX], 55    ; 55 ms a tick
        ret

f_flush:                                ; 08h: waits until all is sent
.wait:  call    status
        test    ah, 40h
        jnz     .out
        call    nocarrier
        jc      .out
        call    kick
        call    rest
        jmp     .wait
.out:   ret

f_purgeout:                             ; 09h
        cli
        mov     ax, [txhead]
        mov     [txtail], ax
        sti
        ret

f_purgein:                              ; 0Ah
        call    pump
        cli
        mov     ax, [rxhead]
        mov     [rxtail], ax
        sti
        ret

f_sendnowait:                           ; 0Bh: AX 1 when taken, 0 when full
        call    putout
        mov     ax, 0
        jc      .full
        inc     ax
.full:  mov     [bp + F_AX], ax
        jmp     kick

f_peek:                                 ; 0Ch: the next byte, left in place
        call    pump
        mov     bx, [rxtail]
        cmp     bx, [rxhead]
        je      .none
        mov     al, [rxbuf + bx]
        xor     ah, ah
        mov     byte [idle], 0
        mov     [bp + F_AX], ax
        ret
.none:  call    mayrest
        je      .first
        call    rest
        call    pump
        mov     bx, [rxtail]
        cmp     bx, [rxhead]
        jne     f_peek
.first: mov     byte [idle], 1
        mov     word [bp + F_AX], 0FFFFh
        ret

f_keynowait:                            ; 0Dh
        mov     ah, 01h
        int     16h
        jnz     .key
        mov     ax, 0FFFFh
.key:   mov     [bp + F_AX], ax
        ret

f_keywait:                              ; 0Eh
        xor     ah, ah
        int     16h
        mov     [bp + F_AX], ax
        ret

f_flow:                                 ; 0Fh: bit 0 XON/XOFF on output,
        and     al, 0Bh                 ; bit 1 CTS/RTS, bit 3 XON/XOFF on
        mov     [flow], al              ; input (taken, not sent)
        test    al, 01h
        jnz     .cts
        mov     byte [txstopped], 0
.cts:   jmp     kick

f_ctrlck:                               ; 10h: bit 0 watch ^C/^K, bit 1 stop
        mov     ah, al                  ; the transmitter
        and     ah, 01h
        mov     [ckcheck], ah
        shr     al, 1
        and     al, 01h
        mov     [txheld], al
        xor     ax, ax
        xchg    al, [ckseen]
        mov     [bp + F_AX], ax
        jmp     kick

f_setcursor:                            ; 11h: DH row, DL column
        push    es
        xor     ax, ax
        mov     es, ax
        mov     bh, [es:462h]
        pop     es
        mov     ah, 02h
        int     10h
        ret

f_getcursor:                            ; 12h
        push    es
        xor     ax, ax
        mov     es, ax
        mov     bh, [es:462h]
        pop     es
        mov     ah, 03h
        int     10h
        mov     [bp + F_DX], dx
        ret

f_ansichar:                             ; 13h: through DOS's console
        int     29h
        ret

f_watchdog:                             ; 14h: taken; the door watches
        ret

f_biosechar:                            ; 15h: through the BIOS
        push    es
        xor     bx, bx
        mov     es, bx
        mov     bh, [es:462h]
        pop     es
        mov     bl, 07h
        mov     ah, 0Eh
        int     10h
        ret

f_unsupported:
        mov     word [bp + F_AX], 0FFFFh
        ret

f_reboot:                               ; 17h: never
        ret

f_readblock:                            ; 18h: CX at most into ES:DI
        mov     cx, [bp + F_CX]
        mov     es, [bp + F_ES]
        mov     di, [bp + F_DI]
        xor     si, si
.next:  jcxz    .done
        call    getin
        jc      .done
        stosb
        inc     si
        dec     cx
        jmp     .next
.done:  or      si, si
        jz      .none
        mov     byte [idle], 0
.none:  mov     [bp + F_AX], si
        ret

f_writeblock:                           ; 19h: CX at most from ES:DI
        mov     cx, [bp + F_CX]
        mov     es, [bp + F_ES]
        mov     si, [bp + F_DI]
        xor     di, di
.next:  jcxz    .done
        mov     al, [es:si]
        call    putout
        jc      .done
        inc     si
        inc     di
        dec     cx
        jmp     .next
.done:  mov     [bp + F_AX], di
        jmp     kick

f_info:                                 ; 1Bh: the driver's information
        mov     word [info_ident], ident
        mov     [info_ident + 2], cs
        call    rxcount
        neg     ax
        add     ax, RXSIZE - 1
        mov     [info_ifree], ax
        call    txcount
        neg     ax
        add     ax, TXSIZE - 1
        mov     [info_ofree], ax
        push    es
        xor     ax, ax
        mov     es, ax
        mov     al, [es:44Ah]
        mov     [info_width], al
        mov     al, [es:484h]
        inc     al
        cmp     al, 1
        ja      .rows
        mov     al, 25
.rows:  mov     [info_height], al
        pop     es
        mov     cx, [bp + F_CX]
        cmp     cx, INFOSIZE
        jbe     .copy
        mov     cx, INFOSIZE
.copy:  mov     [bp + F_AX], cx
        mov     es, [bp + F_ES]
        mov     di, [bp + F_DI]
        mov     si, info
        rep     movsb
        ret

info:
        dw      INFOSIZE
        db      5                       ; FOSSIL revision
        db      1                       ; this driver's revision
info_ident      dd      0
                dw      RXSIZE - 1
info_ifree      dw      0
                dw      TXSIZE - 1
info_ofree      dw      0
info_width      db      80
info_height     db      25
                db      23h             ; the BIOS's code for 38400, 8N1
INFOSIZE        equ     $ - info

; ---------------------------------------------------------------------------
; The UART's interrupt.
isr:
        push    ax
        push    bx
        push    cx
        push    dx
        push    ds
        push    cs
        pop     ds
        mov     cx, 64                  ; a stuck UART cannot hold us here
.next:  mov     dx, [uart]
        add     dx, IIR
        in      al, dx
        test    al, 01h
        jnz     .done
        and     al, 06h
        cmp     al, 04h
        je      .rx
        cmp     al, 02h
        je      .tx
        cmp     al, 06h
        je      .line
        mov     dx, [uart]              ; modem status: CTS may be back
        add     dx, MSR
        in      al, dx
        cmp     byte [txbusy], 0
        jne     .again
        call    kick
        jmp     .again
.line:  mov     dx, [uart]
        add     dx, LSR
        in      al, dx
        test    al, 02h
        jz      .again
        mov     byte [overrun], 1
        jmp     .again
.rx:    mov     dx, [uart]
        in      al, dx
        call    received
        jmp     .again
.tx:    call    nextout
        jc      .stop
        mov     dx, [uart]
        out     dx, al
        jmp     .again
.stop:  mov     byte [txbusy], 0
        mov     dx, [uart]
        add     dx, IER
        mov     al, 09h
        out     dx, al
.again: loop    .next
.done:  mov     al, 20h
        out     20h, al
        pop     ds
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        iret

        align   2
rxbuf:
txbuf   equ     rxbuf + RXSIZE
resident_end equ rxbuf + RXSIZE + TXSIZE

; ---------------------------------------------------------------------------
; Installation (overwritten by the buffers once resident).
install:
        mov     si, 81h
.blank: lodsb
        cmp     al, ' '
        je      .blank
        cmp     al, 9
        je      .blank
        sub     al, '1'
        cmp     al, 3
        ja      usage
        mov     cl, al
        mov     ah, [si]
        cmp     ah, ' '
        ja      usage
        xor     ah, ah
        mov     [portdx], ax
        ; the UART's address from the BIOS's table
        push    es
        xor     bx, bx
        mov     es, bx
        mov     bl, cl
        shl     bx, 1
        mov     dx, [es:400h + bx]
        pop     es
        or      dx, dx
        jz      noport
        mov     [uart], dx
        ; COM1 and COM3 on IRQ 4, COM2 and COM4 on IRQ 3
        mov     al, 0Ch
        mov     ah, 10h
        test    cl, 1
        jz      .irq
        mov     al, 0Bh
        mov     ah, 08h
.irq:   mov     [irqvector], al
        mov     [irqbit], ah

        mov     ax, 3514h
        int     21h
        cmp     word [es:bx + 6], 1954h
        je      already
        mov     [old14], bx
        mov     [old14 + 2], es
        mov     dx, int14
        mov     ax, 2514h
        int     21h

        mov     dx, banner
        mov     ah, 09h
        int     21h
        ; the environment is not needed resident
        mov     es, [2Ch]
        mov     ah, 49h
        int     21h
        mov     dx, resident_end + 15
        shr     dx, 4
        mov     ax, 3100h
        int     21h

usage:  mov     dx, msg_usage
        jmp     short failed
noport: mov     dx, msg_noport
        jmp     short failed
already:
        mov     dx, msg_already
failed: mov     ah, 09h
        int     21h
        mov     ax, 4C01h
        int     21h

banner          db      'VYX FOSSIL driver loaded.', 13, 10, '$'
msg_usage       db      'usage: VYXFOSSL n (the COM port, 1-4)', 13, 10, '$'
msg_noport      db      'VYXFOSSL: no such COM port', 13, 10, '$'
msg_already     db      'VYXFOSSL: a FOSSIL driver is already loaded', 13, 10, '$'
