; MZPROG.EXE n: an MZ executable (header and all written here) that ends
; with errorlevel n, so a test sees the launcher start an .EXE as DOS does.
        cpu     186

        section header start=0
        db      'MZ'
        dw      FILESIZE % 512          ; bytes in the last page
        dw      (FILESIZE + 511) / 512  ; pages
        dw      0                       ; relocations
        dw      HEADERSIZE / 16         ; header paragraphs
        dw      16                      ; least memory past the image (paragraphs)
        dw      0FFFFh                  ; most
        dw      0                       ; SS, from the image's start
        dw      stacktop                ; SP
        dw      0                       ; checksum
        dw      start                   ; IP
        dw      0                       ; CS
        dw      1Ch                     ; relocation table
        dw      0                       ; overlay
        align   16, db 0
HEADERSIZE      equ     $ - $$

        section image follows=header vstart=0
start:  mov     si, 81h                 ; DS is the PSP at the start
        xor     bx, bx
.blank: lodsb
        cmp     al, ' '
        je      .blank
.digit: sub     al, '0'
        cmp     al, 9
        ja      .done
        xor     ah, ah
        imul    bx, bx, 10
        add     bx, ax
        lodsb
        jmp     .digit
.done:  mov     al, bl
        mov     ah, 4Ch
        int     21h
        times   64 db 0
stacktop:
IMAGESIZE       equ     $ - $$

FILESIZE        equ     HEADERSIZE + IMAGESIZE
