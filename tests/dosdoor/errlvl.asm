; ERRLVL.COM n [words]: writes C:\DOSOUT.TXT and ends with errorlevel n.
; The file holds the command tail as the program got it and the directory
; it was started in, so a test sees both the arguments and the start-up.
        cpu     186
        org     100h

        mov     si, 81h
        xor     bx, bx                  ; the errorlevel
.blank: lodsb
        cmp     al, ' '
        je      .blank
.digit: sub     al, '0'
        cmp     al, 9
        ja      .parsed
        xor     ah, ah
        imul    bx, bx, 10
        add     bx, ax
        lodsb
        jmp     .digit
.parsed:
        mov     [code], bl

        mov     di, text
        mov     si, label_tail
        call    copyz
        mov     si, 81h
        mov     cl, [80h]
        xor     ch, ch
        rep     movsb
        mov     si, label_dir
        call    copyz
        mov     ah, 19h
        int     21h
        add     al, 'A'
        stosb
        mov     ax, '\' * 256 + ':'
        stosw
        mov     si, di
        xor     dl, dl
        mov     ah, 47h
        int     21h
.end:   lodsb
        or      al, al
        jnz     .end
        lea     di, [si - 1]
        mov     ax, 0A0Dh
        stosw

        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, name
        int     21h
        jc      .out
        mov     bx, ax
        mov     cx, di
        mov     dx, text
        sub     cx, dx
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
.out:   mov     al, [code]
        mov     ah, 4Ch
        int     21h

copyz:  lodsb
        or      al, al
        jz      .done
        stosb
        jmp     copyz
.done:  ret

name            db      'C:\DOSOUT.TXT', 0
label_tail      db      'TAIL=', 0
label_dir       db      13, 10, 'DIR=', 0
code            db      0
text:
